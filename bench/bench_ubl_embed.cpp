// Embedding a PDF in the UBL document (text, UTF-8 bytes, file): time and peak memory for 1, 5
// and 20 MB PDFs.
//
// Peak memory is measured in a forked child per size (ru_maxrss of the child that builds the
// document, minus that of a child that only holds the PDF), before any timing run, so the heap
// of earlier runs cannot hide it. Reported as peak_MB and as a multiple of the PDF's size.

#include "core/Declaraties.h"
#include "ubl/UBL.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Fills the bytes with a xorshift sequence from a fixed seed, so every timing run and every
// measuring child builds a document from the same PDF content.
QByteArray makePdf(qsizetype bytes) {
    QByteArray pdf(bytes, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char& c : pdf) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return pdf;
}

UBL makeInvoice(const QByteArray& pdf) {
    UBL u;
    u.decimalSeparator = u'.';
    u.LEVland = "NL";
    u.FACTUURnummer = "F2024-0117";
    u.FACTUURdatum = "2024-03-15";
    u.FACTUURpdf = pdf;
    FACTREGclass line;
    line.Omschrijving = "Regel";
    line.BedragEXCL = 10;
    line.BTWbedrag = 2.1;
    line.BTWpercentage = 21;
    line.BTWhooglaag = "H";
    u.Factuurregel = {line, line};
    u.FactuurRegtel = 2;
    return u;
}

enum class Mode { String, Utf8, File };

// Peak resident memory (KiB) of a child that runs work.
long childPeakKiB(const std::function<void()>& work) {
    // The child gets a copy of the parent's memory, including the PDF made before the call. It
    // runs work and leaves with _exit, so none of the parent's destructors or atexit handlers run
    // in it.
    const pid_t pid = fork();
    if (pid == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    // wait4 reaps the child and fills usage with its resource use; on Linux ru_maxrss is in KiB. A
    // failed fork or wait returns -1, which then enters the differences as it is.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return -1;
    return usage.ru_maxrss;
}

// Keyed by the PDF's size in MB and the mode. measurePeaks fills it before any benchmark reads it;
// the benchmarks only copy it into their counters.
std::map<std::pair<int, Mode>, double> peakMB;

void measurePeaks(const QString& folder) {
    for (int mb : {1, 5, 20}) {
        const QByteArray pdf = makePdf(qsizetype(mb) * 1024 * 1024);
        // The base child only builds the invoice that holds the PDF. Its peak is taken off the
        // other three, so only the document's build remains: a text child at 90000 KiB over a base
        // of 30000 KiB gives (90000 - 30000) / 1024, about 58.6 MB.
        const long base = childPeakKiB([&] {
            UBL u = makeInvoice(pdf);
            benchmark::DoNotOptimize(u);
        });
        const long text = childPeakKiB([&] {
            UBL u = makeInvoice(pdf);
            const QString xml = u.CreateinvoiceString();
            benchmark::DoNotOptimize(xml.size());
        });
        const long utf8 = childPeakKiB([&] {
            UBL u = makeInvoice(pdf);
            const QByteArray xml = u.CreateinvoiceUtf8();
            benchmark::DoNotOptimize(xml.size());
        });
        const long file = childPeakKiB([&] {
            UBL u = makeInvoice(pdf);
            benchmark::DoNotOptimize(u.CreateinvoiceFile(folder + "/peak.xml"));
        });
        peakMB[{mb, Mode::String}] = (text - base) / 1024.0;
        peakMB[{mb, Mode::Utf8}] = (utf8 - base) / 1024.0;
        peakMB[{mb, Mode::File}] = (file - base) / 1024.0;
    }
}

QString benchFolder;

void BM_EmbedString(benchmark::State& state) {
    const int mb = int(state.range(0));
    const QByteArray pdf = makePdf(qsizetype(mb) * 1024 * 1024);
    // The invoice is built once, outside the loop, so only the document's build is timed.
    UBL u = makeInvoice(pdf);
    for (auto _ : state) {
        const QString xml = u.CreateinvoiceString();
        benchmark::DoNotOptimize(xml.size());
    }
    state.SetBytesProcessed(state.iterations() * pdf.size());
    state.counters["peak_MB"] = peakMB[{mb, Mode::String}];
    // The peak over the PDF's size in MB: a 20 MB PDF whose build peaks 120 MB above the base
    // reads 6.
    state.counters["peak_per_pdf"] = peakMB[{mb, Mode::String}] / mb;
}

void BM_EmbedUtf8(benchmark::State& state) {
    const int mb = int(state.range(0));
    const QByteArray pdf = makePdf(qsizetype(mb) * 1024 * 1024);
    UBL u = makeInvoice(pdf);
    for (auto _ : state) {
        const QByteArray xml = u.CreateinvoiceUtf8();
        benchmark::DoNotOptimize(xml.size());
    }
    state.SetBytesProcessed(state.iterations() * pdf.size());
    state.counters["peak_MB"] = peakMB[{mb, Mode::Utf8}];
    state.counters["peak_per_pdf"] = peakMB[{mb, Mode::Utf8}] / mb;
}

void BM_EmbedFile(benchmark::State& state) {
    const int mb = int(state.range(0));
    const QByteArray pdf = makePdf(qsizetype(mb) * 1024 * 1024);
    UBL u = makeInvoice(pdf);
    // Each iteration writes the same file again, so the folder holds one document whatever the
    // iteration count.
    const QString file = benchFolder + "/bench.xml";
    for (auto _ : state)
        benchmark::DoNotOptimize(u.CreateinvoiceFile(file));
    state.SetBytesProcessed(state.iterations() * pdf.size());
    state.counters["peak_MB"] = peakMB[{mb, Mode::File}];
    state.counters["peak_per_pdf"] = peakMB[{mb, Mode::File}] / mb;
}

BENCHMARK(BM_EmbedString)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbedUtf8)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbedFile)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The folder lives until main returns, so benchFolder stays valid through every benchmark and
    // through measurePeaks.
    QTemporaryDir dir;
    benchFolder = dir.path();
    // Set before measurePeaks, because the forked children take these tables over as they stand at
    // the fork.
    Declaraties::sLANDISOCODE = {"NL"};
    Declaraties::sLANDISONAME = {"Netherlands"};
    // Runs before benchmark::Initialize and before any timed run, so every peak_MB counter has its
    // figure when the benchmarks copy it.
    measurePeaks(benchFolder);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
