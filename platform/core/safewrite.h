#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/core/filestamp.h"

// Why a file was not replaced. Up to NoTemporary nothing was begun; NoRoom
// too leaves everything as it was; WriteFailed and RenameFailed stopped
// during the write; Vetoed left the target as it was.
enum class TWriteFault {
    None,
    BadName,  // empty, a NUL inside, ending in "/", or a link to be
              // written through that cannot be followed to its end
    TargetIsFolder,
    TargetIsSpecial,  // a pipe, a device, a socket: no file to replace
    TargetReadOnly,   // the file is there and this user may not write it
    NoTemporary,      // the folder is missing, or refuses a new file and the
                      // file cannot be rewritten in place safely
    NoRoom,           // the disk or the file-size limit has no room for it
    WriteFailed,      // writing (or reading the content to write), setting
                      // the attributes or flushing to disk
    RenameFailed,
    Vetoed,  // the caller's last look at the target said no, or
             // another file took the target's name meanwhile
};

// A moment as files keep it: seconds since 1970-01-01 UTC and the
// nanoseconds within that second.
struct TFileTime {
    std::int64_t Sec = 0;
    std::int64_t Nsec = 0;
};

struct TFileTimes {
    TFileTime Access;
    TFileTime Modified;
};

// What becomes of a symbolic link at the target's name.
enum class TLinkAtTarget {
    WriteThrough,  // the file it points to is replaced; the link stays
    Replace,       // the link gives way to the new file; what it points to
                   // is never written, and the link never rewritten in place
};

struct TWriteAttributes {
    // Permission bits. Without them the file keeps those it had; a new file
    // gets 0666 less the umask.
    std::optional<std::uint32_t> Mode;
    // Access and modification times. Without them, the time of the write.
    std::optional<TFileTimes> Times;
    TLinkAtTarget Link = TLinkAtTarget::WriteThrough;
    // Whether a folder that refuses new files lets the file be rewritten in
    // place (see below). A file that must always hold either its old or its
    // new content whole, even when the writer is killed, says no.
    bool MayRewriteInPlace = true;
};

// What the writer reads the content from, piece by piece, so that a copy
// need not hold a whole file: up to `room` bytes at offset `at` into
// `into`; how many (0 at the end), -1 when reading failed.
using TReadAt = std::function<std::int64_t(std::int64_t at, char* into, std::int64_t room)>;

// The content to write: bytes at hand, or read through a TReadAt. Read
// content is read once, as it is written; only an in-place rewrite reads it
// whole first, so that a source that cannot be read to its end changes
// nothing.
class TContent {
public:
    // Anything a QByteArrayView can be made of.
    template <typename T,
              std::enable_if_t<std::is_constructible_v<QByteArrayView, const T&>, int> = 0>
    TContent(const T& bytes) : m_bytes(bytes) {}  // NOLINT(google-explicit-constructor)
    // sizeHint: about how long the content is, for Whole.
    explicit TContent(TReadAt read, std::int64_t sizeHint = 0)
        : m_read(std::move(read)), m_sizeHint(sizeHint) {}
    // The piece at `at`: a view of the bytes from there on, or what the
    // reader put into `buffer` (up to its size); empty at the end, nullopt
    // when reading failed.
    std::optional<QByteArrayView> PieceAt(std::int64_t at, QByteArray& buffer) const;
    // The whole content; read content is read into `hold`. Nullopt when
    // reading failed.
    std::optional<QByteArrayView> Whole(QByteArray& hold) const;
    // The bytes, where they are at hand; nullopt for read content.
    std::optional<QByteArrayView> AtHand() const {
        return m_read ? std::nullopt : std::optional<QByteArrayView>(m_bytes);
    }

private:
    QByteArrayView m_bytes;
    TReadAt m_read;
    std::int64_t m_sizeHint = 0;
};

// Whether the file at the target's name may be held open through
// ReplaceFileContent: some systems refuse to let another file take the name
// of an open one.
bool TargetMayStayOpenWhileReplaced();

// Replaces the whole content of a file, making it when it is missing.
//
// As a rule the content goes to an unnamed temporary file in the target's
// folder (a named ".qelcopy.XXXXXX" one where the file system has no unnamed
// files), reaches the disk, and then takes the target's name in one step; the
// folder is synced so that the new name survives a power loss. Any failure
// leaves the old file exactly as it was and nothing beside it. A process
// killed meanwhile leaves nothing either, or, without unnamed files, a named
// temporary that the next write in that folder removes before it makes its
// own, so a leftover never takes the room a write needs. Only temporaries
// this program made and left unfinished go: never the target, nor a file
// that merely has such a name.
//
// Where the folder refuses new files but the target is there and writable,
// the target is rewritten in place, and only after room for the whole new
// content has been reserved on the disk and the file-size limit allows it: a
// full disk then fails before a byte changes, and gives back whatever room
// the failed reservation took. A file system that cannot reserve room, or
// that writes every changed block anew, is not rewritten in place at all. A
// process killed during an in-place rewrite can leave the file part old,
// part new; attributes.MayRewriteInPlace false never takes that way.
//
// A target that is a symbolic link is written through, the file it points to
// replaced, unless attributes.Link asks for the link to be replaced instead;
// a link that cannot be followed to its end is never replaced by a file, and
// the write fails with BadName. A replaced file keeps its owner where the process may set it.
//
// mayReplace, when given, is asked at the last moment before the target
// changes: right before the rename, or before an in-place rewrite reserves
// its room. False leaves the target as it was and nothing beside it.
//
// cameOut, when given, makes the last step an exchange where the file system
// offers one: the new file and the old one swap names in one step, so that
// nothing written to the target's name after mayReplace can be lost, and
// cameOut is asked about the file that came out of the name (nullopt: the
// name was free, and the new file then takes it only if it still is). False
// puts the old file back and reports Vetoed. Where no exchange is possible
// but a file may have a second name (Windows), the old file keeps one from
// before mayReplace until the new file has the target's name, and cameOut
// is asked about it then, with the old file open for reading in `oldFile`:
// what was written to it in between is put back in the same way, though a
// file renamed over the name in that moment is beyond any look. Elsewhere
// cameOut is never asked and the new file is renamed over the target.
// Without `oldFile` the caller reads the old file through a handle of its
// own.
//
// None means that the target's name holds the new file when this returns;
// where another file took the name meanwhile the write reports Vetoed when
// mayReplace was given, else RenameFailed.
class QFile;
using TCameOut = std::function<bool(const std::optional<TFileStamp>& old, QFile* oldFile)>;
TWriteFault ReplaceFileContent(const QString& target, const TContent& content,
                               const TWriteAttributes& attributes = {},
                               const std::function<bool()>& mayReplace = {},
                               const TCameOut& cameOut = {});
