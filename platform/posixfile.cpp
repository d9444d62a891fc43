/*
 * Opens, closes and syncs files through POSIX calls on encoded byte paths, leaving the cause of a
 * failed open in errno.
 */
#include "platform/posixfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

int TFd::Close() {
    if (m_fd < 0) return 0;
    const int saved = errno;
    const int rc = ::close(m_fd);
    if (rc == 0) errno = saved;
    // Forgotten even when close fails: Linux has freed the number by then, and closing it again
    // could hit another file.
    m_fd = -1;
    return rc;
}

bool EncodePath(const QString& path, QByteArray& bytes) {
    bytes = QFile::encodeName(path);
    return !bytes.isEmpty() && !bytes.contains('\0');
}

int OpenRegularFile(const QByteArray& path, struct stat& st) {
    if (::stat(path.constData(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // Non-blocking, since a FIFO may have taken the name since the look.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Checked again on the descriptor, so that st describes the file really opened, whatever the
    // name leads to now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

QByteArray FolderOf(const QByteArray& path) {
    // "a" gives ".", "/a" gives "/" and "/b/a" gives "/b".
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

void SyncFolder(const QByteArray& folder) {
    const TFd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) ::fsync(fd.Get());
}
