/*
 * Serves the key store from the Windows registry. OpenKey turns a root and a path into a key
 * object, whose read and write methods go straight to the system with nothing cached. The separate
 * reading handle is opened just for the machine's root, whose writes go to the current user's
 * hive; elsewhere one handle does both. The handles close with the key object.
 */
#include "platform/core/keystore.h"

#include "platform/core/win32/winapi.h"

#include <vector>

namespace {

HKEY RootOf(TRootKey root) {
    switch (root) {
        case TRootKey::ClassesRoot:
            return HKEY_CLASSES_ROOT;
        case TRootKey::CurrentUser:
            return HKEY_CURRENT_USER;
        case TRootKey::LocalMachine:
            return HKEY_LOCAL_MACHINE;
        case TRootKey::Users:
            return HKEY_USERS;
        case TRootKey::CurrentConfig:
            return HKEY_CURRENT_CONFIG;
    }
    return nullptr;
}

// Owns one registry handle; copying is deleted because two owners would close it twice. Open and
// Create store over m_key without closing what it held, so call them only on an empty object.
class TKey {
public:
    TKey() = default;
    TKey(const TKey&) = delete;
    TKey& operator=(const TKey&) = delete;
    ~TKey() {
        if (m_key) ::RegCloseKey(m_key);
    }
    bool Open(HKEY root, const QString& path, REGSAM access) {
        return ::RegOpenKeyExW(root, Wide(path), 0, access, &m_key) == ERROR_SUCCESS;
    }
    bool Create(HKEY root, const QString& path) {
        return ::RegCreateKeyExW(root, Wide(path), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_READ | KEY_WRITE, nullptr, &m_key, nullptr) == ERROR_SUCCESS;
    }
    HKEY Get() const { return m_key; }
    // Counts the values directly in this key: one with subkeys but no values gives false, as does
    // a missing handle.
    bool HasValues() const {
        DWORD values = 0;
        return m_key &&
               ::RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  &values, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
               values > 0;
    }

private:
    HKEY m_key = nullptr;
};

class TWin32Key : public TStoreKey {
public:
    TWin32Key(HKEY writeRoot, QString path) : m_writeRoot(writeRoot), m_path(std::move(path)) {}

    // Reads come from `read`, writes go to `write` (made on the first write
    // when missing).
    TKey read, write;

    TStoreRead ReadDword(const QString& name, std::uint32_t& value) override {
        DWORD type = 0;
        DWORD data = 0;
        DWORD size = sizeof data;
        const LSTATUS rc = ::RegQueryValueExW(Reader(), Wide(name), nullptr, &type,
                                              reinterpret_cast<BYTE*>(&data), &size);
        if (rc == ERROR_FILE_NOT_FOUND) return TStoreRead::Missing;
        if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return TStoreRead::Missing;
        // ERROR_MORE_DATA means the value exists but is longer than four bytes, so it is not
        // Missing. A four-byte REG_BINARY fails on the type, a two-byte REG_DWORD on the size.
        if (rc == ERROR_MORE_DATA || type != REG_DWORD || size != sizeof data)
            return TStoreRead::OtherType;
        value = data;
        return TStoreRead::Ok;
    }

    TStoreRead ReadString(const QString& name, QString& value) override {
        DWORD type = 0;
        DWORD size = 0;
        LSTATUS rc = ::RegQueryValueExW(Reader(), Wide(name), nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS) return TStoreRead::Missing;
        if (type != REG_SZ && type != REG_EXPAND_SZ) return TStoreRead::OtherType;
        // One character more than reported also covers an odd size: 7 bytes give 3 + 1 characters,
        // or 8 bytes. A value that outgrows this between the two calls reads as Missing.
        std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
        size = DWORD(data.size() * sizeof(wchar_t));
        rc = ::RegQueryValueExW(Reader(), Wide(name), nullptr, &type,
                                reinterpret_cast<BYTE*>(data.data()), &size);
        if (rc != ERROR_SUCCESS) return TStoreRead::Missing;
        // The stored text need not end in a NUL; it ends at the first one.
        const std::size_t chars = std::min<std::size_t>(size / sizeof(wchar_t), data.size());
        std::size_t length = 0;
        while (length < chars && data[length] != L'\0') ++length;
        value = QString::fromWCharArray(data.data(), qsizetype(length));
        return TStoreRead::Ok;
    }

    bool WriteDword(const QString& name, std::uint32_t value) override {
        const DWORD data = value;
        return Writer() &&
               ::RegSetValueExW(Writer(), Wide(name), 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&data), sizeof data) == ERROR_SUCCESS;
    }

    // The size counts the closing NUL: "abc" is stored as (3 + 1) * 2 = 8 bytes.
    bool WriteString(const QString& name, const QString& value) override {
        return Writer() &&
               ::RegSetValueExW(Writer(), Wide(name), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(value.utf16()),
                                DWORD((value.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS;
    }

    // Every write is stored already.
    bool Close() override { return true; }

private:
    // The machine's handle wins while open, so after a first write this object still reads the
    // machine's values; a later OpenKey finds the user's.
    HKEY Reader() const { return read.Get() ? read.Get() : write.Get(); }
    // Made this late, the key of a store opened without canCreate appears in the user's hive only
    // once something is written.
    HKEY Writer() {
        if (!write.Get()) write.Create(m_writeRoot, m_path);
        return write.Get();
    }

    HKEY m_writeRoot;
    QString m_path;
};

// No ordinary user may write the machine's key: the user's own key of the
// same path takes the values, and the machine's, set by an administrator,
// serve until the user's has any.
class TWin32Registry : public TKeyStore {
public:
    std::unique_ptr<TStoreKey> OpenKey(TRootKey root, const QStringList& parts,
                                       bool canCreate) override {
        const HKEY system = RootOf(root);
        if (!system) return nullptr;
        const QString path = parts.join(u'\\');
        const bool machine = root == TRootKey::LocalMachine;
        const HKEY writeRoot = machine ? HKEY_CURRENT_USER : system;
        auto key = std::make_unique<TWin32Key>(writeRoot, path);
        if (canCreate) {
            if (!key->write.Create(writeRoot, path)) return nullptr;
        } else {
            key->write.Open(writeRoot, path, KEY_READ | KEY_WRITE);
        }
        // The choice is for the whole key, not per value: a single value in the user's key hides
        // all of the machine's.
        if (machine && !key->write.HasValues()) key->read.Open(HKEY_LOCAL_MACHINE, path, KEY_READ);
        if (!key->write.Get() && !key->read.Get()) return nullptr;
        return key;
    }
};

}  // namespace

std::unique_ptr<TKeyStore> SystemRegistry() { return std::make_unique<TWin32Registry>(); }
