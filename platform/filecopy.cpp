#include "platform/filecopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// A path as the file system sees it; false when it cannot be passed on
// whole (a NUL would silently cut it to another name).
bool Encode(const QString& path, QByteArray& bytes) {
    bytes = QFile::encodeName(path);
    return !bytes.isEmpty() && !bytes.contains('\0');
}

// The folder part of a path, for the temporary file: "." for a bare name.
QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

int CloseKeepingErrno(int fd) {
    const int saved = errno;
    const int rc = ::close(fd);
    errno = saved;
    return rc;
}

bool WriteAllBytes(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies what is left of `in` to `out`; sets the fault when it stops short.
bool CopyBytes(int in, int out, TCopyFault& fault) {
    static constexpr size_t kChunk = 64 * 1024;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), kChunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            fault = TCopyFault::ReadFailed;
            return false;
        }
        if (n == 0) return true;
        if (!WriteAllBytes(out, buffer.constData(), static_cast<size_t>(n))) {
            fault = TCopyFault::WriteFailed;
            return false;
        }
    }
}

// Makes the rename itself durable. The target has its new content by now
// whatever happens here, so a failure is not reported.
void SyncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

TCopyFault Copy(const QString& source, const QString& target) {
    QByteArray src;
    QByteArray dst;
    if (!Encode(source, src) || !Encode(target, dst) || dst.endsWith('/'))
        return TCopyFault::BadName;

    // Non-blocking so that a FIFO given as the source cannot hang us before
    // we see it is not a regular file; it changes nothing for regular files.
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return TCopyFault::SourceUnreadable;
    struct stat srcStat {};
    if (::fstat(in, &srcStat) != 0 || !S_ISREG(srcStat.st_mode)) {
        ::close(in);
        return TCopyFault::SourceUnreadable;
    }

    struct stat dstStat {};
    if (::stat(dst.constData(), &dstStat) == 0) {
        if (dstStat.st_dev == srcStat.st_dev && dstStat.st_ino == srcStat.st_ino) {
            ::close(in);
            return TCopyFault::SameFile;
        }
        if (S_ISDIR(dstStat.st_mode)) {
            ::close(in);
            return TCopyFault::TargetIsFolder;
        }
        // Replacing the name of a link would cut it loose from its file;
        // replace the file it points to instead.
        struct stat linkStat {};
        if (::lstat(dst.constData(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode)) {
            char resolved[PATH_MAX];
            if (::realpath(dst.constData(), resolved) != nullptr) dst = QByteArray(resolved);
        }
    }

    const QByteArray folder = FolderOf(dst);
    QByteArray tempPath = folder + (folder.endsWith('/') ? "" : "/") + ".qelcopy.XXXXXX";
    const int out = ::mkostemp(tempPath.data(), O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return TCopyFault::NoTemporary;
    }

    TCopyFault fault = TCopyFault::None;
    if (CopyBytes(in, out, fault)) {
        // Times last: every write before would move the modification time.
        const struct timespec times[2] = {srcStat.st_atim, srcStat.st_mtim};
        if (::fchmod(out, srcStat.st_mode & 07777) != 0 || ::futimens(out, times) != 0 ||
            ::fsync(out) != 0)
            fault = TCopyFault::WriteFailed;
    }
    ::close(in);
    if (CloseKeepingErrno(out) != 0 && fault == TCopyFault::None) fault = TCopyFault::WriteFailed;
    if (fault == TCopyFault::None && ::rename(tempPath.constData(), dst.constData()) != 0)
        fault = TCopyFault::RenameFailed;
    if (fault != TCopyFault::None) {
        ::unlink(tempPath.constData());
        return fault;
    }
    SyncFolder(folder);
    return TCopyFault::None;
}

}  // namespace

bool CopyFileReplacing(const QString& source, const QString& target, TCopyFault* fault) {
    const TCopyFault f = Copy(source, target);
    if (fault) *fault = f;
    return f == TCopyFault::None;
}

TDeleteResult DeleteFile(const QString& path) {
    QByteArray bytes;
    if (!Encode(path, bytes)) return TDeleteResult::Missing;
    if (bytes.endsWith('/')) {
        // Such a name asks for a folder, and folders are not deleted here;
        // whatever stands at the name without its slashes stays, so it is
        // not reported as missing.
        while (bytes.size() > 1 && bytes.endsWith('/')) bytes.chop(1);
        struct stat st {};
        return ::lstat(bytes.constData(), &st) == 0 ? TDeleteResult::Failed
                                                    : TDeleteResult::Missing;
    }
    if (::unlink(bytes.constData()) == 0) return TDeleteResult::Deleted;
    // ENOTDIR: a regular file stands where a folder of the path should be,
    // so no file of that name can exist either.
    return (errno == ENOENT || errno == ENOTDIR) ? TDeleteResult::Missing : TDeleteResult::Failed;
}
