// The window closed, told to end or killed during a folder run whose text tool never ends: the
// program ends within moments instead of waiting for the item under way, no tool is started after
// the close, and none of the tools or their own children is left running.
//
// The same executable, started with --folder-run, is the program: a main window on the home it
// inherits that converts one folder, says "started" on stdout once the run is under way, and
// quits through "Einde" when a line arrives on its stdin.

#include "app/Hoofdscherm.h"
#include "app/maskexchange.h"
#include "batch/batchfixture.h"
#include "core/Declaraties.h"
#include "core/paths.h"
#include "core/startup.h"
#include "fakedialogs.h"
#include "neverendingtool.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace batchfixture;

namespace {

const char kChildFlag[] = "--folder-run";
constexpr int kItems = 20;

// The child: "<flag> <input folder> <output folder> <mask>".
int runWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
    const startup::Result started = startup::run();
    if (!started.ok)
        return 3;
    auto fake = std::make_unique<FakeDialogs>();
    fake->folders << args[2] << args[3];
    Hoofdscherm window(std::move(fake), [](std::stop_token) { return true; });
    window.Event_Open(started);
    window.MaskSelected(args[4], false);
    if (Declaraties::sGetCom.isEmpty())
        return 4;
    window.CBmultipdf()->setChecked(false);
    window.show();
    window.PBmeerdere_Action();
    if (!window.folderRunActive())
        return 5;
    std::printf("started\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) > 0)
            window.menuEntry("FileQuit")->trigger();
    });
    return app.exec();
}

} // namespace

class TestCloseChildren : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_in;

private Q_SLOTS:
    void initTestCase() {
        paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
        QVERIFY(startup::run().ok);
        QCOMPARE(maskexchange::importMask(kExampleMask).newId, QString("HOUT01"));
        m_in = m_dir.filePath("in");
        QVERIFY(QDir().mkpath(m_in));
        for (int i = 1; i <= kItems; ++i)
            QVERIFY(QFile::copy(kExamplePdf, m_in + QString("/f%1.pdf").arg(i, 2, 10, QChar('0'))));
    }

    void endDuringRun_data() {
        QTest::addColumn<int>("signal"); // 0: "Einde"
        QTest::newRow("Einde") << 0;
        QTest::newRow("TERM") << int(SIGTERM);
        QTest::newRow("KILL") << int(SIGKILL);
    }
    void endDuringRun() {
        QFETCH(int, signal);
        clearLog();
        QTemporaryDir bin;
        QTemporaryDir out;
        const NeverEndingTool tool(bin.path(), "pdftotext", bin.filePath("starts"));
        QVERIFY(tool.ok());

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", bin.path() + ":" + env.value("PATH"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {kChildFlag, m_in, out.path(), "HOUT01"});
        QVERIFY(child.waitForStarted(30000));
        QVERIFY2(child.waitForReadyRead(120000), "the window did not start its run");
        QCOMPARE(child.readLine().trimmed(), QByteArray("started"));
        QVERIFY2(tool.running(120000), "the stand-in pdftotext did not start");
        // Every worker has its never-ending item once the starts stop coming.
        int starts = tool.starts();
        QElapsedTimer quiet;
        quiet.start();
        QElapsedTimer all;
        all.start();
        while (quiet.elapsed() < 3000 && all.elapsed() < 120000) {
            QTest::qWait(200);
            if (tool.starts() != starts) {
                starts = tool.starts();
                quiet.restart();
            }
        }

        QElapsedTimer clock;
        clock.start();
        if (signal == 0)
            child.write("quit\n");
        else
            QCOMPARE(::kill(pid_t(child.processId()), signal), 0);
        // Waiting for the item under way would take the tools' time limit, minutes.
        QVERIFY2(child.waitForFinished(60000), "the program did not end");
        qInfo("%lld ms from the close to the end of the program", clock.elapsed());
        QVERIFY2(tool.noneLeft(60000),
                 qPrintable(
                     QString("left running: %1 of the tool's processes").arg(tool.alive().size())));
        QCOMPARE(tool.starts(), starts);
        if (signal != 0) {
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            return;
        }
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QStringList rows = logRows();
        QVERIFY(!rows.isEmpty());
        const QRegularExpression stopped(QString("^FINISH\\|HOUT01\\|1 of %1 files / 1 errors / "
                                                 "stopped / from: file to: file / HOUT01 - ")
                                             .arg(kItems));
        QVERIFY2(stopped.match(rows.last()).hasMatch(), qPrintable(rows.join('\n')));
        QCOMPARE(rows.filter("FINISH|").size(), 1);
        QCOMPARE(entries(out.path()), QStringList());
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], kChildFlag) == 0)
        return runWindow(argc, argv);
    testsupport::PrivateHome home;
    QApplication app(argc, argv);
    TestCloseChildren tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_closechildren.moc"
