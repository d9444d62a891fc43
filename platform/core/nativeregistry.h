#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// The system's own registry, where the system has one: the store TRegistry
// uses there unless ROBNA_E_REGISTRY names a store file. Roots are given by
// the numbers of platform/registry.h's HKEY, so this header stays free of
// the system's own definitions.

enum class TNativeRead { Ok, Missing, OtherType };

// One open key. Writes reach the registry at once.
class TNativeKey {
public:
    virtual ~TNativeKey() = default;
    virtual TNativeRead ReadDword(const QString& name, std::uint32_t& value) = 0;
    virtual TNativeRead ReadString(const QString& name, QString& value) = 0;
    virtual bool WriteDword(const QString& name, std::uint32_t value) = 0;
    virtual bool WriteString(const QString& name, const QString& value) = 0;  // REG_SZ
};

// Whether this system has a registry of its own.
bool NativeRegistryAvailable();

// Opens the key at parts under root for reading and writing; with canCreate
// the key and its missing parents are made. nullptr when it cannot be opened
// (or there is no registry). Under HKEY_LOCAL_MACHINE, which an ordinary
// user may not write, values go to the same key under HKEY_CURRENT_USER,
// and are read from there once it holds any, else from the machine's key.
std::unique_ptr<TNativeKey> OpenNativeKey(std::uint32_t root, const QStringList& parts,
                                          bool canCreate);
