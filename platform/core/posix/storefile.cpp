#include "platform/core/storefile.h"

#include "platform/core/posix/posixfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

bool FolderWritableBytes(const QByteArray& file) {
    return ::access(FolderOf(file).constData(), W_OK | X_OK) == 0;
}

}  // namespace

ReadResult ReadStore(const QString& file, QByteArray& out, TFileStamp& stamp) {
    out.clear();
    // Not blocking: a pipe or a device at the store's name would otherwise
    // hold the window up before it is shown, and they are no store anyway.
    const TFd fd(::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadResult::Failed;
    stamp = StampOf(st);
    return ReadToEnd(fd.Get(), qint64(st.st_size), out) ? ReadResult::Ok : ReadResult::Failed;
}

ReadResult StampStore(const QString& file, TFileStamp& stamp) {
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    stamp = StampOf(st);
    return ReadResult::Ok;
}

bool FolderWritable(const QString& file) { return FolderWritableBytes(QFile::encodeName(file)); }

bool StoreWritable(const QString& file, bool justRead) {
    const QByteArray path = QFile::encodeName(file);
    struct stat st {};
    if (!justRead && (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))) return false;
    return ::access(path.constData(), R_OK | W_OK) == 0 && FolderWritableBytes(path);
}

bool ResolveStore(const QString& path, QString& file) {
    QByteArray given;
    if (!EncodePath(path, given)) return false;
    // Only a link at the store's own name changes what a replacement does:
    // the new file is made in the store's folder and renamed over its name,
    // and a folder reached through a link is the same folder either way.
    // So a store that is no link keeps the name it was given, for the cost
    // of one look instead of one per folder on the way; a relative name is
    // still made whole, since it would lead elsewhere from another folder.
    if (given.startsWith('/')) {
        struct stat st {};
        const bool found = ::lstat(given.constData(), &st) == 0;
        if (!found && errno != ENOENT) return false;
        if (!found || !S_ISLNK(st.st_mode)) {
            file = path;
            return true;
        }
    }
    // Another program may make the store between the two looks; then the
    // first is taken again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        char resolved[PATH_MAX];
        if (::realpath(given.constData(), resolved) != nullptr) {
            file = QFile::decodeName(resolved);
            return true;
        }
        if (errno != ENOENT) return false;
        struct stat st {};
        if (::lstat(given.constData(), &st) != 0) {
            if (errno != ENOENT) return false;
            file = path;
            return true;
        }
        // A link that leads nowhere stays one.
        if (S_ISLNK(st.st_mode)) return false;
    }
    return false;
}

// Earlier versions named their temporary "<store>.tmp-<pid>-<n>" and made
// it only under the store's lock; with the lock held, any such file is a
// leftover of a writer that was killed. Temporaries of today's writer are
// removed as the save's writer removes its own.
void RemoveStoreLeftovers(const QString& file) {
    const QByteArray path = QFile::encodeName(file);
    const QByteArray folder = FolderOf(path);
    RemoveStaleTemporaries(folder, path);
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray prefix = path.mid(slash + 1) + ".tmp-";
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return;
    const int dfd = ::dirfd(dir);
    // cppcheck-suppress readdirCalled ; one thread, and readdir_r is deprecated
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix)) continue;
        const QList<QByteArray> numbers = name.mid(prefix.size()).split('-');
        const auto isNumber = [](const QByteArray& n) {
            return !n.isEmpty() &&
                   std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (numbers.size() != 2 || !isNumber(numbers[0]) || !isNumber(numbers[1])) continue;
        struct stat st {};
        if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            ::unlinkat(dfd, entry->d_name, 0);
    }
    ::closedir(dir);
}

struct TStoreLock::THandle {
    explicit THandle(int f) : fd(f) {}
    TFd fd;
};

// The lock file is the user's own and never followed through a link: one
// planted in its place must not make us create the file it points to. A lock
// that another process keeps for long (anyone who can open the file may
// take it) is waited for a while only, so that closing a window never hangs
// on it; the store's save then gives up as on any other failure.
TStoreLock::TStoreLock(const QString& file) {
    auto handle = std::make_unique<THandle>(
        ::open(QFile::encodeName(file + QStringLiteral(".lock")).constData(),
               O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
    if (handle->fd.Get() < 0) return;
    struct stat st {};
    if (::fstat(handle->fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // One made by an earlier version may be open to others.
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::fchmod(handle->fd.Get(), 0600);
    constexpr int kWaitMs = 2000;
    constexpr int kStepMs = 10;
    for (int waited = 0; ::flock(handle->fd.Get(), LOCK_EX | LOCK_NB) != 0; waited += kStepMs) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kWaitMs) return;
        ::usleep(kStepMs * 1000);
    }
    m_handle = std::move(handle);
}

TStoreLock::~TStoreLock() = default;
