#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The store file as text: a list of lines, each kept with its own line end,
// and what could be understood of them. Only lines that are changed on
// purpose are ever re-encoded; everything else goes back byte for byte.

enum class ValueKind { Dword, Text, Other };

struct Entry {
    qsizetype first = 0;  // first and last line of the value (hex values may
    qsizetype last = 0;   // go on over several lines)
    QString name;
    ValueKind kind = ValueKind::Other;
    std::uint32_t dword = 0;
};

struct Section {
    qsizetype header = 0;
    QString key;        // root and path, case-folded, for comparing
    QString root;       // the root as spelled in the file
    QStringList parts;  // the path below the root as spelled in the file
    std::vector<Entry> values;
};

QString Fold(const QString& root, const QStringList& parts, qsizetype count) {
    return (QStringList{root} + parts.mid(0, count)).join(u'\\').toCaseFolded();
}
QString Fold(const QString& root, const QStringList& parts) {
    return Fold(root, parts, parts.size());
}

QByteArray WithoutEol(const QByteArray& line) {
    qsizetype n = line.size();
    if (n > 0 && line[n - 1] == '\n') --n;
    if (n > 0 && line[n - 1] == '\r') --n;
    return line.left(n);
}

bool IsBlank(const QByteArray& line) { return line.trimmed().isEmpty(); }

QString RightTrimmed(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && (s[n - 1] == u' ' || s[n - 1] == u'\t')) --n;
    return s.left(n);
}

const QStringList& RootNames() {
    static const QStringList names{"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                   "HKEY_USERS", "HKEY_CURRENT_CONFIG"};
    return names;
}

QString RootName(HKEY root) {
    switch (root) {
        case HKEY_CLASSES_ROOT:
            return RootNames()[0];
        case HKEY_CURRENT_USER:
            return RootNames()[1];
        case HKEY_LOCAL_MACHINE:
            return RootNames()[2];
        case HKEY_USERS:
            return RootNames()[3];
        case HKEY_CURRENT_CONFIG:
            return RootNames()[4];
    }
    return {};
}

// A quoted name or text: only \\ and \" are escapes; anything else makes the
// line unreadable rather than guessed at.
bool ParseQuoted(const QString& s, qsizetype& pos, QString& out) {
    if (pos >= s.size() || s[pos] != u'"') return false;
    ++pos;
    while (pos < s.size()) {
        const QChar c = s[pos++];
        if (c == u'"') return true;
        if (c == u'\\') {
            if (pos >= s.size()) return false;
            const QChar d = s[pos++];
            if (d != u'\\' && d != u'"') return false;
            out += d;
        } else {
            out += c;
        }
    }
    return false;
}

QString Quoted(const QString& s) {
    QString out = "\"";
    for (QChar c : s) {
        if (c == u'\\' || c == u'"') out += u'\\';
        out += c;
    }
    return out + u'"';
}

QString FormatName(const QString& name) {
    return name.isEmpty() ? QStringLiteral("@") : Quoted(name);
}

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// One value line: "Name"=dword:xxxxxxxx, "Name"="text", "Name"=hex...,
// "Name"=-, with @ for the unnamed value. A dword needs all eight digits, so
// a line cut short is not taken for a smaller number.
bool ParseValue(const QString& s, Entry& e, bool& continues) {
    qsizetype pos = 0;
    QString name;
    if (s.startsWith(u'@')) {
        pos = 1;
    } else if (!ParseQuoted(s, pos, name)) {
        return false;
    }
    while (pos < s.size() && (s[pos] == u' ' || s[pos] == u'\t')) ++pos;
    if (pos >= s.size() || s[pos] != u'=') return false;
    ++pos;
    while (pos < s.size() && (s[pos] == u' ' || s[pos] == u'\t')) ++pos;
    const QString data = s.mid(pos);
    continues = false;
    e.name = name;
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString digits = data.mid(6);
        if (digits.size() != 8 || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
            return false;
        e.kind = ValueKind::Dword;
        e.dword = digits.toUInt(nullptr, 16);
        return true;
    }
    if (data.startsWith(u'"')) {
        qsizetype p = 0;
        QString text;
        if (!ParseQuoted(data, p, text) || p != data.size()) return false;
        e.kind = ValueKind::Text;
        return true;
    }
    if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        e.kind = ValueKind::Other;
        continues = data.endsWith(u'\\');
        return true;
    }
    if (data == u"-") {
        e.kind = ValueKind::Other;
        return true;
    }
    return false;
}

// [ROOT\part\part]; a deletion ([-...]), an unknown root or an empty part
// make it unreadable.
bool ParseHeader(const QString& s, Section& sec) {
    if (!s.startsWith(u'[') || !s.endsWith(u']') || s.size() < 3 || s[1] == u'-') return false;
    QStringList parts = s.mid(1, s.size() - 2).split(u'\\');
    const QString root = parts.takeFirst();
    if (!RootNames().contains(root, Qt::CaseInsensitive)) return false;
    for (const QString& p : parts)
        if (p.isEmpty()) return false;
    sec.key = Fold(root, parts);
    sec.root = root;
    sec.parts = parts;
    return true;
}

class TStoreText {
public:
    explicit TStoreText(const QByteArray& bytes) {
        qsizetype start = 0;
        while (start < bytes.size()) {
            const qsizetype nl = bytes.indexOf('\n', start);
            const qsizetype end = nl < 0 ? bytes.size() : nl + 1;
            m_lines.append(bytes.mid(start, end - start));
            start = end;
        }
        // New lines follow the file's own line ends.
        if (!m_lines.isEmpty() && m_lines[0].endsWith("\r\n")) m_eol = "\r\n";
        Parse();
    }

    QByteArray Bytes() const { return m_lines.join(); }

    // A key exists when it has its own section or a key below it has one,
    // as a registry import would create the parents too.
    bool KeyExists(const QString& root, const QStringList& parts) const {
        const QString key = Fold(root, parts);
        const QString below = key + u'\\';
        for (const Section& s : m_sections)
            if (s.key == key || s.key.startsWith(below)) return true;
        return false;
    }

    // The value as the registry would hold it after importing the file: the
    // last of its lines wins.
    const Entry* FindValue(const QString& root, const QStringList& parts,
                           const QString& name) const {
        const QString key = Fold(root, parts);
        const QString folded = name.toCaseFolded();
        const Entry* found = nullptr;
        for (const Section& s : m_sections) {
            if (s.key != key) continue;
            for (const Entry& e : s.values)
                if (e.name.toCaseFolded() == folded) found = &e;
        }
        return found;
    }

    // Adds a section for each missing parent, then for the key unless it has
    // one (a key known only from the keys below it gets its own section).
    void EnsureKey(const QString& root, const QStringList& parts) {
        for (qsizetype n = 1; n < parts.size(); ++n) {
            const QStringList parent = parts.mid(0, n);
            if (!KeyExists(root, parent)) AppendSection(root, Spelled(root, parent));
        }
        if (SectionIndex(Fold(root, parts)) < 0) AppendSection(root, Spelled(root, parts));
    }

    // Replaces the value's line in place, or adds it after the key's last
    // value. False when the key no longer exists.
    bool SetValue(const QString& root, const QStringList& parts, const QString& name,
                  const QString& data) {
        if (const Entry* e = FindValue(root, parts, name)) {
            const QString line = FormatName(e->name) + u'=' + data;
            const QByteArray eol = m_lines[e->last].mid(WithoutEol(m_lines[e->last]).size());
            const qsizetype first = e->first;
            m_lines.remove(first, e->last - first + 1);
            m_lines.insert(first, line.toUtf8() + eol);
            Parse();
            return true;
        }
        const QString key = Fold(root, parts);
        qsizetype index = SectionIndex(key);
        if (index < 0) {
            if (!KeyExists(root, parts)) return false;
            AppendSection(root, Spelled(root, parts));
            index = SectionIndex(key);
        }
        const Section& s = m_sections[index];
        const qsizetype at = s.values.empty() ? s.header + 1 : s.values.back().last + 1;
        InsertLine(at, (FormatName(name) + u'=' + data).toUtf8());
        return true;
    }

private:
    void Parse() {
        m_sections.clear();
        bool inKnown = false;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            QByteArray raw = WithoutEol(m_lines[i]);
            if (i == 0 && raw.startsWith("\xEF\xBB\xBF")) raw.remove(0, 3);
            const QString s = RightTrimmed(decoder.decode(raw));
            if (decoder.hasError()) {
                decoder.resetState();
                // A damaged header still ends the section before it, so what
                // follows is never taken for values of the wrong key.
                if (raw.startsWith('[')) inKnown = false;
                continue;
            }
            if (s.startsWith(u'[')) {
                Section sec;
                inKnown = ParseHeader(s, sec);
                if (inKnown) {
                    sec.header = i;
                    m_sections.push_back(std::move(sec));
                }
                continue;
            }
            if (!inKnown) continue;
            Entry e;
            bool continues = false;
            if (!ParseValue(s, e, continues)) continue;
            e.first = i;
            while (continues && i + 1 < m_lines.size() && !m_lines[i + 1].startsWith('[')) {
                ++i;
                continues = WithoutEol(m_lines[i]).trimmed().endsWith('\\');
            }
            e.last = i;
            m_sections.back().values.push_back(std::move(e));
        }
    }

    qsizetype SectionIndex(const QString& key) const {
        qsizetype found = -1;
        for (qsizetype i = 0; i < qsizetype(m_sections.size()); ++i)
            if (m_sections[i].key == key) found = i;
        return found;
    }

    // The path with each part spelled as the file first spells that key.
    QStringList Spelled(const QString& root, const QStringList& parts) const {
        QStringList out = parts;
        for (qsizetype j = 0; j < parts.size(); ++j) {
            const QString prefix = Fold(root, parts, j + 1);
            for (const Section& s : m_sections) {
                if (s.parts.size() > j && Fold(s.root, s.parts, j + 1) == prefix) {
                    out[j] = s.parts[j];
                    break;
                }
            }
        }
        return out;
    }

    void EnsureTerminated(qsizetype index) {
        if (index >= 0 && index < m_lines.size() && !m_lines[index].endsWith('\n'))
            m_lines[index] += m_eol;
    }

    void InsertLine(qsizetype at, const QByteArray& text) {
        EnsureTerminated(at - 1);
        m_lines.insert(at, text + m_eol);
        Parse();
    }

    void AppendSection(const QString& root, const QStringList& parts) {
        if (m_lines.isEmpty()) {
            m_lines << "REGEDIT4" + m_eol << m_eol;
        } else {
            EnsureTerminated(m_lines.size() - 1);
            if (!IsBlank(m_lines.last())) m_lines << m_eol;
        }
        const QString header = u'[' + (QStringList{root} + parts).join(u'\\') + u']';
        m_lines << header.toUtf8() + m_eol << m_eol;
        Parse();
    }

    QList<QByteArray> m_lines;
    QByteArray m_eol = "\n";
    std::vector<Section> m_sections;
};

// ---------------------------------------------------------------------------
// The store file on disk.

class TFd {
public:
    explicit TFd(int fd) : m_fd(fd) {}
    ~TFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadStore(const QByteArray& file, QByteArray& out) {
    out.clear();
    const TFd fd(::open(file.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadResult::Failed;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n == 0) return ReadResult::Ok;
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadResult::Failed;
        }
        out.append(buf, n);
    }
}

QByteArray FolderOf(const QByteArray& file) {
    return QFile::encodeName(QFileInfo(QFile::decodeName(file)).absolutePath());
}

// Full access to an existing store: a regular file we may rewrite, in a
// folder where the replacement can be made.
bool StoreWritable(const QByteArray& file) {
    struct stat st {};
    if (::stat(file.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::access(file.constData(), R_OK | W_OK) == 0 &&
           ::access(FolderOf(file).constData(), W_OK | X_OK) == 0;
}

bool WriteFd(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Writes a new file beside the store and renames it over the store, so the
// store is always either the old or the new text, never a part of one.
bool ReplaceStore(const QByteArray& file, const QByteArray& bytes, const struct stat* old) {
    static std::atomic<unsigned> serial{0};
    const QByteArray temp =
        file + ".tmp-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(serial++);
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    if (old) {
        // Keep the store's owner and mode; best effort, the content matters.
        if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
        }
        if (::fchmod(fd, old->st_mode & 07777) != 0) {
        }
    }
    bool ok = WriteFd(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.constData(), file.constData()) != 0) ok = false;
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    // Make the rename itself durable.
    const TFd dir(::open(FolderOf(file).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) ::fsync(dir.Get());
    return true;
}

// Changes the store under its lock: the file is read again once the lock is
// held, so a change made by another writer meanwhile is never lost. `change`
// returns false to refuse; the store is rewritten only when its text changed.
bool UpdateStore(const QString& path, bool mayCreate,
                 const std::function<bool(TStoreText&)>& change) {
    const QByteArray file = QFile::encodeName(path);
    struct stat st {};
    if (::stat(file.constData(), &st) == 0) {
        if (!StoreWritable(file)) return false;
    } else if (errno != ENOENT || !mayCreate || !QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    const TFd lock(::open((file + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (lock.Get() < 0) return false;
    while (::flock(lock.Get(), LOCK_EX) != 0)
        if (errno != EINTR) return false;

    QByteArray before;
    const ReadResult read = ReadStore(file, before);
    if (read == ReadResult::Failed || (read == ReadResult::Missing && !mayCreate)) return false;
    const bool exists = read == ReadResult::Ok;
    if (exists && (::stat(file.constData(), &st) != 0 || !StoreWritable(file))) return false;

    TStoreText text(before);
    if (!change(text)) return false;
    const QByteArray after = text.Bytes();
    if (exists && after == before) return true;
    return ReplaceStore(file, after, exists ? &st : nullptr);
}

// Key paths are relative to the root; outer backslashes are dropped.
bool SplitKeyPath(const QString& key, QStringList& parts) {
    qsizetype first = 0;
    qsizetype last = key.size();
    while (first < last && key[first] == u'\\') ++first;
    while (last > first && key[last - 1] == u'\\') --last;
    if (first == last) return false;
    parts = key.mid(first, last - first).split(u'\\');
    for (const QString& p : parts)
        if (p.isEmpty() || p.contains(u'\n') || p.contains(u'\r')) return false;
    return true;
}

// A store reached through a link is rewritten where the link points, so the
// link survives.
QString ResolveStore(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
}

}  // namespace

QString RegistryStorePath() {
    const QString explicitPath = qEnvironmentVariable("ROBNA_E_REGISTRY");
    if (!explicitPath.isEmpty()) return explicitPath;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty()) return {};
    return config + QStringLiteral("/robna_e/registry.reg");
}

TRegistry::TRegistry() = default;

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY root) {
    CloseKey();
    m_root = root;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
    CloseKey();
    const QString root = RootName(m_root);
    QStringList parts;
    if (root.isEmpty() || !SplitKeyPath(key, parts)) return false;
    const QString configured = RegistryStorePath();
    if (configured.isEmpty()) return false;
    const QString store = ResolveStore(configured);

    bool ok = false;
    if (canCreate) {
        ok = UpdateStore(store, true, [&](TStoreText& text) {
            text.EnsureKey(root, parts);
            return true;
        });
    } else {
        const QByteArray file = QFile::encodeName(store);
        QByteArray bytes;
        ok = ReadStore(file, bytes) == ReadResult::Ok && StoreWritable(file) &&
             TStoreText(bytes).KeyExists(root, parts);
    }
    if (!ok) return false;
    m_open = true;
    m_path = parts.join(u'\\');
    m_rootName = root;
    m_parts = parts;
    m_storeFile = store;
    return true;
}

void TRegistry::CloseKey() {
    m_open = false;
    m_path.clear();
    m_rootName.clear();
    m_parts.clear();
    m_storeFile.clear();
}

std::int32_t TRegistry::ReadInteger(const QString& name) {
    if (!m_open) throw ERegistryException(QStringLiteral("レジストリキーが開かれていません"));
    QByteArray bytes;
    const Entry* e = nullptr;
    std::optional<TStoreText> text;
    if (ReadStore(QFile::encodeName(m_storeFile), bytes) == ReadResult::Ok) {
        text.emplace(bytes);
        e = text->FindValue(m_rootName, m_parts, name);
    }
    if (!e) throw ERegistryException(QStringLiteral("値 '%1' がありません").arg(name));
    if (e->kind != ValueKind::Dword)
        throw ERegistryException(QStringLiteral("値 '%1' は整数の値ではありません").arg(name));
    return static_cast<std::int32_t>(e->dword);
}

void TRegistry::WriteInteger(const QString& name, std::int32_t value) {
    WriteValue(
        name,
        QStringLiteral("dword:%1").arg(static_cast<std::uint32_t>(value), 8, 16, QLatin1Char('0')));
}

void TRegistry::WriteString(const QString& name, const QString& value) {
    if (value.contains(u'\n') || value.contains(u'\r'))
        throw ERegistryException(QStringLiteral("値 '%1' を書き込めません").arg(name));
    WriteValue(name, Quoted(value));
}

void TRegistry::WriteValue(const QString& name, const QString& data) {
    if (!m_open) throw ERegistryException(QStringLiteral("レジストリキーが開かれていません"));
    const bool ok = !name.contains(u'\n') && !name.contains(u'\r') &&
                    UpdateStore(m_storeFile, false, [&](TStoreText& text) {
                        return text.SetValue(m_rootName, m_parts, name, data);
                    });
    if (!ok) throw ERegistryException(QStringLiteral("値 '%1' を書き込めません").arg(name));
}
