// The update check against a small HTTP server on 127.0.0.1 that each test starts with the
// answer it needs.

#include "core/Declaraties.h"
#include "core/updatecheck.h"
#include "core/updatethread.h"
#include "testsupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <future>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Builds a complete HTTP/1.1 reply whose Content-Length is the body's byte count and which asks
// for the connection to close, so the client can tell where the body ends; http(200, "1.4|x")
// declares Content-Length: 5. The reason phrase is a fixed X.
QByteArray http(int status, const QByteArray& body) {
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/plain\r\n" +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

// Answers every request with one canned reply, or never answers at all.
class CannedServer : public QObject {
public:
    // Every connection that newConnection announces goes straight to serve. The reply is stored
    // when the server is built, so one server gives the same answer to every request it completes.
    CannedServer(QByteArray reply, bool silent) : m_reply(std::move(reply)), m_silent(silent) {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // A single newConnection signal can stand for more than one waiting connection, so the
            // loop drains them all.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        // Port 0 lets the system choose a free port, which url() reads back. If listening fails,
        // listening() reports it, and each test checks that before it uses the URL.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    bool listening() const { return m_server.isListening(); }
    // The path here is the one answersFromTheServer expects to find in the request line the check
    // sends.
    QString url() const {
        return QString("http://127.0.0.1:%1/update/Brunvelt.txt").arg(m_server.serverPort());
    }
    QByteArray request() const { return m_request; }

private:
    // The request can arrive in pieces, so each readyRead adds to what has already come. The reply
    // goes out only once the blank line that ends the headers is present. A silent server keeps
    // reading but never answers, so only the client's timeout or stop token can end the exchange.
    void serve(QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            m_request += socket->readAll();
            if (m_silent || !m_request.contains("\r\n\r\n"))
                return;
            socket->write(m_reply);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QByteArray m_reply;
    bool m_silent;
    // Holds every byte received, across all connections, so the tests can see the full request the
    // check sent.
    QByteArray m_request;
};

// Runs the check on a thread of its own while this thread serves; nothing when it hangs.
std::optional<bool> check(const QString& url, std::chrono::milliseconds timeout) {
    // Uptodate blocks until it has an answer, while the server runs on this thread's event loop.
    // The check therefore runs on another thread, and qWaitFor keeps processing events here so the
    // server can answer.
    std::future<bool> answer = std::async(std::launch::async, [url, timeout] {
        updatecheck::Request request;
        request.url = url;
        request.timeout = timeout;
        return Functies::Uptodate(request);
    });
    // Polls the future without blocking and gives the event loop up to 30 seconds. If the check
    // has not finished by then, the result is nullopt, which no test expects.
    if (!QTest::qWaitFor([&] { return answer.wait_for(0s) == std::future_status::ready; }, 30000))
        return std::nullopt;
    return answer.get();
}

// Put into sUpdate before each test; finding it there afterwards shows the check left the notes
// alone.
const QString kUnchanged = "ongewijzigd";

} // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row, so the program version and the notes
    // never carry over from an earlier case.
    void init() {
        Declaraties::sProgvers = "1.4";
        Declaraties::sUpdate = kUnchanged;
    }

    // Each row gives a, b and the expected sign of compareVersions(a, b). The rows show that parts
    // are compared as numbers rather than text ("1.10" is after "1.4", "10.1" is after "9.9"),
    // that leading zeros are ignored and that a missing part counts as zero.
    void compareVersions_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("equal") << "1.4"
                               << "1.4" << 0;
        QTest::newRow("leading zero") << "1.04"
                                      << "1.4" << 0;
        QTest::newRow("two-digit minor") << "1.10"
                                         << "1.4" << 1;
        QTest::newRow("major") << "2.0"
                               << "1.4" << 1;
        QTest::newRow("ten against nine") << "10.1"
                                          << "9.9" << 1;
        QTest::newRow("older") << "1.3"
                               << "1.4" << -1;
        QTest::newRow("missing part is zero") << "2"
                                              << "2.0" << 0;
        QTest::newRow("third part") << "1.4.1"
                                    << "1.4" << 1;
        // These parts are longer than any machine integer, yet they must still compare by value
        // and not come out as equal.
        QTest::newRow("longer than any integer") << "1.99999999999999999999999"
                                                 << "1.99999999999999999999998" << 1;
    }
    void compareVersions() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(updatecheck::compareVersions(a, b), order);
        // Swapping the arguments must flip the sign, and rows expecting 0 must be equal in both
        // directions.
        QCOMPARE(updatecheck::compareVersions(b, a), -order);
    }

    // The valid rows are dot-separated groups of digits. A prefix, an empty group, a trailing dot,
    // a blank or markup makes the text invalid.
    void isVersion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "1.5" << true;
        QTest::newRow("three parts") << "10.2.33" << true;
        QTest::newRow("one part") << "2" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("prefix") << "v1.5" << false;
        QTest::newRow("double dot") << "1..5" << false;
        QTest::newRow("trailing dot") << "1.5." << false;
        QTest::newRow("inner blank") << "1. 5" << false;
        QTest::newRow("html") << "<html>" << false;
    }
    void isVersion() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(updatecheck::isVersion(text), valid);
    }

    // Each row gives the local version, the raw bytes the server sends, whether the program should
    // count as up to date, and what sUpdate should hold afterwards.
    void answersFromTheServer_data() {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("upToDate");
        QTest::addColumn<QString>("notes");

        // The body is version|notes, and each "/n" in the notes becomes CR LF in sUpdate; the
        // two-digit minor row shows "/N" does the same.
        QTest::newRow("newer") << "1.4" << http(200, "1.5|Nieuw: Deense facturen./nOpgelost: data.")
                               << false << "Nieuw: Deense facturen.\r\nOpgelost: data.";
        QTest::newRow("equal") << "1.4" << http(200, "1.4|x") << true << kUnchanged;
        QTest::newRow("equal with a leading zero")
            << "1.4" << http(200, "1.04|x") << true << kUnchanged;
        QTest::newRow("older") << "1.4" << http(200, "1.3|x") << true << kUnchanged;
        QTest::newRow("two-digit minor") << "1.4" << http(200, "1.10|a/Nb") << false << "a\r\nb";
        QTest::newRow("ten against nine") << "9.9" << http(200, "10.1|n") << false << "n";
        // Blanks and the line break around the version are trimmed, and only the second field
        // becomes notes, so "rest" is dropped.
        QTest::newRow("trimmed version") << "1.4" << http(200, " 2.0 \r\n|n|rest") << false << "n";
        // A newer version with no notes still counts as an update, but sUpdate keeps its old
        // value.
        QTest::newRow("no notes") << "1.4" << http(200, "1.5") << false << kUnchanged;
        QTest::newRow("notes in UTF-8")
            << "1.4" << http(200, "1.5|Caf\xc3\xa9") << false << QString::fromUtf8("Caf\xc3\xa9");
        // Any status other than 200 counts as up to date, even though these bodies name 9.9. So
        // does a 200 body that is not a version, a reply with no HTTP framing at all, and a body
        // of 200000 bytes.
        QTest::newRow("not found") << "1.4" << http(404, "9.9|Niet gevonden") << true << kUnchanged;
        QTest::newRow("server error") << "1.4" << http(500, "9.9|x") << true << kUnchanged;
        QTest::newRow("redirect") << "1.4" << http(302, "9.9|x") << true << kUnchanged;
        QTest::newRow("error page")
            << "1.4" << http(200, "<html><body>Oeps</body></html>") << true << kUnchanged;
        QTest::newRow("empty body") << "1.4" << http(200, "") << true << kUnchanged;
        QTest::newRow("not HTTP") << "1.4" << QByteArray("9.9|geen HTTP\r\n") << true << kUnchanged;
        QTest::newRow("huge body")
            << "1.4" << http(200, "9.9|" + QByteArray(200000, 'x')) << true << kUnchanged;
        // With its own version empty, the program counts as up to date whatever the server offers.
        QTest::newRow("own version unreadable") << "" << http(200, "1.5|x") << true << kUnchanged;
    }
    // Each row starts a fresh server and sets the local version, then checks both the result and
    // the notes.
    void answersFromTheServer() {
        QFETCH(QString, local);
        QFETCH(QByteArray, reply);
        QFETCH(bool, upToDate);
        QFETCH(QString, notes);
        CannedServer server(reply, false);
        QVERIFY(server.listening());
        Declaraties::sProgvers = local;

        // A generous 60 s keeps a slow machine from turning a real answer into a timeout.
        QCOMPARE(check(server.url(), 60s), std::optional<bool>(upToDate));
        QCOMPARE(Declaraties::sUpdate, notes);
        // Only a readable own version has its request line checked here.
        if (!local.isEmpty())
            QVERIFY(server.request().startsWith("GET /update/Brunvelt.txt HTTP/1.1\r\n"));
    }

    // The server takes the connection but never replies, so only the 300 ms timeout ends the
    // check. A timeout counts as up to date and leaves the notes alone.
    void silentServerCountsAsUpToDate() {
        CannedServer server({}, true);
        QVERIFY(server.listening());
        QCOMPARE(check(server.url(), 300ms), std::optional<bool>(true));
        QCOMPARE(Declaraties::sUpdate, kUnchanged);
    }

    // The server is destroyed when the inner block ends, so nothing listens on its port any more
    // when the check runs.
    void noServerCountsAsUpToDate() {
        QString url;
        {
            CannedServer closed({}, true);
            url = closed.url();
        }
        QCOMPARE(check(url, 5s), std::optional<bool>(true));
        QCOMPARE(Declaraties::sUpdate, kUnchanged);
    }

    // Both flags start true so that their change can be seen. The worker writes the notes and
    // returns false. Once the ready flag is seen with acquire ordering, the answer and the notes
    // must already be in place, since the ready flag is published after them.
    void threadPublishesTheAnswerLast() {
        Declaraties::bUpdate = true;
        Declaraties::bUpdateklaar = true;
        UpdateThread thread([](std::stop_token) {
            Declaraties::sUpdate = "notities";
            return false;
        });
        thread.Start();
        QVERIFY(QTest::qWaitFor(
            [] { return Declaraties::bUpdateklaar.load(std::memory_order_acquire); }, 60000));
        QCOMPARE(Declaraties::bUpdate.load(), false);
        QCOMPARE(Declaraties::sUpdate, QString("notities"));
        thread.Stop();
    }

    // The worker waits on a silent server with a 24-hour timeout and the thread's stop token. Stop
    // must end that wait through the token. Afterwards the ready flag is set, the answer is up to
    // date and the notes are unchanged.
    void stopEndsAWaitingCheck() {
        CannedServer server({}, true);
        QVERIFY(server.listening());
        const QString url = server.url();
        UpdateThread thread([url](std::stop_token stop) {
            updatecheck::Request request;
            request.url = url;
            // Longer than the test may take: a stop that waited for it would be a hang.
            request.timeout = 24h;
            request.stop = std::move(stop);
            return Functies::Uptodate(request);
        });
        thread.Start();
        // Waiting for the whole request means Stop reaches the check while it waits for the reply,
        // not before it has connected.
        QVERIFY(QTest::qWaitFor([&] { return server.request().contains("\r\n\r\n"); }, 60000));
        thread.Stop();
        QVERIFY(Declaraties::bUpdateklaar.load(std::memory_order_acquire));
        QCOMPARE(Declaraties::bUpdate.load(), true);
        QCOMPARE(Declaraties::sUpdate, kUnchanged);
    }
};

BRUNVELT_TEST_MAIN(TestUpdateCheck)
#include "test_updatecheck.moc"
