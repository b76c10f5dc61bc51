// What one tool start costs: processrunner::run of /bin/true, from the call to the tool reaped,
// one thread at a time and eight at once (as a folder run's read-ahead starts them), in a process
// of the program's own size and in one that holds 256 MiB more (a start that copies the memory
// map pays for every page table of it).
//
//   build/bench/bench_toolstart [--benchmark_repetitions=N]

#include "core/childguard.h"
#include "core/processrunner.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <sys/mman.h>

namespace {

// Memory of this process's own, touched, so that it is mapped page by page.
class Ballast {
public:
    explicit Ballast(std::size_t bytes) : m_bytes(bytes) {
        if (bytes == 0)
            return;
        m_base = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m_base == MAP_FAILED)
            m_base = nullptr;
        else
            std::memset(m_base, 1, bytes);
    }
    ~Ballast() {
        if (m_base)
            ::munmap(m_base, m_bytes);
    }
    Ballast(const Ballast&) = delete;
    Ballast& operator=(const Ballast&) = delete;

private:
    std::size_t m_bytes;
    void* m_base = nullptr;
};

void BM_ToolStart(benchmark::State& state) {
    static std::unique_ptr<Ballast> ballast;
    if (state.thread_index() == 0) {
        // The watcher is started once, before any start is timed.
        childguard::channel();
        ballast = std::make_unique<Ballast>(std::size_t(state.range(0)) << 20);
    }
    for (auto _ : state) {
        const processrunner::Result result =
            processrunner::run(QStringLiteral("/bin/true"), {}, std::chrono::seconds(30));
        if (!result.succeeded()) {
            state.SkipWithError("/bin/true did not run");
            break;
        }
    }
    if (state.thread_index() == 0)
        ballast.reset();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToolStart)
    ->ArgName("MiB")
    ->Arg(0)
    ->Arg(256)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
