// A run of a realistic mask (search the header, loop over the item lines, cut each into columns,
// branch on its content) over documents of growing length: the time must grow linearly.

#include "interpreter/Brunvelt.h"
#include "tests/examplefiles.h"

#include <benchmark/benchmark.h>

namespace {

const QStringList mask = {
    "SEARCH|Factuurnummer",
    "GET|INVNR|RIGHTFROM|:",
    "SEARCH|Omschrijving",
    "LOOP",
    "LOOP",
    "NEXT",
    "GET|ROW|ALL",
    "IF|ROW|NOTEMPTY|",
    "SPLIT|ROW",
    "GET|ROWDESC|SPLIT|1",
    "GET|ROWITMCNT|SPLIT|2",
    "GET|ROWITMAMT|SPLIT|3",
    "GET|ROWSUBAMT|SPLIT|4",
    "IF|ROWITMCNT|CONTAINSNMBR|",
    "SET|ROWDESC|[ROWDESC] ([ROWITMCNT] x [ROWITMAMT])",
    "ELSEIFNOT",
    "SET|ROWDESC|",
    "ENDIF",
    "ENDIF",
    "ENDLOOP|ROW|CONTAINS|Totaal",
    "ENDLOOP|ROW|CONTAINS|Totaal",
    "GET|INVTOTAMT|RIGHTFROM|Totaal",
};

void runMask(benchmark::State& state) {
    Brunvelt b;
    b.sRegels = examplefiles::longInvoice(int(state.range(0)));
    b.sCommando = mask;
    for (auto _ : state) {
        b.CreateUBL(false);
        benchmark::DoNotOptimize(b.sData);
    }
    if (b.GETdata("INVTOTAMT") != QStringLiteral("1234,56") ||
        b.GETdata("INVNR") != QStringLiteral("2026-0042"))
        state.SkipWithError("the mask did not reach the end of the document");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(runMask)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
