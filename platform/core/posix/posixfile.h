#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <ctime>
#include <utility>

#include "platform/core/filestamp.h"
#include "platform/core/safewrite.h"

// What the writers that work on the file system directly share.

// An open file descriptor, closed when it goes.
class TFd {
public:
    explicit TFd(int fd = -1) : m_fd(fd) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    TFd(TFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    TFd& operator=(TFd&& other) noexcept {
        if (this != &other) {
            Close();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~TFd() { Close(); }
    int Get() const { return m_fd; }
    // The result of close(2), which can be the first word of a failed
    // write; errno is kept when the close succeeds.
    int Close();

private:
    int m_fd;
};

// A path as the file system sees it; false when it cannot be passed on
// whole (a NUL would silently cut it to another name).
bool EncodePath(const QString& path, QByteArray& bytes);

// Opens a regular file for reading; -1 for anything else, which is never
// opened where it can be told beforehand: a FIFO would block the open for
// ever and a device would read for ever. st gets what fstat(2) says.
int OpenRegularFile(const QByteArray& path, struct stat& st);

// Writes all the bytes at offset `at` on, whatever the signals; false with
// errno set when the file refuses them.
bool WriteAllAt(int fd, QByteArrayView bytes, off_t at);

// Up to `room` bytes from offset `at`, whatever the signals: how many (0 at
// the end), -1 with errno set.
ssize_t ReadAt(int fd, char* into, size_t room, off_t at);

// The file from where it stands to its end; sizeHint makes room for it all
// at once, so that it is held once. A read that stops short just where the
// hint says the file ends is taken as the end, without asking once more: a
// file that grew since its size was taken has another stamp, which the
// caller compares before it acts on what it read. False with errno set.
bool ReadToEnd(int fd, qint64 sizeHint, QByteArray& out);

// What the outside-change check compares, and the program's own times.
TFileStamp StampOf(const struct stat& st);
TFileTime FileTimeOf(const struct timespec& t);
struct timespec TimespecOf(const TFileTime& t);

// The folder a path's file lies in: "." for a bare name.
QByteArray FolderOf(const QByteArray& path);

// Whether the name leads to the open file.
bool NameIsFile(const QByteArray& path, int fd);

// Makes a rename in the folder durable. The file has its new content by
// then whatever happens here, so a failure is not reported.
void SyncFolder(const QByteArray& folder);

// Temporaries: a writer makes its new file in the target's folder, holds an
// exclusive flock on it until the file has its final name, and renames it
// over the target. While it is unfinished it carries a mark of ours (an
// extended attribute) that it loses before it takes the target's name, so
// that only a leftover of a killed writer ever looks like one.

// A new empty file in the folder that nobody else can reach: unnamed where
// the file system offers it (tempName then stays empty), else under a fresh
// hidden name (".qelcopy.XXXXXX"); locked and marked as unfinished where the
// file system keeps the mark. -1 with errno set when the folder allows
// neither.
int OpenTemporary(const QByteArray& folder, QByteArray& tempName);

// Takes the unfinished mark off a temporary about to take its final name;
// false when the mark could not be taken off, and then the file must not
// take that name: a later clean-up would remove it.
bool UnmarkTemporary(int fd);

// Gives an unnamed temporary a fresh hidden name in the folder, so that it
// can be renamed over the target.
bool LinkTemporary(int fd, const QByteArray& folder, QByteArray& tempName);

// Removes the named temporaries in the folder that a killed writer of this
// user left: those with our name pattern and our unfinished mark that nobody
// holds. Where the file system keeps no mark nothing goes. The file at
// `keep` (the target of the write under way) is never a candidate. How many
// went.
int RemoveStaleTemporaries(const QByteArray& folder, const QByteArray& keep = {});
