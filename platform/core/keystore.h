#pragma once

// What TRegistry stands on: a store of keys, chosen once, each of whose
// operations is one call. The store file (platform/core/filestore.cpp) is one;
// the system's own registry, where there is one, the other.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// The predefined roots of the registry.
enum class TRootKey { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

enum class TStoreRead { Ok, Missing, OtherType };

// One open key.
class TStoreKey {
public:
    virtual ~TStoreKey() = default;
    virtual TStoreRead ReadDword(const QString& name, std::uint32_t& value) = 0;
    virtual TStoreRead ReadString(const QString& name, QString& value) = 0;
    // False when the store cannot hold the value.
    virtual bool WriteDword(const QString& name, std::uint32_t value) = 0;
    virtual bool WriteString(const QString& name, const QString& value) = 0;
    // Ends the key's use; false when some of what was written could not be
    // stored.
    virtual bool Close() = 0;
};

class TKeyStore {
public:
    virtual ~TKeyStore() = default;
    // Opens the key at `parts` under root for reading and writing; with
    // canCreate the key and its missing parents are made. nullptr when it
    // cannot be opened.
    virtual std::unique_ptr<TStoreKey> OpenKey(TRootKey root, const QStringList& parts,
                                               bool canCreate) = 0;
};

// The store file at RegistryStorePath().
std::unique_ptr<TKeyStore> StoreFile();

// The system's own registry; nullptr where the system has none. Under
// TRootKey::LocalMachine, which an ordinary user may not write, values go
// to the same key under TRootKey::CurrentUser, and are read from there once
// it holds any, else from the machine's key.
std::unique_ptr<TKeyStore> SystemRegistry();
