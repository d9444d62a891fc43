#include "platform/core/storefile.h"

#include "platform/core/win32/winapi.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool DiskFileStamp(HANDLE h, TFileStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    stamp = StampOf(info);
    return true;
}

HANDLE OpenForReading(const std::wstring& name) {
    return ::CreateFileW(name.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

constexpr ULONGLONG kLockWaitMs = 2000;
constexpr DWORD kLockPauseMs = 20;

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

ReadResult ReadStore(const QString& file, QByteArray& out, TFileStamp& stamp) {
    out.clear();
    const TWinHandle h(OpenForReading(LongPath(file)));
    if (!h.Valid()) return Missing(::GetLastError()) ? ReadResult::Missing : ReadResult::Failed;
    if (!DiskFileStamp(h.Get(), stamp)) return ReadResult::Failed;
    return ReadToEnd(h.Get(), stamp.Size, out) ? ReadResult::Ok : ReadResult::Failed;
}

ReadResult StampStore(const QString& file, TFileStamp& stamp) {
    const TWinHandle h(OpenForReading(LongPath(file)));
    if (!h.Valid()) return Missing(::GetLastError()) ? ReadResult::Missing : ReadResult::Failed;
    return DiskFileStamp(h.Get(), stamp) ? ReadResult::Ok : ReadResult::Failed;
}

// A folder's read-only attribute means nothing on Windows, and whether a
// file may be made there only shows when one is: the replacement tells.
bool FolderWritable(const QString& file) {
    const DWORD attrs = ::GetFileAttributesW(LongFolderOf(LongPath(file)).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// The read-only attribute is the file's own, so it is looked at after a
// read too.
bool StoreWritable(const QString& file, bool /*justRead*/) {
    const DWORD attrs = ::GetFileAttributesW(LongPath(file).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES &&
           !(attrs &
             (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) &&
           FolderWritable(file);
}

bool ResolveStore(const QString& path, QString& file) {
    const QFileInfo info(path);
    if (!info.exists()) {
        // A link that leads nowhere is no store; a name not taken yet is one.
        if (info.isSymLink()) return false;
        file = info.absoluteFilePath();
        return true;
    }
    file = info.canonicalFilePath();
    return !file.isEmpty();
}

// Every writer holds its temporary open without sharing until the rename,
// so one that can be deleted was left by a writer that was killed.
void RemoveStoreLeftovers(const QString& file) {
    const QFileInfo info(file);
    const QDir folder = info.absoluteDir();
    const QStringList names = folder.entryList({info.fileName() + QStringLiteral(".tmp-*")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) ::DeleteFileW(LongPath(folder.filePath(name)).c_str());
}

struct TStoreLock::THandle {
    explicit THandle(HANDLE h) : file(h) {}
    TWinHandle file;
};

TStoreLock::TStoreLock(const QString& file) {
    auto handle = std::make_unique<THandle>(::CreateFileW(
        LongPath(file + QStringLiteral(".lock")).c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle->file.Valid()) return;
    // A link planted at the lock's name is never followed, so the file it
    // points to is never made; the save gives up as on any other failure.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle->file.Get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
        return;
    // Waits for another holder a while, never for good: a save that cannot
    // have the lock gives up like any other failure of the store.
    const ULONGLONG until = ::GetTickCount64() + kLockWaitMs;
    for (;;) {
        OVERLAPPED at{};
        if (::LockFileEx(handle->file.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                         1, 0, &at))
            break;
        if (::GetLastError() != ERROR_LOCK_VIOLATION || ::GetTickCount64() >= until) return;
        ::Sleep(kLockPauseMs);
    }
    m_handle = std::move(handle);
}

TStoreLock::~TStoreLock() = default;
