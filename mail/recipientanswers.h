#pragma once

// The SMTP server's answers to the recipients of one transfer. libcurl's own error text gives only
// the code of a refused recipient ("RCPT failed: 550"); the user needs to know which address was
// refused and what the server said about it to mend it. Both come from libcurl's protocol trace,
// which also carries the login: nothing of it is kept but the answer to the latest recipient.

#include "core/curlapi.h"

#include <QByteArray>
#include <QString>

class RecipientAnswers {
public:
    RecipientAnswers() = default;
    RecipientAnswers(const RecipientAnswers&) = delete;
    RecipientAnswers& operator=(const RecipientAnswers&) = delete;

    // Sends libcurl's protocol trace on h here. False when libcurl refuses it; the trace is then
    // off. The object must outlive h.
    bool install(const curlapi::Api& curl, CURL* h);

    // Which recipient was named last: 1 for the first of the list given to libcurl, 0 for none.
    int lastRecipient() const { return m_recipients; }
    // The server's answer to that recipient as one line for the log: its code and text, control
    // characters made blanks, at most kMaxAnswer characters. Empty while no answer has come.
    QString lastAnswer() const;

    static constexpr qsizetype kMaxAnswer = 400;

private:
    static int trace(CURL* h, curl_infotype type, char* data, size_t size, void* self);
    void onCommand(const char* line, size_t size);
    void onAnswerLine(const char* line, size_t size);

    int m_recipients = 0;
    // The lines of the answer to the latest recipient, as they came; bounded, whatever the server
    // sends.
    QByteArray m_answer;
    bool m_answerComplete = true;
};
