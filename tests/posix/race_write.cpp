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
// the editor moreover said "written" and so never asked. Exit status 1 when
// any game write was lost.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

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

namespace {

using Clock = std::chrono::steady_clock;

enum class Way { InPlace, Truncate, Rename };
enum class Moment { Random, Look, Check, Exchange };
const char* const kWayNames[] = {"inplace", "trunc", "rename"};
const char* const kMomentNames[] = {"random", "look", "check", "exchange"};

// What the game does at the hooked moment; cleared once it has run.
std::function<void()> g_game;
Moment g_moment = Moment::Random;
dev_t g_saveDevice = 0;
ino_t g_saveInode = 0;
QByteArray g_saveName;
// When the editor took the last name of the file it loaded: from then on a
// write through a handle to that file is lost whatever any writer does.
// g_oldGoing is taken as the editor calls for its removal, g_oldGone once
// that call has returned.
bool g_watchOld = false;
std::chrono::steady_clock::time_point g_oldGoing, g_oldGone;

bool NamesOldFile(int dirfd, const char* path) {
    struct stat st {};
    return ::fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == g_saveDevice &&
           st.st_ino == g_saveInode && st.st_nlink == 1;
}

void RunGameOnce() {
    std::function<void()> game;
    game.swap(g_game);
    if (game) game();
}

bool IsSaveName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return g_saveName == (slash ? slash + 1 : path);
}

}  // namespace

// The editor's replacement goes through one of these; the game's own writes
// run with the hook cleared.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the system's are "new"
extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                         unsigned int flags) {
    const bool hooked = g_game && IsSaveName(newpath);
    if (hooked && g_moment == Moment::Check) RunGameOnce();
    const auto called = std::chrono::steady_clock::now();
    const bool replacesOld =
        g_watchOld && !(flags & RENAME_EXCHANGE) && NamesOldFile(newdirfd, newpath);
    if (replacesOld) g_oldGoing = called;
    const int rc = int(::syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath, flags));
    const int err = errno;
    if (replacesOld && rc == 0) {
        g_oldGone = std::chrono::steady_clock::now();
        g_watchOld = false;
    }
    if (hooked && g_moment == Moment::Exchange && rc == 0) RunGameOnce();
    errno = err;
    return rc;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): as above
extern "C" int rename(const char* oldpath, const char* newpath) {
    return renameat2(AT_FDCWD, oldpath, AT_FDCWD, newpath, 0);
}

extern "C" int unlinkat(int fd, const char* name, int flag) {
    const auto called = std::chrono::steady_clock::now();
    const bool old = g_watchOld && NamesOldFile(fd, name);
    if (old) g_oldGoing = called;
    const int rc = int(::syscall(SYS_unlinkat, fd, name, flag));
    if (old && rc == 0) {
        g_oldGone = std::chrono::steady_clock::now();
        g_watchOld = false;
    }
    return rc;
}

extern "C" int unlink(const char* name) { return unlinkat(AT_FDCWD, name, 0); }

// The last look reads the save through a handle of its own.
extern "C" ssize_t read(int fd, void* buf, size_t nbytes) {
    struct stat st {};
    if (g_game && g_moment == Moment::Look && ::fstat(fd, &st) == 0 &&
        st.st_dev == g_saveDevice && st.st_ino == g_saveInode)
        RunGameOnce();
    return ::syscall(SYS_read, fd, buf, nbytes);
}

namespace {

bool WriteAllTo(int fd, const QByteArray& bytes) {
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + at, size_t(bytes.size() - at), at);
        if (n <= 0) return false;
        at += n;
    }
    return true;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = WriteAllTo(fd, bytes);
    return ::close(fd) == 0 && ok;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Tally {
    int Rounds = 0;
    int Concurrent = 0;     // game writes that ended before the editor's write did
    int Asked = 0;          // the editor said the file had changed
    int Lost = 0;           // a game write not at the name afterwards
    int LostUnasked = 0;    // ... and the editor said it had written
    int FalseSuccess = 0;   // "written", and the name holds the game's
    int Failed = 0;
    int Leftovers = 0;
    int AtRemoval = 0;      // lost, ending during the removal of the old file's name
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
        : m_o(o), m_random(o.Seed), m_save(QDir(o.Folder).filePath(QStringLiteral("robna01.dat"))) {
        g_saveName = QByteArrayLiteral("robna01.dat");
    }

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
        struct stat st {};
        ::stat(QFile::encodeName(m_save).constData(), &st);
        g_saveDevice = st.st_dev;
        g_saveInode = st.st_ino;

        // A game that keeps its save open writes through that handle.
        const int held = way == Way::InPlace
                             ? ::open(QFile::encodeName(m_save).constData(), O_WRONLY | O_CLOEXEC)
                             : -1;
        std::atomic<bool> gameDone{false};
        Clock::time_point gameEnd{};
        // Run with the hook cleared, so that its own writes are not hooked.
        const auto game = [&] {
            const QString temp = QDir(m_o.Folder).filePath(QStringLiteral("game.tmp"));
            switch (way) {
                case Way::InPlace:
                    WriteAllTo(held, theirs);
                    break;
                case Way::Truncate: {
                    const int fd =
                        ::open(QFile::encodeName(m_save).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                    if (fd >= 0) {
                        WriteAllTo(fd, theirs);
                        ::close(fd);
                    }
                    break;
                }
                case Way::Rename:
                    WriteFile(temp, theirs);
                    ::syscall(SYS_renameat2, AT_FDCWD, QFile::encodeName(temp).constData(),
                              AT_FDCWD, QFile::encodeName(m_save).constData(), 0);
                    break;
            }
            gameEnd = Clock::now();
            gameDone = true;
        };

        // Spinning rather than sleeping, which would round the moment up to
        // the scheduler's tick.
        std::thread randomGame;
        std::atomic<bool> go{false};
        std::atomic<Clock::rep> startedAt{0};
        g_moment = moment;
        if (moment == Moment::Random) {
            std::uniform_int_distribution<Clock::rep> pick(0, std::max<Clock::rep>(1, m_saveTime.count()));
            const Clock::duration delay(pick(m_random));
            randomGame = std::thread([&, delay] {
                while (!go) {
                }
                const Clock::time_point at = Clock::time_point(Clock::duration(startedAt.load())) + delay;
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
        if (held >= 0) ::close(held);

        ++t.Rounds;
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
                                 now == ours ? "the editor's" : now == before ? "the old" : "other",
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
    Race race(o);
    race.Calibrate();
    std::printf("%s: %lld-byte save, a write takes %lld us here\n", qPrintable(o.Folder),
                static_cast<long long>(o.Size), static_cast<long long>(race.SaveTime().count()));
    std::printf("%-8s %-9s %6s %10s %6s %5s %12s %10s %9s %7s %9s\n", "way", "moment", "rounds",
                "concurrent", "asked", "lost", "lost-unasked", "at-removal", "false-ok", "failed",
                "leftovers");
    int lost = 0;
    for (const Way way : o.Ways) {
        for (const Moment moment : o.Moments) {
            Tally t;
            for (int r = 0; r < o.Rounds; ++r) race.Round(way, moment, r, t);
            std::printf("%-8s %-9s %6d %10d %6d %5d %12d %10d %9d %7d %9d\n", kWayNames[int(way)],
                        kMomentNames[int(moment)], t.Rounds, t.Concurrent, t.Asked, t.Lost,
                        t.LostUnasked, t.AtRemoval, t.FalseSuccess, t.Failed, t.Leftovers);
            std::fflush(stdout);
            lost += t.Lost;
        }
    }
    QFile::remove(QDir(o.Folder).filePath(QStringLiteral("robna01.dat")));
    return lost == 0 ? 0 : 1;
}
