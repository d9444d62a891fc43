#include "platform/core/filecopy.h"

#include "platform/core/posix/posixfile.h"
#include "platform/core/safewrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>

TCopyFault CopyReplacing(const QString& source, const QString& target, TLinkAtTarget link) {
    QByteArray src;
    QByteArray dst;
    if (!EncodePath(source, src) || !EncodePath(target, dst) || dst.endsWith('/'))
        return TCopyFault::BadName;

    struct stat srcStat {};
    const TFd in(OpenRegularFile(src, srcStat));
    if (in.Get() < 0) return TCopyFault::SourceUnreadable;

    // A link that is to be replaced is no file of its own: whatever it
    // points to, the source among them, stays untouched.
    struct stat dstStat {};
    const int looked = link == TLinkAtTarget::Replace ? ::lstat(dst.constData(), &dstStat)
                                                      : ::stat(dst.constData(), &dstStat);
    if (looked == 0) {
        if (dstStat.st_dev == srcStat.st_dev && dstStat.st_ino == srcStat.st_ino)
            return TCopyFault::SameFile;
        if (S_ISDIR(dstStat.st_mode)) return TCopyFault::TargetIsFolder;
    }

    bool readFailed = false;
    const TContent content(
        [&](std::int64_t at, char* into, std::int64_t room) {
            const ssize_t n = ReadAt(in.Get(), into, size_t(room), off_t(at));
            readFailed = readFailed || n < 0;
            return std::int64_t(n);
        },
        qint64(srcStat.st_size));
    TWriteAttributes attributes;
    attributes.Mode = srcStat.st_mode & 07777;
    attributes.Times = TFileTimes{FileTimeOf(srcStat.st_atim), FileTimeOf(srcStat.st_mtim)};
    attributes.Link = link;
    const TWriteFault written = ReplaceFileContent(target, content, attributes);
    return readFailed && written != TWriteFault::None ? TCopyFault::ReadFailed
                                                      : CopyFaultOf(written);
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
