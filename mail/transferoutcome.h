#pragma once

// What one SMTP transfer came to, as its row tells it: sent, not sent and why, or not confirmed.
// A message whose end-of-data mark went out may be delivered whatever happened next, so it is
// never called not sent unless the server refused it; and "no connection" is said only where the
// server never said a word.

#include "mailresult.h"

#include <QString>
#include <QStringList>
#include <curl/curl.h>

class ServerAnswers;
class TransferStop;

namespace transferoutcome {

struct Transfer {
    CURLcode code = CURLE_OK;
    QString detail;             // libcurl's own words on a failure
    QString url;                // the server, as rows name it
    qint64 connectMs = 0;       // the time given up to the greeting and the login
    qint64 answerMs = 0;        // the time given to each of the server's answers
    qint64 transferMs = 0;      // the time given to the whole transfer
    qint64 tookMs = 0;          // the time the transfer took
    QString sender;             // as given to libcurl
    QStringList recipients;     // in the order libcurl was given them
    bool stopRequested = false; // whether the waits on the sending thread were over at its end
};

MailResult of(const Transfer& transfer, const TransferStop& stop, const ServerAnswers& answers);

// The row of a mail the stop left no time to begin.
MailResult notBegun(const QString& url);

} // namespace transferoutcome
