#include "platform/core/filestamp.h"

#include "platform/core/posix/posixfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

std::optional<TFileStamp> RegularFileStamp(const QString& path) {
    QByteArray name;
    if (!EncodePath(path, name)) return std::nullopt;
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return StampOf(st);
}

std::optional<TFileStamp> OpenFileStamp(const QFile& file) {
    struct stat st {};
    if (::fstat(file.handle(), &st) != 0) return std::nullopt;
    return StampOf(st);
}

bool OpenRegularFileForReading(const QString& path, QFile& file) {
    QByteArray name;
    struct stat st {};
    const int fd = EncodePath(path, name) ? OpenRegularFile(name, st) : -1;
    if (fd < 0) return false;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
    ::close(fd);
    return false;
}
