/*
 * Moves a finished temporary file onto its target's name and deletes temporaries that are not
 * wanted. CarryOver comes first, while the old file still has the name; RenameOver then renames
 * through the open handle, or by path where that is not supported, and compares file identities to
 * see whose file the name holds. DeleteOpenFile also copes with a handle RenameOver has closed.
 */
#include "platform/core/win32/replacename.h"

#include <cstddef>
#include <cstring>
#include <vector>

// ERROR_ACCESS_DENIED is left out because it can also mean a lasting refusal; RenameOver adds it
// itself, where a held target gives it too.
bool Busy(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_USER_MAPPED_FILE || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

bool FileIdOf(HANDLE file, TFileId& id) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) return false;
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

void CarryOver(HANDLE replacement, const std::wstring& replaced) {
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = ::CreateFileW(replaced.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    const bool readControl = h != INVALID_HANDLE_VALUE;
    if (!readControl)  // the access list may be closed to us, the attributes never are
        h = ::CreateFileW(replaced.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                          0, nullptr);
    const TWinHandle old(h);
    if (!old.Valid()) return;

    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(old.Get(), &info)) {
        // Times left at zero are not changed, so the access and write times already set on the
        // replacement survive. A hidden, compressed old file passes on just the hidden attribute,
        // with the archive one added.
        FILE_BASIC_INFO basic{};
        basic.CreationTime.LowPart = info.ftCreationTime.dwLowDateTime;
        basic.CreationTime.HighPart = LONG(info.ftCreationTime.dwHighDateTime);
        // The content changed, so backup programs should take it again.
        basic.FileAttributes =
            (info.dwFileAttributes &
             (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)) |
            FILE_ATTRIBUTE_ARCHIVE;
        ::SetFileInformationByHandle(replacement, FileBasicInfo, &basic, sizeof basic);
    }
    if (!readControl) return;
    // The first call has no room and is made for the size alone. That is rounded up to whole
    // DWORDs: 90 bytes give (90 + 3) / 4 = 23, or 92 bytes.
    DWORD needed = 0;
    ::GetKernelObjectSecurity(old.Get(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0) return;
    // Descriptors are read into DWORD-aligned room.
    std::vector<DWORD> sd((needed + sizeof(DWORD) - 1) / sizeof(DWORD));
    if (::GetKernelObjectSecurity(old.Get(), DACL_SECURITY_INFORMATION, sd.data(),
                                  DWORD(sd.size() * sizeof(DWORD)), &needed))
        ::SetKernelObjectSecurity(replacement, DACL_SECURITY_INFORMATION, sd.data());
}

namespace {

bool RenameThrough(HANDLE file, const std::wstring& target, DWORD& error) {
    const std::size_t nameBytes = target.size() * sizeof(wchar_t);
    std::vector<std::max_align_t> room((offsetof(FILE_RENAME_INFO, FileName) + nameBytes +
                                        sizeof(wchar_t) + sizeof(std::max_align_t) - 1) /
                                       sizeof(std::max_align_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(room.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    // Counted in bytes and without the NUL, though that is copied too: a target of 10 characters
    // gives 20 here and 22 copied.
    info->FileNameLength = DWORD(nameBytes);
    std::memcpy(info->FileName, target.c_str(), nameBytes + sizeof(wchar_t));
    if (::SetFileInformationByHandle(file, FileRenameInfo, info,
                                     DWORD(room.size() * sizeof(std::max_align_t))))
        return true;
    error = ::GetLastError();
    return false;
}

// Errors of a system or file system that cannot rename through a handle.
bool CannotRenameThrough(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_INVALID_FUNCTION;
}

}  // namespace

TRenameOutcome RenameOver(TWinHandle& file, const std::wstring& temp, const std::wstring& target) {
    // Taken before the rename, as the handle may be closed by the time the name is checked.
    TFileId written;
    if (!FileIdOf(file.Get(), written)) return TRenameOutcome::Failed;
    bool through = true;
    // A target that stays busy is tried at attempts 0 to 19, with 19 pauses of 100 ms between
    // them, about two seconds. Changing to the rename by path uses up one attempt without a pause.
    for (int attempt = 0;; ++attempt) {
        DWORD error = 0;
        if (through) {
            if (RenameThrough(file.Get(), target, error)) break;
            if (CannotRenameThrough(error)) {
                // The switch is made once and for good. The handle has to go first, since it
                // shares nothing and would block MoveFileExW.
                through = false;
                if (!file.Close()) return TRenameOutcome::Failed;
                continue;
            }
        } else {
            if (::MoveFileExW(temp.c_str(), target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                break;
            error = ::GetLastError();
        }
        // A target held open by another program cannot be replaced until it
        // lets go; Windows says so with "access denied".
        if (!(Busy(error) || error == ERROR_ACCESS_DENIED) || attempt + 1 >= kBusyAttempts)
            return TRenameOutcome::Failed;
        ::Sleep(kBusyPauseMs);
    }
    if (file.Valid()) ::FlushFileBuffers(file.Get());

    // The name must hold what was written. Looking at attributes shares
    // nothing with a holder, so this file's own handle does not hide it.
    const TWinHandle now(::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                       nullptr));
    TFileId there;
    if (!now.Valid()) {
        // The rename has succeeded by now, so only a missing name counts as Displaced; a target
        // that cannot be opened for another reason is still Done.
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? TRenameOutcome::Displaced
                   : TRenameOutcome::Done;
    }
    if (FileIdOf(now.Get(), there) && !(there == written)) return TRenameOutcome::Displaced;
    return TRenameOutcome::Done;
}

void DeleteOpenFile(TWinHandle& file, const std::wstring& name) {
    if (file.Valid()) {
        // (Its one member's name is one of those <windows.h> renames.)
        FILE_DISPOSITION_INFO gone{TRUE};
        const bool marked =
            ::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &gone, sizeof gone);
        // The marked file goes when its handle closes. Without the mark, closing is what lets
        // DeleteFileW reach an unshared file; with it, returning keeps a newer file of that name
        // from being deleted.
        file.Close();
        if (marked) return;
    }
    ::DeleteFileW(name.c_str());
}
