/*
 * Windows side of the test helpers: it reads and writes a file's access and modification times,
 * tells which file names the system takes, and keeps a file unreadable while an object lives. Both
 * time helpers open a handle through OpenForTimes, convert with ToSplit or FromSplit, and close
 * the handle before they return. A failed open is reported as a test failure and ends the helper
 * early.
 */
#include "ostestutil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <QDir>
#include <string>

#include "testutil.h"

namespace {

// FILETIME counts 100 ns from 1601; the tests speak of seconds from 1970.
constexpr std::int64_t kTicksPerSec = 10000000;
constexpr std::int64_t kEpochDiffSec = 11644473600;

// 116444736000000015 ticks give second 0 and 1500 nanoseconds.
void ToSplit(const FILETIME& ft, std::int64_t& sec, std::int64_t& nsec) {
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    sec = ticks / kTicksPerSec - kEpochDiffSec;
    nsec = (ticks % kTicksPerSec) * 100;
}

// Inverse of ToSplit; what is below 100 ns is cut off, so 1550 ns becomes 15 ticks.
FILETIME FromSplit(std::int64_t sec, std::int64_t nsec) {
    const auto ticks =
        static_cast<std::uint64_t>((sec + kEpochDiffSec) * kTicksPerSec + nsec / 100);
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

// Backup semantics let directories be opened too; the caller closes the handle.
HANDLE OpenForTimes(const QString& path, DWORD access) {
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    return ::CreateFileW(native.c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

FileTimes GetFileTimes(const QString& path) {
    FileTimes times;
    const HANDLE h = OpenForTimes(path, FILE_READ_ATTRIBUTES);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << path.toStdString();
    // EXPECT_NE does not leave the function, so this does; the caller gets default times.
    if (h == INVALID_HANDLE_VALUE) return times;
    FILETIME access, modified;
    EXPECT_TRUE(::GetFileTime(h, nullptr, &access, &modified)) << path.toStdString();
    ::CloseHandle(h);
    ToSplit(access, times.AccessSec, times.AccessNsec);
    ToSplit(modified, times.ModifiedSec, times.ModifiedNsec);
    return times;
}

void SetFileTimes(const QString& path, const FileTimes& times) {
    const HANDLE h = OpenForTimes(path, FILE_WRITE_ATTRIBUTES);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << path.toStdString();
    if (h == INVALID_HANDLE_VALUE) return;
    const FILETIME access = FromSplit(times.AccessSec, times.AccessNsec);
    const FILETIME modified = FromSplit(times.ModifiedSec, times.ModifiedNsec);
    EXPECT_TRUE(::SetFileTime(h, nullptr, &access, &modified)) << path.toStdString();
    ::CloseHandle(h);
}

// Windows names hold no angle brackets; an entity is what a label would
// turn into another character.
QString MarkupLikeFileName() { return QStringLiteral("&lt;b&gt;robna02.dat"); }

// Windows strips a final dot or blank, so such a name would not be kept as given.
bool SystemHoldsFileName(const QString& name) {
    if (name.isEmpty() || name.endsWith(u'.') || name.endsWith(u' ')) return false;
    for (const QChar c : name)
        if (c.unicode() < 32 || QStringLiteral("<>:\"/\\|?*").contains(c)) return false;
    return true;
}

bool FileNamesIgnoreCase() { return true; }

UnreadableFile::UnreadableFile(const QString& path) : m_path(path) {
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // Share mode 0 makes other opens of the file fail until this handle is closed.
    const HANDLE h = ::CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    m_made = h != INVALID_HANDLE_VALUE;
    if (m_made) m_handle = h;
}

UnreadableFile::~UnreadableFile() {
    if (m_made) ::CloseHandle(m_handle);
}
