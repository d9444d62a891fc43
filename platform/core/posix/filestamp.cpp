/*
 * Turns the results of stat and fstat into stamps through one shared conversion, and opens regular
 * files by descriptor for a QFile.
 */
#include "platform/core/filestamp.h"

#include "platform/core/posix/posixfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace {

TFileStamp StampOf(const struct stat& st) {
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec),
            qint64(st.st_dev), qint64(st.st_ino)};
}

}  // namespace

std::optional<TFileStamp> RegularFileStamp(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // stat would end the name at an embedded NUL and look at a different, shorter path.
    if (name.isEmpty() || name.contains('\0')) return std::nullopt;
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return StampOf(st);
}

std::optional<TFileStamp> OpenFileStamp(const QFile& file) {
    struct stat st {};
    // A QFile that is not open has handle -1, so fstat fails and no stamp comes back.
    if (::fstat(file.handle(), &st) != 0) return std::nullopt;
    return StampOf(st);
}

bool OpenRegularFileForReading(const QString& path, QFile& file) {
    QByteArray name;
    struct stat st {};
    const int fd = EncodePath(path, name) ? OpenRegularFile(name, st) : -1;
    if (fd < 0) return false;
    // On success the QFile owns the descriptor and closes it; otherwise it is still ours to close.
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
    ::close(fd);
    return false;
}
