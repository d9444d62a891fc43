#include "platform/safewrite.h"

#include "platform/win32/winapi.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cwchar>
#include <iterator>
#include <cstdint>

namespace {

constexpr wchar_t kTempPrefix[] = L".qelcopy.";

// How long a target that another program holds open without sharing is
// waited for: the game or a virus scanner lets go of a save quickly.
constexpr int kBusyAttempts = 20;
constexpr DWORD kBusyPauseMs = 100;

bool Busy(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_USER_MAPPED_FILE || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

std::wstring TempName() {
    static const wchar_t kChars[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring name(kTempPrefix);
    for (int i = 0; i < 6; ++i)
        name += kChars[QRandomGenerator::global()->bounded(int(std::size(kChars) - 1))];
    return name;
}

// A writer keeps its temporary open, unshared, until the file has its
// final name, so one that can be deleted was left by a process that died.
void RemoveStaleTemporaries(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\" + kTempPrefix + L"??????").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            std::wcslen(found.cFileName) == std::size(kTempPrefix) - 1 + 6)
            ::DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

bool WriteAll(HANDLE file, QByteArrayView content, DWORD& error) {
    const char* data = content.data();
    qsizetype left = content.size();
    while (left > 0) {
        const DWORD chunk = DWORD(std::min<qsizetype>(left, 1 << 30));
        DWORD written = 0;
        if (!::WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
            error = ::GetLastError();
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

FILETIME FileTimeOf(const struct timespec& t) {
    // 100 ns steps since 1601-01-01.
    const std::uint64_t ticks =
        std::uint64_t(t.tv_sec + 11644473600LL) * 10000000ULL + std::uint64_t(t.tv_nsec / 100);
    FILETIME ft;
    ft.dwLowDateTime = DWORD(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = DWORD(ticks >> 32);
    return ft;
}

// Whether the target can be opened for writing by us now, waiting a little
// while another program holds it without sharing.
TWriteFault ProbeTarget(const std::wstring& target) {
    for (int attempt = 0;; ++attempt) {
        const HANDLE h = ::CreateFileW(target.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h);
            return TWriteFault::None;
        }
        const DWORD error = ::GetLastError();
        if (!Busy(error)) return TWriteFault::TargetReadOnly;  // the file's security says no
        if (attempt + 1 >= kBusyAttempts) return TWriteFault::RenameFailed;
        ::Sleep(kBusyPauseMs);
    }
}

// Puts the temporary in the target's place; the target's attributes and
// security stay with the name.
bool Replace(const std::wstring& temp, const std::wstring& target, bool exists) {
    for (int attempt = 0;; ++attempt) {
        if (!exists) {
            if (::MoveFileExW(temp.c_str(), target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return true;
        } else if (::ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                  REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            return true;
        }
        const DWORD error = ::GetLastError();
        // The target was moved aside but the new file did not take its
        // name: give it the name now, or nothing would be there at all.
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT)
            return ::MoveFileExW(temp.c_str(), target.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        if (!Busy(error) || attempt + 1 >= kBusyAttempts) return false;
        ::Sleep(kBusyPauseMs);
    }
}

}  // namespace

TWriteFault ReplaceFileContent(const QString& target, QByteArrayView content,
                               const TWriteAttributes& attributes,
                               const std::function<bool()>& mayReplace) {
    if (target.endsWith(u'/') || target.endsWith(u'\\')) return TWriteFault::BadName;
    std::wstring dst = LongPath(target);
    if (dst.empty()) return TWriteFault::BadName;

    const DWORD attrs = ::GetFileAttributesW(dst.c_str());
    bool exists = attrs != INVALID_FILE_ATTRIBUTES;
    // A link that is to give way is replaced like a free name: nothing of
    // the link or of what it points to is kept or touched.
    if (exists && (attrs & FILE_ATTRIBUTE_REPARSE_POINT) &&
        attributes.Link == TLinkAtTarget::Replace)
        exists = false;
    if (exists) {
        if (attrs & FILE_ATTRIBUTE_DIRECTORY) return TWriteFault::TargetIsFolder;
        if (attrs & FILE_ATTRIBUTE_DEVICE) return TWriteFault::TargetIsSpecial;
        if (attrs & FILE_ATTRIBUTE_READONLY) return TWriteFault::TargetReadOnly;
        // A link is written through: the file it points to is replaced.
        if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
            const HANDLE h = ::CreateFileW(dst.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                           FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE) return TWriteFault::TargetReadOnly;
            wchar_t buffer[32768];
            const DWORD n = ::GetFinalPathNameByHandleW(h, buffer, DWORD(std::size(buffer)), 0);
            ::CloseHandle(h);
            if (n > 0 && n < std::size(buffer)) dst.assign(buffer, n);
        }
        if (const TWriteFault probe = ProbeTarget(dst); probe != TWriteFault::None) return probe;
    }

    const std::wstring folder = LongFolderOf(dst);
    // A leftover of a killed writer may hold the very room this write needs.
    RemoveStaleTemporaries(folder);
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = folder + L"\\" + TempName();
        // Unshared: nobody else can open it, and a cleaner cannot delete it
        // while we hold it.
        file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? TWriteFault::NoRoom
                                                                          : TWriteFault::NoTemporary;
    }

    const auto discard = [&](TWriteFault fault) {
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
        ::DeleteFileW(temp.c_str());
        return fault;
    };
    DWORD error = 0;
    if (!WriteAll(file, content, error))
        return discard(error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL
                           ? TWriteFault::NoRoom
                           : TWriteFault::WriteFailed);
    if (attributes.Times) {
        const FILETIME access = FileTimeOf(attributes.Times->Access);
        const FILETIME modified = FileTimeOf(attributes.Times->Modified);
        if (!::SetFileTime(file, nullptr, &access, &modified))
            return discard(TWriteFault::WriteFailed);
    }
    if (!::FlushFileBuffers(file)) return discard(TWriteFault::WriteFailed);
    const BOOL closed = ::CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    if (!closed) return discard(TWriteFault::WriteFailed);
    if (mayReplace && !mayReplace()) return discard(TWriteFault::Vetoed);
    if (!Replace(temp, dst, exists)) return discard(TWriteFault::RenameFailed);
    RemoveStaleTemporaries(folder);
    return TWriteFault::None;
}
