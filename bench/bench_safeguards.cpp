// What a few safeguards cost where they run: the database key handed to the window program on a
// descriptor (once per window start; also with the standard streams closed, which moves the
// descriptor above them), a reason told in the interface language (once per message box), the
// mail body encoded by the sender itself (once per mail), and the masks read whole with their
// command lines to tell whether they can be (once per start, and when an action on a mask
// failed).

#include "core/Declaraties.h"
#include "core/dbkey.h"
#include "core/paths.h"
#include "core/reasontexts.h"
#include "core/settingsdb.h"
#include "core/startup.h"
#include "core/tablecheck.h"
#include "mail/mailtext.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// brunvelt takes the key from its environment and hands it on; the window program takes it from
// the descriptor. Without the exec between them, which costs what it always did. False when the
// key did not come.
bool handKeyOn() {
    ::setenv("BRUNVELT_DB_KEY", "Xq3vR8sK2mL9pT4wZ7", 1);
    dbkey::takeFromEnvironment();
    if (!dbkey::handOverAtExec().isEmpty())
        return false;
    dbkey::takeFromDescriptor();
    const dbkey::KeyResult key = dbkey::databaseKey(false);
    benchmark::DoNotOptimize(key.key.size());
    return dbkey::handOverFailure().isEmpty() && !key.key.isEmpty();
}

void BM_KeyHandOver(benchmark::State& state) {
    for (auto _ : state) {
        if (!handKeyOn()) {
            state.SkipWithError("the key was not handed on");
            break;
        }
    }
}
// Every setenv() keeps its string for good: a fixed number of rounds.
BENCHMARK(BM_KeyHandOver)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// The same with the standard streams closed, as "brunvelt >&- 2>&-" starts: the socket pair takes
// their numbers, and its reading end is moved above them.
void BM_KeyHandOverStreamsClosed(benchmark::State& state) {
    int saved[3];
    for (int fd = 0; fd < 3; ++fd)
        saved[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    for (int fd = 0; fd < 3; ++fd)
        ::close(fd);
    for (auto _ : state) {
        if (!handKeyOn()) {
            state.SkipWithError("the key was not handed on");
            break;
        }
    }
    for (int fd = 0; fd < 3; ++fd) {
        ::dup2(saved[fd], fd);
        ::close(saved[fd]);
    }
}
BENCHMARK(BM_KeyHandOverStreamsClosed)->Iterations(5000)->Unit(benchmark::kMicrosecond);

void BM_ReasonInDutch(benchmark::State& state) {
    static const QStringList reasons{
        QStringLiteral("no free mask ID could be had: database disk image is malformed"),
        QStringLiteral(
            "the file \"/home/u/HOUT01.mask\" cannot be read: No such file or directory"),
        QStringLiteral("the PDF cannot be read: the file \"/home/u/f.pdf\" is not a regular file "
                       "(a FIFO)"),
        QStringLiteral("a reason no table knows: it stays as it is")};
    const QString& reason = reasons.at(state.range(0));
    Declaraties::sTaal = QStringLiteral("NL");
    for (auto _ : state)
        benchmark::DoNotOptimize(reasontexts::inLanguage(reason));
    state.SetLabel(reason.left(40).toStdString());
}
BENCHMARK(BM_ReasonInDutch)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_QuotedPrintableBody(benchmark::State& state) {
    const QByteArray line = "Bijgaande uw factuur, met één regel die langer is dan zesenzeventig "
                            "tekens. En een .punt vooraan.\r\n";
    QByteArray body;
    while (body.size() < state.range(0))
        body += line;
    body.truncate(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(mailtext::quotedPrintable(body));
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}
BENCHMARK(BM_QuotedPrintableBody)->Arg(20)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

constexpr int kMasks = 1000;
constexpr int kLinesPerMask = 50;

// A settings database of its own with kMasks masks of kLinesPerMask command lines each, the sample
// invoice and the lines of the example mask; "" when it could not be made, else why not.
QString prepareManyMasks() {
    static QTemporaryDir home;
    paths::setDataFolder(home.filePath("Brunvelt"));
    Declaraties::sALGkey = QStringLiteral("Bench0Key1For2Masks");
    startup::prepareDataFolder();
    if (const QString failed = startup::prepareDatabase(); !failed.isEmpty())
        return failed;
    if (!startup::openSchemaAndLoadSettings())
        return QStringLiteral("the new database does not open");
    QFile sample(QStringLiteral(BRUNVELT_SOURCE_DIR "/examples/factuur-2026-0042.txt"));
    QFile mask(QStringLiteral(BRUNVELT_SOURCE_DIR "/examples/HOUT01.mask"));
    if (!sample.open(QIODevice::ReadOnly) || !mask.open(QIODevice::ReadOnly))
        return QStringLiteral("the example mask or its sample is missing");
    const QString text = QString::fromUtf8(sample.readAll());
    // The exchange file's seventh line counts the command lines that follow it.
    const QStringList lines = QString::fromUtf8(mask.readAll()).split(QLatin1Char('\n')).mid(7, 50);
    if (lines.size() != 50)
        return QStringLiteral("the example mask has not 50 command lines");
    db::Connection c = settingsdb::openSettingsDatabase();
    db::Statement row = c.prepare(QStringLiteral(
        "INSERT INTO Maskers (ID, Naam, Klantnr, EMAILadmin, Voorbeeld, INKVERK) VALUES (?, ?, ?, "
        "?, ?, 'I')"));
    db::Statement line =
        c.prepare(QStringLiteral("INSERT INTO Commando (ID, Nr, Commando) VALUES (?, ?, ?)"));
    if (!c.begin())
        return c.errorText();
    for (int m = 0; m < kMasks; ++m) {
        const QString id = QStringLiteral("M%1").arg(m, 5, 10, QLatin1Char('0'));
        if (!row.reset() ||
            !row.bindAll({id, QStringLiteral("Leverancier %1 B.V.").arg(m), QString::number(m),
                          QStringLiteral("administratie@example.com"), text}) ||
            !row.exec())
            return c.errorText();
        for (int n = 0; n < kLinesPerMask; ++n) {
            if (!line.reset() || !line.bindAll({id, qint64(n + 1), lines.at(n % lines.size())}) ||
                !line.exec())
                return c.errorText();
        }
    }
    return c.commit() ? QString() : c.errorText();
}

// Made once for every case that reads it.
const QString& manyMasks() {
    static const QString failed = prepareManyMasks();
    return failed;
}

// Each way of reading the masks on a connection of its own, as start-up reads them once (the
// engine's page cache empty, the file in the system's): the masks alone, as before the command
// lines were read as well; the command lines every row stepped, counted, read to an aggregate of
// their lengths, counted by the one column or by every column the program reads, or only that
// column stepped; the whole file checked by the engine; and the masks' check as it stands.
const char* const kReads[] = {
    "SELECT ID, Naam, Klantnr, EMAILadmin, Voorbeeld, INKVERK FROM Maskers",
    "SELECT ID, Nr, Commando FROM Commando",
    "SELECT count(*) FROM Commando",
    "SELECT max(length(ID)), max(Nr), max(length(Commando)) FROM Commando",
    "SELECT count(Commando) FROM Commando",
    "SELECT count(ID), count(Nr), count(Commando) FROM Commando",
    "SELECT Commando FROM Commando",
    "PRAGMA quick_check",
    nullptr,
};

void BM_MasksRead(benchmark::State& state) {
    if (const QString& failed = manyMasks(); !failed.isEmpty()) {
        state.SkipWithError(failed.toStdString().c_str());
        return;
    }
    const char* sql = kReads[state.range(0)];
    for (auto _ : state) {
        state.PauseTiming();
        db::Connection c = settingsdb::openSettingsDatabase();
        state.ResumeTiming();
        bool read = true;
        if (sql) {
            db::Statement st = c.prepare(QString::fromLatin1(sql));
            qint64 rows = 0;
            while (st.next())
                ++rows;
            benchmark::DoNotOptimize(rows);
            read = st.isValid() && !st.failed();
        } else {
            read = tablecheck::whyMasksUnread(c).isEmpty();
        }
        state.PauseTiming();
        c.close();
        state.ResumeTiming();
        if (!read) {
            state.SkipWithError("the read failed");
            break;
        }
    }
    state.SetLabel(sql ? sql : "tablecheck::whyMasksUnread");
}
BENCHMARK(BM_MasksRead)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// The settings step of start-up on the same database, the open with its key derivation included,
// without (0) and with (1) the masks' check.
void BM_StartupSettingsStep(benchmark::State& state) {
    if (const QString& failed = manyMasks(); !failed.isEmpty()) {
        state.SkipWithError(failed.toStdString().c_str());
        return;
    }
    QString problem;
    QString masks;
    for (auto _ : state) {
        if (!startup::openSchemaAndLoadSettings(&problem, state.range(0) ? &masks : nullptr) ||
            !masks.isEmpty()) {
            state.SkipWithError("start-up could not read the database");
            break;
        }
    }
}
BENCHMARK(BM_StartupSettingsStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
