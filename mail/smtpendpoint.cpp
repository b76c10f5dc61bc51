#include "smtpendpoint.h"

#include <algorithm>

namespace {

constexpr int submissionPort = 587;
constexpr int implicitTlsPort = 465;

// Only error is set, so valid keeps its default false.
SmtpEndpoint refused(const QString& why) {
    SmtpEndpoint e;
    e.error = why;
    return e;
}

bool isHostNameChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'.' || c == u'-' || c == u'_';
}

bool isIpv6Char(QChar c) {
    return (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || (c >= u'0' && c <= u'9') ||
           c == u':' || c == u'.';
}

} // namespace

SmtpEndpoint smtpEndpointFromSetting(const QString& setting) {
    QString rest = setting.trimmed();
    if (rest.isEmpty())
        return refused(QStringLiteral("no SMTP server is set"));

    bool implicitTls = false;
    // Matched without regard to case; 8 and 7 are the lengths of the two prefixes. Text without
    // "://" counts as plain smtp.
    if (rest.startsWith(QLatin1String("smtps://"), Qt::CaseInsensitive)) {
        implicitTls = true;
        rest = rest.mid(8);
    } else if (rest.startsWith(QLatin1String("smtp://"), Qt::CaseInsensitive)) {
        rest = rest.mid(7);
    } else if (rest.contains(QLatin1String("://"))) {
        return refused(QStringLiteral("the SMTP server names a scheme other than smtp or smtps"));
    }
    // Only one slash goes; a path such as "host/x" keeps its '/', which the character checks then
    // refuse.
    if (rest.endsWith(u'/'))
        rest.chop(1);

    QString host;
    QString portText;
    // The brackets stay in host because the URL needs them: "[::1]:2525" gives inner "::1", host
    // "[::1]" and port text "2525".
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            return refused(QStringLiteral("the SMTP server has an unclosed '['"));
        const QString inner = rest.mid(1, close - 1);
        if (inner.isEmpty() || !std::all_of(inner.begin(), inner.end(), isIpv6Char))
            return refused(QStringLiteral("the SMTP server is not a valid IPv6 address"));
        host = rest.left(close + 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                return refused(QStringLiteral("the SMTP server has text after its address"));
            portText = after.mid(1);
            if (portText.isEmpty())
                return refused(QStringLiteral("the SMTP server ends in ':' without a port"));
        }
    } else {
        // Splits at the first colon, so "host:25:1" leaves "25:1" as the port text, which the
        // digit check refuses.
        const qsizetype colon = rest.indexOf(u':');
        host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0) {
            portText = rest.mid(colon + 1);
            if (portText.isEmpty())
                return refused(QStringLiteral("the SMTP server ends in ':' without a port"));
        }
        if (host.isEmpty())
            return refused(QStringLiteral("the SMTP server has no host name"));
        if (!std::all_of(host.begin(), host.end(), isHostNameChar) || host.startsWith(u'-') ||
            host.startsWith(u'.'))
            return refused(QStringLiteral("the SMTP server is not a valid host name"));
    }

    int port = implicitTls ? implicitTlsPort : submissionPort;
    if (!portText.isEmpty()) {
        // At most five digits keeps toInt from overflowing; "65536" and "0" pass this check and
        // fail the range check below.
        if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(),
                                                [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return refused(
                QStringLiteral("the SMTP server's port is not a number from 1 to 65535"));
        port = portText.toInt(); // ASCII digits only: no locale involved
        if (port < 1 || port > 65535)
            return refused(
                QStringLiteral("the SMTP server's port is not a number from 1 to 65535"));
    }

    SmtpEndpoint e;
    e.valid = true;
    e.implicitTls = implicitTls;
    e.url = QStringLiteral("%1://%2:%3")
                .arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), host)
                .arg(port);
    return e;
}
