#include "platform/core/filecopy.h"

#include "platform/core/posix/posixfile.h"
#include "platform/core/safewrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <cerrno>

namespace {

// The whole source, read before the target is touched: a source that cannot
// be read to its end then changes nothing, even where the target has to be
// rewritten in place.
bool ReadWhole(int fd, qint64 sizeHint, QByteArray& bytes) {
    bytes.clear();
    static constexpr qsizetype kChunk = 64 * 1024;
    if (sizeHint > 0) bytes.reserve(qsizetype(sizeHint) + kChunk);
    for (;;) {
        const qsizetype at = bytes.size();
        bytes.resize(at + kChunk);
        const ssize_t n = ::read(fd, bytes.data() + at, size_t(kChunk));
        if (n < 0 && errno == EINTR) {
            bytes.resize(at);
            continue;
        }
        bytes.resize(at + (n > 0 ? n : 0));
        if (n <= 0) return n == 0;
    }
}

TCopyFault FaultOf(TWriteFault fault) {
    switch (fault) {
        case TWriteFault::None:
            return TCopyFault::None;
        case TWriteFault::BadName:
            return TCopyFault::BadName;
        case TWriteFault::TargetIsFolder:
            return TCopyFault::TargetIsFolder;
        case TWriteFault::TargetIsSpecial:
            return TCopyFault::TargetIsSpecial;
        case TWriteFault::TargetReadOnly:
            return TCopyFault::TargetReadOnly;
        case TWriteFault::NoTemporary:
            return TCopyFault::NoTemporary;
        case TWriteFault::NoRoom:
            return TCopyFault::NoRoom;
        case TWriteFault::WriteFailed:
            return TCopyFault::WriteFailed;
        case TWriteFault::RenameFailed:
        case TWriteFault::Vetoed:  // never asked for
            return TCopyFault::RenameFailed;
    }
    return TCopyFault::WriteFailed;
}

TCopyFault Copy(const QString& source, const QString& target, TLinkAtTarget link) {
    QByteArray src;
    QByteArray dst;
    if (!EncodePath(source, src) || !EncodePath(target, dst) || dst.endsWith('/'))
        return TCopyFault::BadName;

    struct stat srcStat {};
    const int in = OpenRegularFile(src, srcStat);
    if (in < 0) return TCopyFault::SourceUnreadable;

    // A link that is to be replaced is no file of its own: whatever it
    // points to, the source among them, stays untouched.
    struct stat dstStat {};
    const int looked = link == TLinkAtTarget::Replace ? ::lstat(dst.constData(), &dstStat)
                                                      : ::stat(dst.constData(), &dstStat);
    if (looked == 0) {
        if (dstStat.st_dev == srcStat.st_dev && dstStat.st_ino == srcStat.st_ino) {
            ::close(in);
            return TCopyFault::SameFile;
        }
        if (S_ISDIR(dstStat.st_mode)) {
            ::close(in);
            return TCopyFault::TargetIsFolder;
        }
    }

    QByteArray bytes;
    const bool read = ReadWhole(in, srcStat.st_size, bytes);
    ::close(in);
    if (!read) return TCopyFault::ReadFailed;
    TWriteAttributes attributes;
    attributes.Mode = srcStat.st_mode & 07777;
    attributes.Times = TFileTimes{srcStat.st_atim, srcStat.st_mtim};
    attributes.Link = link;
    return FaultOf(ReplaceFileContent(target, bytes, attributes));
}

}  // namespace

bool CopyFileReplacing(const QString& source, const QString& target, TCopyFault* fault,
                       TLinkAtTarget link) {
    const TCopyFault f = Copy(source, target, link);
    if (fault) *fault = f;
    return f == TCopyFault::None;
}

TDeleteResult RemoveFile(const QString& path) {
    QByteArray bytes;
    if (!EncodePath(path, bytes)) return TDeleteResult::Missing;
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
