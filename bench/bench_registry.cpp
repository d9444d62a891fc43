// Restore and save of a window placement against the program's own small
// store and against a 1 MiB store shared with other programs (thousands of
// keys, the program's two among them), in both export formats, beside a
// plain read and a plain write-flush-rename of the same file. The peak
// memory of a restore is the most heap it holds at once beyond what was in
// use before it, against the size of the store; this program counts the
// heap by standing in for malloc and its kin, passing each call on to the C
// library's own.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <vector>

#include "placement/placement.h"
#include "platform/registry.h"

namespace {

const QString kUnit1 = QStringLiteral("SOFTWARE\\QEL\\ROBNA_E\\UNIT1");
const QString kAboutman = QStringLiteral("SOFTWARE\\QEL\\ROBNA_E\\Aboutman");

class TWindow : public TPlacementWindow {
public:
    int Top() const override { return m_v[0]; }
    void SetTop(int v) override { m_v[0] = v; }
    int Left() const override { return m_v[1]; }
    void SetLeft(int v) override { m_v[1] = v; }
    int Width() const override { return m_v[2]; }
    void SetWidth(int v) override { m_v[2] = v; }
    int Height() const override { return m_v[3]; }
    void SetHeight(int v) override { m_v[3] = v; }
    TPosition Position() const override { return m_position; }
    void SetPosition(TPosition v) override { m_position = v; }
    int m_v[4] = {10, 20, 640, 480};
    TPosition m_position = poScreenCenter;
};

QTemporaryDir& Dir() {
    static QTemporaryDir dir;
    return dir;
}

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
        text += "\"Data\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,\\\r\n"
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
    const QString path = Dir().filePath(QStringLiteral("store-%1-%2.reg").arg(size).arg(utf16));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) std::abort();
    f.close();
    qputenv("ROBNA_E_REGISTRY", QFile::encodeName(path));
    return path;
}

constexpr qsizetype kMiB = 1024 * 1024;

void BM_Restore(benchmark::State& state) {
    const QString path = UseStore(state.range(0), state.range(1));
    for (auto _ : state) {
        TWindow w;
        RestoreWindowPlacement(w, kUnit1);
        if (w.m_position != poDesigned) std::abort();
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_Restore)->ArgsProduct({{0, kMiB}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Every save changes a value, so every one rewrites the store.
void BM_Save(benchmark::State& state) {
    const QString path = UseStore(state.range(0), state.range(1));
    TWindow w;
    for (auto _ : state) {
        ++w.m_v[0];
        SaveWindowPlacement(w, kUnit1);
    }
    TWindow check;
    RestoreWindowPlacement(check, kUnit1);
    if (check.m_v[0] != w.m_v[0]) std::abort();
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_Save)->ArgsProduct({{0, kMiB}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The floor under a restore and a save: reading the file, and writing it
// out, flushing it and renaming it over itself.
void BM_PlainReadFile(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(UseStore(state.range(0), false));
    std::vector<char> buffer(size_t(QFile(QFile::decodeName(path)).size()) + 1);
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY);
        benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
        ::close(fd);
    }
}
BENCHMARK(BM_PlainReadFile)->Arg(0)->Arg(kMiB)->Unit(benchmark::kMicrosecond);

void BM_PlainRewriteFile(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(UseStore(state.range(0), false));
    QFile f(QFile::decodeName(path));
    if (!f.open(QIODevice::ReadOnly)) std::abort();
    const QByteArray bytes = f.readAll();
    const QByteArray tmp = path + ".tmp";
    for (auto _ : state) {
        const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size()) std::abort();
        ::fsync(fd);
        ::close(fd);
        ::rename(tmp.constData(), path.constData());
    }
}
BENCHMARK(BM_PlainRewriteFile)->Arg(0)->Arg(kMiB)->Unit(benchmark::kMicrosecond);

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

void BM_RestorePeakMemory(benchmark::State& state) {
    const QString path = UseStore(state.range(0), state.range(1));
    const double storeKiB = double(QFile(path).size()) / 1024;
    TWindow first;
    RestoreWindowPlacement(first, kUnit1);  // one-time set-up is not the restore's
    long long worst = 0;
    for (auto _ : state) {
        g_inUse = 0;
        g_peak = 0;
        g_counting = true;
        TWindow w;
        RestoreWindowPlacement(w, kUnit1);
        g_counting = false;
        worst = std::max(worst, g_peak.load());
        if (w.m_position != poDesigned) std::abort();
    }
    state.counters["store_KiB"] = storeKiB;
    state.counters["peak_KiB"] = double(worst) / 1024;
    state.counters["peak_per_store"] = double(worst) / 1024 / storeKiB;
}
BENCHMARK(BM_RestorePeakMemory)
    ->ArgsProduct({{0, kMiB}, {0, 1}})
    ->Iterations(20)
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
