#pragma once

// <windows.h> for the Win32 implementations only. Its MB_ and ID macros
// are the message boxes' own names in platform/widgets/dialogs.h, so no file
// that includes this one may include that.
#include <windows.h>

#include <QString>
#include <string>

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
