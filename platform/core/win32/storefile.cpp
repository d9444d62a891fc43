#include "platform/core/storefile.h"

#include "platform/core/win32/replacename.h"
#include "platform/core/win32/winapi.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <atomic>

namespace {

std::int64_t Ticks(const FILETIME& ft) {
    return std::int64_t((std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

bool StampOf(HANDLE h, TStoreStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    stamp = TStoreStamp();
    stamp.Device = info.dwVolumeSerialNumber;
    stamp.Inode = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.Size = std::int64_t((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    stamp.ModifiedSec = Ticks(info.ftLastWriteTime);
    stamp.ChangedSec = Ticks(info.ftCreationTime);
    stamp.Mode = info.dwFileAttributes;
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

ReadResult ReadStore(const QString& file, QByteArray& out, TStoreStamp& stamp) {
    out.clear();
    const TWinHandle h(OpenForReading(LongPath(file)));
    if (!h.Valid()) return Missing(::GetLastError()) ? ReadResult::Missing : ReadResult::Failed;
    if (!StampOf(h.Get(), stamp)) return ReadResult::Failed;
    out = QByteArray(qsizetype(stamp.Size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == out.size()) out.resize(got + 16384);
        DWORD n = 0;
        const DWORD want = DWORD(std::min<qsizetype>(out.size() - got, 1 << 30));
        if (!::ReadFile(h.Get(), out.data() + got, want, &n, nullptr)) return ReadResult::Failed;
        if (n == 0) break;
        got += n;
    }
    out.resize(got);
    return ReadResult::Ok;
}

ReadResult StampStore(const QString& file, TStoreStamp& stamp) {
    const TWinHandle h(OpenForReading(LongPath(file)));
    if (!h.Valid()) return Missing(::GetLastError()) ? ReadResult::Missing : ReadResult::Failed;
    return StampOf(h.Get(), stamp) ? ReadResult::Ok : ReadResult::Failed;
}

// A folder's read-only attribute means nothing on Windows, and whether a
// file may be made there only shows when one is: the replacement tells.
bool FolderWritable(const QString& file) {
    const DWORD attrs = ::GetFileAttributesW(LongFolderOf(LongPath(file)).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool StoreWritable(const QString& file) {
    const DWORD attrs = ::GetFileAttributesW(LongPath(file).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES &&
           !(attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) &&
           FolderWritable(file);
}

ReplaceResult ReplaceStore(const QString& file, const QByteArray& bytes, const TStoreStamp* old) {
    static std::atomic<unsigned> serial{0};
    const std::wstring target = LongPath(file);
    // A leftover of a killed writer may have the name this one would take
    // (process numbers come round again): take the next one instead.
    std::wstring temp;
    HANDLE made = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && made == INVALID_HANDLE_VALUE; ++attempt) {
        temp = target + L".tmp-" + std::to_wstring(::GetCurrentProcessId()) + L'-' +
               std::to_wstring(serial++);
        made = ::CreateFileW(temp.c_str(), kReplacementAccess, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            return ReplaceResult::Failed;
    }
    TWinHandle h(made);
    if (!h.Valid()) return ReplaceResult::Failed;
    ReplaceResult result = ReplaceResult::Ok;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0 && result == ReplaceResult::Ok) {
        DWORD n = 0;
        if (!::WriteFile(h.Get(), p, DWORD(std::min<qsizetype>(left, 1 << 30)), &n, nullptr) || n == 0)
            result = ReplaceResult::Refused;
        p += n;
        left -= n;
    }
    if (result == ReplaceResult::Ok && old) CarryOver(h.Get(), target);
    if (result == ReplaceResult::Ok && !::FlushFileBuffers(h.Get())) result = ReplaceResult::Refused;
    // One replacing rename: the store's name is never empty.
    if (result == ReplaceResult::Ok) {
        const TRenameOutcome renamed = RenameOver(h, temp, target);
        if (renamed == TRenameOutcome::Done) return ReplaceResult::Ok;
        if (renamed == TRenameOutcome::Displaced) return ReplaceResult::Failed;
        result = ReplaceResult::Failed;
    }
    DeleteOpenFile(h, temp);
    return result;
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
        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle->file.Valid()) return;
    // Waits for another holder a while, never for good: a save that cannot
    // have the lock gives up like any other failure of the store.
    const ULONGLONG until = ::GetTickCount64() + kLockWaitMs;
    for (;;) {
        OVERLAPPED at{};
        if (::LockFileEx(handle->file.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                         0, &at))
            break;
        if (::GetLastError() != ERROR_LOCK_VIOLATION || ::GetTickCount64() >= until) return;
        ::Sleep(kLockPauseMs);
    }
    m_handle = std::move(handle);
}

TStoreLock::~TStoreLock() = default;
