#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

class QFile;

// What the outside-change check compares of a file: its size and its
// modification time, to the nanosecond where the system keeps them.
struct TFileStamp {
    qint64 Size = -1;
    qint64 ModifiedSec = 0;
    qint64 ModifiedNsec = 0;
};

// The stamp of the regular file at path; nullopt when no regular file is
// there (missing, a folder, a device) or it cannot be looked at.
std::optional<TFileStamp> RegularFileStamp(const QString& path);
// The stamp of a file open in the QFile, whatever it is.
std::optional<TFileStamp> OpenFileStamp(const QFile& file);
