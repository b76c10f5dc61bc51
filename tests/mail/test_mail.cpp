// The e-mail sender against a real SMTP server (aiosmtpd) on 127.0.0.1, over STARTTLS and
// implicit TLS with a certificate made for the test, and with AUTH LOGIN and PLAIN; and a sender
// told to stop while the server keeps it waiting.

#include "core/Declaraties.h"
#include "core/stoprequest.h"
#include "mail/Emails.h"
#include "mail/mailtext.h"
#include "mail/smtpendpoint.h"
#include "smtppeerfixture.h"
#include "testshard.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <poll.h>
#include <stop_token>
#include <sys/socket.h>
#include <thread>

using namespace std::chrono_literals;

using namespace smtppeer;

namespace {

QJsonArray pair(const QString& a, const QString& b) {
    return QJsonArray{a, b};
}

QByteArray pdfLikeBlob() {
    QByteArray b("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    b.append(QByteArray(16, '\0'));
    b.append("\r\n.\r\n\n.\nstream\r\n%%EOF");
    return b;
}

void addAttachment(Emails& m, const QByteArray& content, const QString& name, const QString& kind,
                   bool on) {
    m.AttBijlage << content;
    m.AttNaamBest << name;
    m.AttSoort << kind;
    m.Attaanuit << on;
}

// Sends one message on a thread of its own whose waits count from a stop of its own, as the
// thread of a run in the window program counts from the run's stop.
class SendingThread {
public:
    // When the stop comes, and whether it leaves the waits anything of the budget.
    enum class Stop { Later, Before, BeforeNothingLeft, LaterNothingLeft };

    // stop: the stop the thread's waits count from, when the test requests it from elsewhere.
    SendingThread(Emails mail, Stop when, std::stop_source stop = std::stop_source())
        : m_mail(std::move(mail)), m_stop(std::move(stop)) {
        if (when == Stop::Before || when == Stop::BeforeNothingLeft)
            m_stop.request_stop();
        m_thread = std::thread([this, when] {
            const stoprequest::BoundAtStop bounded(m_stop.get_token());
            std::optional<stoprequest::EndWaitsAtStop> nothingLeft;
            if (when == Stop::BeforeNothingLeft || when == Stop::LaterNothingLeft)
                nothingLeft.emplace();
            QElapsedTimer sending;
            sending.start();
            MailResult r = m_mail.Send();
            m_took = sending.elapsed();
            m_promise.set_value(std::move(r));
        });
    }
    ~SendingThread() { m_thread.join(); }
    SendingThread(const SendingThread&) = delete;
    SendingThread& operator=(const SendingThread&) = delete;

    void requestStop() {
        m_stoppedAt.start();
        m_stop.request_stop();
    }
    // Milliseconds from requestStop() to now.
    qint64 sinceStop() const { return m_stoppedAt.elapsed(); }
    // Milliseconds Send took, once it has returned.
    qint64 took() const { return m_took; }
    // Whether Send has returned; waits for it only as long as catches a hang.
    bool returned() {
        return m_result.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    }
    MailResult result() { return m_result.get(); }

private:
    Emails m_mail;
    std::stop_source m_stop;
    QElapsedTimer m_stoppedAt;
    std::atomic<qint64> m_took{0};
    std::promise<MailResult> m_promise;
    std::future<MailResult> m_result = m_promise.get_future();
    std::thread m_thread;
};

// Holds the sending thread in Emails' budget-spent hook until the test opens it, so that what the
// server does meanwhile falls between the budget's end and the transfer's abandonment. Opened at
// the latest when it goes, so that a failed test never leaves the sender waiting.
class BudgetGate {
public:
    std::function<void()> hook() const {
        return [state = m_state] {
            state->reached.set_value();
            state->opened.wait_for(std::chrono::minutes(2));
        };
    }
    // Whether the sender has reached the hook; waits for it only as long as catches a hang.
    bool reached() const {
        return m_reached.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    }
    void open() {
        if (!m_open) {
            m_open = true;
            m_state->open.set_value();
        }
    }
    ~BudgetGate() { open(); }

private:
    struct State {
        std::promise<void> reached;
        std::promise<void> open;
        std::shared_future<void> opened = open.get_future().share();
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::future<void> m_reached = m_state->reached.get_future();
    bool m_open = false;
};

// The transfer time of the tests that run into it: long enough for a message to go out on a busy
// machine, short enough to wait for.
constexpr std::chrono::milliseconds kShortTransfer{5000};

// Whether reason reads as pattern, where each "*" in pattern stands for some text.
bool matchesReason(const QString& reason, const QString& pattern) {
    QStringList parts = pattern.split(u'*');
    for (QString& part : parts)
        part = QRegularExpression::escape(part);
    return QRegularExpression(QRegularExpression::anchoredPattern(parts.join(".+")))
        .match(reason)
        .hasMatch();
}

// Decodes quoted-printable text with Python's own decoder.
QByteArray pythonQuopriDecoded(const QByteArray& encoded) {
    QProcess p;
    p.start(python,
            {"-c", "import quopri, sys; "
                   "sys.stdout.buffer.write(quopri.decodestring(sys.stdin.buffer.read()))"});
    p.write(encoded);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return "(decoding failed)";
    return p.readAllStandardOutput();
}

} // namespace

class TestMail : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_cert;
    QString m_key;

    Emails newMail(const QString& to, const QString& cc) const {
        Emails m;
        m.mailadresvan = QStringLiteral("verkoop@sender.example");
        m.mailadresaan = to;
        m.mailadrescc = cc;
        m.Onderwerp = QStringLiteral("INV/2024-001");
        m.bodytekst = QStringLiteral("Bijgaande uw factuur");
        m.setCaBundleForTesting(m_cert);
        m.setTimeoutsForTesting(60s, 120s);
        return m;
    }

    static void useServer(const QString& server, const QString& user, const QString& password) {
        Declaraties::MAILsmtp = server;
        Declaraties::MAILgebruiker = user;
        Declaraties::MAILww = password;
        // Neither reaches the transfer: the server text alone decides port and TLS.
        Declaraties::MAILpoort = 25;
        Declaraties::MAILmode = 0;
    }

    static QString serverText(const QString& mode, int port) {
        return (mode == "tls" ? QStringLiteral("smtps://127.0.0.1:%1")
                              : QStringLiteral("127.0.0.1:%1"))
            .arg(port);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(makeCertificate(m_dir.path(), &m_cert, &m_key));
    }

    void endpointFromSetting_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("url"); // empty: refused

        QTest::newRow("host alone: submission port") << "mail.example.org"
                                                     << "smtp://mail.example.org:587";
        QTest::newRow("host and port") << "mail.example.org:25"
                                       << "smtp://mail.example.org:25";
        QTest::newRow("blanks around") << "  mail.example.org:2525 "
                                       << "smtp://mail.example.org:2525";
        QTest::newRow("smtp scheme") << "smtp://mail.example.org"
                                     << "smtp://mail.example.org:587";
        QTest::newRow("smtps scheme") << "SMTPS://mail.example.org"
                                      << "smtps://mail.example.org:465";
        QTest::newRow("smtps with port") << "smtps://mail.example.org:2465/"
                                         << "smtps://mail.example.org:2465";
        QTest::newRow("IPv6") << "[::1]:2525"
                              << "smtp://[::1]:2525";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("port 0") << "mail.example.org:0"
                                << "";
        QTest::newRow("port too high") << "mail.example.org:65536"
                                       << "";
        QTest::newRow("port not a number") << "mail.example.org:smtp"
                                           << "";
        QTest::newRow("colon without port") << "mail.example.org:"
                                            << "";
        QTest::newRow("user part") << "smtps://user:pw@mail.example.org"
                                   << "";
        QTest::newRow("path") << "mail.example.org/other"
                              << "";
        QTest::newRow("other scheme") << "http://mail.example.org"
                                      << "";
        QTest::newRow("blank inside") << "mail example.org"
                                      << "";
        QTest::newRow("CR LF") << "mail.example.org\r\nRCPT TO:<x@y.z>"
                               << "";
        QTest::newRow("scheme only") << "smtps://"
                                     << "";
        QTest::newRow("unclosed IPv6") << "[::1"
                                       << "";
    }
    void endpointFromSetting() {
        QFETCH(QString, setting);
        QFETCH(QString, url);
        const SmtpEndpoint e = smtpEndpointFromSetting(setting);
        QCOMPARE(e.valid, !url.isEmpty());
        QCOMPARE(e.url, url);
        if (e.valid)
            QCOMPARE(e.implicitTls, url.startsWith("smtps:"));
        else
            QVERIFY(!e.error.isEmpty());
    }

    // Mail readers decode each encoded word on its own: none may end inside a character, and no
    // header line may grow past the line limit.
    void subjectEncoding_data() {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("encoded");
        QTest::newRow("plain ASCII") << "INV/2024-001" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("looks encoded") << "=?UTF-8?B?eA==?=" << true;
        QTest::newRow("accents") << QStringLiteral("Factuur é") << true;
        QTest::newRow("long, 3-byte characters") << QStringLiteral("€").repeated(200) << true;
        QTest::newRow("long, 4-byte characters") << QStringLiteral("😀").repeated(100) << true;
        QTest::newRow("long ASCII") << QString(950, u'x') << true;
    }
    void subjectEncoding() {
        QFETCH(QString, subject);
        QFETCH(bool, encoded);
        const QByteArray value = mailtext::unstructuredHeaderValue(subject);
        if (!encoded) {
            QCOMPARE(value, subject.toLatin1());
            return;
        }
        QString decoded;
        for (const QByteArray& line : value.split('\n')) {
            QVERIFY(line.size() <= 78);
            const QByteArray word = line.trimmed();
            QVERIFY(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
            const QByteArray bytes = QByteArray::fromBase64(word.mid(10, word.size() - 12));
            QStringDecoder strict(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
            decoded += strict.decode(bytes);
            QVERIFY(!strict.hasError());
        }
        QCOMPARE(decoded, subject);
    }

    // The body's encoding: it reads back as it was, within the line limit, and no line begins
    // with "." (the SMTP transfer would double it, and the sender could then no longer tell a
    // message handed over whole from one cut short by its length).
    void quotedPrintable_data() {
        QTest::addColumn<QByteArray>("text");    // CRLF line ends, as the body is sent
        QTest::addColumn<QByteArray>("encoded"); // empty: not compared, only checked

        QTest::newRow("plain") << QByteArray("Bijgaande uw factuur")
                               << QByteArray("Bijgaande uw factuur");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("lines") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("dot lines")
            << QByteArray(".\r\n.a\r\n..\r\nx.y") << QByteArray("=2E\r\n=2Ea\r\n=2E.\r\nx.y");
        QTest::newRow("equals sign") << QByteArray("a=b") << QByteArray("a=3Db");
        QTest::newRow("blanks at line ends")
            << QByteArray("a \r\nb\t\r\n c ") << QByteArray("a=20\r\nb=09\r\n c=20");
        QTest::newRow("UTF-8") << QByteArray("Jos\xC3\xA9 \xE2\x82\xAC")
                               << QByteArray("Jos=C3=A9 =E2=82=AC");
        QTest::newRow("bare CR and LF") << QByteArray("a\rb\nc") << QByteArray("a=0Db\r\nc");
        QTest::newRow("long line") << QByteArray(200, 'x') << QByteArray();
        QTest::newRow("long line of encoded characters") << QByteArray(100, '=') << QByteArray();
        QTest::newRow("dots after every soft break") << QByteArray(300, '.') << QByteArray();
        QTest::newRow("dot where a soft break falls")
            << QByteArray(74, 'x') + "......" + QByteArray(80, 'y') << QByteArray();
        QTest::newRow("blanks where a soft break falls")
            << QByteArray(74, 'x') + "    " + QByteArray(80, ' ') + "\r\nz" << QByteArray();
        QByteArray everyByte;
        for (int c = 0; c < 256; ++c)
            everyByte.append(char(c));
        QTest::newRow("every byte") << everyByte.repeated(3) << QByteArray();
    }
    void quotedPrintable() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, encoded);
        const QByteArray out = mailtext::quotedPrintable(text);
        if (!encoded.isEmpty() || text.isEmpty())
            QCOMPARE(out, encoded);
        for (const QByteArray& line : out.split('\n')) {
            const QByteArray bare = line.endsWith('\r') ? line.chopped(1) : line;
            QVERIFY2(bare.size() <= 76, bare.constData());
            QVERIFY2(!bare.startsWith('.'), bare.constData());
            QVERIFY2(!bare.endsWith(' ') && !bare.endsWith('\t'), bare.constData());
            for (char c : bare)
                QVERIFY2(c >= 32 && c <= 126, bare.constData());
        }
        // A bare LF ends a line as CRLF does, and comes back as CRLF.
        QCOMPARE(pythonQuopriDecoded(out),
                 QByteArray(text).replace("\r\n", "\n").replace("\n", "\r\n"));
    }

    void deliversMessage_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("mechanism");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QString>("subject");

        const QString accented = QStringLiteral("Factuur INV/2024-001 – é € 請求書");
        QTest::newRow("STARTTLS, LOGIN, copy") << "starttls"
                                               << "LOGIN"
                                               << "kopie@example.net"
                                               << "INV/2024-001";
        QTest::newRow("STARTTLS, PLAIN, no copy") << "starttls"
                                                  << "PLAIN"
                                                  << "" << accented;
        QTest::newRow("implicit TLS, PLAIN, copy") << "tls"
                                                   << "PLAIN"
                                                   << "kopie@example.net" << accented.repeated(8);
        QTest::newRow("implicit TLS, LOGIN, no copy") << "tls"
                                                      << "LOGIN"
                                                      << ""
                                                      << "INV/2024-001";
    }
    void deliversMessage() {
        QFETCH(QString, mode);
        QFETCH(QString, mechanism);
        QFETCH(QString, cc);
        QFETCH(QString, subject);

        PeerOptions o;
        o.mode = mode;
        o.excludeMechanisms = {mechanism == "LOGIN" ? QStringLiteral("PLAIN")
                                                    : QStringLiteral("LOGIN")};
        SmtpPeer peer(o, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(serverText(mode, peer.port()), serverUser, serverPassword);

        const QString to = QStringLiteral("boekhouding@receiver.example");
        Emails m = newMail(to, cc);
        m.Onderwerp = subject;
        m.bodytekst = QStringLiteral("Bijgaande uw factuur\n.\nMet vriendelijke groet, José\r\n");
        const QByteArray pdf = pdfLikeBlob();
        const QByteArray xml(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice>\xC3\xA9</Invoice>");
        const QByteArray txt("regel 1\r\nregel 2\n\x01\x02");
        addAttachment(m, pdf, "INV/2024-001.pdf", "PDF", true);
        addAttachment(m, "left out", "off.txt", "TXT", false);
        addAttachment(m, xml, "INV/2024-001.xml", "XML", true);
        addAttachment(m, "unknown kind", "x.doc", "DOC", true);
        addAttachment(m, txt, QStringLiteral("notitie \"één\".txt"), "txt", true);

        const MailResult r = m.Send();
        QVERIFY2(r.ok(), qPrintable(r.reason));
        QCOMPARE(r.status, MailStatus::Sent);

        const QStringList messages = peer.messages();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(peer.logins(), QStringList{mechanism + " " + serverUser});

        const QJsonObject envelope = peer.envelope(messages[0]);
        QCOMPARE(envelope["mail_from"].toString(), m.mailadresvan);
        QJsonArray rcpts{to};
        if (!cc.isEmpty())
            rcpts.append(cc);
        QCOMPARE(envelope["rcpt_tos"].toArray(), rcpts);

        const QJsonObject msg = parseMessage(messages[0]);
        QVERIFY(!msg.isEmpty());
        QCOMPARE(msg["defects"].toArray(), QJsonArray());
        const QJsonObject counts = msg["header_counts"].toObject();
        for (const char* h : {"Date", "Message-ID", "From", "To", "Subject", "MIME-Version"})
            QVERIFY2(counts[h].toInt() == 1, h);
        QCOMPARE(counts["Cc"].toInt(), cc.isEmpty() ? 0 : 1);
        QVERIFY(msg["date_ok"].toBool());
        QVERIFY(msg["message_id"].toString().startsWith('<'));
        QVERIFY(msg["message_id"].toString().endsWith("@sender.example>"));
        QCOMPARE(msg["from"].toArray(), QJsonArray{pair(m.mailadresvan, m.mailadresvan)});
        QCOMPARE(msg["to"].toArray(), QJsonArray{pair(to, to)});
        QCOMPARE(msg["cc"].toArray(), cc.isEmpty() ? QJsonArray() : QJsonArray{pair(cc, cc)});
        QCOMPARE(msg["subject"].toString(), subject);
        QCOMPARE(msg["content_type"].toString(), "multipart/mixed");
        QCOMPARE(msg["body_type"].toString(), "text/plain");
        QCOMPARE(msg["body"].toString(),
                 QStringLiteral("Bijgaande uw factuur\n.\nMet vriendelijke groet, José\n"));

        const QJsonArray atts = msg["attachments"].toArray();
        QCOMPARE(atts.size(), 3);
        const struct {
            QString name;
            QString type;
            QByteArray bytes;
        } expected[] = {{"INV/2024-001.pdf", "application/pdf", pdf},
                        {"INV/2024-001.xml", "application/xml", xml},
                        {QStringLiteral("notitie \"één\".txt"), "text/plain", txt}};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject a = atts[i].toObject();
            QCOMPARE(a["filename"].toString(), expected[i].name);
            QCOMPARE(a["content_type"].toString(), expected[i].type);
            QCOMPARE(QByteArray::fromBase64(a["data"].toString().toLatin1()), expected[i].bytes);
        }
    }

    void messageWithoutAttachments() {
        SmtpPeer peer(PeerOptions{}, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(serverText("starttls", peer.port()), serverUser, serverPassword);
        Emails m = newMail("a@receiver.example", "");
        const MailResult r = m.Send();
        QVERIFY2(r.ok(), qPrintable(r.reason));
        QCOMPARE(peer.messages().size(), 1);
        const QJsonObject msg = parseMessage(peer.messages()[0]);
        QCOMPARE(msg["subject"].toString(), "INV/2024-001");
        QCOMPARE(msg["body"].toString(), "Bijgaande uw factuur");
        QCOMPARE(msg["attachments"].toArray().size(), 0);
    }

    void noLoginWithoutUserName() {
        PeerOptions o;
        o.loginRequired = false; // the server offers AUTH but relays without it
        SmtpPeer peer(o, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(serverText("starttls", peer.port()), "", serverPassword);
        Emails m = newMail("a@receiver.example", "");
        const MailResult r = m.Send();
        QVERIFY2(r.ok(), qPrintable(r.reason));
        QCOMPARE(peer.messages().size(), 1);
        QCOMPARE(peer.logins(), QStringList());
    }

    void failures_data() {
        QTest::addColumn<QString>("mode"); // starttls, tls, plain, absent or silent
        QTest::addColumn<bool>("injectCa");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("attachmentName");
        QTest::addColumn<QString>("server"); // empty: the peer's own address
        QTest::addColumn<int>("status");

        const QString to = "a@receiver.example";
        const QString subj = "INV/1";
        const QString name = "INV-1.xml";
        const int refused = int(MailStatus::Refused);
        QTest::newRow("wrong password") << "starttls" << true << "wrong-Pa55" << to << "" << subj
                                        << name << "" << int(MailStatus::Login);
        QTest::newRow("wrong password, implicit TLS")
            << "tls" << true << "wrong-Pa55" << to << "" << subj << name << ""
            << int(MailStatus::Login);
        QTest::newRow("refused copy recipient")
            << "starttls" << true << serverPassword << to << refusedAddress << subj << name << ""
            << int(MailStatus::Recipient);
        QTest::newRow("no server there") << "absent" << true << serverPassword << to << "" << subj
                                         << name << "" << int(MailStatus::Connection);
        QTest::newRow("server never answers") << "silent" << true << serverPassword << to << ""
                                              << subj << name << "" << int(MailStatus::Connection);
        QTest::newRow("certificate not trusted, STARTTLS")
            << "starttls" << false << serverPassword << to << "" << subj << name << ""
            << int(MailStatus::Tls);
        QTest::newRow("certificate not trusted, implicit TLS")
            << "tls" << false << serverPassword << to << "" << subj << name << ""
            << int(MailStatus::Tls);
        QTest::newRow("server without TLS") << "plain" << true << serverPassword << to << "" << subj
                                            << name << "" << int(MailStatus::Tls);
        QTest::newRow("CR LF in recipient") << "starttls" << true << serverPassword
                                            << "a@receiver.example\r\nRCPT TO:<x@evil.example>"
                                            << "" << subj << name << "" << refused;
        QTest::newRow("LF in copy address")
            << "starttls" << true << serverPassword << to
            << "b@receiver.example\nBcc: x@evil.example" << subj << name << "" << refused;
        QTest::newRow("CR LF in subject")
            << "starttls" << true << serverPassword << to << ""
            << "INV/1\r\nBcc: x@evil.example" << name << "" << refused;
        QTest::newRow("tab in subject") << "starttls" << true << serverPassword << to << ""
                                        << "INV\t1" << name << "" << refused;
        QTest::newRow("LF in attachment name") << "starttls" << true << serverPassword << to << ""
                                               << subj << "x.xml\"\nContent-Type: text/html"
                                               << "" << refused;
        QTest::newRow("recipient not an address")
            << "starttls" << true << serverPassword << "receiver.example"
            << "" << subj << name << "" << refused;
        QTest::newRow("empty recipient") << "starttls" << true << serverPassword << ""
                                         << "" << subj << name << "" << refused;
        QTest::newRow("server text with CR LF") << "starttls" << true << serverPassword << to << ""
                                                << subj << name << "127.0.0.1\r\nx" << refused;
        QTest::newRow("empty server text")
            << "starttls" << true << serverPassword << to << "" << subj << name << " " << refused;
    }
    void failures() {
        QFETCH(QString, mode);
        QFETCH(bool, injectCa);
        QFETCH(QString, password);
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QString, subject);
        QFETCH(QString, attachmentName);
        QFETCH(QString, server);
        QFETCH(int, status);

        std::unique_ptr<SmtpPeer> peer;
        std::unique_ptr<HeldPort> held;
        int port = 0;
        if (mode == "absent" || mode == "silent") {
            held = std::make_unique<HeldPort>(mode == "silent");
            port = held->port();
        } else {
            PeerOptions o;
            o.mode = mode;
            peer = std::make_unique<SmtpPeer>(o, m_cert, m_key);
            port = peer->port();
        }
        QVERIFY(port > 0);
        useServer(server.isEmpty() ? serverText(mode, port) : server, serverUser, password);

        Emails m = newMail(to, cc);
        m.Onderwerp = subject;
        if (!injectCa)
            m.setCaBundleForTesting(QString());
        // Short only where the time-out is what the row is about.
        if (mode == "silent")
            m.setTimeoutsForTesting(3s, 3s);
        else
            m.setTimeoutsForTesting(60s, 120s);
        addAttachment(m, "<Invoice/>", attachmentName, "XML", true);

        const MailResult r = m.Send();
        QVERIFY2(int(r.status) == status, qPrintable(r.reason));
        QVERIFY(!r.ok());
        QVERIFY(!r.reason.isEmpty());
        QVERIFY(!r.reason.contains(serverPassword));
        QVERIFY(!r.reason.contains("wrong-Pa55"));
        if (peer) {
            QCOMPARE(peer->messages(), QStringList());
            if (status == int(MailStatus::Refused) || status == int(MailStatus::Tls))
                QCOMPARE(peer->logins(), QStringList()); // the password never left the program
        }
    }

    // The forms of the server address that the README gives, against a server that speaks
    // STARTTLS and one that speaks TLS from the first byte: the address alone picks the port and
    // the kind of TLS, and a mismatch fails without anything sent. "%1" is the server's port.
    // A client that waits for the greeting of a server that waits for a handshake would wait
    // until its time-out: the server closes a connection without a handshake after a second
    // instead, long enough for a handshake that comes, and the mail fails at once.
    void serverAddressForms_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mode"); // what the server speaks
        QTest::addColumn<bool>("sent");
        QTest::newRow("host:port, STARTTLS") << "127.0.0.1:%1"
                                             << "starttls" << true;
        QTest::newRow("smtp://host:port, STARTTLS") << "smtp://127.0.0.1:%1"
                                                    << "starttls" << true;
        QTest::newRow("smtps://host:port, implicit TLS") << "smtps://127.0.0.1:%1"
                                                         << "tls" << true;
        QTest::newRow("localhost:port") << "localhost:%1"
                                        << "starttls" << true;
        QTest::newRow("host:port to an implicit-TLS server") << "127.0.0.1:%1"
                                                             << "tls" << false;
        QTest::newRow("smtps:// to a STARTTLS server") << "smtps://127.0.0.1:%1"
                                                       << "starttls" << false;
    }
    void serverAddressForms() {
        QFETCH(QString, address);
        QFETCH(QString, mode);
        QFETCH(bool, sent);
        PeerOptions o;
        o.mode = mode;
        if (!sent)
            o.handshakeTimeoutSeconds = 1;
        SmtpPeer peer(o, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(address.arg(peer.port()), serverUser, serverPassword);
        Emails m = newMail("a@receiver.example", "");
        const MailResult r = m.Send();
        QVERIFY2(r.ok() == sent, qPrintable(r.reason));
        QCOMPARE(peer.messages().size(), sent ? 1 : 0);
        if (!sent)
            QCOMPARE(peer.logins(), QStringList()); // the password never left the program
    }

    // Told to stop while the server keeps the transfer waiting (or before it began), the sender
    // waits no longer than what is left of the stop's budget, not for its time-outs (minutes
    // here), and drops the connection without a QUIT (that would wait another round for a server
    // that does not answer). A message cut before its end is not sent, and the server makes none
    // of it; one whose data went out whole but was not answered may have been delivered, and says
    // so. The time from the stop to the end of the send is printed ("QINFO ... ms from the stop").
    void stoppedWhileServerWaits_data() {
        QTest::addColumn<QString>("stall"); // where the server hangs (smtp_peer.py); empty: nowhere
        QTest::addColumn<int>("when");      // SendingThread::Stop
        QTest::addColumn<int>("status");    // MailStatus
        QTest::addColumn<QString>("reason"); // %1: the server's port
        QTest::addColumn<bool>("begun");     // whether the transfer began at all
        // Whether the kernel counts what the connection was handed; without the count, a message
        // handed over whole counts as out.
        QTest::addColumn<bool>("counted");
        testshard::Rows share; // CTest runs this table in shares

        using Stop = SendingThread::Stop;
        const int stopped = int(MailStatus::Stopped);
        const QString abandoned("the SMTP transfer was abandoned (smtp://127.0.0.1:%1): the "
                                "program is ending");
        const QString unconfirmed(
            "the whole message had gone out, but the SMTP server had not confirmed it when the "
            "transfer was abandoned (smtp://127.0.0.1:%1): the program is ending; it may have "
            "been delivered");
        const QString handedOver(
            "every byte of the message had been handed to the system, but the SMTP server had not "
            "confirmed it when the transfer was abandoned (smtp://127.0.0.1:%1): the program is "
            "ending; it may have been delivered");
        if (share.take())
            QTest::newRow("under way, no greeting")
                << "greeting" << int(Stop::Later) << stopped << abandoned << true << true;
        // More than the socket buffers of both sides hold: the sender is cut in mid-data.
        if (share.take())
            QTest::newRow("under way, data not read")
                << "data" << int(Stop::Later) << stopped << abandoned << true << true;
        if (share.take())
            QTest::newRow("under way, data not read, byte count unknown")
                << "data" << int(Stop::Later) << stopped << abandoned << true << false;
        if (share.take())
            QTest::newRow("under way, data whole, no answer")
                << "reply" << int(Stop::Later) << int(MailStatus::Unconfirmed) << unconfirmed
                << true << true;
        if (share.take())
            QTest::newRow("under way, data whole, no answer, byte count unknown")
                << "reply" << int(Stop::Later) << int(MailStatus::Unconfirmed) << handedOver << true
                << false;
        if (share.take())
            QTest::newRow("before, no greeting")
                << "greeting" << int(Stop::Before) << stopped << abandoned << true << true;
        if (share.take())
            QTest::newRow("before, nothing of the budget left")
                << "" << int(Stop::BeforeNothingLeft) << stopped
                << "the SMTP transfer was not begun (smtp://127.0.0.1:%1): the program is ending"
                << false << true;
    }
    void stoppedWhileServerWaits() {
        TESTSHARD_SKIP_WITHOUT_ROWS();
        QFETCH(QString, stall);
        QFETCH(int, when);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(bool, begun);
        QFETCH(bool, counted);

        std::optional<SendingThread> sending; // ends after the server, which ends any transfer
        PeerOptions o;
        o.stall = stall;
        o.lifetimeSeconds = 600; // the server ends no stalled transfer within the hang catcher
        SmtpPeer peer(o, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(serverText("starttls", peer.port()), serverUser, serverPassword);
        Emails m = newMail("a@receiver.example", "");
        m.setTimeoutsForTesting(10min, 10min);
        m.setByteCountUnknownForTesting(!counted);
        if (stall == "data")
            addAttachment(m, QByteArray(16 << 20, 'x'), "INV-1.pdf", "PDF", true);
        else
            addAttachment(m, "<Invoice/>", "INV-1.xml", "XML", true);

        const auto stop = SendingThread::Stop(when);
        sending.emplace(std::move(m), stop);
        if (stop == SendingThread::Stop::Later) {
            QVERIFY2(peer.waitFor("STALLED", 120000), "the transfer did not reach the stall");
            sending->requestStop();
        }
        QVERIFY2(sending->returned(), "the stopped transfer goes on");
        if (stop == SendingThread::Stop::Later)
            qInfo("%lld ms from the stop to the end of the send", sending->sinceStop());
        const MailResult r = sending->result();
        QCOMPARE(int(r.status), status);
        QVERIFY(!r.ok());
        QCOMPARE(r.reason, reason.arg(peer.port()));
        if (begun) {
            // What the sender had sent is read to its end: the connection then ends, and no QUIT
            // came before.
            peer.resume();
            QList<QByteArray> told;
            QVERIFY2(peer.waitFor("CLOSED", 120000, &told), "the connection was not dropped");
            QVERIFY2(!told.contains("QUIT"), "the sender said QUIT");
        } else {
            QCOMPARE(peer.logins(), QStringList());
        }
        // Neither a message cut short nor one held unanswered is delivered here.
        QCOMPARE(peer.messages(), QStringList());
    }

    // The server's answer to the whole message comes after the stop's budget is spent, but before
    // the sender abandons the transfer (libcurl looks at the stop between its waits, before it
    // reads what woke it): an answer already waiting is read, and the mail counts as sent. With
    // no answer waiting the transfer is abandoned as one whose data went out whole. Either way
    // the connection is dropped without a QUIT. The server's answer is let out while the sender
    // is held at the budget's end, so nothing here depends on timing.
    void answerAfterBudget_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("answered"); // whether the server's answer is waiting by then
        QTest::addColumn<bool>("counted");  // whether the kernel counts what the connection took
        testshard::Rows share;              // CTest runs this table in shares
        if (share.take())
            QTest::newRow("STARTTLS, answer waiting") << "starttls" << true << true;
        if (share.take())
            QTest::newRow("implicit TLS, answer waiting") << "tls" << true << true;
        if (share.take())
            QTest::newRow("STARTTLS, no answer") << "starttls" << false << true;
        if (share.take())
            QTest::newRow("STARTTLS, answer waiting, byte count unknown")
                << "starttls" << true << false;
        if (share.take())
            QTest::newRow("STARTTLS, no answer, byte count unknown")
                << "starttls" << false << false;
    }
    void answerAfterBudget() {
        TESTSHARD_SKIP_WITHOUT_ROWS();
        QFETCH(QString, mode);
        QFETCH(bool, answered);
        QFETCH(bool, counted);

        std::optional<SendingThread> sending; // ends after the server, which ends any transfer
        PeerOptions o;
        o.mode = mode;
        o.holdData = true;
        o.lifetimeSeconds = 600;
        SmtpPeer peer(o, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(serverText(mode, peer.port()), serverUser, serverPassword);
        Emails m = newMail("a@receiver.example", "");
        m.setTimeoutsForTesting(10min, 10min);
        addAttachment(m, "<Invoice/>", "INV-1.xml", "XML", true);
        m.setByteCountUnknownForTesting(!counted);
        BudgetGate gate;
        m.setBudgetSpentHookForTesting(gate.hook());

        sending.emplace(std::move(m), SendingThread::Stop::Later);
        QVERIFY2(QTest::qWaitFor([&] { return peer.holding(); }, 120000),
                 "the message's data did not reach the server");
        sending->requestStop();
        QVERIFY2(gate.reached(), "the sender did not reach the end of its budget");
        if (answered) {
            QVERIFY(peer.release());
            QVERIFY2(peer.waitFor("ANSWERED", 120000), "the server did not answer");
        }
        gate.open();
        QVERIFY2(sending->returned(), "the stopped transfer goes on");
        const MailResult r = sending->result();
        if (answered) {
            QVERIFY2(r.ok(), qPrintable(r.reason));
            QCOMPARE(r.reason, QString("sent to a@receiver.example"));
            QCOMPARE(peer.messages().size(), 1);
        } else {
            QCOMPARE(r.status, MailStatus::Unconfirmed);
            QVERIFY(!r.ok());
            QCOMPARE(peer.messages(), QStringList());
        }
        QList<QByteArray> told;
        QVERIFY2(peer.waitFor("CLOSED", 120000, &told), "the connection was not dropped");
        QVERIFY2(!told.contains("QUIT"), "the sender said QUIT");
    }

    // A server that accepts the message and then never answers the QUIT that follows: the mail
    // counts as sent, and a stop still ends the send with its budget (libcurl would wait for the
    // answer to QUIT for two minutes).
    void acceptedButQuitUnanswered() {
        std::optional<SendingThread> sending; // ends after the server, which ends any transfer
        PeerOptions o;
        o.stall = "quit";
        o.lifetimeSeconds = 600;
        SmtpPeer peer(o, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(serverText("starttls", peer.port()), serverUser, serverPassword);
        Emails m = newMail("a@receiver.example", "");
        m.setTimeoutsForTesting(10min, 10min);
        addAttachment(m, "<Invoice/>", "INV-1.xml", "XML", true);

        sending.emplace(std::move(m), SendingThread::Stop::Later);
        QVERIFY2(peer.waitFor("STALLED", 120000), "the transfer did not reach the stall");
        sending->requestStop();
        QVERIFY2(sending->returned(), "the stopped transfer goes on");
        qInfo("%lld ms from the stop to the end of the send", sending->sinceStop());
        QVERIFY2(sending->sinceStop() < 60000, "the send waited for the answer to QUIT");
        const MailResult r = sending->result();
        QVERIFY2(r.ok(), qPrintable(r.reason));
        QCOMPARE(peer.messages().size(), 1);
        QVERIFY2(peer.waitFor("CLOSED", 120000), "the connection was not dropped");
    }

    // Without a stop no wait outlasts the transfer's time (a few seconds here, five minutes in
    // use): not the wait for the answer to the whole message, nor the wait for the answer to the
    // QUIT after it, nor a server that stops reading. A message whose end-of-data mark went out
    // and that got no answer to it, whatever the cause, may have been delivered, and its row says
    // so; a row says "no connection" only where the server never spoke. A time-out's row says what
    // was waited for, and for how long: the connection and login (connect), one answer (answer),
    // the whole transfer (transfer). Where the kernel does not count what the connection took,
    // the row says only what it can know: every byte of the message was handed to the system. In
    // a reason, "%1" stands for the server's port. The time from the start to the end of the send
    // is printed ("QINFO ... ms to the end of the send").
    void noStop_data() {
        QTest::addColumn<QString>("stall"); // where the server hangs (smtp_peer.py)
        QTest::addColumn<bool>("counted");  // whether the kernel counts what the connection took
        QTest::addColumn<int>("connect");   // the time-outs in seconds; answer 0: the program's own
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("transfer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        testshard::Rows share; // CTest runs this table in shares

        const int unconfirmed = int(MailStatus::Unconfirmed);
        const int shortTransfer = int(kShortTransfer.count() / 1000);
        const QString unconfirmedTail(" (smtp://127.0.0.1:%1): ");
        const QString notConfirmed("the whole message had gone out, but the SMTP server had not "
                                   "confirmed it" +
                                   unconfirmedTail);
        const QString handedOver("every byte of the message had been handed to the system, but "
                                 "the SMTP server had not confirmed it" +
                                 unconfirmedTail);
        const QString noAnswer = QString("no answer within the transfer's %1 s; it may have been "
                                         "delivered")
                                     .arg(shortTransfer);
        const QString closed("the connection was closed before the server answered; it may have "
                             "been delivered");
        const QString timedOut("the SMTP transfer timed out (smtp://127.0.0.1:%1): ");
        if (share.take())
            QTest::newRow("data whole, no answer")
                << "reply" << true << shortTransfer << 0 << shortTransfer << unconfirmed
                << notConfirmed + noAnswer;
        if (share.take())
            QTest::newRow("data whole, no answer, byte count unknown")
                << "reply" << false << shortTransfer << 0 << shortTransfer << unconfirmed
                << handedOver + noAnswer;
        if (share.take())
            QTest::newRow("data whole, no answer within the answer's time")
                << "reply" << true << shortTransfer << 3 << 4 * shortTransfer << unconfirmed
                << notConfirmed + "no answer within 3 s; it may have been delivered";
        if (share.take())
            QTest::newRow("data whole, connection closed without an answer")
                << "drop" << true << shortTransfer << 0 << shortTransfer << unconfirmed
                << notConfirmed + closed;
        if (share.take())
            QTest::newRow("data whole, connection closed without an answer, byte count unknown")
                << "drop" << false << shortTransfer << 0 << shortTransfer << unconfirmed
                << handedOver + closed;
        if (share.take())
            QTest::newRow("accepted, QUIT not answered")
                << "quit" << true << shortTransfer << 0 << shortTransfer << int(MailStatus::Sent)
                << "sent to a@receiver.example";
        // More than the socket buffers of both sides hold: the sender stops in mid-data.
        if (share.take())
            QTest::newRow("data not read")
                << "data" << true << shortTransfer << 0 << shortTransfer
                << int(MailStatus::Connection)
                << timedOut + QString("the whole message had not gone out within the transfer's "
                                      "%1 s")
                                  .arg(shortTransfer);
        if (share.take())
            QTest::newRow("no greeting")
                << "greeting" << true << 3 << 0 << shortTransfer << int(MailStatus::Connection)
                << "no connection to the SMTP server (smtp://127.0.0.1:%1): the server did not "
                   "answer within 3 s";
        if (share.take())
            QTest::newRow("login not answered")
                << "auth" << true << 3 << 0 << shortTransfer << int(MailStatus::Connection)
                << timedOut + "the server did not answer within 3 s";
    }
    void noStop() {
        TESTSHARD_SKIP_WITHOUT_ROWS();
        QFETCH(QString, stall);
        QFETCH(bool, counted);
        QFETCH(int, connect);
        QFETCH(int, answer);
        QFETCH(int, transfer);
        QFETCH(int, status);
        QFETCH(QString, reason);
        const int unconfirmed = int(MailStatus::Unconfirmed);
        PeerOptions o;
        o.stall = stall;
        o.lifetimeSeconds = 600; // the server ends no stalled transfer within the hang catcher
        SmtpPeer peer(o, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(serverText("starttls", peer.port()), serverUser, serverPassword);
        Emails m = newMail("a@receiver.example", "");
        if (answer > 0)
            m.setTimeoutsForTesting(std::chrono::seconds(connect), std::chrono::seconds(transfer),
                                    std::chrono::seconds(answer));
        else
            m.setTimeoutsForTesting(std::chrono::seconds(connect), std::chrono::seconds(transfer));
        m.setByteCountUnknownForTesting(!counted);
        if (stall == "data")
            addAttachment(m, QByteArray(16 << 20, 'x'), "INV-1.pdf", "PDF", true);
        else
            addAttachment(m, "<Invoice/>", "INV-1.xml", "XML", true);

        QElapsedTimer sending;
        sending.start();
        const MailResult r = m.Send();
        qInfo("%lld ms to the end of the send: %s", sending.elapsed(), qPrintable(r.reason));
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.reason, reason.arg(peer.port()));
        // libcurl alone would wait two minutes for the answer to QUIT.
        QVERIFY2(sending.elapsed() < 60000, "the send outlasted the transfer's time");
        peer.resume();
        QList<QByteArray> told;
        QVERIFY2(peer.waitFor("CLOSED", 120000, &told), "the connection was not dropped");
        // The server's own account of how far the message got.
        QCOMPARE(told.contains("END"), status == unconfirmed || r.ok());
        QCOMPARE(peer.messages().size(), r.ok() ? 1 : 0);
    }

    // A connection the server breaks off (a reset) or closes while the sender still sends is told
    // in plain words, not in the system's terms ("Recv failure: Connection reset by peer", "Send
    // failure: Broken pipe"), which come in the system's language: so also where the system's
    // messages are Dutch (where the machine has them). A message whose end went out may still
    // have been delivered; one cut off in mid-data is not.
    void connectionBrokenOff_data() {
        QTest::addColumn<QString>("stall");       // "reset" once the message is whole, or "hangup"
        QTest::addColumn<QByteArray>("messages"); // the system's language (LC_MESSAGES)
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason"); // "%1" stands for the server's port
        const QString reset("the whole message had gone out, but the SMTP server had not confirmed "
                            "it (smtp://127.0.0.1:%1): the connection was broken off before the "
                            "server answered; it may have been delivered");
        const QString closed("the SMTP transfer failed (smtp://127.0.0.1:%1): the connection was "
                             "closed while the program was sending");
        const int unconfirmed = int(MailStatus::Unconfirmed);
        const int other = int(MailStatus::Other);
        QTest::newRow("data whole, connection reset without an answer")
            << "reset" << QByteArray("C") << unconfirmed << reset;
        QTest::newRow("data whole, connection reset without an answer, Dutch")
            << "reset" << QByteArray("nl_NL.UTF-8") << unconfirmed << reset;
        QTest::newRow("connection closed in mid-data")
            << "hangup" << QByteArray("C") << other << closed;
        QTest::newRow("connection closed in mid-data, Dutch")
            << "hangup" << QByteArray("nl_NL.UTF-8") << other << closed;
    }
    void connectionBrokenOff() {
        QFETCH(QString, stall);
        QFETCH(QByteArray, messages);
        QFETCH(int, status);
        QFETCH(QString, reason);
        PeerOptions o;
        o.stall = stall;
        o.lifetimeSeconds = 600; // the server ends no stalled transfer within the hang catcher
        SmtpPeer peer(o, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(serverText("starttls", peer.port()), serverUser, serverPassword);
        Emails m = newMail("a@receiver.example", "");
        m.setTimeoutsForTesting(10min, 10min);
        // Cut off in mid-data: more than the socket buffers of both sides hold.
        addAttachment(m, stall == "hangup" ? QByteArray(16 << 20, 'x') : QByteArray("<Invoice/>"),
                      "INV-1.pdf", "PDF", true);
        const QByteArray was = ::setlocale(LC_MESSAGES, nullptr);
        // A machine without the locale keeps its own language: the row is the same.
        if (!::setlocale(LC_MESSAGES, messages.constData()))
            qInfo("no locale %s here", messages.constData());
        char buffer[256];
        qInfo("the system says \"%s\"", ::strerror_r(ECONNRESET, buffer, sizeof buffer));
        const MailResult r = m.Send();
        ::setlocale(LC_MESSAGES, was.constData());
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.reason, reason.arg(peer.port()));
        QList<QByteArray> told;
        QVERIFY2(peer.waitFor("CLOSED", 120000, &told), "the connection was not dropped");
        QCOMPARE(told.contains("END"), status == int(MailStatus::Unconfirmed));
        QCOMPARE(peer.messages(), QStringList());
    }

    // A server that answers the whole message and then never answers the QUIT that follows holds
    // no run up: once the answer to the message is in, the mail is done, sent or refused, and its
    // farewell gets a moment, not the two minutes libcurl gives it (one answer's time, a minute
    // here). So the next mail of a run starts at once. The QUIT is still said. An answer that is
    // a code alone ("250", nothing after it) is as final as any. So is the end of the wait for an
    // answer to the message that never comes: the mail is then done as well (not confirmed), and
    // the QUIT that libcurl says after it gets the same moment, not another answer's time.
    void quitNeverAnswered_data() {
        QTest::addColumn<QString>("stall");  // "quit": the message is answered; "reply": it is not
        QTest::addColumn<QString>("answer"); // the server's answer to the message; empty: its own
        QTest::addColumn<int>("answerTime"); // seconds
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason"); // "%1" stands for the server's port
        const int sent = int(MailStatus::Sent);
        const int message = int(MailStatus::Message);
        const QString sentTo("sent to a@receiver.example");
        const QString refused("the SMTP server refused the message (smtp://127.0.0.1:%1): ");
        QTest::newRow("accepted") << "quit"
                                  << "" << 60 << sent << sentTo;
        QTest::newRow("refused") << "quit"
                                 << "554 5.7.1 Message rejected" << 60 << message
                                 << refused + "554 5.7.1 Message rejected";
        QTest::newRow("accepted, a code alone") << "quit"
                                                << "250" << 60 << sent << sentTo;
        QTest::newRow("refused, a code alone") << "quit"
                                               << "554" << 60 << message << refused + "554";
        // The answer to the message is waited for one answer's time first.
        QTest::newRow("the message never answered")
            << "reply"
            << "" << 20 << int(MailStatus::Unconfirmed)
            << "the whole message had gone out, but the SMTP server had not confirmed it "
               "(smtp://127.0.0.1:%1): no answer within 20 s; it may have been delivered";
    }
    void quitNeverAnswered() {
        QFETCH(QString, stall);
        QFETCH(QString, answer);
        QFETCH(int, answerTime);
        QFETCH(int, status);
        QFETCH(QString, reason);
        const std::chrono::seconds answerWait(answerTime);
        PeerOptions o;
        o.stall = stall;
        if (answer.startsWith(u'2'))
            o.acceptAnswer = answer;
        else
            o.refuseMessage = answer;
        o.lifetimeSeconds = 600; // the server ends no stalled transfer within the hang catcher
        SmtpPeer peer(o, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(serverText("starttls", peer.port()), serverUser, serverPassword);
        // Without the farewell's moment, the send would take one answer's time more than this.
        const qint64 limit =
            std::chrono::milliseconds(stall == "reply" ? 2 * answerWait : answerWait).count();
        QList<QByteArray> told;
        for (int mail = 1; mail <= 2; ++mail) {
            Emails m = newMail("a@receiver.example", "");
            m.setTimeoutsForTesting(10min, 10min, answerWait);
            addAttachment(m, "<Invoice/>", "INV-1.xml", "XML", true);
            QElapsedTimer sending;
            sending.start();
            const MailResult r = m.Send();
            qInfo("mail %d: %lld ms to the end of the send: %s", mail, sending.elapsed(),
                  qPrintable(r.reason));
            QCOMPARE(int(r.status), status);
            QCOMPARE(r.reason, QString(reason).replace("%1", QString::number(peer.port())));
            QVERIFY2(sending.elapsed() < limit, "the send waited for the answer to QUIT");
            QVERIFY2(peer.waitFor("CLOSED", 120000, &told), "the connection was not dropped");
        }
        QCOMPARE(told.count("QUIT"), 2);
        QCOMPARE(peer.messages().size(), status == int(MailStatus::Sent) ? 2 : 0);
    }

    // The stop's budget runs out at libcurl's report that the message's last byte has been handed
    // over, before libcurl writes the end-of-data mark: the server cannot have the message, so the
    // mail is not sent, and the mark never goes out.
    void abandonedBeforeTheEndOfDataMark() {
        std::optional<SendingThread> sending; // ends after the server, which ends any transfer
        PeerOptions o;
        o.holdData = true; // a message that came whole would be held, not answered
        o.lifetimeSeconds = 600;
        SmtpPeer peer(o, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(serverText("starttls", peer.port()), serverUser, serverPassword);
        Emails m = newMail("a@receiver.example", "");
        m.setTimeoutsForTesting(10min, 10min);
        addAttachment(m, QByteArray(1 << 20, 'x'), "INV-1.pdf", "PDF", true);
        std::stop_source stop;
        m.setProgressHookForTesting([stop](qint64 handedOver, qint64 size, int) mutable {
            if (size > 0 && handedOver >= size)
                stop.request_stop();
        });

        sending.emplace(std::move(m), SendingThread::Stop::LaterNothingLeft, stop);
        QVERIFY2(sending->returned(), "the stopped transfer goes on");
        const MailResult r = sending->result();
        QCOMPARE(r.status, MailStatus::Stopped);
        QCOMPARE(r.reason, QString("the SMTP transfer was abandoned (smtp://127.0.0.1:%1): the "
                                   "program is ending")
                               .arg(peer.port()));
        QList<QByteArray> told;
        QVERIFY2(peer.waitFor("CLOSED", 120000, &told), "the connection was not dropped");
        QVERIFY2(!told.contains("END"), "the end-of-data mark went out");
        QVERIFY2(!told.contains("QUIT"), "the sender said QUIT");
        QCOMPARE(peer.messages(), QStringList());
    }

    // The whole message has been handed over, but the connection has no room left for the
    // end-of-data mark (its send buffer is made the smallest there is once the message is in it,
    // while the server reads nothing of it): the mark waits for room. A stop meanwhile ends the
    // wait with the budget, and the row says what the server got once it reads on; so does the
    // end of the transfer's time without a stop, which abandons the mail there, its mark never
    // sent; a server that reads on without a stop makes room, gets the mark and accepts the mail.
    void markWaitsForRoom_data() {
        QTest::addColumn<QString>("meanwhile"); // "stop", "time spent" or "read on"
        testshard::Rows share;                  // CTest runs this table in shares
        if (share.take())
            QTest::newRow("stopped while the mark waits") << "stop";
        if (share.take())
            QTest::newRow("the transfer's time spent while the mark waits") << "time spent";
        if (share.take())
            QTest::newRow("the server reads on") << "read on";
    }
    void markWaitsForRoom() {
        TESTSHARD_SKIP_WITHOUT_ROWS();
        QFETCH(QString, meanwhile);
        const bool ended = meanwhile != "read on";
        std::optional<SendingThread> sending; // ends after the server, which ends any transfer
        PeerOptions o;
        o.stall = "data";
        o.lifetimeSeconds = 600;
        SmtpPeer peer(o, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(serverText("starttls", peer.port()), serverUser, serverPassword);
        Emails m = newMail("a@receiver.example", "");
        if (meanwhile == "time spent")
            m.setTimeoutsForTesting(kShortTransfer, kShortTransfer);
        else
            m.setTimeoutsForTesting(10min, 10min);
        // More than the server takes in before it reads, less than the sender's send buffer.
        addAttachment(m, QByteArray(1 << 20, 'x'), "INV-1.pdf", "PDF", true);
        auto full = std::make_shared<std::promise<bool>>();
        m.setProgressHookForTesting(
            [full, filled = false](qint64 handedOver, qint64 size, int socket) mutable {
                if (filled || size <= 0 || handedOver < size || socket < 0)
                    return;
                filled = true;
                const int smallest = 1;
                pollfd p{socket, POLLOUT, 0};
                full->set_value(
                    ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &smallest, sizeof smallest) == 0 &&
                    ::poll(&p, 1, 0) == 0);
            });

        sending.emplace(std::move(m), SendingThread::Stop::Later);
        std::future<bool> filled = full->get_future();
        QVERIFY2(filled.wait_for(std::chrono::minutes(2)) == std::future_status::ready,
                 "the message was not handed over whole");
        QVERIFY2(filled.get(), "the connection still had room");
        if (meanwhile == "stop") {
            sending->requestStop();
            QVERIFY2(sending->returned(), "the stopped transfer goes on");
            qInfo("%lld ms from the stop to the end of the send", sending->sinceStop());
        } else if (ended) {
            QVERIFY2(sending->returned(), "the transfer goes on");
            qInfo("%lld ms to the end of the send", sending->took());
        }
        peer.resume();
        QList<QByteArray> told;
        QVERIFY2(peer.waitFor(ended ? "CLOSED" : "END", 120000, &told), "the server read no end");
        if (ended) {
            // The server's side of the connection may still take in the rest of the message
            // meanwhile, which makes room: then the mark goes out, and the row must say so.
            const MailResult r = sending->result();
            qInfo("the server %s the end-of-data mark: %s",
                  told.contains("END") ? "got" : "did not get", qPrintable(r.reason));
            if (told.contains("END"))
                QCOMPARE(r.status, MailStatus::Unconfirmed);
            else if (meanwhile == "stop")
                QCOMPARE(r.status, MailStatus::Stopped);
            else
                QCOMPARE(r.reason, QString("the SMTP transfer timed out (smtp://127.0.0.1:%1): the "
                                           "server read no more of the message within the "
                                           "transfer's %2 s")
                                       .arg(peer.port())
                                       .arg(kShortTransfer.count() / 1000));
        } else {
            QVERIFY2(sending->returned(), "the transfer goes on");
            const MailResult r = sending->result();
            QVERIFY2(r.ok(), qPrintable(r.reason));
            QCOMPARE(peer.messages().size(), 1);
        }
    }

    // A server that stops reading a message some way short of its end (after taking the same
    // message whole, which tells it the length), and reads on once the sender was stopped, or
    // once the transfer's time has run out without a stop: the mail counts as one whose whole
    // message went out exactly when the server then finds the message's end-of-data mark. How
    // much the connection takes before it is full is the kernel's to decide, so the rows stop
    // reading at several distances from the end: short of the whole message, of the mark alone,
    // or of neither. The time from the stop to the end of the send is printed ("QINFO ... ms from
    // the stop").
    void stalledShortOfTheEnd_data() {
        QTest::addColumn<qint64>("shortOfEnd"); // bytes of the message the server leaves unread
        QTest::addColumn<bool>("stopped"); // stopped once the server stalls; else its time runs out
        testshard::Rows share;             // CTest runs this table in shares
        if (share.take())
            QTest::newRow("6 MB short of the end") << qint64(6000000) << true;
        if (share.take())
            QTest::newRow("4.5 MB short of the end") << qint64(4500000) << true;
        if (share.take())
            QTest::newRow("3 MB short of the end") << qint64(3000000) << true;
        if (share.take())
            QTest::newRow("3 MB short of the end, no stop") << qint64(3000000) << false;
    }
    void stalledShortOfTheEnd() {
        TESTSHARD_SKIP_WITHOUT_ROWS();
        QFETCH(qint64, shortOfEnd);
        QFETCH(bool, stopped);
        std::optional<SendingThread> sending; // ends after the server, which ends any transfer
        PeerOptions o;
        o.stall = "end";
        o.stallLeft = shortOfEnd;
        o.lifetimeSeconds = 600;
        SmtpPeer peer(o, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(serverText("starttls", peer.port()), serverUser, serverPassword);
        // Room for the first part of the message to go out on a busy machine.
        const auto transferTime = stopped ? std::chrono::milliseconds(10min) : 2 * kShortTransfer;
        const auto mail = [this](std::chrono::milliseconds transfer) {
            Emails m = newMail("a@receiver.example", "");
            m.setTimeoutsForTesting(10min, transfer);
            addAttachment(m, QByteArray(12 << 20, 'x'), "INV-1.pdf", "PDF", true);
            return m;
        };
        Emails whole = mail(10min);
        const MailResult first = whole.Send();
        QVERIFY2(first.ok(), qPrintable(first.reason));

        sending.emplace(mail(transferTime), SendingThread::Stop::Later);
        QVERIFY2(peer.waitFor("STALLED", 120000), "the server did not stop reading");
        if (stopped)
            sending->requestStop();
        QVERIFY2(sending->returned(), "the transfer goes on");
        if (stopped)
            qInfo("%lld ms from the stop to the end of the send", sending->sinceStop());
        else
            qInfo("%lld ms to the end of the send", sending->took());
        const MailResult r = sending->result();
        peer.resume();
        QList<QByteArray> told;
        QVERIFY2(peer.waitFor("CLOSED", 120000, &told), "the connection was not dropped");
        QVERIFY2(!told.contains("QUIT"), "the sender said QUIT");
        const bool markCame = told.contains("END");
        qInfo("the server %s the end-of-data mark: %s", markCame ? "got" : "did not get",
              qPrintable(r.reason));
        if (stopped) {
            QCOMPARE(r.status, markCame ? MailStatus::Unconfirmed : MailStatus::Stopped);
            const QString where =
                QString(" (smtp://127.0.0.1:%1): the program is ending").arg(peer.port());
            QCOMPARE(r.reason, markCame ? "the whole message had gone out, but the SMTP server "
                                          "had not confirmed it when the transfer was abandoned" +
                                              where + "; it may have been delivered"
                                        : "the SMTP transfer was abandoned" + where);
        } else {
            QCOMPARE(r.status, markCame ? MailStatus::Unconfirmed : MailStatus::Connection);
            const QString pattern =
                markCame ? "the whole message had gone out, but the SMTP server had not confirmed "
                           "it (smtp://127.0.0.1:%1): *; it may have been delivered"
                         : "the SMTP transfer timed out (smtp://127.0.0.1:%1): *";
            QVERIFY2(matchesReason(r.reason, pattern.arg(peer.port())), qPrintable(r.reason));
        }
    }

    // A refusal's row gives the server's answer, code and text, as one line of bounded length
    // whatever the server sends: nothing in it can break the row, hide part of it or make it read
    // backwards. A refused sender or recipient is named; a message the server took whole and
    // refused (a filter, a size or policy limit) is not sent, not merely unconfirmed; a refused
    // login gives the server's last answer and nothing else of the login, whose challenges and
    // credentials stay out of the row. "%1" is the server's port.
    void refusalNamed_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        // What the server refuses: "address" (from, to or cc is refusedAddress), "message" (once it
        // has it whole), "data" (the DATA command), or "login" followed by the mechanism the wrong
        // login uses.
        QTest::addColumn<QString>("refuses");
        QTest::addColumn<QString>("answer"); // the server's refusal, as it goes out; empty: its own
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");

        const QString from = "verkoop@sender.example";
        const QString to = "a@receiver.example";
        const int recipient = int(MailStatus::Recipient);
        const QString refused = QString("the SMTP server refused the recipient address \"%1\" "
                                        "(smtp://127.0.0.1:%2): ")
                                    .arg(refusedAddress, "%1");
        QTest::newRow("the recipient") << from << refusedAddress << ""
                                       << "address"
                                       << "" << recipient << refused + "550 5.1.1 No such user";
        QTest::newRow("the copy recipient, the recipient taken")
            << from << to << refusedAddress << "address"
            << "" << recipient << refused + "550 5.1.1 No such user";
        QTest::newRow("the recipient, before the copy recipient")
            << from << refusedAddress << "kopie@example.net"
            << "address"
            << "" << recipient << refused + "550 5.1.1 No such user";
        QTest::newRow("for now")
            << from << refusedAddress << ""
            << "address"
            << "450 4.2.0 <nobody@example.org>: Recipient address rejected: Greylisted" << recipient
            << refused + "450 4.2.0 <nobody@example.org>: Recipient address rejected: Greylisted";
        QTest::newRow("answer of three lines")
            << from << refusedAddress << ""
            << "address"
            << "550-5.1.1 The account you tried to reach does not exist.\r\n550-5.1.1 Check the "
               "address\r\n550 5.1.1 and try again."
            << recipient
            << refused + "550 5.1.1 The account you tried to reach does not exist. 5.1.1 Check the "
                         "address 5.1.1 and try again.";
        QTest::newRow("control characters in the answer")
            << from << refusedAddress << ""
            << "address"
            << "550 5.1.1 No\x1b[2J such\tuser\x7f\x01here" << recipient
            << refused + "550 5.1.1 No [2J such user here";
        // A right-to-left override, a pop, an isolate, zero-width characters and a byte order mark.
        QTest::newRow("format characters in the answer")
            << from << refusedAddress << ""
            << "address"
            << QString::fromUtf8("550 5.1.1 No\u202e resu hcus\u202c here\u2067x\u2069, "
                                 "no\u200bsuch\u200dbox\ufeff")
            << recipient << refused + "550 5.1.1 No resu hcus here x , no such box";
        // Tags (outside the first plane, two UTF-16 units each): a language tag, a tag space, the
        // tag letters "s" and "h", and a cancel tag.
        QTest::newRow("tag characters in the answer")
            << from << refusedAddress << ""
            << "address"
            << QString::fromUtf8("550 5.1.1 No\U000E0001such\U000E0020user\U000E0073\U000E0068"
                                 "here\U000E007F")
            << recipient << refused + "550 5.1.1 No such user here";
        // Characters that show nothing of their own: fillers (U+3164 HANGUL FILLER among them),
        // variation selectors (U+FE0F, and one outside the first plane), a combining grapheme
        // joiner, and noncharacters (U+FFFE, U+FDD0, and the last code point of all).
        QTest::newRow("invisible characters and noncharacters in the answer")
            << from << refusedAddress << ""
            << "address"
            << QString::fromUtf8("550 5.1.1 No\u3164such\uFE0Fuser\u115Fhere\uFFA0at\u034Fall"
                                 "\U000E0100, \uFFFEsee\uFDD0the\U0010FFFFpolicy")
            << recipient << refused + "550 5.1.1 No such user here at all , see the policy";
        QTest::newRow("long answer") << from << refusedAddress << ""
                                     << "address"
                                     << "550 " + QString(2000, 'x') << recipient
                                     << refused + "550 " + QString(395, 'x') + QChar(0x2026);
        const QString sender = QString("the SMTP server refused the sender address \"%1\" "
                                       "(smtp://127.0.0.1:%2): ")
                                   .arg(refusedAddress, "%1");
        QTest::newRow("the sender")
            << refusedAddress << to << ""
            << "address"
            << "553 5.7.1 <nobody@example.org>: Sender address rejected: not owned by user"
            << int(MailStatus::Sender)
            << sender +
                   "553 5.7.1 <nobody@example.org>: Sender address rejected: not owned by user";
        QTest::newRow("the sender, format characters in the answer")
            << refusedAddress << to << ""
            << "address"
            << QString::fromUtf8("553-5.7.1 Sender\u202e detcejer\r\n553 5.7.1 see\u2060 "
                                 "policy")
            << int(MailStatus::Sender) << sender + "553 5.7.1 Sender detcejer 5.7.1 see policy";

        const int message = int(MailStatus::Message);
        const QString refusedMessage("the SMTP server refused the message (smtp://127.0.0.1:%1): ");
        QTest::newRow("the message") << from << to << ""
                                     << "message"
                                     << "554 5.7.1 Message rejected" << message
                                     << refusedMessage + "554 5.7.1 Message rejected";
        QTest::newRow("the message, for now")
            << from << to << "kopie@example.net"
            << "message"
            << "452 4.3.1 Insufficient system storage" << message
            << refusedMessage + "452 4.3.1 Insufficient system storage";
        QTest::newRow("the message, answer of two lines with format and tag characters")
            << from << to << ""
            << "message"
            << QString::fromUtf8("554-5.7.1 Message\u202e detcejer\x1b[0m\r\n554 5.7.1 as "
                                 "spam,\U000E0041see\u200bpolicy")
            << message
            << refusedMessage + "554 5.7.1 Message detcejer [0m 5.7.1 as spam, see policy";
        QTest::newRow("the message, a code alone") << from << to << ""
                                                   << "message"
                                                   << "554" << message << refusedMessage + "554";
        // Refused at DATA, before any of the message went out.
        QTest::newRow("the message's data")
            << from << to << ""
            << "data"
            << "554 5.5.1 Error: no valid recipients" << message
            << refusedMessage + "554 5.5.1 Error: no valid recipients";
        QTest::newRow("the message's data, for now, answer of two lines")
            << from << to << "kopie@example.net"
            << "data"
            << "451-4.7.1 Too many messages from this sender\r\n451 4.7.1 try again later"
            << message
            << refusedMessage +
                   "451 4.7.1 Too many messages from this sender 4.7.1 try again later";

        const int login = int(MailStatus::Login);
        const QString refusedLogin("the SMTP server refused the login (smtp://127.0.0.1:%1): ");
        QTest::newRow("the login, LOGIN")
            << from << to << ""
            << "login LOGIN"
            << "" << login << refusedLogin + "535 5.7.8 Authentication credentials invalid";
        QTest::newRow("the login, PLAIN")
            << from << to << ""
            << "login PLAIN"
            << "" << login << refusedLogin + "535 5.7.8 Authentication credentials invalid";
        QTest::newRow("the login, answer of two lines with format characters")
            << from << to << ""
            << "login LOGIN"
            << QString::fromUtf8("535-5.7.8 Username and Password not accepted.\r\n535 5.7.8 "
                                 "Learn more at\u200bhttps://support.example/mail\u202e")
            << login
            << refusedLogin + "535 5.7.8 Username and Password not accepted. 5.7.8 Learn more at "
                              "https://support.example/mail";
    }
    void refusalNamed() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QString, refuses);
        QFETCH(QString, answer);
        QFETCH(int, status);
        QFETCH(QString, reason);
        const QString wrongPassword = "wrong-Pa55";
        const bool login = refuses.startsWith("login ");
        const QString mechanism = refuses.section(u' ', 1);
        PeerOptions o;
        if (refuses == "address")
            o.refuseAnswer = answer;
        else if (refuses == "message")
            o.refuseMessage = answer;
        else if (refuses == "data")
            o.refuseData = answer;
        else
            o.loginAnswer = answer;
        if (login)
            o.excludeMechanisms = {mechanism == "LOGIN" ? QStringLiteral("PLAIN")
                                                        : QStringLiteral("LOGIN")};
        SmtpPeer peer(o, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(serverText("starttls", peer.port()), serverUser,
                  login ? wrongPassword : serverPassword);
        Emails m = newMail(to, cc);
        m.mailadresvan = from;
        addAttachment(m, "<Invoice/>", "INV-1.xml", "XML", true);
        const MailResult r = m.Send();
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.reason, reason.arg(peer.port()));
        QCOMPARE(peer.messages(), QStringList());
        if (login) {
            QCOMPARE(peer.logins(), QStringList{mechanism + " " + serverUser});
            // What went to and fro in the login: the user name and password as they are, encoded
            // for AUTH LOGIN and AUTH PLAIN, and the server's AUTH LOGIN prompts.
            const QStringList secrets{
                serverUser,
                wrongPassword,
                serverUser.toUtf8().toBase64(),
                wrongPassword.toUtf8().toBase64(),
                ('\0' + serverUser.toUtf8() + '\0' + wrongPassword.toUtf8()).toBase64(),
                QByteArray("User Name", 10).toBase64(),
                QByteArray("Password", 9).toBase64()};
            for (const QString& secret : secrets)
                QVERIFY2(!r.reason.contains(secret), qPrintable(secret));
        }
    }

    void attachmentListsOfDifferentLength() {
        SmtpPeer peer(PeerOptions{}, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(serverText("starttls", peer.port()), serverUser, serverPassword);
        Emails m = newMail("a@receiver.example", "");
        addAttachment(m, "<Invoice/>", "INV-1.xml", "XML", true);
        m.AttSoort.removeLast();
        const MailResult r = m.Send();
        QCOMPARE(r.status, MailStatus::Refused);
        QCOMPARE(peer.messages(), QStringList());
    }
};

BRUNVELT_TEST_MAIN(TestMail)
#include "test_mail.moc"
