// The window placement store on any bytes: the input is the store file, a
// placement is saved into one of the two keys (which one, and the values,
// follow from the input) and then checked from outside through the
// accessor and the placement procedures:
// - every value of every key named in the file reads the same afterwards,
//   one that could not be read included, but the four saved ones, which
//   read back as saved (so no saved value lands in another key);
// - no line of the file is lost or changed but the replaced values' own;
// - a second identical save changes nothing;
// - nothing but the store and its lock is left in the folder.
// A store this program cannot understand may be refused, and so may a save
// that finds no place for a new key; then the store must stay exactly as it
// was. With FUZZ_REGISTRY_ONLY_KNOWN set such stores are
// skipped, to spend the run on stores in a known format.
#include <unistd.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "placement/placement.h"
#include "platform/core/registry.h"
#include "tests/support/fakeplacement.h"

namespace {

QString g_dir;
QString g_store;

const QStringList kNames{"Top", "Left", "Width", "Height"};

[[noreturn]] void Fail(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "fuzz_registry: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

bool AsciiSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

bool IsUtf16(const QByteArray& b) { return b.startsWith("\xFF\xFE"); }

// The lines of the file with their line ends, split where the file's own
// encoding puts a line feed.
QList<QByteArray> Lines(const QByteArray& b) {
    QList<QByteArray> out;
    const bool wide = IsUtf16(b);
    qsizetype start = 0;
    for (qsizetype i = 0; i < b.size(); ++i) {
        const bool lf =
            wide ? (i % 2 == 0 && i + 1 < b.size() && b[i] == '\n' && b[i + 1] == 0) : b[i] == '\n';
        if (!lf) continue;
        const qsizetype end = i + (wide ? 2 : 1);
        out.append(b.mid(start, end - start));
        start = end;
    }
    if (start < b.size()) out.append(b.mid(start));
    return out;
}

// Only the file's first mark is one: Qt's UTF decoders would pass over a
// second as well, so neither is left to them.
QString Decoded(QByteArray line, bool wide) {
    if (wide) {
        if (line.startsWith("\xFF\xFE")) line.remove(0, 2);
        QString s(line.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < s.size(); ++i)
            s[i] = QChar(char16_t(static_cast<unsigned char>(line[2 * i]) |
                                  (static_cast<unsigned char>(line[2 * i + 1]) << 8)));
        while (s.endsWith(u'\n') || s.endsWith(u'\r')) s.chop(1);
        return s;
    }
    if (line.startsWith("\xEF\xBB\xBF")) line.remove(0, 3);
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(line);
}

// The terminator a line ends in, in the file's encoding.
bool EndsWith(const QByteArray& line, bool wide, const char* ascii) {
    QByteArray tail;
    for (const char* p = ascii; *p; ++p) {
        tail += *p;
        if (wide) tail += '\0';
    }
    return line.endsWith(tail);
}

QByteArray Units(bool wide, const char* ascii) {
    QByteArray out;
    for (const char* p = ascii; *p; ++p) {
        out += *p;
        if (wide) out += '\0';
    }
    return out;
}

// Whether the store is in a format this program knows: empty, or headed by
// one of the two export headers, in UTF-8 (with or without its mark) or in
// UTF-16LE with its mark and whole code units.
bool Understood(const QByteArray& b) {
    if (b.isEmpty()) return true;
    if (IsUtf16(b) && b.size() % 2) return false;
    const QList<QByteArray> lines = Lines(b);
    QString first = Decoded(lines.first(), IsUtf16(b));
    // Blanks and stray CRs at a line's end mean nothing, in any order.
    while (first.endsWith(u' ') || first.endsWith(u'\t') || first.endsWith(u'\r')) first.chop(1);
    return first == u"REGEDIT4" || first == u"Windows Registry Editor Version 5.00";
}

// Whether new keys have a place in the file: new lines never follow a line
// that asks to be continued (a backslash at its end), so they go at the end
// or before a header whose line before does not ask that.
bool RoomForNewKeys(const QByteArray& b) {
    const bool wide = IsUtf16(b);
    const QList<QByteArray> lines = Lines(b);
    auto continued = [&](qsizetype i) {
        QString s = Decoded(lines[i], wide);
        while (!s.isEmpty() && AsciiSpace(s.back())) s.chop(1);
        return s.endsWith(u'\\');
    };
    if (lines.isEmpty() || !continued(lines.size() - 1)) return true;
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (lines[i].startsWith(wide ? QByteArray("[\0", 2) : QByteArray("[")) && !continued(i - 1))
            return true;
    return false;
}

std::optional<TRootKey> RootOf(const QString& name) {
    static const std::pair<const char*, TRootKey> roots[] = {
        {"HKEY_CLASSES_ROOT", TRootKey::ClassesRoot},
        {"HKEY_CURRENT_USER", TRootKey::CurrentUser},
        {"HKEY_LOCAL_MACHINE", TRootKey::LocalMachine},
        {"HKEY_USERS", TRootKey::Users},
        {"HKEY_CURRENT_CONFIG", TRootKey::CurrentConfig},
    };
    for (const auto& [n, k] : roots)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return k;
    return std::nullopt;
}

struct Key {
    TRootKey root;
    QString path;
    bool operator<(const Key& o) const {
        return root != o.root ? root < o.root : path.toCaseFolded() < o.path.toCaseFolded();
    }
};

// Keys named by the file's headers, each with the value names on the lines
// after its header, so the check covers what the file holds, not only the
// program's own keys.
using Candidates = std::map<Key, QStringList>;

Candidates CandidatesOf(const QByteArray& b) {
    Candidates out;
    out[{TRootKey::LocalMachine, "SOFTWARE\\QEL\\ROBNA_E\\UNIT1"}] = kNames;
    out[{TRootKey::LocalMachine, "SOFTWARE\\QEL\\ROBNA_E\\Aboutman"}] = kNames;
    const bool wide = IsUtf16(b);
    QStringList* names = nullptr;
    for (const QByteArray& raw : Lines(b)) {
        const QString s = Decoded(raw, wide);
        if (s.startsWith(u'[')) {
            names = nullptr;
            const QString inner = s.mid(1, s.size() - 2);
            const qsizetype slash = inner.indexOf(u'\\');
            if (!s.endsWith(u']') || slash <= 0 || out.size() >= 8) continue;
            if (const auto root = RootOf(inner.left(slash))) {
                names = &out[{*root, inner.mid(slash + 1)}];
                if (names->isEmpty()) *names = kNames;
            }
        } else if (names && names->size() < 16 && s.startsWith(u'"')) {
            QString name;
            for (qsizetype i = 1; i < s.size(); ++i) {
                if (s[i] == u'"') {
                    *names << name;
                    break;
                }
                if (s[i] == u'\\' && i + 1 < s.size()) ++i;
                name += s[i];
            }
        } else if (names && s.startsWith(u"@=")) {
            *names << QString();
        }
    }
    return out;
}

using Readings = std::map<std::pair<Key, QString>, std::optional<std::int32_t>>;

Readings ReadAllValues(const Candidates& candidates) {
    Readings out;
    for (const auto& [k, names] : candidates) {
        TRegistry reg;
        reg.SetRootKey(k.root);
        const bool open = reg.OpenKey(k.path, false);
        for (const QString& n : names) {
            std::optional<std::int32_t> v;
            if (open) {
                try {
                    v = reg.ReadInteger(n);
                } catch (const ERegistryException&) {
                }
            }
            // The first reading of a name wins when names repeat in case.
            out.emplace(std::make_pair(k, n.toCaseFolded()), v);
        }
    }
    return out;
}

QByteArray ReadFile() {
    QFile f(g_store);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void CheckNoStrayFiles() {
    const QStringList entries =
        QDir(g_dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e != "registry.reg" && e != "registry.reg.lock") Fail("stray file", e);
}

// A line that belongs to one of the saved values: it may be replaced.
bool SavedValueLine(const QByteArray& raw, bool wide) {
    const QString s = Decoded(raw, wide);
    for (const QString& n : kNames) {
        if (s.startsWith(u'"' + n + u'"', Qt::CaseInsensitive)) return true;
    }
    return false;
}

bool Continues(const QByteArray& raw, bool wide) {
    QString s = Decoded(raw, wide);
    while (!s.isEmpty() && AsciiSpace(s.back())) s.chop(1);
    return s.endsWith(u'\\');
}

// Every old line is still there, in order, but the lines of replaced values
// (a saved value's line and the lines it continues on). The last line may
// have gained its line end, and only that.
void CheckLinesKept(const QByteArray& before, const QByteArray& after) {
    const bool wide = IsUtf16(before);
    const QList<QByteArray> oldLines = Lines(before);
    const QList<QByteArray> newLines = Lines(after);
    qsizetype j = 0;
    bool removing = false;
    for (qsizetype i = 0; i < oldLines.size(); ++i) {
        const QByteArray& line = oldLines[i];
        const bool last = i + 1 == oldLines.size() && !EndsWith(line, wide, "\n");
        auto matches = [&](const QByteArray& other) {
            if (other == line) return true;
            if (!last) return false;
            if (EndsWith(line, wide, "\r")) return other == line + Units(wide, "\n");
            return other == line + Units(wide, "\n") || other == line + Units(wide, "\r\n");
        };
        const bool removable = SavedValueLine(line, wide) || removing;
        if (j < newLines.size() && matches(newLines[j])) {
            ++j;
            removing = false;
            continue;
        }
        if (removable) {
            removing = Continues(line, wide);
            continue;
        }
        while (j < newLines.size() && !matches(newLines[j])) ++j;
        if (j == newLines.size()) Fail("line lost or changed", Decoded(line, wide));
        ++j;
        removing = false;
    }
}

std::uint64_t Hash(const std::uint8_t* data, size_t size) {
    std::uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

int Pick(std::uint64_t& h) {
    static const int choices[] = {0, -4, 1, 640, 480, -1, INT32_MIN, INT32_MAX, 10000, -20000};
    const int v = (h & 1) ? choices[(h >> 1) % 10] : static_cast<int>(h >> 8);
    h = h * 6364136223846793005ull + 1442695040888963407ull;
    return v;
}

void ClearFolder() {
    QDir dir(g_dir);
    for (const QString& e : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        QFile::remove(dir.filePath(e));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    QByteArray templ = QByteArray(base) + "/fuzz_registry.XXXXXX";
    if (!::mkdtemp(templ.data())) std::abort();
    g_dir = QFile::decodeName(templ);
    g_store = g_dir + "/registry.reg";
    qputenv("ROBNA_E_REGISTRY", QFile::encodeName(g_store));
    std::atexit([] { QDir(g_dir).removeRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    ClearFolder();
    const QByteArray before(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static const bool onlyKnown = qEnvironmentVariableIsSet("FUZZ_REGISTRY_ONLY_KNOWN");
    if (onlyKnown && !Understood(before)) return -1;
    {
        QFile f(g_store);
        if (!f.open(QIODevice::WriteOnly) || f.write(before) != before.size()) std::abort();
    }
    std::uint64_t h = Hash(data, size);
    const QString key =
        (h & 0x100) ? "SOFTWARE\\QEL\\ROBNA_E\\Aboutman" : "SOFTWARE\\QEL\\ROBNA_E\\UNIT1";
    h >>= 9;
    FakeWindow closing(Pick(h), Pick(h), Pick(h), Pick(h), FakeWindow::Log::None);

    const Candidates candidates = CandidatesOf(before);
    const Readings old = ReadAllValues(candidates);

    SaveWindowPlacement(closing, key);
    CheckNoStrayFiles();
    const QByteArray after = ReadFile();

    FakeWindow opening(1, 2, 3, 4, FakeWindow::Log::None);
    RestoreWindowPlacement(opening, key);
    const bool restored = opening.Position() == poDesigned && opening.Values() == closing.Values();
    if (!restored) {
        if (Understood(before) && RoomForNewKeys(before))
            Fail("saved placement does not read back");
        if (after != before) Fail("a failed save changed the store");
    }
    if (!Understood(before) && after != before) Fail("a store it cannot read was changed");

    const Readings now = ReadAllValues(candidates);
    for (const auto& [where, value] : old) {
        // TRegistry drops a path's outer backslashes: a header that has
        // them names no key of the file, but reading it reaches the saved one.
        QStringView path(where.first.path);
        while (path.startsWith(u'\\')) path = path.mid(1);
        while (path.endsWith(u'\\')) path.chop(1);
        const bool saved = where.first.root == TRootKey::LocalMachine &&
                           path.compare(key, Qt::CaseInsensitive) == 0 &&
                           kNames.contains(where.second, Qt::CaseInsensitive);
        if (saved) continue;
        const auto& later = now.at(where);
        if (later != value) Fail("value changed", where.first.path + u'\\' + where.second);
    }
    CheckLinesKept(before, after);

    SaveWindowPlacement(closing, key);
    CheckNoStrayFiles();
    if (ReadFile() != after) Fail("a second identical save changed the store");
    return 0;
}
