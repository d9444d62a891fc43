#pragma once

#include <QString>

#include "platform/core/safewrite.h"

// Why a copy was not made. Callers normally look at the bool only; the
// reason is there for tests and for telling faults apart while debugging.
enum class TCopyFault {
    None,
    BadName,           // empty, a NUL inside, or a target ending in "/"
    SourceUnreadable,  // missing, not a regular file, or cannot be opened
    SameFile,          // source and target are one file, however spelled
    TargetIsFolder,
    TargetIsSpecial,  // a pipe, a device, a socket
    TargetReadOnly,   // the target is there and this user may not write it
    NoTemporary,      // the target's folder is missing, or refuses a new file
                      // and the target cannot be rewritten in place
    NoRoom,           // no room for the copy; nothing was changed
    ReadFailed,
    WriteFailed,  // writing, setting the attributes or flushing to disk
    RenameFailed,
};

// Copies source to target, replacing a target that exists, by
// ReplaceFileContent (platform/safewrite.h): as a rule the copy takes the
// target's name in one step once it is on the disk, and a failure leaves the
// previous target exactly as it was and nothing beside it; in a folder that
// refuses new files a writable target is rewritten in place after its room
// has been reserved. A target this user may not write is not replaced. The
// copy gets the source's permission bits and access and modification times.
// A target that is a symbolic link is written through (the file it points to
// is replaced), or, with TLinkAtTarget::Replace, the link itself gives way to
// the copy. Source and target being the same file (judged by device and
// inode) fails without touching it.
// The source is read a piece at a time as the copy is written, so that a
// copy beside the target holds no whole file in memory; only an in-place
// rewrite reads it whole first, so that a source that cannot be read to its
// end changes nothing there either.
bool CopyFileReplacing(const QString& source, const QString& target, TCopyFault* fault = nullptr,
                       TLinkAtTarget link = TLinkAtTarget::WriteThrough);
// The same, saying why the copy was not made; each system has its own.
TCopyFault CopyReplacing(const QString& source, const QString& target, TLinkAtTarget link);
// What the writer's fault means for a copy, on every system.
TCopyFault CopyFaultOf(TWriteFault fault);

enum class TDeleteResult {
    Deleted,
    Missing,  // nothing of that name (or a folder on the way is missing)
    Failed,   // it is there and stays there: a folder, a busy or protected name
};

// Deletes a file (never a folder).
TDeleteResult RemoveFile(const QString& path);
