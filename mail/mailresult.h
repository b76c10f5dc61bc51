#pragma once

// The outcome of one attempt to submit a message, so that the caller can count and log a failed
// delivery instead of treating it as done.

#include <QString>

enum class MailStatus {
    Sent,        // the server accepted the message for every recipient
    Refused,     // not sent: the message or the settings were unusable; no connection was made
    Connection,  // the server could not be reached, or the transfer timed out or lost its
                 // connection before the whole message went out
    Tls,         // no secure connection: no TLS offered, or a certificate that does not verify
    Login,       // the server refused the user name and password
    Sender,      // the server refused the sender address
    Recipient,   // the server refused a recipient address
    Message,     // the server refused the message: took it whole and refused it (a filter, a size
                 // or policy limit, a full mailbox store), or refused its data before it came
    Other,       // any other failure of the transfer
    Stopped,     // the program is ending: not begun, or abandoned before the whole message went out
    Unconfirmed, // the whole message went out, but the transfer ended (abandoned as the program
                 // ends, timed out, its connection lost) before the server's answer to it; it may
                 // have been delivered, but nobody may take it for sent
};

struct MailResult {
    MailStatus status = MailStatus::Other;
    QString reason; // one line for the log; never holds the password

    bool ok() const { return status == MailStatus::Sent; }
};
