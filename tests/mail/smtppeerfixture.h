#pragma once

// The SMTP peer of the e-mail tests: Debian's aiosmtpd (tests/mail/smtp_peer.py) on 127.0.0.1
// with a port of its own, an output folder of its own and a bounded life, plus a certificate made
// for the test and the parser of the messages it received.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace smtppeer {

inline const QString python = QStringLiteral("/usr/bin/python3");
inline const QString serverUser = QStringLiteral("mailer");
inline const QString serverPassword = QStringLiteral("s3cret-Pa55");
inline const QString refusedAddress = QStringLiteral("nobody@example.org");

inline QString script(const char* name) {
    return QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/mail/") + QLatin1String(name);
}

// A loopback port held for the life of the object: bound only (nothing answers, a connection
// is refused at once) or listening without ever accepting (a server that never speaks).
class HeldPort {
public:
    explicit HeldPort(bool listening) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
            (listening && ::listen(m_fd, 4) != 0))
            return;
        m_port = ntohs(a.sin_port);
    }
    ~HeldPort() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

struct PeerOptions {
    QString mode = QStringLiteral("starttls"); // starttls, tls or plain
    bool withLogin = true;
    bool loginRequired = true;
    QStringList excludeMechanisms;
    // The server holds a message's data without an answer until release() is called.
    bool holdData = false;
    // How long an implicit-TLS server waits for a client's handshake before it closes the
    // connection; 0: its own long wait.
    double handshakeTimeoutSeconds = 0;
    // Where the server hangs: "greeting", "auth", "data", "reply", "drop", "reset", "hangup",
    // "quit" or "end" (smtp_peer.py); empty: nowhere.
    QString stall;
    // With the "end" stall: how many bytes short of the first message's length a later one stops.
    qint64 stallLeft = 0;
    // What the server answers when it refuses refusedAddress; empty: "550 5.1.1 No such user".
    QString refuseAnswer;
    // What the server answers to every message's data, which it then does not keep; empty: it
    // accepts them.
    QString refuseMessage;
    // What the server answers to DATA, before any of the message's data comes, when it refuses it;
    // empty: it asks for the data.
    QString refuseData;
    // What the server answers to a wrong login; empty: aiosmtpd's own refusal.
    QString loginAnswer;
    // What the server answers to every message it accepts; empty: "250 Message accepted".
    QString acceptAnswer;
    double lifetimeSeconds = 60; // the server stops by itself after this long
};

// The aiosmtpd helper script: a free port of its own, its own output folder, a bounded life.
class SmtpPeer {
public:
    SmtpPeer(const PeerOptions& o, const QString& cert, const QString& key) {
        QStringList args{script("smtp_peer.py"),
                         "--mode",
                         o.mode,
                         "--outdir",
                         m_out.path(),
                         "--refuse",
                         refusedAddress,
                         "--lifetime",
                         QString::number(o.lifetimeSeconds)};
        if (o.mode != "plain")
            args << "--cert" << cert << "--key" << key;
        if (o.withLogin)
            args << "--user" << serverUser << "--password" << serverPassword;
        if (o.loginRequired)
            args << "--auth-required";
        for (const QString& m : o.excludeMechanisms)
            args << "--exclude-mech" << m;
        if (o.holdData)
            args << "--hold-data";
        if (o.handshakeTimeoutSeconds > 0)
            args << "--handshake-timeout" << QString::number(o.handshakeTimeoutSeconds);
        if (!o.stall.isEmpty())
            args << "--stall" << o.stall;
        if (!o.refuseAnswer.isEmpty())
            args << "--refuse-answer" << o.refuseAnswer;
        if (!o.refuseMessage.isEmpty())
            args << "--refuse-message" << o.refuseMessage;
        if (!o.refuseData.isEmpty())
            args << "--refuse-data" << o.refuseData;
        if (!o.loginAnswer.isEmpty())
            args << "--login-answer" << o.loginAnswer;
        if (!o.acceptAnswer.isEmpty())
            args << "--accept-answer" << o.acceptAnswer;
        if (o.stallLeft > 0)
            args << "--stall-left" << QString::number(o.stallLeft);
        m_process.start(python, args);
        const QByteArray line = nextLine(60000);
        if (line.startsWith("PORT "))
            m_port = line.mid(5).toInt();
        else
            qWarning() << "SMTP peer did not start:" << line << m_process.readAllStandardError();
    }
    ~SmtpPeer() {
        m_process.closeWriteChannel(); // the helper stops when its stdin closes
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    int port() const { return m_port; }
    // Waits up to ms for the server to print word ("STALLED", "CLOSED") on a line of its own,
    // passing the lines before it (kept in passed, if given); false if it did not.
    bool waitFor(const QByteArray& word, int ms, QList<QByteArray>* passed = nullptr) {
        QDeadlineTimer deadline(ms);
        for (;;) {
            const QByteArray line = nextLine(int(deadline.remainingTime()));
            if (line == word)
                return true;
            if (line.isNull())
                return false;
            if (passed)
                passed->append(line);
        }
    }
    // A server stalled in a message's data reads on.
    void resume() { m_process.write("resume\n"); }
    // With PeerOptions::holdData: whether the server holds a message's data now, and letting it
    // (and every later one) go.
    bool holding() const { return QFileInfo::exists(m_out.filePath("holding")); }
    bool release() {
        QFile f(m_out.filePath("release"));
        return f.open(QIODevice::WriteOnly);
    }
    QStringList messages() const {
        QDir d(m_out.path());
        QStringList files = d.entryList({"msg-*.eml"}, QDir::Files, QDir::Name);
        for (QString& f : files)
            f = d.filePath(f);
        return files;
    }
    QJsonObject envelope(const QString& emlFile) const {
        QFile f(QString(emlFile).replace(".eml", ".json"));
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    QStringList logins() const {
        QFile f(QDir(m_out.path()).filePath("auth.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    // The next line the server prints, without its line end; null when none comes within ms.
    QByteArray nextLine(int ms) {
        QDeadlineTimer deadline(ms);
        for (;;) {
            m_output += m_process.readAllStandardOutput();
            if (const qsizetype end = m_output.indexOf('\n'); end >= 0) {
                QByteArray line = m_output.left(end).trimmed();
                m_output.remove(0, end + 1);
                return line.isNull() ? QByteArray("") : line;
            }
            if (deadline.hasExpired() ||
                !m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                return {};
        }
    }

    QTemporaryDir m_out;
    QProcess m_process;
    QByteArray m_output; // what the server printed and was not read yet
    int m_port = 0;
};

inline QJsonObject parseMessage(const QString& emlFile) {
    QProcess p;
    p.start(python, {script("parse_message.py"), emlFile});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << "parse failed:" << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// A self-signed certificate for "localhost" and 127.0.0.1 in dir; false when openssl fails.
inline bool makeCertificate(const QString& dir, QString* cert, QString* key) {
    *cert = QDir(dir).filePath("cert.pem");
    *key = QDir(dir).filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-keyout", *key, "-out", *cert, "-days", "2", "-subj", "/CN=localhost",
                   "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    return openssl.waitForFinished(60000) && openssl.exitCode() == 0 && QFile::exists(*cert);
}

} // namespace smtppeer
