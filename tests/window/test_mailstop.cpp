// The window program told to end while a run mails through a server that takes the connection and
// never answers (or takes the message's data and never answers that): the mail under way is given
// what every wait is given once the program is to end, then abandoned, so the program ends by the
// signal (or "Einde") instead of waiting out the mail time-outs (minutes here), with the mail
// counted among the errors, its row and the run's last row. The times from the stop to the close
// of the mail's connection, as the server sees it, and to the end of the program are printed
// ("QINFO ... ms from the stop to the connection's close", "... to the end of the program").
//
// The same executable, started with --mail-run, is the program: a main window on the home it
// inherits that mails one folder or one file through the given server, says "started" on stdout
// once the run is under way, and quits through "Einde" when a line arrives on its stdin.

#include "app/Hoofdscherm.h"
#include "app/maskexchange.h"
#include "batch/batchfixture.h"
#include "childwindow.h"
#include "core/Declaraties.h"
#include "core/paths.h"
#include "core/startup.h"
#include "fakedialogs.h"
#include "mail/Emails.h"
#include "mail/smtppeerfixture.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <csignal>

using namespace batchfixture;
using namespace smtppeer;
using namespace std::chrono_literals;

namespace {

const char kChildFlag[] = "--mail-run";
constexpr int kItems = 5;

// The child: "<flag> folder|file <input> <server address> <certificate>".
int runWindow(QApplication& app, const QStringList& args, const startup::Result& started) {
    if (args.size() != 6)
        return 2;
    const bool folder = args[2] == "folder";
    Declaraties::MAILsmtp = args[4];
    Declaraties::MAILgebruiker = serverUser;
    Declaraties::MAILww = serverPassword;
    Declaraties::MAILinkoop = "inkoop@ons.example";
    Declaraties::MAILsleep = 0;
    auto fake = std::make_unique<FakeDialogs>();
    (folder ? fake->folders : fake->files) << args[3];
    const std::unique_ptr<Hoofdscherm> window =
        childwindow::open(started, std::move(fake), "HOUT01");
    if (!window)
        return 4;
    const QString cert = args[5];
    window->setMailPreparationForTesting([cert](Emails& m) {
        m.setCaBundleForTesting(cert);
        m.setTimeoutsForTesting(10min, 10min);
    });
    window->CheckBox1()->setChecked(true);
    window->CBmultipdf()->setChecked(false);
    window->show();
    if (folder)
        window->PBmeerdere_Action();
    else
        window->PBenkelbestand_Action();
    if (!window->folderRunActive() && !window->backgroundWorkActive())
        return 5;
    return childwindow::serve(app, *window);
}

} // namespace

class TestMailStop : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_in;
    QString m_cert, m_key;

private Q_SLOTS:
    void initTestCase() {
        paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
        QVERIFY(startup::run().ok);
        QCOMPARE(maskexchange::importMask(kExampleMask).newId, QString("HOUT01"));
        QVERIFY(makeCertificate(m_dir.path(), &m_cert, &m_key));
        m_in = m_dir.filePath("in");
        QVERIFY(QDir().mkpath(m_in));
        for (int i = 1; i <= kItems; ++i)
            QVERIFY(QFile::copy(kExamplePdf, m_in + QString("/f%1.pdf").arg(i, 2, 10, QChar('0'))));
    }

    void endWhileMailWaits_data() {
        QTest::addColumn<bool>("folder");   // a folder run; otherwise a single file
        QTest::addColumn<int>("signal");    // 0: "Einde"
        QTest::addColumn<QString>("stall"); // where the server hangs (smtp_peer.py)
        QTest::newRow("folder run, TERM") << true << int(SIGTERM) << "greeting";
        QTest::newRow("folder run, Einde") << true << 0 << "greeting";
        QTest::newRow("single file, TERM") << false << int(SIGTERM) << "greeting";
        QTest::newRow("folder run, TERM, data not answered") << true << int(SIGTERM) << "reply";
    }
    void endWhileMailWaits() {
        QFETCH(bool, folder);
        QFETCH(int, signal);
        QFETCH(QString, stall);
        clearLog();
        PeerOptions o;
        o.stall = stall;
        o.lifetimeSeconds = 600; // the server ends no stalled transfer within the hang catcher
        SmtpPeer peer(o, m_cert, m_key);
        QVERIFY(peer.port() > 0);

        QProcess child;
        const QString input = folder ? m_in : m_in + "/f01.pdf";
        child.start(QCoreApplication::applicationFilePath(),
                    {kChildFlag, folder ? "folder" : "file", input,
                     QString("127.0.0.1:%1").arg(peer.port()), m_cert});
        QVERIFY(child.waitForStarted(30000));
        QVERIFY2(child.waitForReadyRead(120000) && child.readLine().trimmed() == "started",
                 qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));
        QVERIFY2(peer.waitFor("STALLED", 120000), "the run's mail did not reach the server");

        QElapsedTimer sinceStop;
        sinceStop.start();
        if (signal == 0) {
            child.write("quit\n");
            QVERIFY(child.waitForBytesWritten(30000));
        } else {
            QCOMPARE(::kill(pid_t(child.processId()), signal), 0);
        }
        // Waiting for the mail would take its time-outs, ten minutes. The mail's connection is
        // dropped before the program ends: the server says so first.
        QVERIFY2(peer.waitFor("CLOSED", 120000), "the connection was not dropped");
        qInfo("%lld ms from the stop to the connection's close", sinceStop.elapsed());
        QVERIFY2(child.waitForFinished(120000), "the program did not end");
        qInfo("%lld ms from the stop to the end of the program", sinceStop.elapsed());
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        if (signal == 0) {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
        } else {
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            QCOMPARE(child.exitCode(), signal);
            QVERIFY2(
                err.contains(QString("brunvelt-window: stopped by signal %1 (SIG").arg(signal)),
                qPrintable(err));
        }
        QCOMPARE(peer.messages(), QStringList());

        const QStringList rows = logRows();
        const QString error =
            stall == "reply"
                ? QString("ERROR|HOUT01|E-mail not confirmed / file 1 / f01.pdf: the whole message "
                          "had gone out, but the SMTP server had not confirmed it when the "
                          "transfer was abandoned (smtp://127.0.0.1:%1): the program is ending; it "
                          "may have "
                          "been delivered")
                : QString("ERROR|HOUT01|E-mail not sent / file 1 / f01.pdf: the SMTP transfer was "
                          "abandoned (smtp://127.0.0.1:%1): the program is ending");
        QCOMPARE(rows.filter("ERROR|"), QStringList{error.arg(peer.port())});
        QCOMPARE(rows.filter("FINISH|").size(), 1);
        QVERIFY2(rows.last().startsWith("FINISH|HOUT01|"), qPrintable(rows.join('\n')));
        const QRegularExpression stopped(
            QString("^FINISH\\|HOUT01\\|1 of %1 files / 1 errors / stopped / from: \\S+ to: "
                    "\\S+ / HOUT01 - ")
                .arg(folder ? kItems : 1));
        QVERIFY2(stopped.match(rows.last()).hasMatch(), qPrintable(rows.join('\n')));
    }
};

BRUNVELT_CHILD_WINDOW_TEST_MAIN(TestMailStop, kChildFlag, runWindow)

#include "test_mailstop.moc"
