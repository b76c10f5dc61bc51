#pragma once

// The SMTP server's answers to the envelope of one transfer: to its sender (MAIL FROM) and to its
// recipients (RCPT TO). libcurl's own error text gives only the code of a refused address ("MAIL
// failed: 553", "RCPT failed: 550"); the user needs to know which address was refused and what
// the server said about it to mend it. Both come from libcurl's protocol trace, which also carries
// the login: nothing of it is kept but the answers to the sender and to the latest recipient.

#include "core/curlapi.h"

#include <QByteArray>
#include <QString>

class EnvelopeAnswers {
public:
    EnvelopeAnswers() = default;
    EnvelopeAnswers(const EnvelopeAnswers&) = delete;
    EnvelopeAnswers& operator=(const EnvelopeAnswers&) = delete;

    // Sends libcurl's protocol trace on h here. False when libcurl refuses it; the trace is then
    // off. The object must outlive h.
    bool install(const curlapi::Api& curl, CURL* h);

    // Which recipient was named last: 1 for the first of the list given to libcurl, 0 for none.
    int lastRecipient() const { return m_recipients; }
    // The server's answer to that recipient, and to the sender, each as one line for the log: its
    // code and text, characters that would break, hide or reorder the row made blanks, at most
    // kMaxAnswer characters. Empty while no answer has come.
    QString recipientAnswer() const { return shown(m_recipientAnswer); }
    QString senderAnswer() const { return shown(m_senderAnswer); }

    static constexpr qsizetype kMaxAnswer = 400;

private:
    static int trace(CURL* h, curl_infotype type, char* data, size_t size, void* self);
    static QString shown(const QByteArray& answer);
    void onCommand(const char* line, size_t size);
    void onAnswerLine(const char* line, size_t size);

    int m_recipients = 0;
    // The lines of each answer, as they came; bounded, whatever the server sends.
    QByteArray m_senderAnswer;
    QByteArray m_recipientAnswer;
    // Where the lines of the answer now coming go; none when it answers another command.
    QByteArray* m_collecting = nullptr;
};
