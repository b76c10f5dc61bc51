#include "transferoutcome.h"

#include "envelopeanswers.h"
#include "transferstop.h"

namespace transferoutcome {

namespace {

const QString kEnding = QStringLiteral("the program is ending");
const QString kNotConfirmed =
    QStringLiteral("the whole message had gone out, but the SMTP server had not confirmed it");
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

// The server's own answer to a refused address, where it is known.
QString refusedAddress(MailStatus status, const Transfer& t, const EnvelopeAnswers& answers) {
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

MailResult of(const Transfer& t, const TransferStop& stop, const EnvelopeAnswers& answers) {
    const QString where = QStringLiteral(" (") + t.url + QStringLiteral("): ");
    // Ended at the transfer's time by the watch, not by libcurl, which then has no reason to give.
    const bool timedOut = t.code == CURLE_ABORTED_BY_CALLBACK && stop.timedOut();
    const QString seconds = QString::number(double(t.transferMs) / 1000.0);
    // Cut short by the stop: by the callback, or by a time-out that the budget had shortened.
    const bool abandoned = !timedOut && (t.code == CURLE_ABORTED_BY_CALLBACK ||
                                         (t.code == CURLE_OPERATION_TIMEDOUT && t.stopRequested));
    if (abandoned) {
        // Every byte of the message handed to the connection, the end-of-data mark included: the
        // server may have taken the message, and only its answer was not waited for.
        if (stop.messageOut())
            return {MailStatus::Unconfirmed,
                    kNotConfirmed + QStringLiteral(" when the transfer was abandoned") + where +
                        kEnding + kMayBeDelivered};
        return {MailStatus::Stopped,
                QStringLiteral("the SMTP transfer was abandoned") + where + kEnding};
    }
    if (t.code == CURLE_OK)
        return {MailStatus::Sent, QStringLiteral("sent to %1").arg(t.recipients.value(0))};
    // The same once the transfer failed for any other reason (a time-out, a lost connection)
    // before the server's answer to the whole message, or with an answer that was no refusal:
    // a server that has the mark may deliver the message, and a mail sent again goes twice.
    if (stop.messageOut() && stop.answerCode() < 400)
        return {MailStatus::Unconfirmed,
                kNotConfirmed + where +
                    (timedOut ? QStringLiteral("no answer within the transfer's %1 s").arg(seconds)
                              : t.detail) +
                    kMayBeDelivered};
    if (timedOut)
        return {MailStatus::Connection,
                describe(MailStatus::Connection, CURLE_OPERATION_TIMEDOUT, stop.serverHeard()) +
                    where +
                    (!stop.serverHeard()
                         ? QStringLiteral("the server did not answer within %1 s").arg(seconds)
                     : stop.timedOutBeforeTheMark()
                         ? QStringLiteral("the server read no more of the message within the "
                                          "transfer's %1 s")
                               .arg(seconds)
                         : QStringLiteral("it took more than %1 s").arg(seconds))};
    const MailStatus status = statusOf(t.code, t.detail);
    if (status == MailStatus::Sender || status == MailStatus::Recipient)
        if (const QString named = refusedAddress(status, t, answers); !named.isEmpty())
            return {status, named};
    return {status, describe(status, t.code, stop.serverHeard()) + where + t.detail};
}

MailResult notBegun(const QString& url) {
    return {MailStatus::Stopped, QStringLiteral("the SMTP transfer was not begun (") + url +
                                     QStringLiteral("): ") + kEnding};
}

} // namespace transferoutcome
