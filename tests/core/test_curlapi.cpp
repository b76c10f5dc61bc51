// libcurl is loaded on first use. When it cannot be loaded, every user fails the way it fails
// on a network error, with the loader's reason, and nothing crashes. This process is told to
// load a library that does not exist before anything asks for libcurl.

#include "core/Declaraties.h"
#include "core/curlapi.h"
#include "core/curlglobal.h"
#include "core/updatecheck.h"
#include "core/updatethread.h"
#include "mail/Emails.h"
#include "testsupport.h"

#include <QTcpServer>

using namespace std::chrono_literals;

namespace {

constexpr char kMissing[] = "libcurl-not-installed.so.4";

} // namespace

class TestCurlApi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { curlapi::setLibraryNameForTesting(kMissing); }

    // Loading on its own, apart from the process's copy.
    void load_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("cause"); // part of the error text
        QTest::newRow("installed libcurl") << "libcurl.so.4" << true << "";
        QTest::newRow("no such file") << kMissing << false << "cannot open shared object file";
        // A real library without the functions: the first one missing is named.
        QTest::newRow("not libcurl") << "libz.so.1" << false << "curl_global_init";
    }
    void load() {
        QFETCH(QString, fileName);
        QFETCH(bool, usable);
        QFETCH(QString, cause);
        const curlapi::Library library(fileName.toLocal8Bit().constData());
        QCOMPARE(library.api() != nullptr, usable);
        if (usable) {
            QCOMPARE(library.error(), QString());
            QVERIFY(library.api()->easy_strerror(CURLE_OK) != nullptr);
            return;
        }
        QVERIFY2(library.error().startsWith("libcurl (" + fileName + ") could not be loaded: "),
                 qPrintable(library.error()));
        QVERIFY2(library.error().contains(cause), qPrintable(library.error()));
    }

    void processLibraryMissing() {
        QVERIFY(curlglobal::ensureInitialised() == nullptr);
        QVERIFY(curlapi::library().api() == nullptr);
        QVERIFY(curlapi::library().error().contains(kMissing));
    }

    // A message that would otherwise go out is reported as not sent, naming the cause.
    void mailNotSent() {
        Declaraties::MAILsmtp = "127.0.0.1:1";
        Declaraties::MAILgebruiker = "gebruiker";
        Declaraties::MAILww = "geheim";
        Emails m;
        m.mailadresvan = "verkoop@sender.example";
        m.mailadresaan = "inkoop@receiver.example";
        m.Onderwerp = "INV/2024-001";
        m.bodytekst = "Bijgaande uw factuur";
        m.AttBijlage << QByteArray("<Invoice/>");
        m.AttNaamBest << "INV-2024-001.xml";
        m.AttSoort << "XML";
        m.Attaanuit << true;
        m.setTimeoutsForTesting(1s, 2s);
        const MailResult r = m.Send();
        QVERIFY(!r.ok());
        QCOMPARE(r.status, MailStatus::Other);
        QVERIFY2(
            r.reason.startsWith(QStringLiteral("libcurl (%1) could not be loaded: ").arg(kMissing)),
            qPrintable(r.reason));
        QVERIFY(!r.reason.contains("geheim"));
    }

    // The check fails like any check that got no answer: "up to date", no notes, and no
    // connection is even tried. The listening server would take one into its backlog.
    void updateCheckFails() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        Declaraties::sProgvers = "1.4";
        Declaraties::sUpdate = "ongewijzigd";
        updatecheck::Request request;
        request.url = QString("http://127.0.0.1:%1/update/Brunvelt.txt").arg(server.serverPort());
        request.timeout = 2s;
        QVERIFY(Functies::Uptodate(request));
        QCOMPARE(Declaraties::sUpdate, QString("ongewijzigd"));
        QVERIFY(!server.waitForNewConnection(0));

        // The thread of each program start ends with the same answer.
        UpdateThread thread([url = request.url](std::stop_token stop) {
            updatecheck::Request r;
            r.url = url;
            r.timeout = 2s;
            r.stop = std::move(stop);
            return Functies::Uptodate(r);
        });
        thread.Start();
        QVERIFY(QTest::qWaitFor(
            [] { return Declaraties::bUpdateklaar.load(std::memory_order_acquire); }, 60000));
        QVERIFY(Declaraties::bUpdate.load());
        QVERIFY(!server.waitForNewConnection(0));
    }
};

BRUNVELT_TEST_MAIN(TestCurlApi)
#include "test_curlapi.moc"
