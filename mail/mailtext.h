#pragma once

// The header texts of an outgoing message. Everything that lands in a header line is checked or
// encoded here, so that no value can end a header line early and add headers or recipients.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace mailtext {

// True when the text holds a control character (C0, DEL or C1), CR and LF among them.
bool hasControlCharacter(const QString& text);

// Empty when the text can serve as a plain e-mail address (local part, "@", domain, no blanks,
// no control characters, no characters that have a meaning in an address header); otherwise
// why not, e.g. "holds a control character".
QString addressProblem(const QString& address);

// The mailbox for a From, To or Cc header when the address doubles as its display name:
// "\"a@b.example\" <a@b.example>".
QByteArray mailbox(const QString& address);

// The text as it goes into an unstructured header such as Subject: unchanged when it is short
// printable ASCII, otherwise as UTF-8 encoded words on folded lines.
QByteArray unstructuredHeaderValue(const QString& text);

// The value of an attachment's Content-Disposition header, with the file name (if any) quoted when
// it is plain ASCII and in the UTF-8 parameter form otherwise.
QByteArray attachmentDisposition(const QString& fileName);

// "Sat, 12 Dec 2026 14:25:35 +0000": English names, independent of the user's locale.
QByteArray dateHeaderValue(const QDateTime& when);

// A new, globally unique "<...@domain>" for the Message-ID header.
QByteArray newMessageId(const QString& senderAddress);

// Line ends of a plain-text body made CRLF, as the message format wants them.
QByteArray bodyWithCrlf(const QString& body);

// Text with CRLF line ends in the quoted-printable transfer encoding: lines of at most 76
// characters, soft line breaks where a line is longer. No line of the result begins with ".", so
// the dot-stuffing of the SMTP transfer leaves its length as it is and the sender can tell from
// the bytes it handed over whether the whole message went out.
QByteArray quotedPrintable(const QByteArray& crlfText);

} // namespace mailtext
