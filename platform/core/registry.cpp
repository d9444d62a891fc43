/*
 * Turns reads and writes of named values into calls on one open key, taken from a store picked at
 * construction. Opening a key closes the previous one first, and access to the store's key passes
 * through one check that a key is open. Outcomes the key reports go through small helpers that
 * throw with the value's name.
 */
#include "platform/core/registry.h"

#include "platform/core/storeformat.h"

namespace {

// The system's registry where there is one, unless a store file is named.
std::unique_ptr<TKeyStore> ChooseStore() {
    // An empty variable counts as unset, and a null system registry falls through to the store
    // file.
    if (qEnvironmentVariableIsEmpty("ROBNA_E_REGISTRY"))
        if (auto system = SystemRegistry()) return system;
    return StoreFile();
}

[[noreturn]] void Fail(const QString& message, const QString& name) {
    throw ERegistryException(message.arg(name));
}

// A read's outcome, or the error it is.
void Check(TStoreRead read, const QString& name, const QString& otherType) {
    if (read == TStoreRead::Missing) Fail(QStringLiteral("値 '%1' がありません"), name);
    if (read == TStoreRead::OtherType) Fail(otherType, name);
}

void CheckWritten(bool written, const QString& name) {
    if (!written) Fail(QStringLiteral("値 '%1' を書き込めません"), name);
}

}  // namespace

TRegistry::TRegistry() : m_store(ChooseStore()) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(TRootKey root) {
    CloseKey();
    m_root = root;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
    CloseKey();
    QStringList parts;
    if (SplitKeyPath(key, parts)) m_key = m_store->OpenKey(m_root, parts, canCreate);
    return m_key != nullptr;
}

bool TRegistry::CloseKey() {
    // Moved out first, so no key is open afterwards even when Close returns false.
    const std::unique_ptr<TStoreKey> key = std::move(m_key);
    return !key || key->Close();
}

TStoreKey& TRegistry::Key() const {
    if (!m_key) throw ERegistryException(QStringLiteral("レジストリキーが開かれていません"));
    return *m_key;
}

std::int32_t TRegistry::ReadInteger(const QString& name) {
    std::uint32_t value = 0;
    Check(Key().ReadDword(name, value), name, QStringLiteral("値 '%1' は整数の値ではありません"));
    // The bits are kept: a stored 0xFFFFFFFF reads as -1, and WriteInteger turns -1 back into it.
    return static_cast<std::int32_t>(value);
}

QString TRegistry::ReadString(const QString& name) {
    QString value;
    Check(Key().ReadString(name, value), name,
          QStringLiteral("値 '%1' は文字列の値ではありません"));
    return value;
}

void TRegistry::WriteInteger(const QString& name, std::int32_t value) {
    CheckWritten(Key().WriteDword(name, static_cast<std::uint32_t>(value)), name);
}

// The line-break test runs before Key(), so such a text gives the write error even with no key
// open.
void TRegistry::WriteString(const QString& name, const QString& value) {
    // A line break would end the value's line in the store file.
    CheckWritten(!value.contains(u'\n') && !value.contains(u'\r') && Key().WriteString(name, value),
                 name);
}
