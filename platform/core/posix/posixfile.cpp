#include "platform/core/posix/posixfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kTempPrefix[] = ".qelcopy.";
constexpr qsizetype kTempPrefixSize = sizeof(kTempPrefix) - 1;
constexpr qsizetype kTempRandomSize = 6;
// The unfinished mark: set on a temporary before anything else can see it,
// taken off before it becomes the target.
constexpr char kMarkName[] = "user.robna_e.unfinished";
constexpr char kMarkValue[] = "robna_e temporary";
constexpr size_t kMarkValueSize = sizeof(kMarkValue) - 1;

void Mark(int fd) {
    // Where the file system keeps no such attribute, the file goes unmarked:
    // a leftover then stays, which is the safe way to be wrong.
    if (::fsetxattr(fd, kMarkName, kMarkValue, kMarkValueSize, 0) != 0) {
    }
}

bool IsMarked(int fd) {
    char value[kMarkValueSize + 1];
    const ssize_t n = ::fgetxattr(fd, kMarkName, value, sizeof value);
    return n == ssize_t(kMarkValueSize) && std::memcmp(value, kMarkValue, kMarkValueSize) == 0;
}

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

bool WriteAllAt(int fd, QByteArrayView bytes, off_t at) {
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(left), at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= n;
        at += n;
    }
    return true;
}

ssize_t ReadAt(int fd, char* into, size_t room, off_t at) {
    for (;;) {
        const ssize_t n = ::pread(fd, into, room, at);
        if (n >= 0 || errno != EINTR) return n;
    }
}

namespace {

// A buffer of many megabytes is better faulted in a huge page at a time,
// where the system gives them on request: its pages then cost one fault
// each 2 MiB rather than each 4 KiB, which for a large file is most of the
// time its read takes. Only the whole huge pages inside it are marked.
void PreferHugePages(char* data, qsizetype size) {
#ifdef MADV_HUGEPAGE
    constexpr qsizetype kHuge = 2 * 1024 * 1024;
    if (size < 4 * kHuge) return;
    const auto misaligned = qsizetype(reinterpret_cast<std::uintptr_t>(data) % kHuge);
    const qsizetype skip = misaligned ? kHuge - misaligned : 0;
    const qsizetype whole = (size - skip) / kHuge * kHuge;
    // Only advice: without it the pages come as they always do.
    ::madvise(data + skip, size_t(whole), MADV_HUGEPAGE);
#else
    (void)data, (void)size;
#endif
}

}  // namespace

bool ReadToEnd(int fd, qint64 sizeHint, QByteArray& out) {
    static constexpr qsizetype kChunk = 16384;
    // One byte more than the size, to see the end without growing: resize()
    // would round the buffer up to twice the file.
    out = QByteArray(qsizetype(qMax<qint64>(sizeHint, 0)) + 1, Qt::Uninitialized);
    PreferHugePages(out.data(), out.size());
    qsizetype got = 0;
    for (;;) {
        if (got == out.size()) out.resize(got + kChunk);
        const qsizetype room = out.size() - got;
        const ssize_t n = ::read(fd, out.data() + got, size_t(room));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            out.clear();
            return false;
        }
        got += n;
        if (n < room && got == sizeHint) break;
    }
    out.resize(got);
    return true;
}

TFileStamp StampOf(const struct stat& st) {
    return {qint64(st.st_size),        qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec),
            qint64(st.st_dev),         qint64(st.st_ino),         qint64(st.st_ctim.tv_sec),
            qint64(st.st_ctim.tv_nsec)};
}

TFileTime FileTimeOf(const struct timespec& t) {
    return {std::int64_t(t.tv_sec), std::int64_t(t.tv_nsec)};
}

struct timespec TimespecOf(const TFileTime& t) {
    struct timespec ts {};
    ts.tv_sec = time_t(t.Sec);
    ts.tv_nsec = long(t.Nsec);
    return ts;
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
// write still under way in this very process is kept too. A name alone
// proves nothing (the target itself, or a file of the user's, may look
// alike), so only a file that carries our unfinished mark and has no other
// name is taken for a leftover. How many went.
int RemoveStaleTemporaries(const QByteArray& folder, const QByteArray& keep) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return 0;
    struct stat kept {};
    const bool keepIsThere = !keep.isEmpty() && ::stat(keep.constData(), &kept) == 0;
    const QByteArray keepName = keep.mid(keep.lastIndexOf('/') + 1);
    int removed = 0;
    const int dfd = ::dirfd(dir);
    // cppcheck-suppress readdirCalled ; one thread, and readdir_r is deprecated
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTempName(entry->d_name) || keepName == entry->d_name) continue;
        const TFd fd(::openat(dfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.Get() < 0) continue;
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            st.st_nlink != 1)
            continue;
        if (keepIsThere && st.st_dev == kept.st_dev && st.st_ino == kept.st_ino) continue;
        if (!IsMarked(fd.Get()) || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;
        // The name may have been given to another file since it was opened.
        struct stat byName {};
        if (::fstatat(dfd, entry->d_name, &byName, AT_SYMLINK_NOFOLLOW) != 0 ||
            byName.st_dev != st.st_dev || byName.st_ino != st.st_ino)
            continue;
        if (::unlinkat(dfd, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool UnmarkTemporary(int fd) {
    if (::fremovexattr(fd, kMarkName) == 0) return true;
    return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP;
}

bool NameIsFile(const QByteArray& path, int fd) {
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
    int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::flock(fd, LOCK_EX);
        Mark(fd);
        return fd;
    }
    if (!UnnamedUnsupported(errno)) return fd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path = InFolder(folder, TempName());
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Until it is locked, another writer may take it for a dead
            // one's; such a one has removed it by the time the lock is ours.
            ::flock(fd, LOCK_EX);
            if (NameIsFile(path, fd)) {
                Mark(fd);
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
