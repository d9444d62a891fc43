// Restore and save of a window placement against the program's own small
// store and against stores of 1 MiB and 50 MiB shared with other programs
// (thousands of keys, the program's two among them), in both export
// formats, each paired in the same run with its floor: a plain read of the
// file, and a plain write-flush-rename of it with the folder flushed. The
// peak memory of a restore or a save is the most heap it holds at once
// beyond what was in use before it, against the size of the store; this
// program counts the heap by standing in for malloc and its kin, passing
// each call on to the C library's own.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/benchfiles.h"
#include "placement/placement.h"
#include "platform/core/registry.h"
#include "tests/support/fakeplacement.h"

namespace {

const QString kUnit1 = QStringLiteral("SOFTWARE\\QEL\\ROBNA_E\\UNIT1");
const QString kAboutman = QStringLiteral("SOFTWARE\\QEL\\ROBNA_E\\Aboutman");

// The window's values before any restore.
FakeWindow Window() { return {10, 20, 640, 480, FakeWindow::Log::None}; }

const char kOwnKeys[] =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\r\n"
    "\"Top\"=dword:0000000a\r\n\"Left\"=dword:00000014\r\n"
    "\"Width\"=dword:00000280\r\n\"Height\"=dword:000001e0\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\Aboutman]\r\n"
    "\"Top\"=dword:00000005\r\n\"Left\"=dword:00000006\r\n"
    "\"Width\"=dword:00000190\r\n\"Height\"=dword:0000012c\r\n\r\n";

// An export of `size` bytes or a little more: keys of other vendors, each
// with a few values of every kind, the program's own keys halfway through.
QByteArray StoreText(qsizetype size) {
    QByteArray text = "REGEDIT4\r\n\r\n";
    bool own = false;
    for (int k = 0; text.size() < size || !own; ++k) {
        if (!own && text.size() >= size / 2) {
            text += kOwnKeys;
            own = true;
        }
        text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor" + QByteArray::number(k % 97) + "\\Product" +
                QByteArray::number(k) + "\\Settings]\r\n";
        text += "\"Count\"=dword:" + QByteArray::number(k, 16).rightJustified(8, '0') + "\r\n";
        text += "\"Path\"=\"C:\\\\Program Files\\\\Product" + QByteArray::number(k) + "\"\r\n";
        text +=
            "\"Data\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,\\\r\n"
            "  15,16,17,18,19,1a,1b,1c\r\n\r\n";
    }
    return text;
}

QByteArray InUtf16(const QByteArray& regedit4) {
    const QString text = QString::fromUtf8(regedit4).replace(
        QStringLiteral("REGEDIT4"), QStringLiteral("Windows Registry Editor Version 5.00"));
    QByteArray out("\xFF\xFE");
    for (const QChar c : text) {
        out += static_cast<char>(c.unicode() & 0xFF);
        out += static_cast<char>(c.unicode() >> 8);
    }
    return out;
}

// A store file of the given size (0: the program's own keys only) in the
// given format, pointed at by the store's environment variable.
QString UseStore(qsizetype size, bool utf16) {
    QByteArray text = size ? StoreText(size) : "REGEDIT4\r\n\r\n" + QByteArray(kOwnKeys);
    if (utf16) text = InUtf16(text);
    const QString path =
        BenchDir().filePath(QStringLiteral("store-%1-%2.reg").arg(size).arg(utf16));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) std::abort();
    f.close();
    qputenv("ROBNA_E_REGISTRY", QFile::encodeName(path));
    return path;
}

constexpr qsizetype kMiB = 1024 * 1024;

using TClock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <typename F>
double Seconds(F&& f) {
    const auto t0 = TClock::now();
    f();
    return std::chrono::duration<double>(TClock::now() - t0).count();
}

// The program's path and its floor, run in turn in every iteration so that
// both meet the same load; the row's time is the program's, and the
// counters give the medians of both and their ratio.
template <typename Path, typename Floor>
void Paired(benchmark::State& state, Path&& path, Floor&& floor) {
    std::vector<double> own;
    std::vector<double> base;
    for (auto _ : state) {
        base.push_back(Seconds(floor));
        own.push_back(Seconds(path));
        state.SetIterationTime(own.back());
    }
    state.counters["path_ms"] = Median(own) * 1e3;
    state.counters["floor_ms"] = Median(base) * 1e3;
    state.counters["ratio"] = Median(own) / Median(base);
}

// The floor under a restore: one plain read of the whole file into a
// buffer of its size.
void PlainRead(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) std::abort();
    QByteArray buffer(qsizetype(st.st_size), Qt::Uninitialized);
    if (::read(fd, buffer.data(), size_t(buffer.size())) != buffer.size()) std::abort();
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
}

// The floor under a save: the file written out beside its target, flushed,
// renamed over it and the folder flushed.
void PlainRewrite(const QByteArray& bytes, const QByteArray& path, const QByteArray& folder) {
    const QByteArray tmp = path + ".tmp";
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        std::abort();
    ::fsync(fd);
    ::close(fd);
    if (::rename(tmp.constData(), path.constData()) != 0) std::abort();
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    ::fsync(dir);
    ::close(dir);
}

// Arguments: the store's size (0: the program's own keys only) and whether
// it is in UTF-16.
void StoreArgs(benchmark::internal::Benchmark* b) {
    b->Args({0, 0})->Args({0, 1})->Args({kMiB, 0})->Args({kMiB, 1})->Args({50 * kMiB, 0});
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

void BM_Restore(benchmark::State& state) {
    const QString path = UseStore(state.range(0), state.range(1));
    const QByteArray encoded = QFile::encodeName(path);
    Paired(
        state,
        [] {
            FakeWindow w = Window();
            RestoreWindowPlacement(w, kUnit1);
            if (w.CurrentPosition() != poDesigned) std::abort();
        },
        [&] { PlainRead(encoded); });
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_Restore)->Apply(StoreArgs);

// Every save changes one value, so every one rewrites the store.
void BM_Save(benchmark::State& state) {
    const QString path = UseStore(state.range(0), state.range(1));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) std::abort();
    const QByteArray bytes = f.readAll();
    const QByteArray floorPath = QFile::encodeName(path) + ".floor";
    const QByteArray folder = QFile::encodeName(BenchDir().path());
    FakeWindow w = Window();
    Paired(
        state,
        [&] {
            w.SetTop(w.Top() + 1);
            SaveWindowPlacement(w, kUnit1);
        },
        [&] { PlainRewrite(bytes, floorPath, folder); });
    FakeWindow check = Window();
    RestoreWindowPlacement(check, kUnit1);
    if (check.Top() != w.Top()) std::abort();
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Save)->Apply(StoreArgs);

std::atomic<bool> g_counting{false};
std::atomic<long long> g_inUse{0};
std::atomic<long long> g_peak{0};

void CountHeap(long long delta) {
    if (!g_counting.load(std::memory_order_relaxed)) return;
    const long long now = g_inUse += delta;
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

// The most heap held at once beyond what was in use before, over a restore
// or a save (one value changed), against the store's size.
template <typename F>
void PeakMemory(benchmark::State& state, F&& step) {
    const QString path = UseStore(state.range(0), state.range(1));
    const double storeKiB = double(QFile(path).size()) / 1024;
    step();  // one-time set-up is not the store's
    long long worst = 0;
    for (auto _ : state) {
        g_inUse = 0;
        g_peak = 0;
        g_counting = true;
        step();
        g_counting = false;
        worst = std::max(worst, g_peak.load());
    }
    state.counters["store_KiB"] = storeKiB;
    state.counters["peak_KiB"] = double(worst) / 1024;
    state.counters["peak_per_store"] = double(worst) / 1024 / storeKiB;
}

void BM_RestorePeakMemory(benchmark::State& state) {
    PeakMemory(state, [] {
        FakeWindow w = Window();
        RestoreWindowPlacement(w, kUnit1);
        if (w.CurrentPosition() != poDesigned) std::abort();
    });
}
BENCHMARK(BM_RestorePeakMemory)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({kMiB, 0})
    ->Args({kMiB, 1})
    ->Args({50 * kMiB, 0})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_SavePeakMemory(benchmark::State& state) {
    FakeWindow w = Window();
    PeakMemory(state, [&] {
        w.SetTop(w.Top() + 1);
        SaveWindowPlacement(w, kUnit1);
    });
}
BENCHMARK(BM_SavePeakMemory)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({kMiB, 0})
    ->Args({kMiB, 1})
    ->Args({50 * kMiB, 0})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
    void* p = __libc_malloc(size);
    if (p) CountHeap(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void* calloc(size_t count, size_t size) {
    void* p = __libc_calloc(count, size);
    if (p) CountHeap(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void* realloc(void* p, size_t size) {
    const auto before = static_cast<long long>(p ? malloc_usable_size(p) : 0);
    void* q = __libc_realloc(p, size);
    if (q)
        CountHeap(static_cast<long long>(malloc_usable_size(q)) - before);
    else if (size == 0)
        CountHeap(-before);
    return q;
}
void free(void* p) {
    if (p) CountHeap(-static_cast<long long>(malloc_usable_size(p)));
    __libc_free(p);
}
}

BENCHMARK_MAIN();
