#include "platform/core/safewrite.h"

#include "platform/core/win32/winapi.h"

#include "platform/core/win32/replacename.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <iterator>

namespace {

constexpr wchar_t kTempPrefix[] = L".qelcopy.";
constexpr int kRandomChars = 6;
constexpr int kMarkChars = 8;
// ".qelcopy." + random + "." + mark
constexpr std::size_t kTempNameLength = std::size(kTempPrefix) - 1 + kRandomChars + 1 + kMarkChars;

std::wstring FileNameOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// What ties a temporary to the file it is written for, so that a clean-up
// only ever takes temporaries this program made for that very file: a
// user's own ".qelcopy.…" files, or another program's, never carry it.
std::wstring MarkOf(const std::wstring& random, const std::wstring& target) {
    const QString text = QStringLiteral("qelcopy ") + QString::fromStdWString(random) + u'/' +
                         QString::fromStdWString(FileNameOf(target)).toCaseFolded();
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(kMarkChars / 2).toHex()).toStdWString();
}

std::wstring TempName(const std::wstring& target) {
    static const wchar_t kChars[] =
        L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring random;
    for (int i = 0; i < kRandomChars; ++i)
        random += kChars[QRandomGenerator::global()->bounded(int(std::size(kChars) - 1))];
    return kTempPrefix + random + L'.' + MarkOf(random, target);
}

bool IsTemporaryOf(const std::wstring& name, const std::wstring& target) {
    const std::size_t prefix = std::size(kTempPrefix) - 1;
    if (name.size() != kTempNameLength || name.compare(0, prefix, kTempPrefix) != 0 ||
        name[prefix + kRandomChars] != L'.')
        return false;
    const std::wstring random = name.substr(prefix, kRandomChars);
    for (const wchar_t c : random)
        if (!std::iswalnum(c) || c > 0x7f) return false;
    return name.compare(prefix + kRandomChars + 1, kMarkChars, MarkOf(random, target)) == 0 &&
           _wcsicmp(name.c_str(), FileNameOf(target).c_str()) != 0;
}

// Removes what killed writes of this target left: temporaries marked as
// made for it, that nobody holds (every writer holds its own without
// sharing until it has the target's name). While the target's name is
// empty, a temporary may hold the only copy of the save, so nothing goes;
// nor does anything that is the target itself under another name. Each is
// deleted through the handle that proved it unused.
void RemoveStaleTemporaries(const std::wstring& folder, const std::wstring& target) {
    const TWinHandle at(::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    TFileId targetId;
    if (!at.Valid() || !FileIdOf(at.Get(), targetId)) return;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\" + kTempPrefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            !IsTemporaryOf(found.cFileName, target))
            continue;
        const std::wstring name = folder + L"\\" + found.cFileName;
        TWinHandle stale(::CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        TFileId id;
        BY_HANDLE_FILE_INFORMATION info{};
        if (stale.Valid() && FileIdOf(stale.Get(), id) && !(id == targetId) &&
            ::GetFileInformationByHandle(stale.Get(), &info) && info.nNumberOfLinks == 1 &&
            !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            DeleteOpenFile(stale, name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// Writes the content into the new file from its start.
bool WriteContent(HANDLE file, const TContent& content, DWORD& error) {
    QByteArray buffer;
    for (std::int64_t at = 0;;) {
        const std::optional<QByteArrayView> piece = content.PieceAt(at, buffer);
        if (!piece) {
            error = ERROR_READ_FAULT;
            return false;
        }
        if (piece->isEmpty()) return true;
        if (!WriteAllTo(file, *piece, error)) return false;
        at += piece->size();
    }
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

// A second name for the target, made before the last look so that the old
// file outlives its replacement: what a game writes to it up to the rename
// is looked at afterwards. Marked as this program's temporaries are, so that
// one a killed writer left goes once the target has moved on. Empty where
// the file system has no second names.
std::wstring LinkOldFile(const std::wstring& folder, const std::wstring& target) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = folder + L"\\" + TempName(target);
        if (::CreateHardLinkW(name.c_str(), target.c_str(), nullptr)) return name;
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    return {};
}

// Whether cameOut takes the old file, read through its second name, for
// the one the last look saw. One that cannot be opened is taken, as
// without a second name.
bool OldFileAsSeen(const std::wstring& link, const TCameOut& cameOut) {
    QFile old;
    if (!OpenRegularFileForReading(QString::fromStdWString(link), old)) return true;
    const std::optional<TFileStamp> stamp = OpenFileStamp(old);
    return !stamp || cameOut(stamp, &old);
}

// Puts the old file back at the target's name, by one replacing rename.
bool PutBack(const std::wstring& link, const std::wstring& target) {
    for (int attempt = 0; attempt < kBusyAttempts; ++attempt) {
        if (::MoveFileExW(link.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = ::GetLastError();
        if (!(Busy(error) || error == ERROR_ACCESS_DENIED)) return false;
        ::Sleep(kBusyPauseMs);
    }
    return false;
}

}  // namespace

// A rename over a file that is open fails (Wine refuses it even with delete
// sharing).
bool TargetMayStayOpenWhileReplaced() { return false; }

TWriteFault ReplaceFileContent(const QString& target, const TContent& content,
                               const TWriteAttributes& attributes,
                               const std::function<bool()>& mayReplace, const TCameOut& cameOut) {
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
            const HANDLE h = ::CreateFileW(dst.c_str(), 0,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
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
    RemoveStaleTemporaries(folder, dst);
    std::wstring temp;
    HANDLE made = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && made == INVALID_HANDLE_VALUE; ++attempt) {
        temp = folder + L"\\" + TempName(dst);
        // Unshared until it has the target's name: nobody else can open it,
        // and no clean-up can take it while this write holds it.
        made = ::CreateFileW(temp.c_str(), kReplacementAccess, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (made == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL
                   ? TWriteFault::NoRoom
                   : TWriteFault::NoTemporary;
    }
    TWinHandle file(made);

    const auto discard = [&](TWriteFault fault) {
        DeleteOpenFile(file, temp);
        return fault;
    };
    DWORD error = 0;
    if (!WriteContent(file.Get(), content, error))
        return discard(error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL
                           ? TWriteFault::NoRoom
                           : TWriteFault::WriteFailed);
    if (attributes.Times) {
        const FILETIME access = SystemTimeOf(attributes.Times->Access);
        const FILETIME modified = SystemTimeOf(attributes.Times->Modified);
        if (!::SetFileTime(file.Get(), nullptr, &access, &modified))
            return discard(TWriteFault::WriteFailed);
    }
    // What ReplaceFileW would keep of the old file.
    if (exists) CarryOver(file.Get(), dst);
    if (!::FlushFileBuffers(file.Get())) return discard(TWriteFault::WriteFailed);
    // No exchange of names here: the old file keeps a second name instead.
    const std::wstring oldLink = exists && cameOut ? LinkOldFile(folder, dst) : std::wstring();
    const auto unlink = [&oldLink] {
        if (!oldLink.empty()) ::DeleteFileW(oldLink.c_str());
    };
    if (mayReplace && !mayReplace()) {
        unlink();
        return discard(TWriteFault::Vetoed);
    }
    switch (RenameOver(file, temp, dst)) {
        case TRenameOutcome::Done:
            break;
        case TRenameOutcome::Failed:
            unlink();
            return discard(TWriteFault::RenameFailed);
        case TRenameOutcome::Displaced:
            unlink();
            return TWriteFault::RenameFailed;  // what is at the name now stays
    }
    file.Close();
    if (!oldLink.empty()) {
        if (!OldFileAsSeen(oldLink, cameOut)) {
            // Written to since the last look: the game's save goes back. Where
            // it cannot, it stays beside without the mark, so that no clean-up
            // ever takes it for a leftover of ours.
            if (!PutBack(oldLink, dst))
                ::MoveFileExW(oldLink.c_str(),
                              oldLink.substr(0, oldLink.size() - kMarkChars - 1).c_str(),
                              MOVEFILE_WRITE_THROUGH);
            return TWriteFault::Vetoed;
        }
        unlink();
    }
    RemoveStaleTemporaries(folder, dst);
    return TWriteFault::None;
}
