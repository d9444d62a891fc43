#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/sysutils.h"

// The predefined roots of the registry. Only their names matter here: they
// head the keys in the store file.
enum HKEY : std::uint32_t {
    HKEY_CLASSES_ROOT = 0x80000000u,
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
    HKEY_USERS = 0x80000003u,
    HKEY_CURRENT_CONFIG = 0x80000005u,
};

// A failed read or write of a registry value.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// Where the store file lives: $ROBNA_E_REGISTRY when set, otherwise
// robna_e/registry.reg in the user's configuration folder
// ($XDG_CONFIG_HOME, by default ~/.config). Read afresh on every OpenKey.
QString RegistryStorePath();

// Accessor for one key at a time of the registry. On this platform the
// registry is a text file in the registry's own export format (REGEDIT4),
// shared by every accessor; each read looks at the file as it is now, and
// each change rewrites it atomically under a lock, keeping everything it
// does not understand byte for byte. Key paths and value names compare
// without regard to case and keep the spelling they were first written with.
class TRegistry {
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return m_root; }
    // Closes any open key; later paths are relative to this root.
    void SetRootKey(HKEY root);

    // Opens the key at `key` (relative to the root, parts separated by
    // backslashes). Without canCreate only an existing key opens; with it
    // the key and every missing parent are created. Either way the key is
    // opened for full access, so a store that cannot be written refuses the
    // open. Returns whether a key is open now; after a failure none is.
    bool OpenKey(const QString& key, bool canCreate);
    void CloseKey();
    bool HasCurrentKey() const { return m_open; }
    QString CurrentPath() const { return m_path; }

    // The value as a signed 32-bit integer. Throws ERegistryException when
    // no key is open, the value is missing or of another type (a text is
    // never converted).
    std::int32_t ReadInteger(const QString& name);
    // Creates or replaces a 32-bit integer value. Throws ERegistryException
    // when no key is open or the store refuses the write.
    void WriteInteger(const QString& name, std::int32_t value);
    // Creates or replaces a text value; the program itself stores only
    // integers. Texts holding a line break cannot be stored and throw.
    void WriteString(const QString& name, const QString& value);

private:
    void WriteValue(const QString& name, const QString& data);

    HKEY m_root = HKEY_CURRENT_USER;
    bool m_open = false;
    QString m_path;
    // The open key: its root's name, its parts, and the store file it lives in.
    QString m_rootName;
    QStringList m_parts;
    QString m_storeFile;
};
