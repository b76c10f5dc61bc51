// Splitting PDFs into single-page files, against qpdf --split-pages on the same file in the
// same run. The goals: no slower than qpdf, no more than twice its output size, and a page
// costing the same however long the document. The documents: 1,000 pages of one five-page file
// with a nested page tree, and 1,000 and 4,000 pages joined from varied PDFs (the hand-made
// fixtures, office documents, and whatever PDF documentation the machine holds), whose fonts and
// other resources are shared by many pages, with page labels and an outline.

#include "pdfsplit/PDFTOOLS.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

namespace {

QTemporaryDir* workDir() {
    static QTemporaryDir dir;
    return &dir;
}

bool runQuietly(const QString& program, const QStringList& args, int timeoutMs = 600000) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0;
}

int pageCount(const QString& pdf) {
    QProcess p;
    p.start("qpdf", {"--show-npages", pdf});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return 0;
    return p.readAllStandardOutput().trimmed().toInt();
}

// 200 copies of a five-page fixture with a nested page tree and inherited attributes.
QString deepPdf() {
    static QString path;
    if (!path.isEmpty())
        return path;
    const QString source =
        QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/pdfsplit/fixtures/deeptree.pdf");
    QStringList args{"--empty", "--pages"};
    for (int i = 0; i < 200; ++i)
        args << source << "1-z";
    args << "--" << workDir()->filePath("deep.pdf");
    if (!runQuietly("qpdf", args))
        return {};
    path = workDir()->filePath("deep.pdf");
    return path;
}

// Office documents of different kinds, made by LibreOffice as the program's own conversions are.
QStringList officePdfs() {
    const QString dir = workDir()->filePath("office");
    QDir().mkpath(dir);
    QByteArray letter;
    for (int i = 1; i <= 400; ++i)
        letter += "Invoice line " + QByteArray::number(i) + ", article " +
                  QByteArray::number(1000 + i * 7) + ", amount " + QByteArray::number(i * 3) +
                  ".25 EUR\n";
    QByteArray table = "<html><body><h1>Statement</h1><table border=1>";
    for (int i = 1; i <= 300; ++i)
        table += "<tr><td><b>" + QByteArray::number(i) + "</b></td><td><i>Customer " +
                 QByteArray::number(i * 13) + "</i></td><td>" + QByteArray::number(i * 17) +
                 ",50</td></tr>";
    table += "</table></body></html>";
    const std::pair<const char*, QByteArray> docs[] = {{"letter.txt", letter},
                                                       {"statement.html", table}};
    QStringList made;
    for (const auto& [name, text] : docs) {
        QFile f(dir + '/' + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            continue;
        f.close();
        const QString profile = QUrl::fromLocalFile(workDir()->filePath("lo-profile")).toString();
        runQuietly("soffice", {"-env:UserInstallation=" + profile, "--headless", "--convert-to",
                               "pdf", "--outdir", dir, dir + '/' + name});
        const QString pdf = dir + '/' + QFileInfo(name).completeBaseName() + ".pdf";
        if (pageCount(pdf) > 0)
            made << pdf;
    }
    return made;
}

// Pages joined from varied PDFs, each taken whole, round after round, by the fixture script,
// which gives the document an outline entry and a page label range for every source document.
QString variedPdf(int pages) {
    static QHash<int, QString> made;
    if (made.contains(pages))
        return made.value(pages);
    static QStringList sources;
    if (sources.isEmpty()) {
        const QString fixtures = QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/pdfsplit/fixtures/");
        for (const char* name : {"simple", "incremental", "deeptree", "structparents", "crcomments",
                                 "generations", "trickystreams", "xrefstream", "hybrid", "links",
                                 "outlines", "form", "highfont", "labels", "buttons"})
            sources << fixtures + name + ".pdf";
        sources << officePdfs();
        QDirIterator docs("/usr/share/doc", {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
        while (docs.hasNext()) {
            const QString pdf = docs.next();
            if (QFileInfo(pdf).size() < 20'000'000 && runQuietly("qpdf", {"--check", pdf}, 60000))
                sources << pdf;
        }
    }
    const QString out = workDir()->filePath(QStringLiteral("varied%1.pdf").arg(pages));
    QStringList args{
        QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/pdfsplit/fixtures/make_fixtures.py"), "--join",
        out, QString::number(pages)};
    args << sources;
    if (!runQuietly("python3", args) || pageCount(out) != pages)
        return {};
    made.insert(pages, out);
    return out;
}

// 0: the nested fixture; otherwise that many varied pages.
QString sourceFor(const benchmark::State& state) {
    return state.range(0) == 0 ? deepPdf() : variedPdf(int(state.range(0)));
}

// The documents, each split three times; the varied one at two lengths, as a page must cost
// the same in a long document as in a short one.
void theDocuments(benchmark::internal::Benchmark* b) {
    b->ArgName("varied_pages")
        ->Arg(0)
        ->Arg(1000)
        ->Arg(4000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
}

// Each run writes into an empty folder once the previous run's files are on disk: replacing files
// of the same names makes the file system flush them on close, and writes left pending by one
// run would be paid by the next. Neither is the splitter's work.
void emptyFolder(benchmark::State& state, const QString& dir) {
    state.PauseTiming();
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    ::sync();
    state.ResumeTiming();
}

benchmark::Counter perPage(qint64 pages) {
    return benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}

qint64 folderBytes(const QString& dir) {
    qint64 total = 0;
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files))
        total += f.size();
    return total;
}

void BM_PdfToolsSplit(benchmark::State& state) {
    const QString source = sourceFor(state);
    if (source.isEmpty()) {
        state.SkipWithError("qpdf could not make the source PDF");
        return;
    }
    const QString out = workDir()->filePath(QStringLiteral("own%1").arg(state.range(0)));
    qint64 pages = 0;
    for (auto _ : state) {
        emptyFolder(state, out);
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
    state.counters["bytes"] = double(folderBytes(out));
    state.counters["per_page"] = perPage(pages);
}
BENCHMARK(BM_PdfToolsSplit)->Apply(theDocuments);

void BM_QpdfSplitPages(benchmark::State& state) {
    const QString source = sourceFor(state);
    if (source.isEmpty()) {
        state.SkipWithError("qpdf could not make the source PDF");
        return;
    }
    const QString out = workDir()->filePath(QStringLiteral("qpdf%1").arg(state.range(0)));
    for (auto _ : state) {
        emptyFolder(state, out);
        if (!runQuietly("qpdf", {"--split-pages", source, out + "/page.pdf"})) {
            state.SkipWithError("qpdf --split-pages failed");
            return;
        }
    }
    const qint64 pages = QDir(out).entryList(QDir::Files).size();
    state.counters["pages"] = double(pages);
    state.counters["bytes"] = double(folderBytes(out));
    state.counters["per_page"] = perPage(pages);
}
BENCHMARK(BM_QpdfSplitPages)->Apply(theDocuments);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
