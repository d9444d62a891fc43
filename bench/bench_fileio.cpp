// Load/show and store/save of a save file beside the plain system calls
// doing the same work, in the same run, on the same files.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/benchfiles.h"
#include "components/qelfileio.h"
#include "editor/playerblock.h"

namespace {

// Reads at most buffer.size() bytes with a single read call, so the caller sizes the buffer to the
// file; the buffer is reused between iterations and its allocation stays out of the timing.
void PlainRead(const QByteArray& path, std::vector<char>& buffer) {
    const int fd = ::open(path.constData(), O_RDONLY);
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    benchmark::DoNotOptimize(n);
    ::close(fd);
}

// The bytes go to a ".tmp" name in the same folder and are flushed before the rename, so the
// target's name passes from the old content to the complete new one.
void PlainWriteFlushRename(const QByteArray& path, const QByteArray& bytes) {
    const QByteArray tmp = path + ".tmp";
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::write(fd, bytes.constData(), bytes.size()) != bytes.size()) std::abort();
    ::fsync(fd);
    ::close(fd);
    ::rename(tmp.constData(), path.constData());
}

void BM_OpenAndShowPlayer(benchmark::State& state) {
    const QString path = MakeBenchFile("small.dat", 1024);
    TQelFileDump dump;
    dump.SetFileName(path);
    for (auto _ : state) {
        // Every iteration reads the file afresh; LoadFile swaps the new image in only after a full
        // read.
        dump.LoadFile();
        benchmark::DoNotOptimize(FigureTexts(*ReadPlayer(dump, 2)));
    }
}
BENCHMARK(BM_OpenAndShowPlayer);

void BM_PlainOpenRead1K(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(MakeBenchFile("small.dat", 1024));
    std::vector<char> buffer(1024);
    for (auto _ : state) PlainRead(path, buffer);
}
BENCHMARK(BM_PlainOpenRead1K);

void BM_StoreAndSave(benchmark::State& state) {
    const QString path = MakeBenchFile("save.dat", 1024);
    TQelFileDump dump;
    dump.SetFileName(path);
    dump.LoadFile();
    // Needs the loaded image, and is taken once before the loop so that only storing and saving
    // are timed.
    const TFigureTexts texts = FigureTexts(*ReadPlayer(dump, 1));
    for (auto _ : state) {
        StorePlayer(dump, 1, texts);
        if (!dump.SaveFile()) std::abort();
    }
}
// Wall-clock time, because waiting for the disk in a flush uses hardly any CPU time.
BENCHMARK(BM_StoreAndSave)->UseRealTime();

void BM_PlainWriteFlushRename1K(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(MakeBenchFile("plain.dat", 1024));
    const QByteArray bytes(1024, 'x');
    for (auto _ : state) PlainWriteFlushRename(path, bytes);
}
BENCHMARK(BM_PlainWriteFlushRename1K)->UseRealTime();

// 100 * 2^20 = 104857600 bytes, below the signed 32-bit limit above which LoadFile refuses a file.
constexpr qsizetype kLarge = 100 << 20;

void BM_LoadSave100M(benchmark::State& state) {
    const QString path = MakeBenchFile("large.dat", kLarge);
    TQelFileDump dump;
    dump.SetFileName(path);
    for (auto _ : state) {
        if (!dump.LoadFile() || !dump.SaveFile()) std::abort();
    }
    // Each iteration moves the file twice, once in and once out: 5 iterations give 5 * 104857600 *
    // 2 = 1048576000 bytes.
    state.SetBytesProcessed(state.iterations() * kLarge * 2);
}
BENCHMARK(BM_LoadSave100M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PlainReadWrite100M(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(MakeBenchFile("plainlarge.dat", kLarge));
    std::vector<char> buffer(kLarge);
    for (auto _ : state) {
        PlainRead(path, buffer);
        // fromRawData wraps the buffer without copying it, so no extra 100 MiB copy is timed; the
        // buffer must outlive the call.
        PlainWriteFlushRename(path, QByteArray::fromRawData(buffer.data(), kLarge));
    }
    state.SetBytesProcessed(state.iterations() * kLarge * 2);
}
BENCHMARK(BM_PlainReadWrite100M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
