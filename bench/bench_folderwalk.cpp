// What reading an input folder through the folder held open costs a run: the walk itself per
// item in a folder that has settled (one look at each entry as its turn comes, to know a file
// taken before under another name, and the names of one file at its first listing), that look
// alone, and an invoice read through the folder held against the same invoice read by its name.
// At 100,000 entries: the time to the first item and the heap the walk holds per entry then, and
// the count of what is left at a stop in a folder changed since the walk's last listing, whole
// and given up at once.

#include "app/folderwalk.h"
#include "core/descriptor.h"
#include "core/inputfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <malloc.h>
#include <map>
#include <memory>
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

// A folder of count empty files, made once for every benchmark that asks for that size, old
// enough for the walk to trust its listing.
const QString& emptyFiles(int count) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> made;
    std::unique_ptr<QTemporaryDir>& dir = made[count];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        const QByteArray base = QFile::encodeName(dir->path());
        for (int i = 0; i < count; ++i) {
            const QByteArray name = base + "/item-" + QByteArray::number(i).rightJustified(6, '0');
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0)
                ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    }
    static QString path;
    path = dir->path();
    return path;
}

// The bytes of heap in use: what the walk holds is the difference made while it lives.
qint64 heapInUse() {
    return qint64(::mallinfo2().uordblks);
}

// From the walk's start to its first item, and the heap it holds then, per entry.
void BM_FirstItem(benchmark::State& state) {
    const int entries = int(state.range(0));
    const QString& folder = emptyFiles(entries);
    double bytes = 0;
    for (auto _ : state) {
        // The walk's end is no part of the first item.
        const qint64 heap = heapInUse();
        const auto start = std::chrono::steady_clock::now();
        FolderWalk walk(folder);
        const std::optional<conversion::FolderItem> first = walk.next();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!first) {
            state.SkipWithError("no first item");
            break;
        }
        bytes = double(heapInUse() - heap) / entries;
    }
    state.counters["bytes_per_entry"] = bytes;
}
BENCHMARK(BM_FirstItem)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3);

// The count of what is left, at a stop after the first item, of a folder that changed since the
// walk listed it (a file added): whole (0), or told to give up at its first question (1), as a
// count is once the stop's time is up.
void BM_CountAtStop(benchmark::State& state) {
    const int entries = int(state.range(0));
    const QString& folder = emptyFiles(entries);
    const bool givenUp = state.range(1) == 1;
    FolderWalk walk(folder);
    if (!walk.next()) {
        state.SkipWithError("no first item");
        return;
    }
    QFile added(folder + QStringLiteral("/added"));
    if (!added.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no file could be added");
        return;
    }
    added.close();
    FolderWalk::Count count;
    for (auto _ : state) {
        count = walk.countFollowing([](const conversion::FolderItem&) { return false; },
                                    [givenUp] { return givenUp; });
        benchmark::DoNotOptimize(count.entries);
    }
    QFile::remove(folder + QStringLiteral("/added"));
    state.counters["counted"] = double(count.entries);
    state.SetLabel(givenUp ? "given up at once" : "whole");
}
BENCHMARK(BM_CountAtStop)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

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
