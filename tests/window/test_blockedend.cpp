// The window program told to end while its main thread is kept in a wait it cannot leave (as a
// library's wait for a thread that never ran): before its event loop runs, or in a handler of it.
// The signal cannot be taken up there, and it ends the program all the same, by that signal and
// with its line on stderr, within seconds of it; a signal the program was started with ignored
// stays ignored, and a second one ends it at once. The time from the signal to the end is printed
// ("QINFO ... ms from the signal to the end").
//
// The same executable, started with --blocked, is the program: a main window on the home it
// inherits, whose main thread says "blocked" on stdout and then waits forever.

#include "app/Hoofdscherm.h"
#include "childprocess.h"
#include "childwindow.h"
#include "fakedialogs.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTimer>
#include <csignal>

namespace {

const char kChildFlag[] = "--blocked";
const char kBeforeLoop[] = "before the event loop";
const char kInLoop[] = "in the event loop";

// The child: "<flag> <where>".
int runWindow(QApplication& app, const QStringList& args, const startup::Result& started) {
    if (args.size() != 3)
        return 2;
    Hoofdscherm window(std::make_unique<FakeDialogs>(), [](std::stop_token) { return true; });
    window.show();
    window.Event_Open(started);
    QSemaphore never;
    const auto block = [&never] {
        std::printf("blocked\n");
        std::fflush(stdout);
        never.acquire();
    };
    if (args[2] == kBeforeLoop)
        block();
    QTimer::singleShot(0, &app, block);
    return app.exec();
}

} // namespace

class TestBlockedEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
        QVERIFY(startup::run().databaseOpen);
    }

    void endsAllTheSame_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("ignored"); // left ignored at the start, and sent first; 0: none
        QTest::addColumn<int>("second");  // sent right after signal; 0: none

        for (const char* where : {kBeforeLoop, kInLoop}) {
            for (const int signal : {SIGTERM, SIGINT, SIGHUP})
                QTest::addRow("%s, %s", where, sigabbrev_np(signal)) << where << signal << 0 << 0;
        }
        QTest::newRow("HUP ignored, then TERM") << kInLoop << int(SIGTERM) << int(SIGHUP) << 0;
        QTest::newRow("TERM, then INT") << kInLoop << int(SIGTERM) << 0 << int(SIGINT);
    }

    void endsAllTheSame() {
        QFETCH(QString, where);
        QFETCH(int, signal);
        QFETCH(int, ignored);
        QFETCH(int, second);
        QProcess child;
        if (ignored != 0)
            testsupport::ignoreInChild(child, {ignored});
        child.start(QCoreApplication::applicationFilePath(), {kChildFlag, where});
        QVERIFY(child.waitForStarted(30000));
        QVERIFY2(child.waitForReadyRead(120000) && child.readLine().trimmed() == "blocked",
                 qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));
        const pid_t pid = pid_t(child.processId());
        if (ignored != 0) {
            QCOMPARE(::kill(pid, ignored), 0);
            // Longer than it gives a signal to be taken up: an ignored one never is.
            QVERIFY2(!child.waitForFinished(5000), "an ignored signal ended it");
        }

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QCOMPARE(::kill(pid, signal), 0);
        if (second != 0)
            QCOMPARE(::kill(pid, second), 0);
        // Only catches a hang: it ends within seconds.
        QVERIFY2(child.waitForFinished(120000), "the program did not end");
        qInfo("%lld ms from the signal to the end", sinceSignal.elapsed());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        if (second != 0) {
            // At once, without its line: the second signal's doing.
            QVERIFY2(child.exitCode() == signal || child.exitCode() == second,
                     qPrintable(QString::number(child.exitCode())));
            QVERIFY2(!err.contains("stopped by signal"), qPrintable(err));
            return;
        }
        QCOMPARE(child.exitCode(), signal);
        const QString line = QStringLiteral("brunvelt-window: stopped by signal %1 (SIG%2)\n")
                                 .arg(signal)
                                 .arg(QString::fromLatin1(sigabbrev_np(signal)));
        QVERIFY2(err.count(line) == 1, qPrintable(err));
    }
};

BRUNVELT_CHILD_WINDOW_TEST_MAIN(TestBlockedEnd, kChildFlag, runWindow)
#include "test_blockedend.moc"
