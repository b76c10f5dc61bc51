#pragma once

// One outgoing e-mail message, filled by its caller and submitted once over SMTP with Send().
// Server and account come from the program-wide settings MAILsmtp, MAILgebruiker and MAILww.

#include "mailresult.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

class Emails {
public:
    QString Onderwerp;            // subject
    QString mailadresaan;         // recipient; also its display name
    QString mailadrescc;          // copy recipient, empty for none; also its display name
    QString mailadresvan;         // sender; also its display name
    QList<QByteArray> AttBijlage; // attachment contents, byte for byte
    QStringList AttNaamBest;      // attachment file names
    QStringList AttSoort;         // attachment kinds: "XML", "PDF" or "TXT"; others are not sent
    QString bodytekst;            // plain-text body
    QList<bool> Attaanuit;        // whether each attachment is sent

    // Composes the message and submits it; returns once the transfer has ended or was refused,
    // within the transfer's time-out (5 minutes) from its start, whatever the server does, and
    // within a few seconds of the server's answer to the whole message, or of the end of the wait
    // for an answer that did not come, answered QUIT or not. The
    // four attachment lists are parallel and must have the same length. Once the program is to
    // end (core/stoprequest.h) the transfer has what is left of the stop's budget on the calling
    // thread and is then abandoned, its connection dropped: an answer to the whole message already
    // waiting by then is still read (Sent when it accepts). Abandoned before the whole message
    // went out it counts as not sent (Stopped); after, the server may still deliver it, so it
    // counts neither as sent nor as not sent (Unconfirmed), and so does a transfer that times out
    // or loses its connection between the whole message and the server's answer to it. The whole
    // message means its end-of-data mark too, which goes out only once the connection has room
    // for all of it: a mark still waiting for room when the transfer's time is spent never goes.
    MailResult Send();

    // For tests only: a CA bundle file used in place of the system's, and shorter time-outs: up to
    // the server's greeting and the login, for the whole transfer, and for each of the server's
    // answers.
    void setCaBundleForTesting(const QString& pemFile) { m_caBundle = pemFile; }
    void setTimeoutsForTesting(std::chrono::milliseconds connect,
                               std::chrono::milliseconds transfer,
                               std::chrono::seconds answer = kAnswerTimeout) {
        m_connectTimeout = connect;
        m_transferTimeout = transfer;
        m_answerTimeout = answer;
    }

    // For tests only: called on the sending thread once the stop's budget is found spent, just
    // before the transfer would be abandoned (and before it looks for an answer waiting).
    void setBudgetSpentHookForTesting(std::function<void()> hook) {
        m_atBudgetSpent = std::move(hook);
    }

    // For tests only: called on the sending thread each time libcurl reports its progress, with
    // the bytes of the message handed over so far, the message's size and the connection's
    // socket (-1 while there is none).
    void setProgressHookForTesting(
        std::function<void(qint64 handedOver, qint64 size, int socket)> hook) {
        m_atProgress = std::move(hook);
    }

    // For tests only: the kernel's count of what the connection was handed is taken as unknown,
    // as on a kernel that does not keep one.
    void setByteCountUnknownForTesting(bool unknown) { m_countUnknown = unknown; }

private:
    // libcurl's own wait for each answer, made ours so that a row can name it.
    static constexpr std::chrono::seconds kAnswerTimeout{120};

    std::function<void()> m_atBudgetSpent;
    std::function<void(qint64, qint64, int)> m_atProgress;
    QString m_caBundle;
    bool m_countUnknown = false;
    std::chrono::milliseconds m_connectTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds m_transferTimeout{std::chrono::minutes(5)};
    std::chrono::seconds m_answerTimeout{kAnswerTimeout};
};
