#pragma once

// <windows.h> for the Win32 implementations only. Its MB_ and ID macros
// are the message boxes' own names in platform/widgets/dialogs.h, so no file
// that includes this one may include that.
#include <windows.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <string>

#include "platform/core/safewrite.h"

// A path for the wide file functions: absolute, with backslashes, and with
// the "\\?\" prefix that lifts the MAX_PATH limit. Empty for an empty name
// or one with a NUL inside.
std::wstring LongPath(const QString& path);

// The folder of a LongPath, with its prefix.
std::wstring LongFolderOf(const std::wstring& path);

// A system handle, closed when it goes.
class TWinHandle {
public:
    explicit TWinHandle(HANDLE h) : m_h(h) {}
    TWinHandle(const TWinHandle&) = delete;
    TWinHandle& operator=(const TWinHandle&) = delete;
    ~TWinHandle() { Close(); }
    HANDLE Get() const { return m_h; }
    bool Valid() const { return m_h != INVALID_HANDLE_VALUE; }
    bool Close() {
        const bool ok = !Valid() || ::CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE m_h;
};

inline const wchar_t* Wide(const QString& s) { return reinterpret_cast<const wchar_t*>(s.utf16()); }

// Writes all the bytes where the file stands; false with the system's error
// in `error` when it refuses them.
bool WriteAllTo(HANDLE file, QByteArrayView bytes, DWORD& error);

// Up to `room` bytes from offset `at`: how many (0 at the end), -1 when
// reading failed.
std::int64_t ReadAt(HANDLE file, char* into, std::int64_t room, std::int64_t at);

// The file from where it stands to its end; sizeHint makes room for it all
// at once, so that it is held once.
bool ReadToEnd(HANDLE file, qint64 sizeHint, QByteArray& out);

// The system's 100 ns steps since 1601 as one number, and the program's own
// times to and from the system's.
std::int64_t Ticks(const FILETIME& ft);
// A file's stamp from what the system tells of an open handle.
TFileStamp StampOf(const BY_HANDLE_FILE_INFORMATION& info);
TFileTime FileTimeOf(const FILETIME& ft);
FILETIME SystemTimeOf(const TFileTime& t);
