// The backup's copy of a large save beside a plain copy through a fixed
// buffer, in the same run: the time, and how much more memory the process
// held at its peak during the copy than before it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/benchfiles.h"
#include "platform/core/filecopy.h"

namespace {

constexpr qsizetype kLarge = 100 << 20;

// The process's resident peak in KiB, from the kernel's own count.
long PeakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Starts the peak again from what the process holds now.
void ResetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

template <typename Copy>
void Measure(benchmark::State& state, Copy copy) {
    const QString source = MakeBenchFile("source.dat", kLarge);
    const QString target = BenchDir().filePath(QStringLiteral("target.BAK"));
    long growth = 0;
    for (auto _ : state) {
        ResetPeak();
        const long before = PeakKiB();
        copy(source, target);
        growth = std::max(growth, PeakKiB() - before);
    }
    state.counters["peak_growth_MiB"] = double(growth) / 1024.0;
    state.SetBytesProcessed(state.iterations() * kLarge);
}

void BM_Backup100M(benchmark::State& state) {
    Measure(state, [](const QString& source, const QString& target) {
        if (!CopyFileReplacing(source, target)) std::abort();
    });
}
BENCHMARK(BM_Backup100M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The floor: read and write through one fixed buffer, flush, rename.
void BM_PlainCopy100M(benchmark::State& state) {
    Measure(state, [](const QString& source, const QString& target) {
        const QByteArray from = QFile::encodeName(source);
        const QByteArray to = QFile::encodeName(target + QStringLiteral(".tmp"));
        const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (in < 0 || out < 0) std::abort();
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0) std::abort();
            if (n == 0) break;
            if (::write(out, buffer.data(), size_t(n)) != n) std::abort();
        }
        if (::fsync(out) != 0) std::abort();
        ::close(in);
        ::close(out);
        if (std::rename(to.constData(), QFile::encodeName(target).constData()) != 0) std::abort();
    });
}
BENCHMARK(BM_PlainCopy100M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
