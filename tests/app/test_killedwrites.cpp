// Runs that die while they write. Whatever moment a folder run is killed at (SIGKILL, as a crash,
// the OOM killer or a power cut ends it), its output folder holds only whole outputs and what was
// there before; what a killed writer can leave at all is a hidden temporary file, which the next
// run removes. Two runs writing into one folder at once both finish with every output whole. The
// real program in batch mode, with outputs large enough that writing one takes a while, on a file
// system that makes files without a name and on one that cannot (the sync recorder refuses them).
//
// BRUNVELT_KILL_ROUNDS sets the kills per case (8 by default); bench/killed_writes.sh runs many.
// A case in which no kill landed while an output was open kills more runs, at once when one is
// open, and fails if none of those lands either.

#include "batch/batchfixture.h"
#include "childprocess.h"
#include "testsupport.h"
#include "tools/pdffixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <dirent.h>
#include <unistd.h>

using namespace batchfixture;

namespace {

const QString kProgram = QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt");
constexpr int kInvoices = 6;
// About 11 MB of XML each.
constexpr qsizetype kPadding = qsizetype(8) << 20;
// Kills beyond a case's rounds, each the moment an output is open, until one lands during a write.
constexpr int kExtraRounds = 16;

bool isTemporaryName(const QString& name) {
    static const QRegularExpression temporary(R"(^\.brunvelt-[A-Za-z0-9]{10}\.tmp$)");
    return temporary.match(name).hasMatch();
}

// The example invoice's text under another number, as a PDF of its own made large.
QByteArray invoicePdf(int number) {
    const QByteArray text =
        readFile(kExampleText).replace("2026-0042", "2026-0" + QByteArray::number(number));
    pdffixture::Page page;
    int y = 800;
    for (const QByteArray& line : text.split('\n')) {
        page << pdffixture::Text{40, y, line};
        y -= 14;
    }
    return pdffixture::make({page}, kPadding);
}

// How a case's runs make their files.
struct Way {
    bool unnamed = true; // else the recorder refuses unnamed files
    int fchmodError = 0; // else every fchmod() fails with this error number

    QProcessEnvironment environment(const Home& home) const {
        QProcessEnvironment env = home.environment();
        env.insert("LD_PRELOAD", QStringLiteral(BRUNVELT_SYNC_RECORDER));
        // Its open files are looked at from here (writingInto).
        env = testsupport::lookedInto(env);
        if (!unnamed)
            env.insert("BRUNVELT_NO_TMPFILE", "1");
        if (fchmodError != 0)
            env.insert("BRUNVELT_FCHMOD_FAIL", QString::number(fchmodError));
        return env;
    }
};

// Whether the process has a file in folder open: an output being written.
bool writingInto(qint64 pid, const QByteArray& folder) {
    const QByteArray fds = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR* dir = ::opendir(fds.constData());
    if (!dir)
        return false;
    bool writing = false;
    while (const dirent* entry = ::readdir(dir)) {
        char target[4096];
        const QByteArray link = fds + "/" + entry->d_name;
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n > 0 && QByteArray(target, n).startsWith(folder + "/"))
            writing = true;
    }
    ::closedir(dir);
    return writing;
}

} // namespace

class TestKilledWrites : public QObject {
    Q_OBJECT

    Home m_home;
    QString m_in;
    QMap<QString, QByteArray> m_outputs; // what a whole run writes, by name
    qint64 m_runMs = 0;                  // how long a whole run takes

    QProcess* start(const Way& way, const QString& out) {
        auto* p = new QProcess(this);
        p->setProcessEnvironment(way.environment(m_home));
        p->setWorkingDirectory(m_home.path());
        p->start(kProgram, {m_in, "-m", "HOUT01", "-f", out});
        return p;
    }

    // A whole run into out; its exit code.
    int runWhole(const Way& way, const QString& out) {
        QProcess* p = start(way, out);
        const bool finished = p->waitForFinished(300000);
        if (!finished)
            p->kill();
        p->waitForFinished();
        const int code = finished && p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
        if (code != 0)
            qWarning("%s", p->readAllStandardError().constData());
        delete p;
        return code;
    }

    // What an output folder must hold after a kill: outputs whole or as they were, temporary
    // files of the save's own (counted in strays), nothing else.
    void checkFolder(const QString& out, bool overOld, int* strays) {
        for (const QString& name : entries(out)) {
            if (isTemporaryName(name)) {
                ++*strays;
                continue;
            }
            QVERIFY2(m_outputs.contains(name), qPrintable("not an output: " + name));
            const QByteArray content = readFile(out + "/" + name);
            QVERIFY2(content == m_outputs.value(name) ||
                         (overOld && content == "old " + name.toUtf8()),
                     qPrintable(QString("%1 is neither whole nor the old file (%2 bytes)")
                                    .arg(name)
                                    .arg(content.size())));
        }
        if (overOld) {
            for (const QString& name : m_outputs.keys())
                QVERIFY2(QFileInfo::exists(out + "/" + name), qPrintable(name + " is gone"));
        }
    }

    void fillWithOldOutputs(const QString& out) {
        QVERIFY(QDir().mkpath(out));
        for (const QString& name : m_outputs.keys())
            QVERIFY(writeFile(out + "/" + name, "old " + name.toUtf8()));
    }

    static void ways() {
        QTest::addColumn<bool>("unnamed");
        QTest::addColumn<bool>("overOld");
        QTest::newRow("unnamed files, empty folder") << true << false;
        QTest::newRow("unnamed files, over old outputs") << true << true;
        QTest::newRow("temporary names, empty folder") << false << false;
        QTest::newRow("temporary names, over old outputs") << false << true;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.activate());
        QCOMPARE(m_home.importMask(readFile(kExampleMask)), QString("HOUT01"));
        m_in = m_home.path() + "/in";
        QVERIFY(QDir().mkpath(m_in));
        for (int i = 0; i < kInvoices; ++i)
            QVERIFY(writeFile(m_in + QString("/factuur-%1.pdf").arg(i), invoicePdf(101 + i)));
        const QString reference = m_home.path() + "/reference";
        QVERIFY(QDir().mkpath(reference));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(runWhole(Way{}, reference), 0);
        m_runMs = timer.elapsed();
        for (const QString& name : entries(reference))
            m_outputs.insert(name, readFile(reference + "/" + name));
        QCOMPARE(m_outputs.size(), kInvoices);
        for (const QByteArray& xml : std::as_const(m_outputs))
            QVERIFY(xml.size() > kPadding && xml.endsWith("</Invoice>"));
        qInfo("a whole run of %d invoices of %lld MB takes %lld ms", kInvoices,
              qint64(kPadding >> 20), m_runMs);
    }

    // Killed at random moments, and at moments when an output is open for writing.
    void killedRunsLeaveOnlyWholeOutputs_data() { ways(); }
    void killedRunsLeaveOnlyWholeOutputs() {
        QFETCH(bool, unnamed);
        QFETCH(bool, overOld);
        const Way way{unnamed};
        const int rounds = qEnvironmentVariableIsSet("BRUNVELT_KILL_ROUNDS")
                               ? qEnvironmentVariableIntValue("BRUNVELT_KILL_ROUNDS")
                               : 8;
        QRandomGenerator random(20260042);
        int strays = 0;
        int duringWrite = 0;
        int finished = 0;
        QString out;
        for (int round = 0;; ++round) {
            const bool extra = round >= rounds;
            out = QFileInfo(m_home.path()).canonicalFilePath() +
                  QString("/out-%1-%2-%3").arg(unnamed).arg(overOld).arg(round);
            QVERIFY(QDir().mkpath(out));
            if (overOld)
                fillWithOldOutputs(out);
            QProcess* p = start(way, out);
            QVERIFY(p->waitForStarted());
            // Every other round waits for an output to be open and kills it then, a moment in;
            // an extra round kills it as soon as one is.
            const bool atAWrite = round % 2 == 1 || extra;
            QElapsedTimer waited;
            waited.start();
            const qint64 delay = random.bounded(qint64(m_runMs) + 1);
            const QByteArray folder = QFile::encodeName(out);
            while (!p->waitForFinished(1) && waited.elapsed() < m_runMs * 3) {
                if (atAWrite ? writingInto(p->processId(), folder) : waited.elapsed() >= delay)
                    break;
            }
            if (atAWrite && !extra)
                QThread::usleep(random.bounded(20000));
            duringWrite += writingInto(p->processId(), folder) ? 1 : 0;
            p->kill();
            p->waitForFinished();
            finished += p->exitStatus() == QProcess::NormalExit ? 1 : 0;
            delete p;
            checkFolder(out, overOld, &strays);
            if (QTest::currentTestFailed())
                return;
            const bool more =
                round + 1 < rounds || (duringWrite == 0 && round + 1 < rounds + kExtraRounds);
            if (!more) {
                qInfo("%d kills, %d of them while an output was open, %d runs ended first; %d "
                      "temporary files left",
                      round + 1, duringWrite, finished, strays);
                break;
            }
            // The last folder is written into once more below; the others would only fill the
            // disk.
            QVERIFY(QDir(out).removeRecursively());
        }
        // The next run into the folder removes what the killed one left, and writes every
        // output whole.
        QCOMPARE(runWhole(way, out), 0);
        QCOMPARE(entries(out), QStringList(m_outputs.keys()));
        for (auto it = m_outputs.cbegin(); it != m_outputs.cend(); ++it)
            QVERIFY(readFile(out + "/" + it.key()) == it.value());
        QVERIFY(QDir(out).removeRecursively());
        // The case is a kill in the middle of a write: without one it has not been tried.
        QVERIFY2(duringWrite > 0, "no kill landed while an output was open");
    }

    // Two runs writing the same outputs into one folder at once: each removes what it takes for
    // left files when it first writes there, while the other writes. Both finish; every output
    // is whole and nothing else is left.
    void twoRunsIntoOneFolder_data() { ways(); }
    void twoRunsIntoOneFolder() {
        QFETCH(bool, unnamed);
        QFETCH(bool, overOld);
        const Way way{unnamed};
        const QString out = m_home.path() + QString("/both-%1-%2").arg(unnamed).arg(overOld);
        QVERIFY(QDir().mkpath(out));
        if (overOld)
            fillWithOldOutputs(out);
        QProcess* first = start(way, out);
        QProcess* second = start(way, out);
        for (QProcess* p : {first, second}) {
            QVERIFY(p->waitForFinished(300000));
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                     p->readAllStandardError().constData());
            delete p;
        }
        QCOMPARE(entries(out), QStringList(m_outputs.keys()));
        for (auto it = m_outputs.cbegin(); it != m_outputs.cend(); ++it)
            QVERIFY(readFile(out + "/" + it.key()) == it.value());
        QVERIFY(QDir(out).removeRecursively());
    }

    // On a file system that keeps no permissions (a FAT mount that answers every change of them
    // with "Function not implemented", as the recorder does here) a run over the outputs of an
    // earlier one replaces them all, and so does the next.
    void runsWherePermissionsCannotChange_data() {
        QTest::addColumn<bool>("unnamed");
        QTest::newRow("unnamed files") << true;
        QTest::newRow("temporary names") << false;
    }
    void runsWherePermissionsCannotChange() {
        QFETCH(bool, unnamed);
        const Way way{unnamed, ENOSYS};
        const QString out = m_home.path() + QString("/nochmod-%1").arg(unnamed);
        fillWithOldOutputs(out);
        for (int run = 0; run < 2; ++run) {
            QCOMPARE(runWhole(way, out), 0);
            QCOMPARE(entries(out), QStringList(m_outputs.keys()));
            for (auto it = m_outputs.cbegin(); it != m_outputs.cend(); ++it)
                QVERIFY(readFile(out + "/" + it.key()) == it.value());
        }
        QVERIFY(QDir(out).removeRecursively());
    }
};

BRUNVELT_TEST_MAIN(TestKilledWrites)
#include "test_killedwrites.moc"
