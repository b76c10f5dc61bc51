// The real program under the limits a machine or a service sets: an address space with no room
// for every thread's stack (a service's LimitAS=), fewer processes left to the user than the run
// has threads (ulimit -u, a container), a tight open-files limit (ulimit -n). Whatever it is
// refused, it never aborts: every item is converted or has its row, it ends with exit 0 or 1, and
// it leaves no work files.

#include "app/batchmode.h"
#include "app/folderconversion.h"
#include "app/readahead.h"
#include "core/stopsignals.h"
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

// What one run under limits must show, whatever it was refused: an end of its own (exit 0 or
// 1, or 4 at start-up with its one line saying why: no room), never an abort; a row for every
// item it did not convert, counted on stderr. The items it converted, or -1 where it broke a rule
// (the reason in why).
qint64 convertedBy(const Run& r, const QString& out, QString* why) {
    const auto broken = [why](const QString& rule) {
        *why = rule;
        return -1;
    };
    if (!r.finished)
        return broken("ended by a signal or did not end: " + r.err);
    if (r.err.contains("terminate"))
        return broken("terminate: " + r.err);
    if (r.exitCode == 4) {
        if (r.err.count('\n') != 1 || !r.err.contains("out of memory"))
            return broken("start-up failed, but not with one line saying out of memory: " + r.err);
        return 0;
    }
    if (r.exitCode != 0 && r.exitCode != 1)
        return broken(QStringLiteral("exit code %1: ").arg(r.exitCode) + r.err);
    const QStringList failed = batchfixture::logRows().filter(
        QRegularExpression(QStringLiteral("^ERROR\\|HOUT01\\|.* / file \\d+ / item-")));
    if (r.exitCode == 0) {
        if (!failed.isEmpty() || batchfixture::entries(out) != QStringList{"2026-0042.xml"})
            return broken("exit 0, but rows or no output: " + failed.join('\n'));
        return kItems;
    }
    // A run that could not go on counts what it did not take in a row of its own.
    const QRegularExpression ended(QStringLiteral("; (\\d+) items? not converted$"));
    qint64 notTaken = 0;
    for (const QString& row : batchfixture::logRows()) {
        if (const QRegularExpressionMatch m = ended.match(row);
            m.hasMatch() && row.contains("Run ended early"))
            notTaken += m.captured(1).toLongLong();
    }
    if (notTaken == 0 && !r.err.contains(QStringLiteral("brunvelt: %1 of %2 items not converted")
                                             .arg(failed.size())
                                             .arg(kItems)))
        return broken("the line does not count the rows: " + r.err + "\n" + failed.join('\n'));
    return kItems - failed.size() - notTaken;
}

} // namespace

class TestLimits : public QObject {
    Q_OBJECT

    Home m_home;
    QString m_in;
    QString m_out;
    // The smallest address space the program starts in, as far as its usage line.
    qint64 m_floor = 0;

    void emptyOutput() {
        QDir(m_out).removeRecursively();
        QVERIFY(QDir().mkpath(m_out));
        if (::geteuid() == 0)
            QVERIFY(handOver(m_out));
    }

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

        // A stack limit larger than the address space left: the threads take stacks of their
        // own size, not the limit's.
        QTest::newRow("no thread at all") << 48 * kMiB << 1024 * kMiB << 0ll << 0ll << true;
        // A stack limit far below what a worker would take by default: the workers' stacks are
        // not the limit's, and nothing of an item is kept on one.
        QTest::newRow("stack of 64 KiB") << 0ll << 64 * 1024ll << 0ll << 0ll << true;
        // The edges the sweep finds: the smallest address space the program loads in, where
        // start-up cannot open the database, where items begin to fit one at a time, and where
        // the workers began to find no room (140 and 180 MB).
        QTest::newRow("at the floor") << 1ll << 0ll << 0ll << 0ll << false;
        QTest::newRow("start-up at its edge") << 3 * kMiB << 0ll << 0ll << 0ll << false;
        QTest::newRow("items one at a time") << 10 * kMiB << 0ll << 0ll << 0ll << false;
        QTest::newRow("items at their turn") << 40 * kMiB << 0ll << 0ll << 0ll << true;
        QTest::newRow("room for a few workers") << 78 * kMiB << 0ll << 0ll << 0ll << true;
        QTest::newRow("room for more workers") << 116 * kMiB << 0ll << 0ll << 0ll << true;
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
        // Each item that was not converted has its row, and the line counts them; start-up that
        // finds no room says so.
        QString why;
        const qint64 converted = convertedBy(r, m_out, &why);
        QVERIFY2(converted >= 0, qPrintable(why));
        if (allConverted)
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Only an address space too small for start-up ends it there.
        if (aboveFloor == 0)
            QVERIFY2(r.exitCode != 4, qPrintable(r.err));
        QCOMPARE(m_home.workFolders(), QStringList());
        emptyOutput();
    }

    // Every address space from the smallest the program loads under to about 260 MB, in steps of
    // 2 MiB, twice over: each run ends as underLimits requires, from some limit on every item is
    // converted at every limit above it, and no limit converts fewer than a smaller one did.
    void addressSpaceSweep() {
        constexpr qint64 kTop = 260 * kMiB;
        constexpr qint64 kStep = 2 * kMiB;
        QMap<qint64, QList<qint64>> converted;
        for (int round = 0; round < 2; ++round) {
            for (qint64 limit = m_floor; limit <= kTop; limit += kStep) {
                batchfixture::clearLog();
                const Run r = runUnder({limit});
                QString why;
                const qint64 done = convertedBy(r, m_out, &why);
                QVERIFY2(done >= 0, qPrintable(QStringLiteral("at %1 bytes: ").arg(limit) + why));
                QVERIFY2(m_home.workFolders().isEmpty(),
                         qPrintable(QStringLiteral("work folder left at %1 bytes").arg(limit)));
                converted[limit] << done;
                emptyOutput();
            }
        }
        qint64 whole = -1;
        for (auto it = converted.constEnd(); it != converted.constBegin();) {
            --it;
            if (*std::min_element(it->cbegin(), it->cend()) != kItems)
                break;
            whole = it.key();
        }
        QVERIFY2(whole > 0, "the largest address space did not convert every item");
        qDebug("every item converted from %.1f MiB on (the program loads from %.1f MiB)",
               double(whole) / kMiB, double(m_floor) / kMiB);
        for (auto it = std::next(converted.constBegin()); it != converted.constEnd(); ++it) {
            const QList<qint64>& smaller = std::prev(it).value();
            QVERIFY2(*std::min_element(it->cbegin(), it->cend()) >=
                         *std::max_element(smaller.cbegin(), smaller.cend()),
                     qPrintable(QStringLiteral("fewer converted at %1 bytes than at %2")
                                    .arg(it.key())
                                    .arg(std::prev(it).key())));
        }
    }

    // Far fewer open files than a run would hold, on a folder of many invoices: whatever the
    // limit, each item is converted or has its row (or the folder's one row says how many were
    // not taken), and no work folder is left behind. A descriptor refused was once taken for a
    // work folder whose name leads elsewhere: every item made a new one and left the old.
    void fewOpenFilesManyItems_data() {
        QTest::addColumn<qint64>("openFiles");
        for (const qint64 openFiles : {8, 10, 12, 14, 16, 24, 64})
            QTest::newRow(qPrintable(QStringLiteral("%1 open files").arg(openFiles))) << openFiles;
    }
    void fewOpenFilesManyItems() {
        QFETCH(qint64, openFiles);
        constexpr int kMany = 50;
        const QString in = m_home.path() + "/many";
        if (!QFileInfo::exists(in)) {
            QVERIFY(QDir().mkpath(in));
            for (int i = 1; i <= kMany; ++i)
                QVERIFY(QFile::copy(
                    batchfixture::kExamplePdf,
                    QStringLiteral("%1/item-%2.pdf").arg(in).arg(i, 2, 10, QChar('0'))));
            if (::geteuid() == 0)
                QVERIFY(handOver(in));
        }
        const Run r = run(kProgram, {in, "-m", "HOUT01", "-f", m_out}, m_home, 300000,
                          under({0, 0, openFiles}));
        QVERIFY2(r.finished, qPrintable(r.err));
        QVERIFY2(r.exitCode == 0 || r.exitCode == 1, qPrintable(r.err));
        QVERIFY2(!r.err.contains("terminate"), qPrintable(r.err));

        // In the log, or on stderr where not even the log can be opened.
        QStringList rows = batchfixture::logRows();
        const QRegularExpression unwritten(
            QStringLiteral("^brunvelt: log row not written \\([^)]*\\): (.*)$"),
            QRegularExpression::MultilineOption);
        for (auto it = unwritten.globalMatch(r.err); it.hasNext();)
            rows << it.next().captured(1);
        const QStringList failed = rows.filter(
            QRegularExpression(QStringLiteral("^ERROR\\|HOUT01\\|.* / file \\d+ / item-")));
        const QStringList unread =
            rows.filter(QStringLiteral("ERROR|HOUT01|Cannot read folder / "));
        if (r.exitCode == 0) {
            QCOMPARE(failed, QStringList());
            QCOMPARE(batchfixture::entries(m_out), QStringList{"2026-0042.xml"});
        } else if (unread.isEmpty()) {
            QVERIFY2(r.err.contains(QStringLiteral("brunvelt: %1 of %2 items not converted")
                                        .arg(failed.size())
                                        .arg(kMany)),
                     qPrintable(r.err + "\n" + rows.join('\n')));
        } else {
            // The folder could not be listed to its end: its row, and the items taken before.
            QCOMPARE(unread.size(), 1);
            QVERIFY2(r.err.contains("the input folder cannot be read to its end"),
                     qPrintable(r.err));
        }
        QCOMPARE(m_home.workFolders(), QStringList());
        QCOMPARE(batchfixture::entries(m_home.dataFolder()).filter(".new-"), QStringList());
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

    // An item that meets "out of memory" before anything of it was delivered is tried once more
    // on its own (everything read ahead let go, the room held back given up): converted then, it
    // has no row; refused again, it has one row, and the others are converted all the same.
    void itemTriedAgainOnItsOwn_data() {
        QTest::addColumn<QList<int>>("refusedAttempts"); // of item 3: which attempts meet it
        QTest::addColumn<bool>("converted");
        QTest::newRow("first attempt refused") << QList<int>{1} << true;
        QTest::newRow("both attempts refused") << QList<int>{1, 2} << false;
    }

    void itemTriedAgainOnItsOwn() {
        QFETCH(QList<int>, refusedAttempts);
        QFETCH(bool, converted);
        QList<int> attempts;
        folderconversion::setItemAttemptForTesting([&](qint64 item, int attempt) {
            if (item != 3)
                return;
            attempts << attempt;
            if (refusedAttempts.contains(attempt))
                throw conversion::OutOfMemory();
        });
        const batchmode::Outcome o = batchfixture::runFolderHere(m_in, m_out);
        folderconversion::setItemAttemptForTesting({});
        QCOMPARE(attempts, (QList<int>{1, 2}));
        QCOMPARE(o.items, qint64(kItems));
        QCOMPARE(o.converted, qint64(converted ? kItems : kItems - 1));
        QCOMPARE(o.exitCode,
                 int(converted ? batchmode::kAllConverted : batchmode::kNotAllConverted));
        QCOMPARE(batchfixture::logRows().filter("ERROR|"),
                 converted ? QStringList()
                           : QStringList{"ERROR|HOUT01|Conversion failed / file 3 / item-03.pdf: "
                                         "out of memory"});
        QCOMPARE(batchfixture::entries(m_out), QStringList{"2026-0042.xml"});
        emptyOutput();
    }

    // Where the system makes no thread for the catcher (here: a process limit the user is at),
    // the signals keep the action they had: nothing would answer them otherwise.
    void catcherWithoutAThread() {
        if (::geteuid() != 0)
            QSKIP("a process limit holds only for a user of its own, which needs root to become");
        QVERIFY(noProcessesOfUserLeft());
        struct sigaction before {};
        QCOMPARE(::sigaction(SIGTERM, nullptr, &before), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            under({0, 0, 0, 1})();
            bool caught;
            {
                const stopsignals::Catcher catcher;
                struct sigaction now {};
                ::sigaction(SIGTERM, nullptr, &now);
                caught = now.sa_handler != before.sa_handler;
            }
            ::_exit(caught ? 1 : 0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        // And where it has its thread, it catches them.
        const stopsignals::Catcher catcher;
        struct sigaction now {};
        QCOMPARE(::sigaction(SIGTERM, nullptr, &now), 0);
        QVERIFY(now.sa_handler != before.sa_handler);
    }

    // Told to end under a tight address space, with a tool that never ends: the program ends,
    // and by that signal.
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
