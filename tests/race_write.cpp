// The editor's write against a game that saves at the same moment.
//
//   race_write FOLDER [--rounds N] [--size BYTES] [--way inplace,trunc,rename|all]
//              [--moment random,look,check,exchange|all] [--seed N]
//
// Each round puts a save in FOLDER, has the editor load it, look at it and
// write it back changed (as its write button does), while a simulated game
// saves once: through a handle it keeps open (inplace), by opening the save
// anew and rewriting it from its start (trunc), or by renaming a new file
// over it (rename). The game writes at a random moment during the editor's
// write, or at the worst ones: while the last look reads the file (look),
// between the last look and the replacement (check), right after the
// replacement (exchange). A game write that ends before the editor's write
// has returned (and before the file the editor loaded has lost its last
// name: a write through a handle to it reaches no file after that) is lost
// when its save is not at the name afterwards; lost without a question when
// the editor moreover said "written" and so never asked. A game write the
// system refuses (Windows: a name in use cannot be renamed over) is the
// game's to retry, and counted apart. Exit status 1 when any game write was
// lost.
//
// The moments are caught where the editor calls the system: on Linux by
// functions of the same names as the C library's, on Windows by pointing
// the import tables' entries at the driver's own.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "components/qelfileio.h"

#ifdef _WIN32
#include <windows.h>

#include <tlhelp32.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

enum class Way { InPlace, Truncate, Rename };
enum class Moment { Random, Look, Check, Exchange };
const char* const kWayNames[] = {"inplace", "trunc", "rename"};
const char* const kMomentNames[] = {"random", "look", "check", "exchange"};

// A file's identity.
struct TKey {
    unsigned long long Device = 0;
    unsigned long long Index = 0;
    bool operator==(const TKey&) const = default;
};

// What the game does at the hooked moment; cleared once it has run.
std::function<void()> g_game;
Moment g_moment = Moment::Random;
TKey g_save;
// When the editor took the last name of the file it loaded: from then on a
// write through a handle to that file is lost whatever any writer does.
// g_oldGoing is taken as the editor calls for its removal, g_oldGone once
// that call has returned.
bool g_watchOld = false;
Clock::time_point g_oldGoing, g_oldGone;

void RunGameOnce() {
    std::function<void()> game;
    game.swap(g_game);
    if (game) game();
}

template <typename Char>
bool IsSaveName(const Char* path) {
    const Char* name = path;
    for (const Char* at = path; *at; ++at)
        if (*at == Char('/') || *at == Char('\\')) name = at + 1;
    static const char kSave[] = "robna01.dat";
    for (const char c : kSave)
        if (Char(c) != *name++) return false;
    return true;
}

// Around the editor's replacement of the name: the game at the moments
// just before and just after it, and when the old file lost its name.
template <typename Call>
bool AroundReplace(bool toSave, bool exchange, const std::function<bool()>& namesOld, Call call) {
    const bool hooked = g_game && toSave;
    if (hooked && g_moment == Moment::Check) RunGameOnce();
    const auto called = Clock::now();
    const bool replacesOld = g_watchOld && !exchange && namesOld();
    if (replacesOld) g_oldGoing = called;
    const bool ok = call();
    if (replacesOld && ok) {
        g_oldGone = Clock::now();
        g_watchOld = false;
    }
    if (hooked && g_moment == Moment::Exchange && ok) RunGameOnce();
    return ok;
}

// The last look reads the save through a handle of its own.
void BeforeRead(const TKey& file) {
    if (g_game && g_moment == Moment::Look && file == g_save) RunGameOnce();
}

}  // namespace

#ifdef _WIN32

// The editor's calls into the system go through the import tables of the
// program and of the libraries it loads; the driver points the entries it
// watches at its own, which call the system's.
namespace {

using TSetInfo = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
using TMoveEx = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
using TRead = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
using TReplace = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID);
TSetInfo g_realSetInfo;
TMoveEx g_realMove;
TReplace g_realReplace;
TRead g_realRead;

bool KeyOf(HANDLE h, TKey& key) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return false;
    key = {info.dwVolumeSerialNumber,
           (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

bool KeyAt(const wchar_t* path, TKey& key, bool* onlyName = nullptr) {
    const HANDLE h = ::CreateFileW(path, FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = KeyOf(h, key) && ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    if (onlyName) *onlyName = ok && info.nNumberOfLinks == 1;
    return ok;
}

bool NamesOldFile(const wchar_t* path) {
    TKey key;
    bool only = false;
    return KeyAt(path, key, &only) && key == g_save && only;
}

BOOL WINAPI HookedSetInfo(HANDLE h, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
    if (kind != FileRenameInfo || !info) return g_realSetInfo(h, kind, info, size);
    const auto* rename = static_cast<const FILE_RENAME_INFO*>(info);
    const std::wstring to(rename->FileName, rename->FileNameLength / sizeof(wchar_t));
    DWORD error = 0;
    const bool ok = AroundReplace(
        IsSaveName(to.c_str()), false, [&] { return NamesOldFile(to.c_str()); },
        [&] {
            const bool done = g_realSetInfo(h, kind, info, size);
            error = ::GetLastError();
            return done;
        });
    ::SetLastError(error);
    return ok;
}

BOOL WINAPI HookedMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
    DWORD error = 0;
    const bool ok = AroundReplace(
        to && IsSaveName(to), false, [&] { return to && NamesOldFile(to); },
        [&] {
            const bool done = g_realMove(from, to, flags);
            error = ::GetLastError();
            return done;
        });
    ::SetLastError(error);
    return ok;
}

// Older writers replaced the save by ReplaceFileW.
BOOL WINAPI HookedReplace(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                          LPVOID exclude, LPVOID reserved) {
    DWORD error = 0;
    const bool ok = AroundReplace(
        replaced && IsSaveName(replaced), false, [&] { return replaced && NamesOldFile(replaced); },
        [&] {
            const bool done =
                g_realReplace(replaced, replacement, backup, flags, exclude, reserved);
            error = ::GetLastError();
            return done;
        });
    ::SetLastError(error);
    return ok;
}

BOOL WINAPI HookedRead(HANDLE h, LPVOID buf, DWORD n, LPDWORD got, LPOVERLAPPED overlapped) {
    TKey key;
    if (g_game && g_moment == Moment::Look && KeyOf(h, key)) BeforeRead(key);
    return g_realRead(h, buf, n, got, overlapped);
}

void PatchModule(HMODULE module, void* real, void* hook) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         d->Name; ++d) {
        for (auto* t = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk); t->u1.Function;
             ++t) {
            if (reinterpret_cast<void*>(t->u1.Function) != real) continue;
            DWORD was = 0;
            if (!::VirtualProtect(&t->u1.Function, sizeof t->u1.Function, PAGE_READWRITE, &was))
                continue;
            t->u1.Function = reinterpret_cast<ULONG_PTR>(hook);
            ::VirtualProtect(&t->u1.Function, sizeof t->u1.Function, was, &was);
        }
    }
}

template <typename T>
void Patch(const char* name, T hook, T& real) {
    real = reinterpret_cast<T>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name)));
    const HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (snap == INVALID_HANDLE_VALUE) return;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Module32FirstW(snap, &entry); more; more = ::Module32NextW(snap, &entry))
        PatchModule(entry.hModule, reinterpret_cast<void*>(real), reinterpret_cast<void*>(hook));
    ::CloseHandle(snap);
}

void InstallHooks() {
    Patch("SetFileInformationByHandle", &HookedSetInfo, g_realSetInfo);
    Patch("MoveFileExW", &HookedMove, g_realMove);
    Patch("ReadFile", &HookedRead, g_realRead);
    Patch("ReplaceFileW", &HookedReplace, g_realReplace);
}

// The game's side, past the hooks.
using TGameFile = HANDLE;
const TGameFile kNoFile = INVALID_HANDLE_VALUE;

std::wstring NativeName(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// Games share what they hold as freely as the system lets them.
TGameFile OpenForWriting(const QString& path, bool truncate) {
    return ::CreateFileW(NativeName(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         truncate ? TRUNCATE_EXISTING : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

bool WriteAllTo(TGameFile file, const QByteArray& bytes) {
    if (::SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    DWORD written = 0;
    return ::WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr) &&
           written == DWORD(bytes.size());
}

void CloseGameFile(TGameFile file) { ::CloseHandle(file); }

bool RenameOverByGame(const QString& from, const QString& to) {
    return g_realMove(NativeName(from).c_str(), NativeName(to).c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool KeyAtName(const QString& path, TKey& key) { return KeyAt(NativeName(path).c_str(), key); }

}  // namespace

#else

namespace {

bool KeyOf(const struct stat& st, TKey& key) {
    key = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    return true;
}

bool NamesOldFile(int dirfd, const char* path) {
    struct stat st {};
    TKey key;
    return ::fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0 && KeyOf(st, key) &&
           key == g_save && st.st_nlink == 1;
}

}  // namespace

// The editor's replacement goes through one of these; the game's own writes
// run with the hook cleared.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the system's are "new"
extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                         unsigned int flags) {
    int err = 0;
    const bool ok = AroundReplace(
        IsSaveName(newpath), (flags & RENAME_EXCHANGE) != 0,
        [&] { return NamesOldFile(newdirfd, newpath); },
        [&] {
            const bool done =
                ::syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath, flags) == 0;
            err = errno;
            return done;
        });
    errno = err;
    return ok ? 0 : -1;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): as above
extern "C" int rename(const char* oldpath, const char* newpath) {
    return renameat2(AT_FDCWD, oldpath, AT_FDCWD, newpath, 0);
}

extern "C" int unlinkat(int fd, const char* name, int flag) {
    const auto called = Clock::now();
    const bool old = g_watchOld && NamesOldFile(fd, name);
    if (old) g_oldGoing = called;
    const int rc = int(::syscall(SYS_unlinkat, fd, name, flag));
    if (old && rc == 0) {
        g_oldGone = Clock::now();
        g_watchOld = false;
    }
    return rc;
}

extern "C" int unlink(const char* name) { return unlinkat(AT_FDCWD, name, 0); }

extern "C" ssize_t read(int fd, void* buf, size_t nbytes) {
    struct stat st {};
    TKey key;
    if (g_game && g_moment == Moment::Look && ::fstat(fd, &st) == 0 && KeyOf(st, key))
        BeforeRead(key);
    return ::syscall(SYS_read, fd, buf, nbytes);
}

namespace {

void InstallHooks() {}

// The game's side, past the hooks.
using TGameFile = int;
const TGameFile kNoFile = -1;

TGameFile OpenForWriting(const QString& path, bool truncate) {
    return ::open(QFile::encodeName(path).constData(),
                  O_WRONLY | O_CLOEXEC | (truncate ? O_TRUNC : 0));
}

bool WriteAllTo(TGameFile fd, const QByteArray& bytes) {
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + at, size_t(bytes.size() - at), at);
        if (n <= 0) return false;
        at += n;
    }
    return true;
}

void CloseGameFile(TGameFile fd) { ::close(fd); }

bool RenameOverByGame(const QString& from, const QString& to) {
    return ::syscall(SYS_renameat2, AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                     QFile::encodeName(to).constData(), 0) == 0;
}

bool KeyAtName(const QString& path, TKey& key) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && KeyOf(st, key);
}

}  // namespace

#endif

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
           f.flush();
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Tally {
    int Rounds = 0;
    int Concurrent = 0;    // game writes that ended before the editor's write did
    int Asked = 0;         // the editor said the file had changed
    int Lost = 0;          // a game write not at the name afterwards
    int LostUnasked = 0;   // ... and the editor said it had written
    int FalseSuccess = 0;  // "written", and the name holds the game's
    int Failed = 0;
    int Leftovers = 0;
    int AtRemoval = 0;   // lost, ending during the removal of the old file's name
    int GameFailed = 0;  // the system refused the game its write
};

struct Options {
    QString Folder;
    int Rounds = 200;
    qsizetype Size = 4096;
    std::vector<Way> Ways = {Way::InPlace, Way::Truncate, Way::Rename};
    std::vector<Moment> Moments = {Moment::Random, Moment::Look, Moment::Check, Moment::Exchange};
    unsigned Seed = 1;
};

QByteArray Content(qsizetype size, char tag, int round) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 7 + round) % 251);
    const QByteArray mark = QByteArray(1, tag) + QByteArray::number(round);
    bytes.replace(0, qMin(mark.size(), size), mark.left(size));
    return bytes;
}

class Race {
public:
    explicit Race(const Options& o)
        : m_o(o),
          m_random(o.Seed),
          m_save(QDir(o.Folder).filePath(QStringLiteral("robna01.dat"))) {}

    // How long an editor's write takes here with no game about.
    void Calibrate() {
        Clock::duration total{};
        constexpr int kRuns = 20;
        for (int i = 0; i < kRuns; ++i) {
            WriteFile(m_save, Content(m_o.Size, 'S', i));
            TQelFileDump dump;
            dump.SetFileName(m_save);
            dump.LoadFile();
            dump.SetByte(1, 0);
            TQelFileDump::TDiskFile seen;
            dump.FileChangedOnDisk(&seen);
            const Clock::time_point start = Clock::now();
            dump.SaveFileIfUnchanged(seen);
            total += Clock::now() - start;
        }
        m_saveTime = total / kRuns;
    }

    void Round(Way way, Moment moment, int round, Tally& t) {
        const QByteArray before = Content(m_o.Size, 'S', round);
        const QByteArray theirs = Content(m_o.Size, 'G', round);
        WriteFile(m_save, before);
        TQelFileDump dump;
        dump.SetFileName(m_save);
        if (!dump.LoadFile()) {
            ++t.Failed;
            return;
        }
        dump.SetByte(0x45, 0);
        const QByteArray ours = dump.Image();
        TQelFileDump::TDiskFile seen;
        dump.FileChangedOnDisk(&seen);
        KeyAtName(m_save, g_save);

        // A game that keeps its save open writes through that handle.
        const TGameFile held = way == Way::InPlace ? OpenForWriting(m_save, false) : kNoFile;
        std::atomic<bool> gameDone{false};
        bool gameFailed = false;
        Clock::time_point gameEnd{};
        // Run with the hook cleared, so that its own writes are not hooked.
        // A write the system refuses the game (a name that is in use) is the
        // game's to retry, and counted apart.
        const auto game = [&] {
            const QString temp = QDir(m_o.Folder).filePath(QStringLiteral("game.tmp"));
            bool done = false;
            switch (way) {
                case Way::InPlace:
                    done = held != kNoFile && WriteAllTo(held, theirs);
                    break;
                case Way::Truncate: {
                    const TGameFile file = OpenForWriting(m_save, true);
                    if (file != kNoFile) {
                        done = WriteAllTo(file, theirs);
                        CloseGameFile(file);
                    }
                    break;
                }
                case Way::Rename:
                    done = WriteFile(temp, theirs) && RenameOverByGame(temp, m_save);
                    break;
            }
            gameEnd = Clock::now();
            gameFailed = !done;
            gameDone = done;
        };

        // Spinning rather than sleeping, which would round the moment up to
        // the scheduler's tick.
        std::thread randomGame;
        std::atomic<bool> go{false};
        std::atomic<Clock::rep> startedAt{0};
        g_moment = moment;
        if (moment == Moment::Random) {
            std::uniform_int_distribution<Clock::rep> pick(
                0, std::max<Clock::rep>(1, m_saveTime.count()));
            const Clock::duration delay(pick(m_random));
            randomGame = std::thread([&, delay] {
                while (!go) {
                }
                const Clock::time_point at =
                    Clock::time_point(Clock::duration(startedAt.load())) + delay;
                while (Clock::now() < at) {
                }
                game();
            });
        } else {
            g_game = game;
        }
        g_oldGoing = g_oldGone = Clock::time_point::max();
        g_watchOld = true;
        startedAt = Clock::now().time_since_epoch().count();
        go = true;
        const TQelFileDump::TSaveResult result = dump.SaveFileIfUnchanged(seen);
        const Clock::time_point saveEnd = Clock::now();
        g_watchOld = false;
        g_game = nullptr;
        if (randomGame.joinable()) randomGame.join();
        if (held != kNoFile) CloseGameFile(held);

        ++t.Rounds;
        if (gameFailed) ++t.GameFailed;
        const QByteArray now = ReadFile(m_save);
        const bool saved = result == TQelFileDump::TSaveResult::Saved;
        if (result == TQelFileDump::TSaveResult::ChangedMeanwhile) ++t.Asked;
        if (result == TQelFileDump::TSaveResult::Failed) ++t.Failed;
        if (gameDone && gameEnd <= saveEnd && saved && now != ours) ++t.FalseSuccess;
        // A write through the game's handle after its file lost its last
        // name reaches no file, whoever took the name; one that ends while
        // the name is being removed is simultaneous with it, and counted
        // apart.
        if (gameDone && gameEnd <= std::min(saveEnd, g_oldGoing)) {
            ++t.Concurrent;
            if (now != theirs) {
                ++t.Lost;
                if (saved) ++t.LostUnasked;
                // RACE_DEBUG=1: what became of each lost write.
                if (qEnvironmentVariableIsSet("RACE_DEBUG")) {
                    const auto us = [&](Clock::time_point at) {
                        return at == Clock::time_point::max()
                                   ? -1LL
                                   : static_cast<long long>(
                                         std::chrono::duration_cast<std::chrono::microseconds>(
                                             saveEnd - at)
                                             .count());
                    };
                    std::fprintf(stderr,
                                 "lost in round %d: result %d, the name holds %s; before the end "
                                 "of the write by %lld us the game ended, by %lld us the old "
                                 "file's name began to go\n",
                                 round, int(result),
                                 now == ours     ? "the editor's"
                                 : now == before ? "the old"
                                                 : "other",
                                 us(gameEnd), us(g_oldGoing));
                }
            }
        } else if (gameDone && gameEnd <= std::min(saveEnd, g_oldGone) && now != theirs) {
            ++t.AtRemoval;
        }
        for (const QString& name :
             QDir(m_o.Folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (name == QStringLiteral("robna01.dat")) continue;
            if (name.startsWith(QStringLiteral(".qelcopy."))) ++t.Leftovers;
            QFile::remove(QDir(m_o.Folder).filePath(name));
        }
    }

    std::chrono::microseconds SaveTime() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(m_saveTime);
    }

private:
    Options m_o;
    std::mt19937 m_random;
    QString m_save;
    Clock::duration m_saveTime{};
};

// A comma-separated list of names, or "all".
template <typename T, size_t N>
bool Pick(const std::string& list, const char* const (&names)[N], std::vector<T>& out) {
    if (list == "all") return true;
    out.clear();
    for (const QString& item : QString::fromStdString(list).split(u',')) {
        const auto at = std::find(std::begin(names), std::end(names), item.toStdString());
        if (at == std::end(names)) return false;
        out.push_back(T(at - std::begin(names)));
    }
    return !out.empty();
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--rounds") {
            o.Rounds = std::atoi(value().c_str());
        } else if (a == "--size") {
            o.Size = std::atoll(value().c_str());
        } else if (a == "--seed") {
            o.Seed = unsigned(std::strtoul(value().c_str(), nullptr, 10));
        } else if (a == "--way") {
            if (!Pick(value(), kWayNames, o.Ways)) return false;
        } else if (a == "--moment") {
            if (!Pick(value(), kMomentNames, o.Moments)) return false;
        } else if (o.Folder.isEmpty() && !a.empty() && a[0] != '-') {
            o.Folder = QString::fromLocal8Bit(argv[i]);
        } else {
            return false;
        }
    }
    return !o.Folder.isEmpty() && o.Rounds > 0 && o.Size > 16;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: race_write FOLDER [--rounds N] [--size BYTES] "
                     "[--way inplace,trunc,rename|all] [--moment random,look,check,exchange|all] "
                     "[--seed N]\n");
        return 2;
    }
    if (!QDir().mkpath(o.Folder)) return 2;
    InstallHooks();
    Race race(o);
    race.Calibrate();
    std::printf("%s: %lld-byte save, a write takes %lld us here\n", qPrintable(o.Folder),
                static_cast<long long>(o.Size), static_cast<long long>(race.SaveTime().count()));
    std::printf("%-8s %-9s %6s %10s %6s %5s %12s %10s %9s %7s %9s %11s\n", "way", "moment",
                "rounds", "concurrent", "asked", "lost", "lost-unasked", "at-removal", "false-ok",
                "failed", "leftovers", "game-failed");
    int lost = 0;
    for (const Way way : o.Ways) {
        for (const Moment moment : o.Moments) {
            Tally t;
            for (int r = 0; r < o.Rounds; ++r) race.Round(way, moment, r, t);
            std::printf("%-8s %-9s %6d %10d %6d %5d %12d %10d %9d %7d %9d %11d\n",
                        kWayNames[int(way)], kMomentNames[int(moment)], t.Rounds, t.Concurrent,
                        t.Asked, t.Lost, t.LostUnasked, t.AtRemoval, t.FalseSuccess, t.Failed,
                        t.Leftovers, t.GameFailed);
            std::fflush(stdout);
            lost += t.Lost;
        }
    }
    QFile::remove(QDir(o.Folder).filePath(QStringLiteral("robna01.dat")));
    return lost == 0 ? 0 : 1;
}
