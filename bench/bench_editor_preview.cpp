// The mask editor's live preview without the window: what one edit of the command list costs for
// a two-page invoice and a 40-line mask (the grid of the unchanged sample is reused, as the editor
// does), the first preview after a sample load (grid drawn too), and a 20-page sample.

#include "editor/chargrid.h"
#include "editor/commandrows.h"
#include "editor/previewrun.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

// The lines of a file of the examples folder.
QStringList exampleLines(const char* name) {
    QFile file(QStringLiteral(BRUNVELT_SOURCE_DIR "/examples/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines)
        line.remove(QLatin1Char('\r'));
    return lines;
}

// The mask of the example invoice, cut to 40 lines by leaving out ten plain header lines.
QStringList exampleMask() {
    QStringList mask = exampleLines("HOUT01.mask").mid(7);
    while (!mask.isEmpty() && mask.last().isEmpty())
        mask.removeLast();
    for (const char* drop :
         {"SET|SUPLCOUNTRY|NL", "SET|INVCUR|EUR", "GET|SUPLREGID|MID|5|8", "GET|CUSTPC|LEFT|7",
          "GET|SUPLIBAN|RIGHTFROM|IBAN", "GET|SUPLVATID|RIGHTFROM|BTW", "GET|CUSTCITY|MID|9|0",
          "GET|SUPLCITY|MID|9|0", "GET|SUPLPC|LEFT|7", "GET|INVDUEDATE|RIGHTFROM|:"})
        mask.removeOne(QLatin1String(drop));
    return mask;
}

QStringList examplePage() {
    return exampleLines("factuur-2026-0042.txt");
}

// pages pages of about 60 lines: the example invoice with its item table made long.
QStringList sample(int pages) {
    const QStringList page = examplePage();
    const qsizetype items = page.indexOf(QRegularExpression(QStringLiteral("^Omschrijving")));
    QStringList text;
    for (int p = 0; p < pages; ++p) {
        QStringList one = page.mid(0, items + 1);
        while (one.size() < 50)
            one << QStringLiteral("Eiken plank %1 cm                         4        25,00     "
                                  "100,00    21")
                       .arg(100 + one.size());
        one << page.mid(items + 1);
        if (p > 0)
            one[0].prepend(QChar(0x0c));
        text << one;
    }
    return text;
}

void BM_PreviewAfterEdit(benchmark::State& state) {
    const QStringList lines = sample(int(state.range(0)));
    const QStringList mask = exampleMask();
    const QImage grid = chargrid::drawGrid(lines);
    for (auto _ : state) {
        const previewrun::Result result = previewrun::run(lines, mask, grid);
        benchmark::DoNotOptimize(commandrows::formatCommandRows(mask));
        benchmark::DoNotOptimize(result.sVars.size());
    }
    state.counters["lines"] = double(lines.size());
    state.counters["commands"] = double(mask.size());
}
BENCHMARK(BM_PreviewAfterEdit)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_FirstPreview(benchmark::State& state) {
    const QStringList lines = sample(int(state.range(0)));
    const QStringList mask = exampleMask();
    for (auto _ : state) {
        const previewrun::Result result = previewrun::run(lines, mask);
        benchmark::DoNotOptimize(commandrows::formatCommandRows(mask));
        benchmark::DoNotOptimize(result.sVars.size());
    }
    state.counters["lines"] = double(lines.size());
}
BENCHMARK(BM_FirstPreview)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_Grid(benchmark::State& state) {
    const QStringList lines = sample(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(chargrid::drawGrid(lines));
    state.counters["lines"] = double(lines.size());
}
BENCHMARK(BM_Grid)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);

// Drawing alone, into a picture of the right size that is already there.
void BM_GridRedraw(benchmark::State& state) {
    const QStringList lines = sample(int(state.range(0)));
    QImage picture;
    chargrid::drawGridInto(picture, lines);
    for (auto _ : state) {
        chargrid::drawGridInto(picture, lines);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.counters["lines"] = double(lines.size());
}
BENCHMARK(BM_GridRedraw)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Drawing text needs a GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
