// The registry as a text file in the registry's own export format, shared
// by every accessor (platform/core/storeformat.h).
//
// The store is read once when a key is opened and written once when it is
// closed: a restore reads four values and a save writes four, and a store
// shared with other programs may hold thousands of keys, so reading and
// rewriting the whole file for every value would cost many times what one
// pass does. Only the open key's own lines are kept apart from the file's
// bytes, so an open key costs little more memory than the file itself.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

#include "platform/core/keystore.h"
#include "platform/core/registry.h"
#include "platform/core/storefile.h"
#include "platform/core/storeformat.h"

namespace {

class TFileKey : public TStoreKey {
public:
    TFileKey(QString file, QString root, QStringList parts, bool create)
        : m_file(std::move(file)),
          m_root(std::move(root)),
          m_parts(std::move(parts)),
          m_create(create) {}

    bool Read();
    TStoreRead ReadDword(const QString& name, std::uint32_t& value) override;
    TStoreRead ReadString(const QString& name, QString& value) override;
    bool WriteDword(const QString& name, std::uint32_t value) override {
        return Write(TValueWrite::Dword(name, value));
    }
    bool WriteString(const QString& name, const QString& value) override {
        return Write(TValueWrite::Text(name, value));
    }
    bool Close() override;

private:
    bool Usable() const {
        return m_create ? m_text.HasSection() || m_text.CanAddSection() : m_text.KeyExists();
    }
    // The value as the key holds it now: the last write to it, or else what
    // the file holds.
    template <typename Value>
    TStoreRead Lookup(const QString& name, TValueKind kind, Value& out) const;
    bool Write(TValueWrite write);
    bool Commit();
    bool Refresh(TFileStamp& now, bool& exists);
    bool WriteLongestRun(bool exists);

    QString m_file;  // the store, a link to it resolved
    QString m_root;
    QStringList m_parts;
    bool m_create = false;
    bool m_existed = false;
    TFileStamp m_readStamp;  // the store as it was read
    TKeyText m_text;
    std::vector<TValueWrite> m_writes;
};

// An open key for full access: a store that cannot be written refuses it.
bool TFileKey::Read() {
    QByteArray bytes;
    switch (ReadStore(m_file, bytes, m_readStamp)) {
        case ReadResult::Failed:
            return false;
        case ReadResult::Missing:
            if (!m_create || !QDir().mkpath(QFileInfo(m_file).absolutePath()) ||
                !FolderWritable(m_file))
                return false;
            break;
        case ReadResult::Ok:
            if (!StoreWritable(m_file, true)) return false;
            m_existed = true;
            break;
    }
    return m_text.Parse(std::move(bytes), m_root, m_parts) && Usable();
}

template <typename Value>
TStoreRead TFileKey::Lookup(const QString& name, TValueKind kind, Value& out) const {
    const auto written = std::find_if(m_writes.rbegin(), m_writes.rend(),
                                      [&](const TValueWrite& w) { return SameText(w.name, name); });
    TValueKind found = TValueKind::Other;
    if (written != m_writes.rend()) {
        found = written->kind;
        if constexpr (std::is_same_v<Value, QString>)
            out = written->text;
        else
            out = written->dword;
    } else if (const TStoreValue* e = m_text.Find(name)) {
        found = e->kind;
        if constexpr (std::is_same_v<Value, QString>)
            out = e->text;
        else
            out = e->dword;
    } else {
        return TStoreRead::Missing;
    }
    return found == kind ? TStoreRead::Ok : TStoreRead::OtherType;
}

TStoreRead TFileKey::ReadDword(const QString& name, std::uint32_t& value) {
    return Lookup(name, TValueKind::Dword, value);
}

TStoreRead TFileKey::ReadString(const QString& name, QString& value) {
    return Lookup(name, TValueKind::Text, value);
}

// A new value needs a place in the file: the key's section, or a new one.
bool TFileKey::Write(TValueWrite write) {
    if (write.name.contains(u'\n') || write.name.contains(u'\r') ||
        !(m_text.HasSection() || m_text.CanAddSection()))
        return false;
    m_writes.push_back(std::move(write));
    return true;
}

bool TFileKey::Close() {
    if (m_writes.empty() && !(m_create && !m_text.HasSection())) return true;
    return Commit();
}

// Writes the changes under the store's lock. The lock keeps other
// accessors out between the check and the replacement.
bool TFileKey::Commit() {
    const TStoreLock lock(m_file);
    if (!lock.Held()) return false;
    TFileStamp now;
    bool exists = false;
    if (!Refresh(now, exists)) return false;
    if (exists ? !StoreWritable(m_file) : !(m_create && FolderWritable(m_file))) return false;
    RemoveStoreLeftovers(m_file);
    return WriteLongestRun(exists);
}

// A store changed since it was read is read again and the writes applied to
// what it holds now, so nobody's values are lost.
bool TFileKey::Refresh(TFileStamp& now, bool& exists) {
    const ReadResult stamped = StampStore(m_file, now);
    if (stamped == ReadResult::Failed) return false;
    exists = stamped == ReadResult::Ok;
    if (exists == m_existed && (!exists || now == m_readStamp)) return true;
    m_text = TKeyText();  // the old text is of no more use
    QByteArray bytes;
    const ReadResult r = ReadStore(m_file, bytes, now);
    if (r == ReadResult::Failed || (r == ReadResult::Missing && !m_create)) return false;
    exists = r == ReadResult::Ok;
    TKeyText fresh;
    if (!fresh.Parse(std::move(bytes), m_root, m_parts) || (!m_create && !fresh.KeyExists()))
        return false;
    m_text = std::move(fresh);
    return true;
}

// All the writes, or else the longest run of first ones that fits. Each
// try is spliced into the store's own bytes and undone when it does not
// fit, so the store is held only once.
bool TFileKey::WriteLongestRun(bool exists) {
    const auto all = qsizetype(m_writes.size());
    for (qsizetype count = all; count >= 0; --count) {
        const std::optional<std::vector<TSplice>> splices =
            m_text.Splices(m_writes, count, m_create);
        if (!splices) return false;
        if (exists && m_text.Unchanged(*splices)) return count == all;
        const std::vector<TSplice> undo = m_text.Apply(*splices);
        switch (ReplaceStore(m_file, m_text.Bytes())) {
            case ReplaceResult::Ok:
                return count == all;
            case ReplaceResult::Refused:
                m_text.Apply(undo);
                break;
            case ReplaceResult::Failed:
                return false;
        }
    }
    return false;
}

class TFileStore : public TKeyStore {
public:
    std::unique_ptr<TStoreKey> OpenKey(TRootKey root, const QStringList& parts,
                                       bool canCreate) override {
        const QString configured = RegistryStorePath();
        QString file;
        if (configured.isEmpty() || !ResolveStore(configured, file)) return nullptr;
        auto key = std::make_unique<TFileKey>(file, RootName(root), parts, canCreate);
        if (!key->Read()) return nullptr;
        return key;
    }
};

}  // namespace

QString RegistryStorePath() {
    const QString explicitPath = qEnvironmentVariable("ROBNA_E_REGISTRY");
    if (!explicitPath.isEmpty()) return explicitPath;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty()) return {};
    return config + QStringLiteral("/robna_e/registry.reg");
}

std::unique_ptr<TKeyStore> StoreFile() { return std::make_unique<TFileStore>(); }
