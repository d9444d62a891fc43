#include "platform/posix/posixfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kTempPrefix[] = ".qelcopy.";
constexpr qsizetype kTempPrefixSize = sizeof(kTempPrefix) - 1;
constexpr qsizetype kTempRandomSize = 6;

QByteArray InFolder(const QByteArray& folder, const QByteArray& name) {
    return folder + (folder.endsWith('/') ? "" : "/") + name;
}

QByteArray TempName() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name(kTempPrefix);
    for (qsizetype i = 0; i < kTempRandomSize; ++i)
        name += kChars[QRandomGenerator::global()->bounded(int(sizeof(kChars) - 1))];
    return name;
}

bool IsTempName(const char* name) {
    if (std::strncmp(name, kTempPrefix, kTempPrefixSize) != 0) return false;
    const char* rest = name + kTempPrefixSize;
    if (std::strlen(rest) != size_t(kTempRandomSize)) return false;
    for (const char* p = rest; *p; ++p) {
        const char c = *p;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool UnnamedUnsupported(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

}  // namespace

int TFd::Close() {
    if (m_fd < 0) return 0;
    const int saved = errno;
    const int rc = ::close(m_fd);
    if (rc == 0) errno = saved;
    m_fd = -1;
    return rc;
}

bool EncodePath(const QString& path, QByteArray& bytes) {
    bytes = QFile::encodeName(path);
    return !bytes.isEmpty() && !bytes.contains('\0');
}

int OpenRegularFile(const QByteArray& path, struct stat& st) {
    if (::stat(path.constData(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // Non-blocking, since a FIFO may have taken the name since the look.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

void SyncFolder(const QByteArray& folder) {
    const TFd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) ::fsync(fd.Get());
}

// Every writer holds a lock on its temporary file until the file has its
// final name, so one that nobody holds was left by a process that died. A
// lock is held by one open file, not by a process, so the temporary of a
// write still under way in this very process is kept too. How many went.
int RemoveStaleTemporaries(const QByteArray& folder) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return 0;
    int removed = 0;
    const int dfd = ::dirfd(dir);
    // cppcheck-suppress readdirCalled ; one thread, and readdir_r is deprecated
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTempName(entry->d_name)) continue;
        const TFd fd(::openat(dfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.Get() < 0) continue;
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dfd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

static bool NameIsFile(const QByteArray& path, int fd) {
    struct stat byName {};
    struct stat byFd {};
    return ::stat(path.constData(), &byName) == 0 && ::fstat(fd, &byFd) == 0 &&
           byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

// A new empty file in the folder that nobody else can reach: unnamed where
// the file system offers it (tempName then stays empty), else under a fresh
// hidden name. -1 with errno set when the folder allows neither.
int OpenTemporary(const QByteArray& folder, QByteArray& tempName) {
    tempName.clear();
    int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 || !UnnamedUnsupported(errno)) return fd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path = InFolder(folder, TempName());
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Until it is locked, another writer may take it for a dead
            // one's; such a one has removed it by the time the lock is ours.
            ::flock(fd, LOCK_EX);
            if (NameIsFile(path, fd)) {
                tempName = path;
                return fd;
            }
            ::close(fd);
            continue;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Gives an unnamed file a fresh hidden name beside the target.
bool LinkTemporary(int fd, const QByteArray& folder, QByteArray& tempName) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path = InFolder(folder, TempName());
        // The first needs a privilege, the second a mounted /proc.
        if (::linkat(fd, "", AT_FDCWD, path.constData(), AT_EMPTY_PATH) == 0 ||
            (errno != EEXIST &&
             ::linkat(AT_FDCWD, self, AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0)) {
            tempName = path;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}
