#pragma once

// Turns the SMTP server setting into the address libcurl connects to. Accepted forms:
//   "host"                 submission port 587, STARTTLS required
//   "host:port"            the given port, STARTTLS required
//   "smtp://host[:port]"   as above (port 587 when none is given)
//   "smtps://host[:port]"  TLS from the first byte (port 465 when none is given)
// The host may be a name, an IPv4 address or an IPv6 address in brackets. Anything else (a path,
// a user part, blanks or control characters) is refused, so the setting cannot steer the
// connection elsewhere than to the host it names.

#include <QString>

struct SmtpEndpoint {
    bool valid = false;
    QString url; // "smtp://host:port" or "smtps://host:port"
    bool implicitTls = false;
    QString error; // why the setting is unusable, when not valid
};

SmtpEndpoint smtpEndpointFromSetting(const QString& setting);
