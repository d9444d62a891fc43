#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

class QFile;

// What tells one state of a file from another: its identity where the
// system tells it (-1 where not), its size and its modification time, to the
// nanosecond where the system keeps them. The change time (of the status on
// POSIX, of the creation on Windows) also tells a rewrite that put the
// modification time back; the outside-change check leaves it aside, since
// a backup copy of the save may change it.
struct TFileStamp {
    qint64 Size = -1;
    qint64 ModifiedSec = 0;
    qint64 ModifiedNsec = 0;
    qint64 Device = -1;
    qint64 Inode = -1;
    qint64 ChangedSec = 0;
    qint64 ChangedNsec = 0;
    bool operator==(const TFileStamp&) const = default;
};

// The stamp of the regular file at path; nullopt when no regular file is
// there (missing, a folder, a device) or it cannot be looked at.
std::optional<TFileStamp> RegularFileStamp(const QString& path);
// The stamp of a file open in the QFile, whatever it is.
std::optional<TFileStamp> OpenFileStamp(const QFile& file);
// Opens the regular file at path for reading; false for anything else, which
// is never opened where it can be told beforehand: a FIFO would block the
// open for ever and a device would read for ever.
bool OpenRegularFileForReading(const QString& path, QFile& file);
