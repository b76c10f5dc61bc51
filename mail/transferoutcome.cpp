#include "transferoutcome.h"

#include "serveranswers.h"
#include "transferstop.h"

#include <QByteArray>
#include <cerrno>
#include <cstring>

namespace transferoutcome {

namespace {

const QString kEnding = QStringLiteral("the program is ending");
const QString kMayBeDelivered = QStringLiteral("; it may have been delivered");

MailStatus statusOf(CURLcode code, const QString& detail) {
    switch (code) {
    case CURLE_OK:
        return MailStatus::Sent;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
        return MailStatus::Connection;
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return MailStatus::Tls;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return MailStatus::Login;
    default:
        // libcurl reports a refused MAIL FROM or RCPT TO only through its error text.
        if (detail.startsWith(QLatin1String("MAIL failed")))
            return MailStatus::Sender;
        if (detail.startsWith(QLatin1String("RCPT failed")))
            return MailStatus::Recipient;
        return MailStatus::Other;
    }
}

// connected: whether the server had said anything, its greeting at least.
QString describe(MailStatus status, CURLcode code, bool connected) {
    switch (status) {
    case MailStatus::Connection:
        if (!connected)
            return QStringLiteral("no connection to the SMTP server");
        if (code == CURLE_OPERATION_TIMEDOUT)
            return QStringLiteral("the SMTP transfer timed out");
        return QStringLiteral("the connection to the SMTP server was lost");
    case MailStatus::Tls:
        return QStringLiteral("no secure connection to the SMTP server");
    case MailStatus::Login:
        return QStringLiteral("the SMTP server refused the login");
    case MailStatus::Sender:
        return QStringLiteral("the SMTP server refused the sender address");
    case MailStatus::Recipient:
        return QStringLiteral("the SMTP server refused a recipient");
    default:
        return QStringLiteral("the SMTP transfer failed");
    }
}

// How much of the message a row can vouch for. Where the kernel does not count what the
// connection took, all that is known is that libcurl handed the system every byte of it.
QString notConfirmed(const TransferStop& stop) {
    return stop.messageOutUncounted()
               ? QStringLiteral("every byte of the message had been handed to the system, but the "
                                "SMTP server had not confirmed it")
               : QStringLiteral("the whole message had gone out, but the SMTP server had not "
                                "confirmed it");
}

QString seconds(qint64 ms) {
    return QString::number(double(ms) / 1000.0);
}

// Whether libcurl's words on a failure are those for a read or a write (prefix) that the system
// refused with errorNumber: the system's own text, in the language the program's locale gives it.
// libcurl's count of the system's error number is no help: it holds the last one, and libcurl
// still tries to say QUIT on the failed connection.
bool failedWith(const QString& detail, const char* prefix, int errorNumber) {
    char buffer[256];
    const char* text = ::strerror_r(errorNumber, buffer, sizeof buffer);
    return detail == QString::fromUtf8(QByteArray(prefix) + text);
}

// libcurl's words on a failure, or plainer ones where they are known. Its reader of answers tells
// of a connection the server ended in terms of its own: "response reading failed (errno: 0)", or
// over TLS without the closing message "... unexpected eof while reading ...". A connection broken
// off (reset) or closed under a write it tells in the system's: "Recv failure: Connection reset by
// peer", "Send failure: Broken pipe".
QString detailOf(const Transfer& t) {
    if (t.code == CURLE_RECV_ERROR &&
        (t.detail.startsWith(QLatin1String("response reading failed")) ||
         t.detail.contains(QLatin1String("unexpected eof"), Qt::CaseInsensitive)))
        return QStringLiteral("the connection was closed before the server answered");
    if (t.code == CURLE_RECV_ERROR && failedWith(t.detail, "Recv failure: ", ECONNRESET))
        return QStringLiteral("the connection was broken off before the server answered");
    if (t.code == CURLE_SEND_ERROR && failedWith(t.detail, "Send failure: ", ECONNRESET))
        return QStringLiteral("the connection was broken off while the program was sending");
    if (t.code == CURLE_SEND_ERROR && failedWith(t.detail, "Send failure: ", EPIPE))
        return QStringLiteral("the connection was closed while the program was sending");
    return t.detail;
}

// The limit a wait for an answer ran into: the one up to the greeting and the login while those
// went on, the whole transfer's once it was spent, and else the one each answer has.
enum class Limit { Connect, Answer, Transfer };

Limit limitReached(const Transfer& t, const TransferStop& stop, const ServerAnswers& answers) {
    if (!answers.envelopeBegun())
        return Limit::Connect;
    if (stop.timedOut() || (t.transferMs > 0 && t.tookMs >= t.transferMs))
        return Limit::Transfer;
    return Limit::Answer;
}

// The row of a transfer that timed out short of the whole message: what was waited for, and how
// long. libcurl's own words count its bytes received, which in a mail are only the answers.
MailResult timedOutRow(const Transfer& t, const TransferStop& stop, const ServerAnswers& answers,
                       const QString& where) {
    if (!stop.serverHeard())
        return {MailStatus::Connection,
                describe(MailStatus::Connection, CURLE_OPERATION_TIMEDOUT, false) + where +
                    // Not even a connection tried: the name lookup took the time.
                    (stop.connectionTried()
                         ? QStringLiteral("the server did not answer within %1 s")
                               .arg(seconds(t.connectMs))
                         : t.detail)};
    QString waited;
    if (stop.timedOutBeforeTheMark())
        waited = QStringLiteral("the server read no more of the message within the transfer's %1 s")
                     .arg(seconds(t.transferMs));
    else if (answers.dataAsked())
        waited = QStringLiteral("the whole message had not gone out within the transfer's %1 s")
                     .arg(seconds(t.transferMs));
    else
        switch (limitReached(t, stop, answers)) {
        case Limit::Connect:
            waited =
                QStringLiteral("the server did not answer within %1 s").arg(seconds(t.connectMs));
            break;
        case Limit::Transfer:
            waited = QStringLiteral("the server did not answer within the transfer's %1 s")
                         .arg(seconds(t.transferMs));
            break;
        case Limit::Answer:
            waited =
                QStringLiteral("the server did not answer within %1 s").arg(seconds(t.answerMs));
            break;
        }
    return {MailStatus::Connection,
            describe(MailStatus::Connection, CURLE_OPERATION_TIMEDOUT, true) + where + waited};
}

// The server's own answer to a refused address or login, where it is known.
QString refusalNamed(MailStatus status, const Transfer& t, const ServerAnswers& answers) {
    if (status == MailStatus::Login) {
        const QString answer = answers.loginAnswer();
        if (answer.isEmpty())
            return {};
        return QStringLiteral("the SMTP server refused the login (%1): %2").arg(t.url, answer);
    }
    if (status == MailStatus::Sender) {
        const QString answer = answers.senderAnswer();
        if (answer.isEmpty())
            return {};
        return QStringLiteral("the SMTP server refused the sender address \"%1\" (%2): %3")
            .arg(t.sender, t.url, answer);
    }
    // libcurl names the recipients in the order they were given, and stops at the first one the
    // server refuses.
    const int which = answers.lastRecipient();
    const QString answer = answers.recipientAnswer();
    if (which < 1 || which > t.recipients.size() || answer.isEmpty())
        return {};
    return QStringLiteral("the SMTP server refused the recipient address \"%1\" (%2): %3")
        .arg(t.recipients[which - 1], t.url, answer);
}

} // namespace

MailResult of(const Transfer& t, const TransferStop& stop, const ServerAnswers& answers) {
    const QString where = QStringLiteral(" (") + t.url + QStringLiteral("): ");
    // The server took the whole message and refused it: it will not deliver it, whatever happened
    // after its answer (a stop, a farewell cut short).
    if (answers.messageCode() >= 400)
        return {MailStatus::Message, QStringLiteral("the SMTP server refused the message") + where +
                                         answers.messageAnswer()};
    // It refused DATA instead: nothing of the message went out. libcurl gives the code alone.
    if (answers.dataCode() >= 400 && t.code != CURLE_OK)
        return {MailStatus::Message, QStringLiteral("the SMTP server refused the message") + where +
                                         answers.dataAnswer()};
    // Ended at the transfer's time by the watch, not by libcurl, which then has no reason to give.
    const bool timedOut = t.code == CURLE_ABORTED_BY_CALLBACK && stop.timedOut();
    // Cut short by the stop: by the callback, or by a time-out that the budget had shortened.
    const bool abandoned = !timedOut && (t.code == CURLE_ABORTED_BY_CALLBACK ||
                                         (t.code == CURLE_OPERATION_TIMEDOUT && t.stopRequested));
    if (abandoned) {
        // Every byte of the message handed to the connection, the end-of-data mark included: the
        // server may have taken the message, and only its answer was not waited for.
        if (stop.messageOut())
            return {MailStatus::Unconfirmed,
                    notConfirmed(stop) + QStringLiteral(" when the transfer was abandoned") +
                        where + kEnding + kMayBeDelivered};
        return {MailStatus::Stopped,
                QStringLiteral("the SMTP transfer was abandoned") + where + kEnding};
    }
    if (t.code == CURLE_OK)
        return {MailStatus::Sent, QStringLiteral("sent to %1").arg(t.recipients.value(0))};
    // The same once the transfer failed for any other reason (a time-out, a lost connection)
    // before the server's answer to the whole message: a server that has the mark may deliver
    // the message, and a mail sent again goes twice.
    if (stop.messageOut()) {
        QString why = detailOf(t);
        if (timedOut || t.code == CURLE_OPERATION_TIMEDOUT)
            why = limitReached(t, stop, answers) == Limit::Transfer
                      ? QStringLiteral("no answer within the transfer's %1 s")
                            .arg(seconds(t.transferMs))
                      : QStringLiteral("no answer within %1 s").arg(seconds(t.answerMs));
        return {MailStatus::Unconfirmed, notConfirmed(stop) + where + why + kMayBeDelivered};
    }
    if (timedOut || t.code == CURLE_OPERATION_TIMEDOUT)
        return timedOutRow(t, stop, answers, where);
    const MailStatus status = statusOf(t.code, t.detail);
    if (status == MailStatus::Login || status == MailStatus::Sender ||
        status == MailStatus::Recipient)
        if (const QString named = refusalNamed(status, t, answers); !named.isEmpty())
            return {status, named};
    return {status, describe(status, t.code, stop.serverHeard()) + where + detailOf(t)};
}

MailResult notBegun(const QString& url) {
    return {MailStatus::Stopped, QStringLiteral("the SMTP transfer was not begun (") + url +
                                     QStringLiteral("): ") + kEnding};
}

} // namespace transferoutcome
