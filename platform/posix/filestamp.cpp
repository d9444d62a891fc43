/*
 * Builds stamps from the system's file status, by path or by open descriptor.
 */
#include "platform/filestamp.h"

#include <sys/stat.h>

#include <QFile>

namespace {

TFileStamp StampOf(const struct stat& st) {
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
}

}  // namespace

std::optional<TFileStamp> RegularFileStamp(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || name.contains('\0')) return std::nullopt;
    struct stat st {};
    // stat follows links, so a link to a regular file gives its target's stamp.
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return StampOf(st);
}

std::optional<TFileStamp> OpenFileStamp(const QFile& file) {
    struct stat st {};
    // An unopened QFile has handle -1; fstat then fails, giving nullopt.
    if (::fstat(file.handle(), &st) != 0) return std::nullopt;
    return StampOf(st);
}
