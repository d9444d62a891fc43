#pragma once

#include <QByteArray>
#include <QString>

// What the writers that work on the file system directly share.

// An open file descriptor, closed when it goes.
class TFd {
public:
    explicit TFd(int fd = -1) : m_fd(fd) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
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

// The folder a path's file lies in: "." for a bare name.
QByteArray FolderOf(const QByteArray& path);

// Makes a rename in the folder durable. The file has its new content by
// then whatever happens here, so a failure is not reported.
void SyncFolder(const QByteArray& folder);
