#include "Emails.h"

#include "core/Declaraties.h"
#include "core/curlglobal.h"
#include "core/stoprequest.h"
#include "core/textcase.h"
#include "curlhandles.h"
#include "mailsettings.h"
#include "mailtext.h"
#include "serveranswers.h"
#include "smtpendpoint.h"
#include "transferoutcome.h"
#include "transferstop.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>

namespace {

MailResult failure(MailStatus status, const QString& reason) {
    return {status, reason};
}

// The row that tells of it already says the message was not sent: the reason says why.
MailResult refused(const QString& reason) {
    return failure(MailStatus::Refused, reason);
}

// The MIME type an attachment kind is sent with; empty for a kind that is not sent.
QByteArray mimeTypeOfKind(const QString& kind) {
    if (textcase::equals(kind, QStringLiteral("XML")))
        return "application/xml";
    if (textcase::equals(kind, QStringLiteral("PDF")))
        return "application/pdf";
    if (textcase::equals(kind, QStringLiteral("TXT")))
        return "text/plain";
    return {};
}

struct Attachment {
    const QByteArray* content;
    QString name;
    QByteArray mimeType;
};

} // namespace

MailResult Emails::Send() {
    // The settings are read once, together and under the settings lock (a folder run sends from
    // its worker while the settings window may save): a change applies from the next message on.
    const mailsettings::Values settings = mailsettings::snapshot();
    const QString server = settings.smtp;
    const QString user = settings.gebruiker;
    const QString password = settings.ww;

    // Everything that ends up in a header or in the SMTP envelope is checked before anything is
    // sent: a CR or LF there would let the text add headers or recipients.
    const SmtpEndpoint endpoint = smtpEndpointFromSetting(server);
    if (!endpoint.valid)
        return refused(endpoint.error);
    if (const QString p = mailtext::addressProblem(mailadresvan); !p.isEmpty())
        return refused(QStringLiteral("the sender address ") + p);
    if (const QString p = mailtext::addressProblem(mailadresaan); !p.isEmpty())
        return refused(QStringLiteral("the recipient address ") + p);
    if (!mailadrescc.isEmpty())
        if (const QString p = mailtext::addressProblem(mailadrescc); !p.isEmpty())
            return refused(QStringLiteral("the copy address ") + p);
    if (mailtext::hasControlCharacter(Onderwerp))
        return refused(QStringLiteral("the subject holds a control character"));
    if (AttNaamBest.size() != AttBijlage.size() || AttSoort.size() != AttBijlage.size() ||
        Attaanuit.size() != AttBijlage.size())
        return refused(QStringLiteral("the attachment lists differ in length"));

    QList<Attachment> attachments;
    for (qsizetype i = 0; i < AttBijlage.size(); ++i) {
        if (!Attaanuit[i])
            continue;
        const QByteArray type = mimeTypeOfKind(AttSoort[i]);
        if (type.isEmpty())
            continue;
        if (mailtext::hasControlCharacter(AttNaamBest[i]))
            return refused(
                QStringLiteral("the name of attachment %1 holds a control character").arg(i + 1));
        attachments.append({&AttBijlage[i], AttNaamBest[i], type});
    }

    const curlapi::Api* curl = curlglobal::ensureInitialised();
    if (!curl)
        return failure(MailStatus::Other, curlapi::library().error());
    const MailResult notPrepared =
        failure(MailStatus::Other, QStringLiteral("the message could not be prepared"));
    // Before the handle: its cleanup may still close a socket through it.
    TransferStop stop;
    stop.atBudgetSpent = m_atBudgetSpent;
    stop.atProgress = m_atProgress;
    stop.countUnknown = m_countUnknown;
    // Before the handle as well: libcurl traces until the handle is cleaned up.
    ServerAnswers answers;
    curlhandles::Easy easy(curl->easy_init());
    if (!easy)
        return notPrepared;
    CURL* h = easy.get();
    curlhandles::Mime mime(curl->mime_init(h));
    if (!mime)
        return notPrepared;

    // Plain-text body first, then the attachments in list order. Every part carries its own
    // transfer encoding, so binary content (a PDF holds NUL bytes) arrives unchanged.
    // The body is encoded here rather than by libcurl, whose encoder cannot tell the encoded
    // length in advance: with every part's length known, libcurl knows the message's size, and
    // the sender can tell a message cut short from one handed over whole.
    const QByteArray body = mailtext::quotedPrintable(mailtext::bodyWithCrlf(bodytekst));
    curl_mimepart* bodyPart = curl->mime_addpart(mime.get());
    if (!bodyPart)
        return notPrepared;
    curlhandles::Slist bodyHeaders;
    if (!bodyHeaders.append("Content-Transfer-Encoding: quoted-printable") ||
        curl->mime_headers(bodyPart, bodyHeaders.get(), 1) != CURLE_OK)
        return notPrepared;
    bodyHeaders.release();
    if (curl->mime_data(bodyPart, body.constData(), size_t(body.size())) != CURLE_OK ||
        curl->mime_type(bodyPart, "text/plain; charset=UTF-8") != CURLE_OK)
        return notPrepared;

    for (const Attachment& a : attachments) {
        curl_mimepart* part = curl->mime_addpart(mime.get());
        if (!part)
            return notPrepared;
        curlhandles::Slist partHeaders;
        if (!partHeaders.append("Content-Disposition: " + mailtext::attachmentDisposition(a.name)))
            return notPrepared;
        // The part takes the header list over (last argument 1) only when the call succeeds.
        if (curl->mime_headers(part, partHeaders.get(), 1) != CURLE_OK)
            return notPrepared;
        partHeaders.release();
        if (curl->mime_data(part, a.content->constData(), size_t(a.content->size())) != CURLE_OK ||
            curl->mime_type(part, a.mimeType.constData()) != CURLE_OK ||
            curl->mime_encoder(part, "base64") != CURLE_OK)
            return notPrepared;
    }

    curlhandles::Slist headers;
    bool built =
        headers.append("Date: " + mailtext::dateHeaderValue(QDateTime::currentDateTime())) &&
        headers.append("From: " + mailtext::mailbox(mailadresvan)) &&
        headers.append("To: " + mailtext::mailbox(mailadresaan)) &&
        (mailadrescc.isEmpty() || headers.append("Cc: " + mailtext::mailbox(mailadrescc))) &&
        headers.append("Subject: " + mailtext::unstructuredHeaderValue(Onderwerp)) &&
        headers.append("Message-ID: " + mailtext::newMessageId(mailadresvan));
    curlhandles::Slist recipients;
    built = built && recipients.append('<' + mailadresaan.toUtf8() + '>') &&
            (mailadrescc.isEmpty() || recipients.append('<' + mailadrescc.toUtf8() + '>'));
    if (!built)
        return notPrepared;

    // A stop already requested leaves the transfer what is left of its budget, and none left
    // leaves nothing to begin. Without a stop the time-outs are as they always are. The whole
    // transfer's time-out leaves room for the grace of an answer found waiting at the budget's
    // end: the progress callback, not the time-out, decides whether the transfer is abandoned.
    const qint64 left = stoprequest::waitLeftMs();
    if (left == 0)
        return transferoutcome::notBegun(endpoint.url);
    const auto limited = [left](std::chrono::milliseconds timeout, qint64 room) {
        return long(left < 0 ? timeout.count() : std::min<qint64>(timeout.count(), left + room));
    };
    const long transferTime = limited(m_transferTimeout, TransferStop::kAnswerGrace.count());
    // Longer than libcurl may go between two calls of the watch while it waits (a second).
    constexpr long kTimeoutBackstopMs = 2000;
    const long connectTime = limited(m_connectTimeout, 0);

    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray url = endpoint.url.toUtf8();
    const QByteArray sender = '<' + mailadresvan.toUtf8() + '>';
    bool ok =
        curl->easy_setopt(h, CURLOPT_ERRORBUFFER, errorText) == CURLE_OK &&
        curl->easy_setopt(h, CURLOPT_URL, url.constData()) == CURLE_OK &&
        curl->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps") == CURLE_OK &&
        // Never fall back to a plain connection, and always check the server's certificate.
        curl->easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL)) == CURLE_OK &&
        curl->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl->easy_setopt(h, CURLOPT_MAIL_FROM, sender.constData()) == CURLE_OK &&
        curl->easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get()) == CURLE_OK &&
        curl->easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
        curl->easy_setopt(h, CURLOPT_MIMEPOST, mime.get()) == CURLE_OK &&
        curl->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectTime) == CURLE_OK &&
        // libcurl's own limit only backs the watch's up (stop.install below): ended by its own
        // time-out while it waits for the answer to the message, libcurl says QUIT on the live
        // connection, where the watch, a moment earlier, closes it.
        curl->easy_setopt(h, CURLOPT_TIMEOUT_MS,
                          transferTime > 0 ? transferTime + kTimeoutBackstopMs : 0L) == CURLE_OK &&
        curl->easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(m_answerTimeout.count())) ==
            CURLE_OK &&
        // A stop requested while the server keeps the transfer waiting ends it with the budget,
        // and no wait, the one for the answer to QUIT included, outlasts the transfer's time.
        stop.install(*curl, h, std::chrono::milliseconds(transferTime), answers) &&
        // The connection ends with the transfer, under the callbacks above: a connection left to
        // the handle's cleanup would wait there for the server's answer to QUIT, stop or not.
        curl->easy_setopt(h, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
        // Worker threads: time-outs must not rely on signals.
        curl->easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        // A refusal is named, with the server's own words on it.
        answers.install(*curl, h);
    if (ok && !m_caBundle.isEmpty())
        ok = curl->easy_setopt(h, CURLOPT_CAINFO, m_caBundle.toLocal8Bit().constData()) == CURLE_OK;
    // No login at all when no user name is set: the server then decides whether it relays.
    if (ok && !user.isEmpty())
        ok = curl->easy_setopt(h, CURLOPT_USERNAME, user.toUtf8().constData()) == CURLE_OK &&
             curl->easy_setopt(h, CURLOPT_PASSWORD, password.toUtf8().constData()) == CURLE_OK;
    if (!ok)
        return notPrepared;

    transferoutcome::Transfer transfer;
    const auto begun = std::chrono::steady_clock::now();
    transfer.code = curl->easy_perform(h);
    transfer.tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - begun)
                          .count();
    transfer.stopRequested = stoprequest::waitsOver();
    transfer.detail = errorText[0] ? QString::fromUtf8(errorText)
                                   : QString::fromUtf8(curl->easy_strerror(transfer.code));
    transfer.url = endpoint.url;
    transfer.connectMs = connectTime;
    transfer.answerMs = std::chrono::milliseconds(m_answerTimeout).count();
    transfer.transferMs = transferTime;
    transfer.sender = mailadresvan;
    transfer.recipients = {mailadresaan};
    if (!mailadrescc.isEmpty())
        transfer.recipients << mailadrescc;
    return transferoutcome::of(transfer, stop, answers);
}
