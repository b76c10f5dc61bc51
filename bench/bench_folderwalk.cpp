// What reading an input folder through the folder held open costs a run: the walk itself per
// item in a folder that has settled (one look at each entry as its turn comes, to know a file
// taken before under another name, and the names of one file at its first listing), that look
// alone, and an invoice read through the folder held against the same invoice read by its name.

#include "app/folderwalk.h"
#include "core/descriptor.h"
#include "core/inputfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace {

const QString kExamplePdf = QStringLiteral(BRUNVELT_SOURCE_DIR "/examples/factuur-2026-0042.pdf");

// A folder of count copies of the example, old enough for the walk to trust its listing.
class Folder {
public:
    explicit Folder(int count) {
        for (int i = 0; i < count; ++i)
            QFile::copy(kExamplePdf,
                        m_dir.filePath(QString("item-%1.pdf").arg(i, 5, 10, QChar('0'))));
        std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

void BM_WalkSettledFolder(benchmark::State& state) {
    const Folder folder(int(state.range(0)));
    qint64 items = 0;
    for (auto _ : state) {
        FolderWalk walk(folder.path());
        while (const std::optional<conversion::FolderItem> item = walk.next()) {
            benchmark::DoNotOptimize(item->path.size());
            ++items;
        }
    }
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_WalkSettledFolder)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The look each item gets at its turn: the status alone (0), or with the file's birth time (1),
// which tells a new file on a freed inode from the one taken before.
void BM_LookAtAnEntry(benchmark::State& state) {
    const Folder folder(1);
    const sysfile::Descriptor held(
        ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const bool born = state.range(0) == 1;
    for (auto _ : state) {
        if (born) {
            struct statx st;
            benchmark::DoNotOptimize(::statx(held.fd, "item-00000.pdf", AT_SYMLINK_NOFOLLOW,
                                             STATX_BASIC_STATS | STATX_BTIME, &st));
        } else {
            struct stat st;
            benchmark::DoNotOptimize(
                ::fstatat(held.fd, "item-00000.pdf", &st, AT_SYMLINK_NOFOLLOW));
        }
    }
    state.SetLabel(born ? "statx with the birth time" : "fstatat");
}
BENCHMARK(BM_LookAtAnEntry)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// An invoice read whole, by its name (0) or through the folder held (1).
void BM_ReadInvoice(benchmark::State& state) {
    const Folder folder(1);
    const sysfile::Descriptor held(
        ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const QString path = state.range(0) == 0
                             ? QDir(folder.path()).filePath("item-00000.pdf")
                             : sysfile::pathThrough(held.fd) + QStringLiteral("/item-00000.pdf");
    for (auto _ : state) {
        const inputfile::ReadResult r = inputfile::readRegular(path);
        if (!r.ok) {
            state.SkipWithError("the invoice was not read");
            break;
        }
        benchmark::DoNotOptimize(r.data.size());
    }
    state.SetLabel(state.range(0) == 0 ? "by its name" : "through the folder held");
}
BENCHMARK(BM_ReadInvoice)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
