/*
 * Wraps raw Win32 calls in small functions that take Qt strings, covering process identity, named
 * pipes, the registry and files. Failure comes back as false, an empty result or a null handle,
 * apart from the key deletion, whose result is dropped. Most file paths pass through Long and then
 * W on their way to the system. The two classes hold a handle from constructor to destructor, so
 * their effect lasts as long as the object.
 */
#include "winsys.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <QDir>
#include <vector>

namespace {

// The pointer belongs to the string. A temporary, as in W(Long(path)), lives to the end of the
// full expression, so use the result inside the call and never store it.
const wchar_t* W(const QString& s) { return reinterpret_cast<const wchar_t*>(s.utf16()); }

HKEY Root(THive hive) { return hive == THive::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// The prefix lifts the MAX_PATH limit but also turns off path parsing, so the path must be
// absolute and use backslashes: C:/a/b becomes \\?\C:\a\b. Paths that already start with two
// backslashes stay as they are.
QString Long(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    return native.startsWith(QStringLiteral("\\\\")) ? native : QStringLiteral("\\\\?\\") + native;
}

}  // namespace

unsigned long CurrentProcessId() { return ::GetCurrentProcessId(); }

QString UserSidString() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    // Asked without a buffer, the first query fails but reports the size a SID of this user needs.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    QString sid;
    wchar_t* text = nullptr;
    // The SID lies inside the buffer, so the text is made while the buffer lives.
    if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        sid = QString::fromWCharArray(text);
        ::LocalFree(text);
    }
    ::CloseHandle(token);
    return sid;
}

QString HandOverPipe(const QString& name) {
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    // If the lookup fails, the session stays 0.
    return QStringLiteral("\\\\.\\pipe\\robna_e-%1-%2-%3").arg(name, UserSidString()).arg(session);
}

QStringList PipeAccess(const QString& pipe) {
    // READ_CONTROL is enough to read the access list. Opening a pipe also connects to it as a
    // client, until the handle is closed.
    const HANDLE h = ::CreateFileW(W(pipe), READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    QStringList entries;
    // The list points into the descriptor, so only the descriptor is freed, and not before the
    // loop is done. A null list gives no entries.
    if (::GetSecurityInfo(h, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                          nullptr, &descriptor) == ERROR_SUCCESS &&
        dacl) {
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            if (!::GetAce(dacl, i, &ace)) continue;
            const auto* header = static_cast<ACE_HEADER*>(ace);
            wchar_t* text = nullptr;
            // The cast fits only the plain allow entry, whose SID begins at SidStart. Other kinds,
            // and a SID that cannot be turned into text, become "other".
            if (header->AceType == ACCESS_ALLOWED_ACE_TYPE &&
                ::ConvertSidToStringSidW(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, &text)) {
                entries << QStringLiteral("allow ") + QString::fromWCharArray(text);
                ::LocalFree(text);
            } else {
                entries << QStringLiteral("other");
            }
        }
    }
    if (descriptor) ::LocalFree(descriptor);
    ::CloseHandle(h);
    return entries;
}

TOtherPipe::TOtherPipe(const QString& pipe) {
    // One instance at most: while this object lives, nobody can create another pipe of the same
    // name.
    const HANDLE h =
        ::CreateNamedPipeW(W(pipe), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
    // The failure value is not null, so it is left out here to keep Made() right.
    if (h != INVALID_HANDLE_VALUE) m_handle = h;
}

TOtherPipe::~TOtherPipe() {
    if (m_handle) ::CloseHandle(m_handle);
}

// Removes the key itself with all below it. The result is ignored, so a key that isn't there does
// no harm.
void DeleteKeyTree(THive hive, const QString& key) { ::RegDeleteTreeW(Root(hive), W(key)); }

bool KeyExists(THive hive, const QString& key) {
    HKEY h = nullptr;
    if (::RegOpenKeyExW(Root(hive), W(key), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    ::RegCloseKey(h);
    return true;
}

bool SetDword(THive hive, const QString& key, const QString& name, std::uint32_t value) {
    const DWORD data = value;
    return ::RegSetKeyValueW(Root(hive), W(key), W(name), REG_DWORD, &data, sizeof data) ==
           ERROR_SUCCESS;
}

bool SetString(THive hive, const QString& key, const QString& name, const QString& value) {
    // The size is in bytes and counts the closing null: "ab" takes (2 + 1) * 2 = 6.
    return ::RegSetKeyValueW(Root(hive), W(key), W(name), REG_SZ, value.utf16(),
                             DWORD((value.size() + 1) * 2)) == ERROR_SUCCESS;
}

bool GetString(THive hive, const QString& key, const QString& name, QString& value,
               bool& isString) {
    // Room for 1024 characters with the null; a longer value makes the call fail, and the outputs
    // stay untouched.
    std::vector<wchar_t> data(1024);
    DWORD size = DWORD(data.size() * sizeof(wchar_t));
    DWORD type = 0;
    if (::RegGetValueW(Root(hive), W(key), W(name), RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(),
                       &size) != ERROR_SUCCESS)
        return false;
    // An expandable string counts as not REG_SZ, and its variables stay unexpanded. For other
    // types the text is just raw data read as characters.
    isString = type == REG_SZ;
    value = QString::fromWCharArray(data.data());
    return true;
}

bool MakeFolder(const QString& path) {
    // Makes the last level only, so the parent must exist.
    return ::CreateDirectoryW(W(Long(path)), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WriteFileLong(const QString& path, const QByteArray& bytes) {
    // An existing file is emptied first; one marked read-only or hidden makes this fail.
    const HANDLE h = ::CreateFileW(W(Long(path)), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    const bool ok = ::WriteFile(h, bytes.constData(), DWORD(bytes.size()), &n, nullptr) &&
                    n == DWORD(bytes.size());
    // The handle is closed first, so that it happens after a failed write too.
    return ::CloseHandle(h) && ok;
}

bool MakeFileLink(const QString& link, const QString& target) {
    constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    // The target gets no prefix, so a relative one stays relative to the link.
    if (!::CreateSymbolicLinkW(W(Long(link)), W(QDir::toNativeSeparators(target)), kUnprivileged))
        return false;
    // This reads the link's own attributes, not the target's, so it works for a missing target.
    const DWORD attrs = ::GetFileAttributesW(W(Long(link)));
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool SetReadOnly(const QString& path, bool readOnly) {
    // The call replaces the whole attribute set: changing read-only drops hidden, and SetHidden
    // drops read-only.
    return ::SetFileAttributesW(W(Long(path)),
                                readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

bool SetHidden(const QString& path) {
    return ::SetFileAttributesW(W(Long(path)), FILE_ATTRIBUTE_HIDDEN);
}

bool IsHidden(const QString& path) {
    const DWORD attrs = ::GetFileAttributesW(W(Long(path)));
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_HIDDEN);
}

QString AccessListOf(const QString& path) {
    DWORD needed = 0;
    ::GetFileSecurityW(W(Long(path)), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0) return {};
    // DWORD elements give the alignment a descriptor needs; the count rounds up, so 21 bytes take
    // 6.
    std::vector<DWORD> sd((needed + 3) / 4);
    if (!::GetFileSecurityW(W(Long(path)), DACL_SECURITY_INFORMATION, sd.data(), needed, &needed))
        return {};
    wchar_t* text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            sd.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
        return {};
    const QString result = QString::fromWCharArray(text);
    ::LocalFree(text);
    return result;
}

bool SetAccessList(const QString& path, const QString& text) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(W(text), SDDL_REVISION_1, &sd,
                                                                nullptr))
        return false;
    // Only the access list is replaced; owner and group remain.
    const bool ok = ::SetFileSecurityW(W(Long(path)), DACL_SECURITY_INFORMATION, sd);
    ::LocalFree(sd);
    return ok;
}

bool FillDisk(const QString& file) {
    const HANDLE h = ::CreateFileW(W(Long(file)), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::vector<char> block(4096, 'x');
    DWORD n = 0;
    // Runs until a write fails; the check on n prevents an endless loop if a write succeeds with
    // nothing written.
    while (::WriteFile(h, block.data(), DWORD(block.size()), &n, nullptr) && n > 0) {
    }
    // Read before CloseHandle, which may change the last error. The file itself stays on the disk.
    const DWORD error = ::GetLastError();
    ::CloseHandle(h);
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

THeldFile::THeldFile(const QString& path) {
    // With no sharing, later opens to read, write or delete fail. This open fails too if the file
    // is missing or another handle's access conflicts.
    const HANDLE h = ::CreateFileW(W(Long(path)), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) m_handle = h;
}

THeldFile::~THeldFile() {
    if (m_handle) ::CloseHandle(m_handle);
}
