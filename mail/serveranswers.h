#pragma once

// The SMTP server's answers that a row names, from libcurl's protocol trace: to the sender (MAIL
// FROM), to the latest recipient (RCPT TO), to the login (AUTH), to DATA where it refuses it, and
// to the whole message. libcurl's own error text gives a code at most ("MAIL failed: 553", "DATA
// failed: 554", "Login denied"), and nothing at all of a refused message ("Weird server reply");
// the user needs to know what was refused and what the server said about it to mend it. The trace
// also carries the login, both ways: of it nothing is kept but the server's last answer, once the
// exchange is over; its challenges and whatever the program sent (the credentials) are never
// copied.
//
// The trace also tells how far the exchange got, so that a time-out can say what was waited for,
// and when libcurl has said its farewell (QUIT).

#include "core/curlapi.h"

#include <QByteArray>
#include <QString>

class ServerAnswers {
public:
    ServerAnswers() = default;
    ServerAnswers(const ServerAnswers&) = delete;
    ServerAnswers& operator=(const ServerAnswers&) = delete;

    // Sends libcurl's protocol trace on h here. False when libcurl refuses it; the trace is then
    // off. The object must outlive h.
    bool install(const curlapi::Api& curl, CURL* h);

    // Which recipient was named last: 1 for the first of the list given to libcurl, 0 for none.
    int lastRecipient() const { return m_recipients; }
    // Each answer as one line for the log: its code and text, characters that would break, hide or
    // reorder the row made blanks, at most kMaxAnswer characters. Empty while none has come.
    // The answers to that recipient and to the sender:
    QString recipientAnswer() const { return shown(m_recipientAnswer); }
    QString senderAnswer() const { return shown(m_senderAnswer); }
    // The server's last answer to the login, the one that ended it:
    QString loginAnswer() const { return shown(m_loginAnswer); }
    // The server's answer to the whole message, its end-of-data mark included:
    QString messageAnswer() const { return shown(m_messageAnswer); }
    // That answer's code; 0 while none has come.
    int messageCode() const { return m_messageCode; }
    // The server's answer to DATA when it was not the request for the message's data, and its
    // code; 0 while no such answer has come.
    QString dataAnswer() const { return shown(m_dataAnswer); }
    int dataCode() const { return m_dataCode; }

    // Whether the envelope was begun (MAIL FROM went out): connection, TLS and login were done.
    bool envelopeBegun() const { return m_envelopeBegun; }
    // Whether the server had asked for the message's data (354 to DATA).
    bool dataAsked() const { return m_dataAsked; }
    // Whether libcurl has said QUIT, which it does only once the transfer's result is settled.
    bool farewellSaid() const { return m_farewellSaid; }

    static constexpr qsizetype kMaxAnswer = 400;

private:
    // What the server's next lines answer.
    enum class Awaited { Other, Sender, Recipient, Login, Data, Message };

    static int trace(CURL* h, curl_infotype type, char* data, size_t size, void* self);
    static QString shown(const QByteArray& answer);
    void onCommand(const char* line, size_t size);
    void onAnswerLine(const char* line, size_t size);
    void keep(QByteArray& answer, const char* line, size_t size);

    int m_recipients = 0;
    bool m_envelopeBegun = false;
    bool m_dataAsked = false;
    bool m_farewellSaid = false;
    int m_dataCode = 0;
    int m_messageCode = 0;
    Awaited m_awaited = Awaited::Other;
    // The lines of each answer, as they came; bounded, whatever the server sends.
    QByteArray m_senderAnswer;
    QByteArray m_recipientAnswer;
    QByteArray m_loginAnswer;
    QByteArray m_dataAnswer;
    QByteArray m_messageAnswer;
};
