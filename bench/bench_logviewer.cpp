// The log viewer on a large log: 100,000 rows in the real encrypted settings database. Measures
// loading every row, loading through a filter, sorting, and opening the whole window (form, first
// load and the list's layout), so that a big log neither freezes the window nor grows worse than
// linearly.

#include "core/Declaraties.h"
#include "core/settingsdb.h"
#include "core/startup.h"
#include "dialogs/WindowShowLOG.h"
#include "dialogs/listfilter.h"

#include <QApplication>
#include <QDir>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 100000;

bool fillLog(int rows) {
    db::Connection c = settingsdb::openSettingsDatabase();
    if (!c.isOpen() || !c.exec("DELETE FROM Logboek") || !c.begin())
        return false;
    db::Statement st =
        c.prepare("INSERT INTO Logboek (DATTIJD, Soort, Masker, Info) VALUES (?, ?, ?, ?)");
    for (int i = 0; i < rows; ++i) {
        const bool error = i % 10 != 0;
        st.bindAll({QStringLiteral("2026-%1-%2 10:%3:00")
                        .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                        .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                        .arg(i % 60, 2, 10, QLatin1Char('0')),
                    error ? "ERROR" : "FINISH",
                    QStringLiteral("MASK%1").arg(i % 40, 2, 10, QLatin1Char('0')),
                    error ? QStringLiteral("Geen factuurnummer in factuur-%1.pdf").arg(i)
                          : QStringLiteral("Leverancier %1 BV").arg(i % 40)});
        if (!st.exec() || !st.reset())
            return false;
    }
    return c.commit();
}

void BM_LoadAll(benchmark::State& state) {
    for (auto _ : state) {
        auto rows = listfilter::loadRows(listfilter::logTable(), {});
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LoadAll)->Unit(benchmark::kMillisecond);

void BM_LoadFiltered(benchmark::State& state) {
    const listfilter::Clause clause =
        listfilter::buildClause(listfilter::logTable(), {"", "finish", "", "BV"});
    for (auto _ : state) {
        auto rows = listfilter::loadRows(listfilter::logTable(), clause);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_LoadFiltered)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State& state) {
    const listfilter::Rows rows = *listfilter::loadRows(listfilter::logTable(), {});
    for (auto _ : state) {
        listfilter::Rows copy = rows;
        listfilter::sortRows(copy, 3, true);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond);

// The window as the user gets it: built, loaded, shown and painted once.
void BM_OpenWindow(benchmark::State& state) {
    for (auto _ : state) {
        WindowShowLOG w;
        w.show();
        benchmark::DoNotOptimize(w.list()->viewport()->grab());
        if (w.model()->rowCount() != kRows + 1)
            state.SkipWithError("not every row was listed");
    }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond);

// Typing a filter and leaving the cell: the clause rebuild and its reload into the open list.
void BM_FilterInWindow(benchmark::State& state) {
    WindowShowLOG w;
    w.show();
    bool on = false;
    for (auto _ : state) {
        on = !on;
        w.model()->setFilterText(1, on ? QStringLiteral("FINISH") : QString());
        w.rebuildClause();
        benchmark::DoNotOptimize(w.list()->viewport()->grab());
    }
}
BENCHMARK(BM_FilterInWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    QDir(home.path()).mkpath("data");
    QDir(home.path()).mkpath("config");
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath("data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath("config").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("BRUNVELT_DB_KEY");
    QApplication app(argc, argv);

    startup::setGeneralSettings();
    startup::prepareDataFolder();
    if (!startup::prepareDatabase().isEmpty() || !startup::openSchemaAndLoadSettings() ||
        !fillLog(kRows)) {
        fprintf(stderr, "cannot prepare the log database\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
