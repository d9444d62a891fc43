#include "platform/safewrite.h"

#include "platform/posix/posixfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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

bool PwriteAll(int fd, QByteArrayView content) {
    const char* data = content.data();
    qsizetype left = content.size();
    off_t at = 0;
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

// Every writer holds a lock on its temporary file until the file has its
// final name, so one that nobody holds was left by a process that died. A
// writer that loses its temporary to this between making and locking it only
// sees its rename fail; nothing else is touched.
void RemoveStaleTemporaries(const QByteArray& folder) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return;
    const int dfd = ::dirfd(dir);
    // cppcheck-suppress readdirCalled ; one thread, and readdir_r is deprecated
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTempName(entry->d_name)) continue;
        const TFd fd(::openat(dfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.Get() < 0) continue;
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) ::unlinkat(dfd, entry->d_name, 0);
    }
    ::closedir(dir);
}

bool UnnamedUnsupported(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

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
            tempName = path;
            return fd;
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

// Mode and times for a file written whole; the times last, since every
// write before them would move the modification time again.
bool SetAttributes(int fd, const TWriteAttributes& attributes, const struct stat* old) {
    if (old && (old->st_uid != ::geteuid() || old->st_gid != ::getegid())) {
        // Only a privileged process may give the file away; best effort.
        if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
        }
    }
    if (attributes.Mode) {
        if (::fchmod(fd, *attributes.Mode & 07777) != 0) return false;
    } else if (old) {
        if (::fchmod(fd, old->st_mode & 07777) != 0) return false;
    }
    if (attributes.Times) {
        const struct timespec times[2] = {attributes.Times->Access, attributes.Times->Modified};
        if (::futimens(fd, times) != 0) return false;
    }
    return true;
}

// File systems that write every changed block anew: a reservation does not
// cover an overwrite there, so even a rewrite of the same length can run out
// of room halfway.
bool CopiesOnWrite(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return true;
    constexpr unsigned long kBtrfs = 0x9123683E, kZfs = 0x2FC12FC1, kBcachefs = 0xCA451A4E;
    const auto type = static_cast<unsigned long>(fs.f_type);
    return type == kBtrfs || type == kZfs || type == kBcachefs;
}

// The folder refuses new files, so the file is overwritten where it lies.
// Whatever can fail for want of room fails before the first byte changes.
TWriteFault RewriteInPlace(const QByteArray& target, QByteArrayView content,
                           const TWriteAttributes& attributes) {
    const TFd fd(::open(target.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) return TWriteFault::NoTemporary;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || CopiesOnWrite(fd.Get()))
        return TWriteFault::NoTemporary;

    // Not every file system's reservation looks at the file-size limit.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        rlim_t(content.size()) > limit.rlim_cur)
        return TWriteFault::NoRoom;
    // Blocks for every byte, the size kept, so that no write below can run
    // out of room. Without a reservation the rewrite could stop halfway on
    // a full disk, and that is worse than no write at all.
    if (!content.isEmpty() &&
        ::fallocate(fd.Get(), FALLOC_FL_KEEP_SIZE, 0, off_t(content.size())) != 0) {
        return (errno == EOPNOTSUPP || errno == ENOSYS) ? TWriteFault::NoTemporary
                                                        : TWriteFault::NoRoom;
    }

    if (!PwriteAll(fd.Get(), content) || ::ftruncate(fd.Get(), off_t(content.size())) != 0)
        return TWriteFault::WriteFailed;
    // The bytes are in; mode and times are kept where this user may set them.
    SetAttributes(fd.Get(), attributes, nullptr);
    if (::fsync(fd.Get()) != 0) return TWriteFault::WriteFailed;
    return TWriteFault::None;
}

}  // namespace

TWriteFault ReplaceFileContent(const QString& target, QByteArrayView content,
                               const TWriteAttributes& attributes) {
    QByteArray dst;
    if (!EncodePath(target, dst) || dst.endsWith('/')) return TWriteFault::BadName;

    struct stat old {};
    const bool exists = ::stat(dst.constData(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode)) return TWriteFault::TargetIsFolder;
        // A rename would put a file in place of a device node.
        if (!S_ISREG(old.st_mode)) return TWriteFault::TargetIsSpecial;
        // Replacing the name of a link would cut it loose from its file;
        // replace the file it points to instead.
        struct stat linkStat {};
        if (::lstat(dst.constData(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode)) {
            char resolved[PATH_MAX];
            if (::realpath(dst.constData(), resolved) != nullptr) dst = QByteArray(resolved);
        }
        // A rename would replace a protected file as readily as any other.
        if (::faccessat(AT_FDCWD, dst.constData(), W_OK, AT_EACCESS) != 0)
            return TWriteFault::TargetReadOnly;
    }

    const QByteArray folder = FolderOf(dst);
    QByteArray tempName;
    TFd fd(OpenTemporary(folder, tempName));
    if (fd.Get() < 0) {
        const int err = errno;
        if ((err == EACCES || err == EPERM) && exists)
            return RewriteInPlace(dst, content, attributes);
        return (err == ENOSPC || err == EDQUOT) ? TWriteFault::NoRoom : TWriteFault::NoTemporary;
    }
    // Marks the temporary as in use until it has the target's name.
    ::flock(fd.Get(), LOCK_EX);

    const auto discard = [&](TWriteFault fault) {
        if (!tempName.isEmpty()) ::unlink(tempName.constData());
        return fault;
    };
    if (!PwriteAll(fd.Get(), content) ||
        !SetAttributes(fd.Get(), attributes, exists ? &old : nullptr) || ::fsync(fd.Get()) != 0)
        return discard(TWriteFault::WriteFailed);
    if (tempName.isEmpty() && !LinkTemporary(fd.Get(), folder, tempName))
        return discard(TWriteFault::RenameFailed);
    if (::rename(tempName.constData(), dst.constData()) != 0)
        return discard(TWriteFault::RenameFailed);
    fd.Close();
    SyncFolder(folder);
    RemoveStaleTemporaries(folder);
    return TWriteFault::None;
}
