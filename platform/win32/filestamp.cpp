#include "platform/filestamp.h"

#include "platform/win32/winapi.h"

#include <QFile>
#include <cstdint>

namespace {

TFileStamp StampOf(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    const std::uint64_t ticks =
        (std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    TFileStamp s;
    s.Size = qint64((std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    s.ModifiedSec = qint64(ticks / 10000000ULL);  // since 1601, which is as good for comparing
    s.ModifiedNsec = qint64(ticks % 10000000ULL) * 100;
    return s;
}

}  // namespace

std::optional<TFileStamp> RegularFileStamp(const QString& path) {
    const std::wstring name = LongPath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (name.empty() || !::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return std::nullopt;
    TFileStamp stamp = StampOf(data);
    // The identity tells a file put in place of another of the same size and
    // time. Reading attributes needs no share of a holder's, so the game's
    // own open does not hide it.
    const TWinHandle h(::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (h.Valid() && ::GetFileInformationByHandle(h.Get(), &info)) {
        stamp.Device = qint64(info.dwVolumeSerialNumber);
        stamp.Inode = qint64((std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
    }
    return stamp;
}

// Qt's handle here is no system handle; the file's name serves as well,
// since the stamp is taken right after the file was read or written.
std::optional<TFileStamp> OpenFileStamp(const QFile& file) { return RegularFileStamp(file.fileName()); }

bool OpenRegularFileForReading(const QString& path, QFile& file) {
    if (path.isEmpty() || !RegularFileStamp(path)) return false;
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
}
