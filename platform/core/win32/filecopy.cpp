#include "platform/core/filecopy.h"

#include "platform/core/safewrite.h"
#include "platform/core/win32/winapi.h"

#include <QByteArray>
#include <cstdint>

TCopyFault CopyReplacing(const QString& source, const QString& target, TLinkAtTarget link) {
    const std::wstring src = LongPath(source);
    const std::wstring dst = LongPath(target);
    if (src.empty() || dst.empty() || target.endsWith(u'/') || target.endsWith(u'\\'))
        return TCopyFault::BadName;

    // Open while the copy is written: the game may still put a new save in
    // its place meanwhile, and the copy is then of the one opened here.
    const TWinHandle in(::CreateFileW(src.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in.Valid()) return TCopyFault::SourceUnreadable;
    BY_HANDLE_FILE_INFORMATION srcInfo{};
    if (::GetFileType(in.Get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(in.Get(), &srcInfo) ||
        (srcInfo.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return TCopyFault::SourceUnreadable;

    // The same file however spelled: same volume and file index. A link
    // that is to give way is a file of its own, whatever it points to.
    const DWORD linkFlag = link == TLinkAtTarget::Replace ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    {
        // Closed again before the copy: a file that is open cannot be
        // renamed over.
        const TWinHandle out(
            ::CreateFileW(dst.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | linkFlag, nullptr));
        BY_HANDLE_FILE_INFORMATION dstInfo{};
        if (out.Valid() && ::GetFileInformationByHandle(out.Get(), &dstInfo)) {
            if (dstInfo.dwVolumeSerialNumber == srcInfo.dwVolumeSerialNumber &&
                dstInfo.nFileIndexHigh == srcInfo.nFileIndexHigh &&
                dstInfo.nFileIndexLow == srcInfo.nFileIndexLow)
                return TCopyFault::SameFile;
            if (dstInfo.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                return TCopyFault::TargetIsFolder;
        }
    }

    bool readFailed = false;
    const TContent content(
        [&](std::int64_t at, char* into, std::int64_t room) {
            const std::int64_t n = ReadAt(in.Get(), into, room, at);
            readFailed = readFailed || n < 0;
            return n;
        },
        (std::int64_t(srcInfo.nFileSizeHigh) << 32) | srcInfo.nFileSizeLow);
    // The copy has the source's times; its attributes are the target's own
    // (the replacement carries them over), so a read-only source gives no
    // read-only backup.
    TWriteAttributes attributes;
    attributes.Times =
        TFileTimes{FileTimeOf(srcInfo.ftLastAccessTime), FileTimeOf(srcInfo.ftLastWriteTime)};
    attributes.Link = link;
    const TWriteFault written = ReplaceFileContent(target, content, attributes);
    return readFailed && written != TWriteFault::None ? TCopyFault::ReadFailed
                                                      : CopyFaultOf(written);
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
