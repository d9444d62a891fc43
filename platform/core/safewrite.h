#pragma once

#include <sys/types.h>

#include <QByteArrayView>
#include <QString>
#include <ctime>
#include <functional>
#include <optional>

#include "platform/core/filestamp.h"

// Why a file was not replaced. Up to NoTemporary nothing was begun; NoRoom
// too leaves everything as it was; WriteFailed and RenameFailed stopped
// during the write; Vetoed left the target as it was.
enum class TWriteFault {
    None,
    BadName,         // empty, a NUL inside, ending in "/", or a link to be
                     // written through that cannot be followed to its end
    TargetIsFolder,
    TargetIsSpecial,  // a pipe, a device, a socket: no file to replace
    TargetReadOnly,  // the file is there and this user may not write it
    NoTemporary,     // the folder is missing, or refuses a new file and the
                     // file cannot be rewritten in place safely
    NoRoom,          // the disk or the file-size limit has no room for it
    WriteFailed,     // writing, setting the attributes or flushing to disk
    RenameFailed,
    Vetoed,          // the caller's last look at the target said no, or
                     // another file took the target's name meanwhile
};

struct TFileTimes {
    struct timespec Access;
    struct timespec Modified;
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
    std::optional<mode_t> Mode;
    // Access and modification times. Without them, the time of the write.
    std::optional<TFileTimes> Times;
    TLinkAtTarget Link = TLinkAtTarget::WriteThrough;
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
// part new.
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
TWriteFault ReplaceFileContent(const QString& target, QByteArrayView content,
                               const TWriteAttributes& attributes = {},
                               const std::function<bool()>& mayReplace = {},
                               const TCameOut& cameOut = {});
