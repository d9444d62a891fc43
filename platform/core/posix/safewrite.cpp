#include "platform/core/safewrite.h"

#include "platform/core/posix/posixfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A large file is handed to the disk a step at a time as it is written, so
// that the flush at its end waits for the last step rather than for all.
constexpr qsizetype kWriteBackStep = 4 * 1024 * 1024;

void StartWriteBack(int fd, off_t at, off_t size) {
#ifdef SYNC_FILE_RANGE_WRITE
    // Only a start: the flush after the whole file is what makes it durable.
    ::sync_file_range(fd, at, size, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd, (void)at, (void)size;
#endif
}

// Writes the content into the new file from its start; how many bytes in
// `written`.
bool WriteContent(int fd, const TContent& content, off_t& written) {
    QByteArray buffer;
    written = 0;
    for (;;) {
        const std::optional<QByteArrayView> piece = content.PieceAt(written, buffer);
        if (!piece) {
            errno = EIO;
            return false;
        }
        if (piece->isEmpty()) return true;
        for (QByteArrayView left = *piece; !left.isEmpty();) {
            const QByteArrayView step = left.first(std::min(left.size(), kWriteBackStep));
            if (!WriteAllAt(fd, step, written)) return false;
            StartWriteBack(fd, written, off_t(step.size()));
            written += off_t(step.size());
            left = left.sliced(step.size());
        }
    }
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
        const struct timespec times[2] = {TimespecOf(attributes.Times->Access),
                                          TimespecOf(attributes.Times->Modified)};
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

// A failed reservation can keep the blocks it took past the end of the file
// (ext4 does), and on a full disk those are the last ones. Cutting the file
// to its own size frees every block past it; the cut moves the file's times,
// so they are put back where this user may.
void GiveBackReservation(int fd, const struct stat& before) {
    struct stat now {};
    if (::fstat(fd, &now) != 0 || now.st_blocks <= before.st_blocks) return;
    if (::ftruncate(fd, before.st_size) != 0) return;
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    if (::futimens(fd, times) != 0) {
        // Not this user's file: its bytes are as they were all the same.
    }
}

// The folder refuses new files, so the file is overwritten where it lies.
// Whatever can fail for want of room fails before the first byte changes.
// Where the name is to be the file's own, a file with other names too is
// not written: every one of them would see the new bytes.
TWriteFault RewriteInPlace(const QByteArray& target, QByteArrayView content,
                           const TWriteAttributes& attributes,
                           const std::function<bool()>& mayReplace) {
    const TFd fd(::open(target.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) return TWriteFault::NoTemporary;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || CopiesOnWrite(fd.Get()))
        return TWriteFault::NoTemporary;
    if (attributes.Link == TLinkAtTarget::Replace && st.st_nlink > 1)
        return TWriteFault::NoTemporary;

    // Not every file system's reservation looks at the file-size limit.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        rlim_t(content.size()) > limit.rlim_cur)
        return TWriteFault::NoRoom;
    if (mayReplace && !mayReplace()) return TWriteFault::Vetoed;
    // Blocks for every byte, the size kept, so that no write below can run
    // out of room. Without a reservation the rewrite could stop halfway on
    // a full disk, and that is worse than no write at all.
    if (!content.isEmpty() &&
        ::fallocate(fd.Get(), FALLOC_FL_KEEP_SIZE, 0, off_t(content.size())) != 0) {
        const int err = errno;
        GiveBackReservation(fd.Get(), st);
        return (err == EOPNOTSUPP || err == ENOSYS) ? TWriteFault::NoTemporary
                                                    : TWriteFault::NoRoom;
    }

    if (!WriteAllAt(fd.Get(), content, 0) || ::ftruncate(fd.Get(), off_t(content.size())) != 0)
        return TWriteFault::WriteFailed;
    // The bytes are in; mode and times are kept where this user may set them.
    SetAttributes(fd.Get(), attributes, nullptr);
    if (::fsync(fd.Get()) != 0) return TWriteFault::WriteFailed;
    return TWriteFault::None;
}

bool IsOutOfRoom(int err) { return err == ENOSPC || err == EDQUOT; }

// Nothing has written to the file at path since st was taken: the last
// moment's look, as close to the file's end as it can be.
bool Unchanged(const QByteArray& path, const struct stat& st) {
    struct stat now {};
    return ::lstat(path.constData(), &now) == 0 && now.st_dev == st.st_dev &&
           now.st_ino == st.st_ino && now.st_size == st.st_size &&
           now.st_mtim.tv_sec == st.st_mtim.tv_sec && now.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
}

int Exchange(const QByteArray& from, const QByteArray& to, unsigned flags) {
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags);
}

// The file system or the kernel offers no such rename.
bool ExchangeUnsupported(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// The old file, out under the temporary's name, goes back under the target's.
// Should yet another file have taken the target's name meanwhile (the game
// saved once more), that one is the newest and goes back instead; the old
// one then stays under the temporary's name rather than be deleted.
void PutBack(int fd, const QByteArray& temp, const QByteArray& dst) {
    if (Exchange(temp, dst, RENAME_EXCHANGE) != 0) {
        if (::rename(temp.constData(), dst.constData()) == 0) SyncFolder(FolderOf(dst));
        return;
    }
    if (NameIsFile(temp, fd))
        ::unlink(temp.constData());
    else
        Exchange(temp, dst, RENAME_EXCHANGE);
    SyncFolder(FolderOf(dst));
}

// Whether the name leads to the open file and that file holds the content
// (as many bytes as were written): a game that saved right after the
// replacement has the last word, and the write must not say that it has.
// Read content is not read again for this: its source may have changed
// since (the game saved once more), and the copy stands as it was made.
bool NameHolds(const QByteArray& dst, int fd, const TContent& content, off_t size) {
    struct stat st {};
    if (!NameIsFile(dst, fd) || ::fstat(fd, &st) != 0 || st.st_size != size) return false;
    const std::optional<QByteArrayView> bytes = content.AtHand();
    if (!bytes) return true;
    // Reading must not move the access time the file was given; where it
    // would, the bytes are not compared.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NOATIME) != 0) return true;
    static constexpr qsizetype kChunk = 64 * 1024;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (qsizetype at = 0; at < bytes->size();) {
        const ssize_t n = ReadAt(fd, chunk.data(), size_t(qMin(kChunk, bytes->size() - at)), at);
        if (n <= 0 || std::memcmp(chunk.constData(), bytes->data() + at, size_t(n)) != 0)
            return false;
        at += n;
    }
    return true;
}

// Gives the finished temporary the target's name. With cameOut, by an
// exchange where the file system offers it, so that whatever stood at the
// name right then is looked at once more and put back when it is not what
// the caller saw. The file that came out is looked at last and removed at
// once: a write to it through a handle kept open is seen up to that moment.
TWriteFault TakeName(int fd, const QByteArray& temp, const QByteArray& dst, const TContent& content,
                     off_t size, const std::function<bool()>& mayReplace, const TCameOut& cameOut) {
    const QByteArray folder = FolderOf(dst);
    const TWriteFault other = mayReplace ? TWriteFault::Vetoed : TWriteFault::RenameFailed;
    if (cameOut) {
        if (Exchange(temp, dst, RENAME_EXCHANGE) == 0) {
            SyncFolder(folder);
            RemoveStaleTemporaries(folder, dst);
            struct stat out {};
            if (::lstat(temp.constData(), &out) != 0 || !S_ISREG(out.st_mode) ||
                !cameOut(StampOf(out), nullptr)) {
                PutBack(fd, temp, dst);
                return TWriteFault::Vetoed;
            }
            // Another save that came after this one stays, and the old file
            // is older still.
            const bool held = NameHolds(dst, fd, content, size);
            if (held && !Unchanged(temp, out)) {
                PutBack(fd, temp, dst);
                return TWriteFault::Vetoed;
            }
            ::unlink(temp.constData());
            return held ? TWriteFault::None : TWriteFault::Vetoed;
        }
        const int err = errno;
        if (err == ENOENT) {
            // The name is free: the new file takes it only if it still is.
            if (!cameOut(std::nullopt, nullptr)) {
                ::unlink(temp.constData());
                return TWriteFault::Vetoed;
            }
            if (Exchange(temp, dst, RENAME_NOREPLACE) == 0) {
                SyncFolder(folder);
                RemoveStaleTemporaries(folder, dst);
                return NameHolds(dst, fd, content, size) ? TWriteFault::None : TWriteFault::Vetoed;
            }
            if (errno == EEXIST) {
                ::unlink(temp.constData());
                return TWriteFault::Vetoed;
            }
        }
        if (err != ENOENT && !ExchangeUnsupported(err)) {
            ::unlink(temp.constData());
            errno = err;
            return TWriteFault::RenameFailed;
        }
    }
    if (::rename(temp.constData(), dst.constData()) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        errno = err;
        return TWriteFault::RenameFailed;
    }
    SyncFolder(folder);
    // A leftover may have been in use still the first time round.
    RemoveStaleTemporaries(folder, dst);
    return NameHolds(dst, fd, content, size) ? TWriteFault::None : other;
}

// The rule's way: a temporary of our own beside the target, written, synced
// and given the target's name; in a folder that refuses new files, the old
// file (if any) rewritten in place. noRoom tells a failure for want of room
// on the disk, which a leftover may have taken.
TWriteFault WriteBeside(const QByteArray& dst, const TContent& content,
                        const TWriteAttributes& attributes, const struct stat* old,
                        const std::function<bool()>& mayReplace, const TCameOut& cameOut,
                        bool& noRoom) {
    noRoom = false;
    const QByteArray folder = FolderOf(dst);
    QByteArray tempName;
    // Locked until it has the target's name, and marked as unfinished.
    TFd fd(OpenTemporary(folder, tempName));
    if (fd.Get() < 0) {
        const int err = errno;
        if ((err == EACCES || err == EPERM) && old && attributes.MayRewriteInPlace) {
            QByteArray hold;
            const std::optional<QByteArrayView> whole = content.Whole(hold);
            if (!whole) return TWriteFault::WriteFailed;
            return RewriteInPlace(dst, *whole, attributes, mayReplace);
        }
        noRoom = IsOutOfRoom(err);
        return noRoom ? TWriteFault::NoRoom : TWriteFault::NoTemporary;
    }

    const auto discard = [&](TWriteFault fault) {
        noRoom = IsOutOfRoom(errno);
        if (!tempName.isEmpty()) ::unlink(tempName.constData());
        return fault;
    };
    off_t written = 0;
    if (!WriteContent(fd.Get(), content, written) || !SetAttributes(fd.Get(), attributes, old) ||
        ::fsync(fd.Get()) != 0)
        return discard(TWriteFault::WriteFailed);
    if (tempName.isEmpty() && !LinkTemporary(fd.Get(), folder, tempName))
        return discard(TWriteFault::RenameFailed);
    // A finished file that kept the mark could be taken for a leftover.
    if (!UnmarkTemporary(fd.Get())) return discard(TWriteFault::RenameFailed);
    if (mayReplace && !mayReplace()) {
        ::unlink(tempName.constData());
        return TWriteFault::Vetoed;
    }
    const TWriteFault placed =
        TakeName(fd.Get(), tempName, dst, content, written, mayReplace, cameOut);
    noRoom = placed == TWriteFault::RenameFailed && IsOutOfRoom(errno);
    return placed;
}

}  // namespace

bool TargetMayStayOpenWhileReplaced() { return true; }

TWriteFault ReplaceFileContent(const QString& target, const TContent& content,
                               const TWriteAttributes& attributes,
                               const std::function<bool()>& mayReplace, const TCameOut& cameOut) {
    QByteArray dst;
    if (!EncodePath(target, dst) || dst.endsWith('/')) return TWriteFault::BadName;

    struct stat old {};
    bool exists = ::lstat(dst.constData(), &old) == 0;
    if (exists && S_ISLNK(old.st_mode)) {
        if (attributes.Link == TLinkAtTarget::Replace) {
            // The new file takes the link's name as it would a free one;
            // nothing of the link or of what it points to is kept or touched.
            exists = false;
        } else {
            // Replacing the name of a link would cut it loose from its file;
            // replace the file it points to instead. One whose file has gone,
            // or that the system follows but cannot spell out (a path too
            // long for it), is not written at all.
            char resolved[PATH_MAX];
            if (::stat(dst.constData(), &old) != 0 ||
                ::realpath(dst.constData(), resolved) == nullptr)
                return TWriteFault::BadName;
            dst = QByteArray(resolved);
        }
    }
    if (exists) {
        if (S_ISDIR(old.st_mode)) return TWriteFault::TargetIsFolder;
        // A rename would put a file in place of a device node.
        if (!S_ISREG(old.st_mode)) return TWriteFault::TargetIsSpecial;
        // A rename would replace a protected file as readily as any other.
        if (::faccessat(AT_FDCWD, dst.constData(), W_OK, AT_EACCESS) != 0)
            return TWriteFault::TargetReadOnly;
    }

    // A leftover of a killed writer may hold the very room this write needs,
    // and it may have been in use still the first time round.
    const QByteArray folder = FolderOf(dst);
    RemoveStaleTemporaries(folder, dst);
    bool noRoom = false;
    const struct stat* oldFile = exists ? &old : nullptr;
    TWriteFault fault = WriteBeside(dst, content, attributes, oldFile, mayReplace, cameOut, noRoom);
    if (noRoom && RemoveStaleTemporaries(folder, dst) > 0)
        fault = WriteBeside(dst, content, attributes, oldFile, mayReplace, cameOut, noRoom);
    return fault;
}
