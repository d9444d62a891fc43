#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "platform/core/keystore.h"
#include "platform/core/sysutils.h"

// A failed read or write of a registry value.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// Where the store file lives: $ROBNA_E_REGISTRY when set, otherwise
// robna_e/registry.reg in the user's configuration folder
// ($XDG_CONFIG_HOME, by default ~/.config). Read afresh on every OpenKey.
QString RegistryStorePath();

// Accessor for one key at a time of the registry. Where the system has a
// registry of its own that is the store, unless ROBNA_E_REGISTRY names a
// store file when the accessor is made; otherwise the registry is a text
// file in the registry's own export format, shared by every accessor:
// "REGEDIT4" or "Windows Registry Editor Version 5.00", in UTF-8 (with or
// without its byte-order mark) or UTF-16LE (with it). The file keeps its
// encoding, header and line ends, and everything in it that is not changed
// on purpose stays byte for byte; a file in any other format is never
// opened, so never touched.
//
// OpenKey reads the file once; reads answer from what it read, writes go
// to the open key at once and reach the file, in one atomic rewrite under a
// lock, when the key is closed (CloseKey, another OpenKey, SetRootKey or
// the destructor). Should the file refuse the whole change (a full disk,
// say), the longest run of first writes that it takes is stored, so the
// values written before a refused one stay written and none after it is.
// Key paths and value names compare without regard to case and keep the
// spelling they were first written with.
class TRegistry {
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Closes any open key; later paths are relative to this root.
    void SetRootKey(TRootKey root);

    // Opens the key at `key` (relative to the root, parts separated by
    // backslashes). Without canCreate only an existing key opens; with it
    // the key and every missing parent are created. Either way the key is
    // opened for full access, so a store that cannot be written refuses the
    // open. Returns whether a key is open now; after a failure none is.
    bool OpenKey(const QString& key, bool canCreate);
    // Closes the open key, writing what was changed in it. Returns false
    // when some of that could not be stored; does nothing (and returns
    // true) when no key is open.
    bool CloseKey();
    bool HasCurrentKey() const { return m_key != nullptr; }

    // The value as a signed 32-bit integer. Throws ERegistryException when
    // no key is open, the value is missing or of another type (a text is
    // never converted).
    std::int32_t ReadInteger(const QString& name);
    // Creates or replaces a 32-bit integer value. Throws ERegistryException
    // when no key is open or the store cannot hold the value.
    void WriteInteger(const QString& name, std::int32_t value);
    // The text value as stored, its escapes undone. Throws
    // ERegistryException when no key is open, the value is missing or of
    // another type (an integer is never converted).
    QString ReadString(const QString& name);
    // Creates or replaces a text value, written in the file's own encoding
    // with backslashes and quotes escaped as an export has them. Texts
    // holding a line break cannot be stored and throw.
    void WriteString(const QString& name, const QString& value);

private:
    TStoreKey& Key() const;

    TRootKey m_root = TRootKey::CurrentUser;
    std::unique_ptr<TKeyStore> m_store;
    std::unique_ptr<TStoreKey> m_key;
};
