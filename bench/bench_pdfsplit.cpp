// Splitting a 1,000-page PDF into single-page files, against qpdf --split-pages on the same
// file in the same run. The goal: no slower than qpdf.

#include "pdfsplit/PDFTOOLS.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

QTemporaryDir* workDir() {
    static QTemporaryDir dir;
    return &dir;
}

bool runQuietly(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// 200 copies of a five-page fixture with a nested page tree and inherited attributes.
QString bigPdf() {
    static QString path;
    if (!path.isEmpty())
        return path;
    const QString source =
        QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/pdfsplit/fixtures/deeptree.pdf");
    QStringList args{"--empty", "--pages"};
    for (int i = 0; i < 200; ++i)
        args << source << "1-z";
    args << "--" << workDir()->filePath("big.pdf");
    if (!runQuietly("qpdf", args))
        return {};
    path = workDir()->filePath("big.pdf");
    return path;
}

void BM_PdfToolsSplit(benchmark::State& state) {
    const QString source = bigPdf();
    if (source.isEmpty()) {
        state.SkipWithError("qpdf could not make the 1,000-page PDF");
        return;
    }
    const QString out = workDir()->filePath("own");
    QDir().mkpath(out);
    qint64 pages = 0;
    for (auto _ : state) {
        PDFTOOLS tools;
        tools.OpenPDF(source);
        if (!tools.read().ok()) {
            state.SkipWithError("read failed");
            return;
        }
        pages = tools.iPageCount;
        for (qint64 i = 0; i < tools.iPageCount; ++i) {
            tools.newselect();
            tools.AddPage(i);
            if (!tools.create().ok()) {
                state.SkipWithError("create failed");
                return;
            }
            QFile f(out + QStringLiteral("/Pagina%1.pdf").arg(i + 1, 4, 10, QLatin1Char('0')));
            if (!f.open(QIODevice::WriteOnly) || f.write(tools.sPDFdataOUT) < 0) {
                state.SkipWithError("write failed");
                return;
            }
        }
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_PdfToolsSplit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_QpdfSplitPages(benchmark::State& state) {
    const QString source = bigPdf();
    if (source.isEmpty()) {
        state.SkipWithError("qpdf could not make the 1,000-page PDF");
        return;
    }
    const QString out = workDir()->filePath("qpdf");
    QDir().mkpath(out);
    for (auto _ : state) {
        if (!runQuietly("qpdf", {"--split-pages", source, out + "/page.pdf"})) {
            state.SkipWithError("qpdf --split-pages failed");
            return;
        }
    }
    state.counters["pages"] = double(QDir(out).entryList(QDir::Files).size());
}
BENCHMARK(BM_QpdfSplitPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
