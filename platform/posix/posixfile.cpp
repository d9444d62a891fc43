#include "platform/posix/posixfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

int TFd::Close() {
    if (m_fd < 0) return 0;
    const int saved = errno;
    const int rc = ::close(m_fd);
    if (rc == 0) errno = saved;
    m_fd = -1;
    return rc;
}

bool EncodePath(const QString& path, QByteArray& bytes) {
    bytes = QFile::encodeName(path);
    return !bytes.isEmpty() && !bytes.contains('\0');
}

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

void SyncFolder(const QByteArray& folder) {
    const TFd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) ::fsync(fd.Get());
}
