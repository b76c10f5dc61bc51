// What a few safeguards cost where they run: the database key handed to the window program on a
// descriptor (once per window start; also with the standard streams closed, which moves the
// descriptor above them), a reason told in the interface language (once per message box), and
// the mail body encoded by the sender itself (once per mail).

#include "core/Declaraties.h"
#include "core/dbkey.h"
#include "core/reasontexts.h"
#include "mail/mailtext.h"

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

} // namespace

BENCHMARK_MAIN();
