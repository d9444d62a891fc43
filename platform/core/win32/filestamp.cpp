#include "platform/core/filestamp.h"

#include "platform/core/win32/winapi.h"

#include <fcntl.h>
#include <io.h>

#include <QFile>
#include <cstdint>

namespace {

// Seconds since 1601, which is as good for comparing, and their rest.
void SplitTicks(const FILETIME& ft, qint64& sec, qint64& nsec) {
    const std::int64_t ticks = Ticks(ft);
    sec = qint64(ticks / 10000000LL);
    nsec = qint64(ticks % 10000000LL) * 100;
}

TFileStamp StampOf(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    TFileStamp s;
    s.Size = qint64((std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    SplitTicks(data.ftLastWriteTime, s.ModifiedSec, s.ModifiedNsec);
    SplitTicks(data.ftCreationTime, s.ChangedSec, s.ChangedNsec);
    return s;
}

}  // namespace

TFileStamp StampOf(const BY_HANDLE_FILE_INFORMATION& info) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    data.ftLastWriteTime = info.ftLastWriteTime;
    data.ftCreationTime = info.ftCreationTime;
    data.nFileSizeHigh = info.nFileSizeHigh;
    data.nFileSizeLow = info.nFileSizeLow;
    TFileStamp stamp = StampOf(data);
    stamp.Device = qint64(info.dwVolumeSerialNumber);
    stamp.Inode = qint64((std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
    return stamp;
}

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
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (h.Valid() && ::GetFileInformationByHandle(h.Get(), &info)) {
        stamp.Device = qint64(info.dwVolumeSerialNumber);
        stamp.Inode = qint64((std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
    }
    return stamp;
}

std::optional<TFileStamp> OpenFileStamp(const QFile& file) {
    const int fd = file.handle();
    const HANDLE h = fd >= 0 ? HANDLE(::_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION info{};
    if (h == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(h, &info)) return std::nullopt;
    return StampOf(info);
}

bool OpenRegularFileForReading(const QString& path, QFile& file) {
    if (path.isEmpty() || !RegularFileStamp(path)) return false;
    // Through a handle of our own, so that its stamp is the opened file's
    // and not whatever the name holds by then. Sharing deletion lets the
    // game put a new save at the name meanwhile; the check then sees it.
    const HANDLE h = ::CreateFileW(LongPath(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const int fd = ::_open_osfhandle(intptr_t(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        return false;
    }
    file.setFileName(path);
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
    ::_close(fd);
    return false;
}
