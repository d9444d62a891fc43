#include "platform/core/filecopy.h"

#include "platform/core/safewrite.h"
#include "platform/core/win32/winapi.h"

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

TCopyFault FaultOf(TWriteFault fault) {
    static constexpr struct {
        TWriteFault Write;
        TCopyFault Copy;
    } kFaults[] = {
        {TWriteFault::None, TCopyFault::None},
        {TWriteFault::BadName, TCopyFault::BadName},
        {TWriteFault::TargetIsFolder, TCopyFault::TargetIsFolder},
        {TWriteFault::TargetIsSpecial, TCopyFault::TargetIsSpecial},
        {TWriteFault::TargetReadOnly, TCopyFault::TargetReadOnly},
        {TWriteFault::NoTemporary, TCopyFault::NoTemporary},
        {TWriteFault::NoRoom, TCopyFault::NoRoom},
        {TWriteFault::RenameFailed, TCopyFault::RenameFailed},
    };
    for (const auto& f : kFaults)
        if (f.Write == fault) return f.Copy;
    return TCopyFault::WriteFailed;
}

struct timespec TimespecOf(const FILETIME& ft) {
    const std::uint64_t ticks = (std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    struct timespec t {};
    t.tv_sec = time_t(ticks / 10000000ULL) - time_t(11644473600LL);
    t.tv_nsec = long(ticks % 10000000ULL) * 100;
    return t;
}

TCopyFault Copy(const QString& source, const QString& target, TLinkAtTarget link) {
    const std::wstring src = LongPath(source);
    const std::wstring dst = LongPath(target);
    if (src.empty() || dst.empty() || target.endsWith(u'/') || target.endsWith(u'\\'))
        return TCopyFault::BadName;

    const TWinHandle in(::CreateFileW(src.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in.Valid()) return TCopyFault::SourceUnreadable;
    BY_HANDLE_FILE_INFORMATION srcInfo{};
    if (::GetFileType(in.Get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(in.Get(), &srcInfo) ||
        (srcInfo.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return TCopyFault::SourceUnreadable;

    // The same file however spelled: same volume and file index. A link
    // that is to give way is a file of its own, whatever it points to.
    const DWORD linkFlag = link == TLinkAtTarget::Replace ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    {
        // Closed again before the copy: a file that is open cannot be
        // renamed over.
        const TWinHandle out(::CreateFileW(dst.c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | linkFlag, nullptr));
        BY_HANDLE_FILE_INFORMATION dstInfo{};
        if (out.Valid() && ::GetFileInformationByHandle(out.Get(), &dstInfo)) {
            if (dstInfo.dwVolumeSerialNumber == srcInfo.dwVolumeSerialNumber &&
                dstInfo.nFileIndexHigh == srcInfo.nFileIndexHigh &&
                dstInfo.nFileIndexLow == srcInfo.nFileIndexLow)
                return TCopyFault::SameFile;
            if (dstInfo.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return TCopyFault::TargetIsFolder;
        }
    }

    // The whole source, read before the target is touched.
    const std::uint64_t size = (std::uint64_t(srcInfo.nFileSizeHigh) << 32) | srcInfo.nFileSizeLow;
    if (size > std::uint64_t(std::numeric_limits<qsizetype>::max() / 2)) return TCopyFault::ReadFailed;
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        DWORD n = 0;
        const DWORD want = DWORD(std::min<qsizetype>(bytes.size() - got, 1 << 30));
        if (!::ReadFile(in.Get(), bytes.data() + got, want, &n, nullptr)) return TCopyFault::ReadFailed;
        if (n == 0) break;
        got += n;
    }
    bytes.resize(got);
    // The copy has the source's times; its attributes are the target's own
    // (the replacement carries them over), so a read-only source gives no
    // read-only backup.
    TWriteAttributes attributes;
    attributes.Times = TFileTimes{TimespecOf(srcInfo.ftLastAccessTime),
                                  TimespecOf(srcInfo.ftLastWriteTime)};
    attributes.Link = link;
    return FaultOf(ReplaceFileContent(target, bytes, attributes));
}

}  // namespace

bool CopyFileReplacing(const QString& source, const QString& target, TCopyFault* fault,
                       TLinkAtTarget link) {
    const TCopyFault f = Copy(source, target, link);
    if (fault) *fault = f;
    return f == TCopyFault::None;
}

TDeleteResult RemoveFile(const QString& path) {
    if (path.endsWith(u'/') || path.endsWith(u'\\')) {
        // Such a name asks for a folder, and folders are not deleted here.
        const std::wstring bare = LongPath(path.left(path.size() - 1));
        return !bare.empty() && ::GetFileAttributesW(bare.c_str()) != INVALID_FILE_ATTRIBUTES
                   ? TDeleteResult::Failed
                   : TDeleteResult::Missing;
    }
    const std::wstring name = LongPath(path);
    if (name.empty()) return TDeleteResult::Missing;
    if (::DeleteFileW(name.c_str())) return TDeleteResult::Deleted;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TDeleteResult::Missing
                                                                           : TDeleteResult::Failed;
}
