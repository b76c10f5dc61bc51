// The real program under the limits a machine or a service sets: an address space with no room
// for every thread's stack (a service's LimitAS=), fewer processes left to the user than the run
// has threads (ulimit -u, a container), a tight open-files limit (ulimit -n). Whatever it is
// refused, it never aborts: every item is converted or has its row, it ends with exit 0 or 1, and
// it leaves no work files.

#include "app/batchmode.h"
#include "app/folderconversion.h"
#include "app/readahead.h"
#include "neverendingtool.h"
#include "ownuser.h"
#include "programrun.h"

#include <QRegularExpression>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace ownuser;
using namespace programrun;

namespace {

constexpr int kItems = 24;
constexpr qint64 kMiB = 1024 * 1024;

} // namespace

class TestLimits : public QObject {
    Q_OBJECT

    Home m_home;
    QString m_in;
    QString m_out;
    // The smallest address space the program starts in, as far as its usage line.
    qint64 m_floor = 0;

    Run runUnder(const Limits& limits, const QProcessEnvironment& environment = {}) {
        // The user of its own starts the copy in the home handed to it: the build may lie in a
        // folder only root may enter.
        const QString program =
            limits.processes > 0 ? m_home.path() + "/program/brunvelt" : kProgram;
        return run(program, {m_in, "-m", "HOUT01", "-f", m_out}, m_home, 300000, under(limits),
                   environment);
    }

private Q_SLOTS:
    void initTestCase() {
        prepareHome(m_home);
        QStringList names;
        for (int i = 1; i <= kItems; ++i)
            names << QStringLiteral("item-%1.pdf").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(batchfixture::exampleFolders(m_home, names, &m_in, &m_out));
        // Found by halves: where the libraries it loads no longer fit, the program cannot start.
        qint64 low = 8 * kMiB;
        qint64 high = 1024 * kMiB;
        QCOMPARE(run(kProgram, {}, m_home, 60000, under({high})).exitCode, 2);
        while (high - low > kMiB) {
            const qint64 middle = (low + high) / 2;
            (run(kProgram, {}, m_home, 60000, under({middle})).exitCode == 2 ? high : low) = middle;
        }
        m_floor = high;
        // The runs as a user of their own read and write this home as it, and start the program
        // from there, with the resources it finds beside itself.
        if (::geteuid() == 0) {
            QCOMPARE(copyProgram(kProgram, m_home.path()), m_home.path() + "/program/brunvelt");
            QVERIFY(handOver(m_home.path()));
        }
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    void init() { batchfixture::clearLog(); }

    // Every item converted or counted with its row, exit 0 or 1, never an abort.
    void underLimits_data() {
        QTest::addColumn<qint64>("aboveFloor"); // address space beyond the floor, 0: none set
        QTest::addColumn<qint64>("stack");      // each thread's stack, 0: as it is
        QTest::addColumn<qint64>("openFiles");
        // Processes left to the user: a number, or below 0, that many fewer than the run's threads.
        QTest::addColumn<qint64>("processes");
        QTest::addColumn<bool>("allConverted");

        // A stack larger than the address space left: not one thread can be made, the signal
        // catcher's included; the run reads every item itself.
        QTest::newRow("no thread at all") << 48 * kMiB << 1024 * kMiB << 0ll << 0ll << true;
        // Room for the stacks of some of the workers, and for none.
        QTest::newRow("room for a few stacks") << 40 * kMiB << 8 * kMiB << 0ll << 0ll << false;
        QTest::newRow("room for half the stacks") << 80 * kMiB << 8 * kMiB << 0ll << 0ll << false;
        QTest::newRow("hardly any room") << 4 * kMiB << 8 * kMiB << 0ll << 0ll << false;
        // Fewer descriptors than the workers, their tools and their outputs would hold at once.
        QTest::newRow("48 open files") << 0ll << 0ll << 48ll << 0ll << true;
        QTest::newRow("32 open files") << 0ll << 0ll << 32ll << 0ll << true;
        QTest::newRow("20 open files") << 0ll << 0ll << 20ll << 0ll << false;
        // One process fewer than the run has threads, and far fewer.
        QTest::newRow("processes just below the threads") << 0ll << 0ll << 0ll << -1ll << true;
        QTest::newRow("6 processes") << 0ll << 0ll << 0ll << 6ll << true;
        QTest::newRow("3 processes") << 0ll << 0ll << 0ll << 3ll << false;
    }

    void underLimits() {
        QFETCH(qint64, aboveFloor);
        QFETCH(qint64, stack);
        QFETCH(qint64, openFiles);
        QFETCH(qint64, processes);
        QFETCH(bool, allConverted);
        if (processes != 0 && ::geteuid() != 0)
            QSKIP("a process limit holds only for a user of its own, which needs root to start");
        if (processes != 0 && !reachableByOthers(m_home.path()))
            QSKIP("the temporary folder cannot be entered by a user of its own");
        // The batch run's threads: the signal catcher and the workers beside its own.
        const qint64 threads = 2 + ReadAhead::defaultWorkers();
        Limits limits{aboveFloor > 0 ? m_floor + aboveFloor : 0, stack, openFiles,
                      processes < 0 ? threads + processes : processes};
        if (processes != 0)
            QVERIFY(noProcessesOfUserLeft());
        const Run r = runUnder(limits);
        QVERIFY2(r.finished, qPrintable(r.err));
        QVERIFY2(r.exitCode == 0 || r.exitCode == 1, qPrintable(r.err));
        QVERIFY2(!r.err.contains("terminate"), qPrintable(r.err));
        if (allConverted)
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));

        // Each item that was not converted has its row, and the line counts them.
        const QStringList failed = batchfixture::logRows().filter(
            QRegularExpression(QStringLiteral("^ERROR\\|HOUT01\\|.* / file \\d+ / item-")));
        if (r.exitCode == 0) {
            QCOMPARE(failed, QStringList());
            QCOMPARE(batchfixture::entries(m_out), QStringList{"2026-0042.xml"});
        } else {
            QVERIFY2(r.err.contains(QStringLiteral("brunvelt: %1 of %2 items not converted")
                                        .arg(failed.size())
                                        .arg(kItems)),
                     qPrintable(r.err + "\n" + failed.join('\n')));
        }
        QCOMPARE(m_home.workFolders(), QStringList());
        QDir(m_out).removeRecursively();
        QVERIFY(QDir().mkpath(m_out));
        if (::geteuid() == 0)
            QVERIFY(handOver(m_out));
    }

    // A run that cannot go on (an allocation refused outside any one item's conversion, here
    // between two items) ends with one row for what it did not convert, and says so.
    void runThatCannotGoOn() {
        folderconversion::setBetweenItemsForTesting([](qint64 done, std::stop_token) {
            if (done == 5)
                throw std::bad_alloc();
        });
        const batchmode::Outcome o = batchfixture::runFolderHere(m_in, m_out);
        folderconversion::setBetweenItemsForTesting({});
        const QString why = m_in + QStringLiteral(": out of memory; %1 items not converted");
        QCOMPARE(o.exitCode, int(batchmode::kNotAllConverted));
        QCOMPARE(o.items, qint64(5));
        QCOMPARE(o.converted, qint64(5));
        QCOMPARE(o.message, "the run ended early: " + why.arg(kItems - 5));
        QCOMPARE(batchfixture::logRows(),
                 QStringList{"ERROR|HOUT01|Run ended early / " + why.arg(kItems - 5)});
    }

    // Without a thread to answer them, the signals keep what they did: told to end, the program
    // ends, and by that signal, though its tool never would.
    void signalsAsTheyWereWithoutACatcher() {
        NeverEndingTool tool("pdftotext");
        QVERIFY(tool.ok());
        QProcess p;
        p.setProcessEnvironment(tool.firstOnPath(m_home.environment()));
        p.setChildProcessModifier(under({m_floor + 48 * kMiB, 1024 * kMiB}));
        p.start(kProgram, {m_in, "-m", "HOUT01", "-f", m_out});
        QVERIFY(p.waitForStarted());
        QVERIFY(tool.running(60000));
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QCOMPARE(p.error(), QProcess::Crashed);
        QVERIFY(tool.noneLeft(30000));
    }
};

QTEST_GUILESS_MAIN(TestLimits)
#include "test_limits.moc"
