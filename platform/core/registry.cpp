#include "platform/core/registry.h"

#include "platform/core/nativeregistry.h"
#include "platform/core/storefile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

// The store is read once when a key is opened and written once when it is
// closed: a restore reads four values and a save writes four, and a store
// shared with other programs may hold thousands of keys, so reading and
// rewriting the whole file for every value would cost many times what one
// pass does. Only the open key's own lines are kept apart from the file's
// bytes, so an open key costs little more memory than the file itself.

namespace {

enum class ValueKind { Dword, Text, Other };

const QLatin1String kRegedit4("REGEDIT4");
const QLatin1String kRegedit5("Windows Registry Editor Version 5.00");

// Blanks at the end of a line mean nothing; nor do stray CRs, which a file
// cut between CR and LF and then extended by a careless writer ends up with.
QString RightTrimmed(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && (s[n - 1] == u' ' || s[n - 1] == u'\t' || s[n - 1] == u'\r')) --n;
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

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool IsAscii(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// A name read in place from the file against one of ours. Most are ASCII
// on both sides, where folding case is simple and much quicker than Qt's
// general compare.
bool SameName(QLatin1String a, const QString& b, bool bAscii) {
    if (!bAscii) return b.compare(a, Qt::CaseInsensitive) == 0;
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = static_cast<unsigned char>(a[i].toLatin1());
        char16_t y = b[i].unicode();
        if (x >= u'A' && x <= u'Z') x += 32;
        if (y >= u'A' && y <= u'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}
bool SameName(QStringView a, const QString& b, bool) {
    return b.compare(a, Qt::CaseInsensitive) == 0;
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

struct Entry {
    QString name;
    ValueKind kind = ValueKind::Other;
    std::uint32_t dword = 0;
    QString text;         // a text value's characters, escapes undone
    qsizetype first = 0;  // start of its first line
    qsizetype end = 0;    // end of its last line (hex values may go on over
                          // several), before the line end
};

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
    const QStringView data = QStringView(s).mid(pos);
    continues = false;
    e.name = name;
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QStringView digits = data.mid(6);
        if (digits.size() != 8 || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
            return false;
        e.kind = ValueKind::Dword;
        e.dword = digits.toUInt(nullptr, 16);
        return true;
    }
    if (data.startsWith(u'"')) {
        qsizetype p = 0;
        QString text;
        const QString quoted = data.toString();
        if (!ParseQuoted(quoted, p, text) || p != quoted.size()) return false;
        e.kind = ValueKind::Text;
        e.text = std::move(text);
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

// ---------------------------------------------------------------------------
// The store file as code units: bytes in a UTF-8 file, 16-bit units in a
// UTF-16LE one. Offsets count units; text is decoded only where it is
// looked at, and only the lines changed on purpose are ever encoded again.

class TUnits {
public:
    void Reset(const QByteArray& bytes, bool wide) {
        m_bytes = bytes.constData();
        m_wide = wide;
        m_size = wide ? bytes.size() / 2 : bytes.size();
    }
    bool Wide() const { return m_wide; }
    qsizetype Size() const { return m_size; }
    char16_t At(qsizetype i) const {
        if (!m_wide) return static_cast<unsigned char>(m_bytes[i]);
        return static_cast<char16_t>(static_cast<unsigned char>(m_bytes[2 * i]) |
                                     (static_cast<unsigned char>(m_bytes[2 * i + 1]) << 8));
    }
    qsizetype FindLf(qsizetype from) const {
        if (!m_wide) {
            const void* p = std::memchr(m_bytes + from, '\n', size_t(m_size - from));
            return p ? static_cast<const char*>(p) - m_bytes : -1;
        }
        for (qsizetype i = from; i < m_size; ++i)
            if (At(i) == u'\n') return i;
        return -1;
    }
    // The units from..to as text; false when they are not valid text in the
    // file's encoding (such a line is damaged: it is kept, never read).
    bool Decode(qsizetype from, qsizetype to, QString& out) const {
        if (m_wide) {
            out.resize(to - from);
            for (qsizetype i = from; i < to; ++i) {
                const char16_t u = At(i);
                if (QChar::isHighSurrogate(u)) {
                    if (i + 1 >= to || !QChar::isLowSurrogate(At(i + 1))) return false;
                } else if (QChar::isLowSurrogate(u) &&
                           (i == from || !QChar::isHighSurrogate(At(i - 1)))) {
                    return false;
                }
                out[i - from] = QChar(u);
            }
            return true;
        }
        const char* p = m_bytes + from;
        const qsizetype n = to - from;
        if (std::all_of(p, p + n, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            out = QString::fromLatin1(p, n);
            return true;
        }
        // The file's own mark was passed over before; a later one is a
        // character of its line, as it is in a UTF-16 file.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        out = decoder.decode(QByteArrayView(p, n));
        return !decoder.hasError();
    }
    // The units from..to as Latin-1 when they are all ASCII, which most
    // lines of a store are: they can then be read without decoding.
    std::optional<QLatin1String> Ascii(qsizetype from, qsizetype to) const {
        if (m_wide) {
            m_scratch.resize(to - from);
            for (qsizetype i = from; i < to; ++i) {
                const char16_t u = At(i);
                if (u >= 0x80) return std::nullopt;
                m_scratch[i - from] = static_cast<char>(u);
            }
            return QLatin1String(m_scratch.constData(), m_scratch.size());
        }
        const char* p = m_bytes + from;
        if (!std::all_of(p, p + (to - from),
                         [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return std::nullopt;
        return QLatin1String(p, to - from);
    }
    // Whether the line from..to (its line end included) is blank, and
    // whether it asks for the next line to continue it (a backslash at its
    // end): no new line may ever follow such a line.
    bool Blank(qsizetype from, qsizetype to) const {
        for (qsizetype i = from; i < to; ++i)
            if (!IsSpace(At(i))) return false;
        return true;
    }
    bool Continued(qsizetype from, qsizetype to) const {
        while (to > from && IsSpace(At(to - 1))) --to;
        return to > from && At(to - 1) == u'\\';
    }
    // The next line at or after `from` that starts with "[", the file's
    // first line aside; Size() when there is none. Only headers end a
    // section, so the lines between them need not be looked at one by one.
    qsizetype FindHeader(qsizetype from) const {
        const qsizetype unit = m_wide ? 2 : 1;
        for (qsizetype at = std::max<qsizetype>(from, 1) * unit; at < m_size * unit;) {
            const void* p = std::memchr(m_bytes + at, '[', size_t(m_size * unit - at));
            if (!p) break;
            const qsizetype hit = static_cast<const char*>(p) - m_bytes;
            at = hit + 1;
            if (hit % unit) continue;
            const qsizetype i = hit / unit;
            if (At(i) == u'[' && i > 0 && At(i - 1) == u'\n') return i;
        }
        return m_size;
    }
    // The last line that starts with "[" before `before`, the file's first
    // line aside; 0 when there is none.
    qsizetype FindHeaderBefore(qsizetype before) const {
        for (qsizetype i = before - 1; i > 0; --i)
            if (At(i) == u'[' && At(i - 1) == u'\n') return i;
        return 0;
    }
    // The units from..to as they lie in the file, and whether they lie at
    // `at` (within the file).
    QByteArray Raw(qsizetype from, qsizetype to) const {
        const qsizetype unit = m_wide ? 2 : 1;
        return QByteArray(m_bytes + from * unit, (to - from) * unit);
    }
    bool Holds(qsizetype at, const QByteArray& raw) const {
        const qsizetype unit = m_wide ? 2 : 1;
        return (m_size - at) * unit >= raw.size() &&
               std::memcmp(m_bytes + at * unit, raw.constData(), size_t(raw.size())) == 0;
    }
    // Where the line that ends right before `at` starts.
    qsizetype LineStartBefore(qsizetype at) const {
        qsizetype i = at - 1;
        while (i > 0 && At(i - 1) != u'\n') --i;
        return std::max<qsizetype>(i, 0);
    }
    // The text as the file's encoding has it.
    QByteArray Encode(const QString& text) const {
        if (!m_wide) return text.toUtf8();
        QByteArray out(text.size() * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            out[2 * i] = static_cast<char>(text[i].unicode() & 0xFF);
            out[2 * i + 1] = static_cast<char>(text[i].unicode() >> 8);
        }
        return out;
    }

private:
    static bool IsSpace(char16_t u) {
        return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n' || u == u'\v' || u == u'\f';
    }
    const char* m_bytes = nullptr;
    qsizetype m_size = 0;
    bool m_wide = false;
    mutable QByteArray m_scratch;  // an ASCII line of a UTF-16 file, narrowed
};

struct TWrite {
    QString name;
    QString data;  // as written after the "="
    ValueKind kind;
    std::uint32_t dword;
    QString text;  // a text value as given
};

// The bytes of the file from `at` to `end` give way to `bytes`.
struct Splice {
    qsizetype at, end;
    QByteArray bytes;
};

// Whether the file with the splices (in order, none overlapping) applied
// would be the file as it is: compared where it lies, without a copy.
bool SplicesChangeNothing(const QByteArray& file, const std::vector<Splice>& splices) {
    qsizetype size = file.size();
    for (const Splice& s : splices) size += s.bytes.size() - (s.end - s.at);
    if (size != file.size()) return false;
    const char* data = file.constData();
    qsizetype out = 0;  // where the next piece would go
    const auto same = [&](const char* piece, qsizetype n) {
        const bool equal = piece == data + out || std::memcmp(data + out, piece, size_t(n)) == 0;
        out += n;
        return equal;
    };
    qsizetype pos = 0;
    for (const Splice& s : splices) {
        if (!same(data + pos, s.at - pos) || !same(s.bytes.constData(), s.bytes.size()))
            return false;
        pos = s.end;
    }
    return same(data + pos, file.size() - pos);
}

// Applies the splices (in order, none overlapping, all within the file) to
// the file where it lies, so that a save holds the store once, and returns
// the splices that undo them. Each kept piece of the file moves by what the
// splices before it add or take away: those moving towards the start are
// moved first, from the start on, and those moving towards the end after
// them, from the end back, so no piece is overwritten before it has moved.
std::vector<Splice> ApplySplices(QByteArray& file, const std::vector<Splice>& splices) {
    struct Piece {
        qsizetype from, to, shift;
    };
    std::vector<Piece> pieces;
    std::vector<Splice> undo;
    const qsizetype size = file.size();
    qsizetype pos = 0;
    qsizetype shift = 0;
    for (const Splice& s : splices) {
        pieces.push_back({pos, s.at, shift});
        undo.push_back({s.at + shift, s.at + shift + s.bytes.size(), file.mid(s.at, s.end - s.at)});
        shift += s.bytes.size() - (s.end - s.at);
        pos = s.end;
    }
    pieces.push_back({pos, size, shift});
    if (shift > 0) {
        file.reserve(size + shift);  // just what is needed, where growing would double it
        file.resize(size + shift);
    }
    char* data = file.data();
    const auto move = [&](const Piece& p) {
        std::memmove(data + p.from + p.shift, data + p.from, size_t(p.to - p.from));
    };
    for (const Piece& p : pieces)
        if (p.shift < 0) move(p);
    for (size_t k = pieces.size(); k-- > 0;)
        if (pieces[k].shift > 0) move(pieces[k]);
    for (size_t i = 0; i < splices.size(); ++i)
        std::memcpy(data + undo[i].at, splices[i].bytes.constData(),
                    size_t(splices[i].bytes.size()));
    if (shift < 0) file.resize(size + shift);
    return undo;
}

// False for splices that run backwards, overlap or leave the file: the
// splicing went wrong, and the store must not be written.
bool SplicesFit(const std::vector<Splice>& splices, qsizetype size) {
    qsizetype pos = 0;
    for (const Splice& s : splices) {
        if (s.at < pos || s.end < s.at || s.end > size) {
#ifdef ROBNA_CHECKED
            std::fprintf(stderr, "SplicesFit: bad splice %lld..%lld after %lld of %lld\n",
                         static_cast<long long>(s.at), static_cast<long long>(s.end),
                         static_cast<long long>(pos), static_cast<long long>(size));
            std::abort();
#endif
            return false;
        }
        pos = s.end;
    }
    return true;
}

// One line of the store: where it starts, where its text ends (before any
// CR and the LF), where the next one starts, whether it is blank and
// whether it asks for the next line to continue it (a backslash at its
// end): no new line may ever follow such a line.
struct TLine {
    qsizetype start = 0, content = 0, next = 0;
    bool continued = false, blank = true;
};

// What one pass over the store tells about one key: whether it and its
// parents exist, its values and where they lie, and where new lines can go.
class TKeyText {
    // What the lines under a header belong to: no key we can read, another
    // key, or this one.
    enum class In { Nothing, Other, Key };

public:
    // False when the file is in no format this store knows.
    bool Parse(QByteArray bytes, const QString& root, const QStringList& parts) {
        m_bytes = std::move(bytes);
        m_root = root;
        m_parts = parts;
        m_spelling = parts;
        m_spelled.assign(size_t(parts.size()), false);
        m_asciiParts.clear();
        for (const QString& p : parts) m_asciiParts.push_back(IsAscii(p));
        m_entries.clear();
        m_knownParts = -1;
        m_depth = 0;
        m_valueAt = -1;
        m_sectionAt = -1;
        const bool wide = m_bytes.startsWith("\xFF\xFE");
        if (wide && m_bytes.size() % 2) return false;
        m_text.Reset(m_bytes, wide);
        m_eol = QStringLiteral("\n");
        m_tailFix.clear();
        if (m_text.Size() == 0) {
            m_sectionAt = 0;
            m_sectionBlank = false;
            return true;
        }
        if (!ReadFormat()) return false;
        Scan();
        return true;
    }

    // A key exists when it has its own section or a key below it has one,
    // as a registry import would create the parents too.
    bool KeyExists() const { return m_depth >= m_parts.size(); }
    bool HasSection() const { return m_valueAt >= 0; }
    bool CanAddSection() const { return m_sectionAt >= 0; }

    // The value as the registry would hold it after importing the file: the
    // last of its lines wins.
    const Entry* Find(const QString& name) const {
        const auto it = std::find_if(m_entries.rbegin(), m_entries.rend(),
                                     [&](const Entry& e) { return SameText(e.name, name); });
        return it == m_entries.rend() ? nullptr : &*it;
    }

    // The splices, in the file's bytes, that apply the first `count` writes
    // and create the key with its missing parents when `create` is set (or
    // a write needs it). Replaced values keep their place and line end; new
    // ones go after the key's last complete value; new keys go at the end
    // of the file, or before the last header that no unfinished line runs
    // into.
    std::optional<std::vector<Splice>> Splices(const std::vector<TWrite>& writes, qsizetype count,
                                               bool create) const {
        std::vector<TextSplice> splices;
        QStringList added;
        Replaced(writes, count, splices, added);
        if (HasSection()) {
            if (!added.isEmpty())
                splices.push_back({m_valueAt, m_valueAt, Fix(m_valueAt) + added.join(QString())});
        } else if (!added.isEmpty() || create) {
            if (!CanAddSection()) return std::nullopt;
            splices.push_back({m_sectionAt, m_sectionAt, NewSections(added.join(QString()))});
        }
        // New values may go where a replaced one starts (after the last
        // complete value, when an unfinished one follows): they come first,
        // so that every splice starts where the one before it ended or later.
        std::stable_sort(splices.begin(), splices.end(),
                         [](const TextSplice& a, const TextSplice& b) {
                             return a.at != b.at ? a.at < b.at : a.end < b.end;
                         });
        const qsizetype unit = m_text.Wide() ? 2 : 1;
        std::vector<Splice> out;
        out.reserve(splices.size());
        for (const TextSplice& s : splices)
            out.push_back({s.at * unit, s.end * unit, m_text.Encode(s.text)});
        if (!SplicesFit(out, m_bytes.size())) return std::nullopt;
        return out;
    }

    bool Unchanged(const std::vector<Splice>& splices) const {
        return SplicesChangeNothing(m_bytes, splices);
    }
    // The file with the splices applied, in place; applying what this
    // returns gives back the file as it was. Until then only the bytes are
    // of use: the values and places read from the file no longer fit them.
    std::vector<Splice> Apply(const std::vector<Splice>& splices) {
        std::vector<Splice> undo = ApplySplices(m_bytes, splices);
        m_text.Reset(m_bytes, m_text.Wide());
        return undo;
    }
    const QByteArray& Bytes() const { return m_bytes; }

private:
    struct TextSplice {
        qsizetype at, end;  // in units
        QString text;
    };

    // The first line is the export's header, and sets the line ends.
    bool ReadFormat() {
        const bool wide = m_text.Wide();
        const qsizetype size = m_text.Size();
        const qsizetype bom = wide ? 1 : (m_bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0);
        const qsizetype lf0 = m_text.FindLf(0);
        const qsizetype end0 = lf0 < 0 ? size : lf0;
        const qsizetype content0 = (end0 > bom && m_text.At(end0 - 1) == u'\r') ? end0 - 1 : end0;
        QString line;
        if (content0 < bom || !m_text.Decode(bom, content0, line)) return false;
        line = RightTrimmed(line);
        if (line != kRegedit4 && line != kRegedit5) return false;
        if (content0 < end0 || (lf0 < 0 && (wide || line == kRegedit5)))
            m_eol = QStringLiteral("\r\n");
        // An unfinished last line gets its line end before anything follows
        // it; one cut between CR and LF needs only the LF.
        const char16_t last = m_text.At(size - 1);
        if (last == u'\r')
            m_tailFix = QStringLiteral("\n");
        else if (last != u'\n')
            m_tailFix = m_eol;
        return true;
    }

    TLine Line(qsizetype start) const {
        TLine l;
        l.start = start;
        const qsizetype lf = m_text.FindLf(start);
        const qsizetype end = lf < 0 ? m_text.Size() : lf;
        l.next = lf < 0 ? m_text.Size() : lf + 1;
        l.content = (end > start && m_text.At(end - 1) == u'\r') ? end - 1 : end;
        l.continued = m_text.Continued(start, end);
        l.blank = m_text.Blank(start, l.next);
        return l;
    }

    // The lines after the export's header. Only the key's own section is
    // read line by line; elsewhere the scan goes from header to header, and
    // most headers are judged from their first parts alone.
    void Scan() {
        const qsizetype size = m_text.Size();
        In in = In::Nothing;
        bool continuing = false;
        QString text;
        for (qsizetype start = Line(0).next; start < size;) {
            if (in != In::Key && m_text.At(start) != u'[') {
                start = m_text.FindHeader(start);
                if (start >= size) break;
            }
            if (m_text.At(start) == u'[') {
                const qsizetype most = MostParts(start, size);
                if (most >= 0 && most <= m_depth && most < m_parts.size()) {
                    // Another program's key, which tells nothing new.
                    in = In::Other;
                    start = m_text.FindHeader(start + 1);
                    continue;
                }
            }
            const TLine line = Line(start);
            if (m_text.At(start) == u'[') {
                in = SectionHeader(line);
                continuing = false;
            } else if (in == In::Key && continuing) {
                m_entries.back().end = line.content;
                continuing = line.continued;
                if (!continuing) m_valueAt = line.next;
            } else if (in == In::Key && m_text.Decode(start, line.content, text)) {
                Entry e;
                if (ParseValue(RightTrimmed(text), e, continuing)) {
                    e.first = start;
                    e.end = line.content;
                    m_entries.push_back(std::move(e));
                    if (!continuing) m_valueAt = line.next;
                }
            }
            start = line.next;
        }
        PlaceForNewKeys();
    }

    // New keys go at the end of the file, or else right before the last
    // header that the line before it does not run on into; none where every
    // such place follows an unfinished line.
    void PlaceForNewKeys() {
        qsizetype at = m_text.Size();
        for (;;) {
            const TLine before = Line(m_text.LineStartBefore(at));
            if (!before.continued) {
                m_sectionAt = at;
                m_sectionBlank = !before.blank;
                return;
            }
            at = m_text.FindHeaderBefore(before.start + 1);
            if (at <= 0) return;
        }
    }

    // A line that starts with "[": what the lines under it belong to.
    In SectionHeader(const TLine& line) {
        // A damaged header still ends the section before it, so what
        // follows is never taken for values of the wrong key.
        In in = In::Nothing;
        QString text;
        if (const auto ascii = m_text.Ascii(line.start, line.content))
            in = Header(*ascii);
        else if (m_text.Decode(line.start, line.content, text))
            in = Header(QStringView(text));
        if (in == In::Key) m_valueAt = line.next;
        return in;
    }

    // The most of the key's parts that the header from..to can name, read
    // from its units without decoding them: never fewer than Header finds.
    // -1 when that takes more than comparing ASCII, as a character beyond
    // it may fold to an ASCII one. Headers mostly start alike, so the start
    // of the last one that had to be read this way is remembered: one that
    // starts with the same units names the same parts.
    qsizetype MostParts(qsizetype from, qsizetype to) {
        qsizetype i = from + 1;
        qsizetype j = 0;
        const bool known = m_knownParts >= 0 && m_text.Holds(from, m_known);
        if (known) {
            i = from + m_knownUnits;
            j = m_knownParts;
        } else {
            const int root = NextName(i, to, m_root);
            if (root <= 0) return root;
        }
        for (; j < m_parts.size(); ++j) {
            if (!known) Remember(from, i, j);
            if (m_text.At(i++) != u'\\') return j;
            const int matched = NextName(i, to, m_parts[j]);
            if (matched <= 0) return matched < 0 ? -1 : j;
        }
        return m_parts.size();
    }
    // Whether `name` comes at i (which moves past it), followed by what
    // ends a part; 0 when not, -1 when only decoding can tell.
    int NextName(qsizetype& i, qsizetype to, const QString& name) const {
        for (const QChar c : name) {
            if (i >= to) return 0;
            const char16_t u = m_text.At(i++);
            if (u >= 0x80 || c.unicode() >= 0x80) return -1;
            if (Folded(u) != Folded(c.unicode())) return 0;
        }
        if (i >= to) return 0;
        const char16_t end = m_text.At(i);
        if (end >= 0x80) return -1;
        return end == u'\\' || end == u']' ? 1 : 0;
    }
    void Remember(qsizetype from, qsizetype to, qsizetype parts) {
        m_known = m_text.Raw(from, to);
        m_knownUnits = to - from;
        m_knownParts = parts;
    }
    static char16_t Folded(char16_t u) { return u >= u'A' && u <= u'Z' ? u + 32 : u; }

    // [ROOT\part\part]: whether it names this key, another one, or none
    // (a deletion [-...], an unknown root or an empty part); notes which of
    // the key's parents exist and how the file spells them. Read in place,
    // as there may be thousands of headers; most are under other roots or
    // vendors, so the root is compared first.
    template <typename View>
    In Header(View s) {
        qsizetype n = s.size();
        while (n > 0 && (QChar(s.at(n - 1)) == u' ' || QChar(s.at(n - 1)) == u'\t' ||
                         QChar(s.at(n - 1)) == u'\r'))
            --n;
        if (n < 3 || QChar(s.at(0)) != u'[' || QChar(s.at(n - 1)) != u']' || QChar(s.at(1)) == u'-')
            return In::Nothing;
        const View inner = s.mid(1, n - 2);
        const qsizetype slash = inner.indexOf(u'\\');
        if (!SameName(slash < 0 ? inner : inner.left(slash), m_root, true)) return In::Other;
        // Where each part starts, and one past the end.
        m_cuts.clear();
        m_cuts.push_back(0);
        for (qsizetype i = 0; i < inner.size(); ++i)
            if (QChar(inner.at(i)) == u'\\') m_cuts.push_back(i + 1);
        m_cuts.push_back(inner.size() + 1);
        auto part = [&](size_t j) { return inner.mid(m_cuts[j], m_cuts[j + 1] - 1 - m_cuts[j]); };
        for (size_t j = 0; j + 1 < m_cuts.size(); ++j)
            if (part(j).isEmpty()) return In::Nothing;
        const qsizetype count = qsizetype(m_cuts.size()) - 2;  // parts below the root
        qsizetype depth = 0;
        while (depth < m_parts.size() && depth < count) {
            const View p = part(size_t(depth) + 1);
            if (!SameName(p, m_parts[depth], m_asciiParts[size_t(depth)])) break;
            if (!m_spelled[size_t(depth)]) {
                m_spelling[depth] = p.toString();
                m_spelled[size_t(depth)] = true;
            }
            ++depth;
        }
        m_depth = std::max(m_depth, depth);
        return depth == m_parts.size() && count == m_parts.size() ? In::Key : In::Other;
    }

    // The replaced values as splices of their lines, the last write to each
    // winning; the new ones as lines in `added`, one per name.
    void Replaced(const std::vector<TWrite>& writes, qsizetype count,
                  std::vector<TextSplice>& splices, QStringList& added) const {
        std::vector<const Entry*> replaced;
        QStringList addedNames;
        for (qsizetype i = 0; i < count; ++i) {
            const TWrite& w = writes[size_t(i)];
            if (const Entry* e = Find(w.name)) {
                const QString line = FormatName(e->name) + u'=' + w.data;
                const auto at = std::find(replaced.begin(), replaced.end(), e);
                if (at != replaced.end()) {
                    splices[size_t(at - replaced.begin())].text = line;
                } else {
                    replaced.push_back(e);
                    splices.push_back({e->first, e->end, line});
                }
                continue;
            }
            qsizetype j = 0;
            while (j < addedNames.size() && !SameText(addedNames[j], w.name)) ++j;
            const QString line =
                FormatName(j < addedNames.size() ? addedNames[j] : w.name) + u'=' + w.data + m_eol;
            if (j < addedNames.size()) {
                added[j] = line;
            } else {
                addedNames << w.name;
                added << line;
            }
        }
    }

    // The key's missing sections, the new values in its own, as they go in
    // at the place for new keys.
    QString NewSections(const QString& values) const {
        const qsizetype size = m_text.Size();
        QString block = size == 0 ? kRegedit4 + m_eol + m_eol : Fix(m_sectionAt);
        if (size > 0 && m_sectionBlank) block += m_eol;
        for (qsizetype n = m_depth + 1; n <= m_parts.size(); ++n) {
            block += u'[' + (QStringList{m_root} + m_spelling.mid(0, n)).join(u'\\') + u']' + m_eol;
            if (n == m_parts.size()) block += values;
            block += m_eol;
        }
        if (KeyExists())
            block += u'[' + (QStringList{m_root} + m_spelling).join(u'\\') + u']' + m_eol + values +
                     m_eol;
        return block;
    }

    // What has to come before new lines put at `at`.
    QString Fix(qsizetype at) const { return at == m_text.Size() ? m_tailFix : QString(); }

    QByteArray m_bytes;
    TUnits m_text;
    QString m_eol;
    QString m_tailFix;  // ends an unfinished last line
    QString m_root;
    QStringList m_parts;
    QStringList m_spelling;  // the key's parts as the file first spells them
    std::vector<bool> m_spelled;
    std::vector<bool> m_asciiParts;
    std::vector<qsizetype> m_cuts;  // scratch for reading headers
    QByteArray m_known;             // a header's start that names the root and
    qsizetype m_knownUnits = 0;     // the first m_knownParts of the key's parts
    qsizetype m_knownParts = -1;
    qsizetype m_depth = 0;         // how many of the key's parts have a section at or below them
    std::vector<Entry> m_entries;  // the key's values, in file order
    qsizetype m_valueAt = -1;      // where new values go: after the last complete one
    qsizetype m_sectionAt = -1;    // where new keys go
    bool m_sectionBlank = false;   // whether a blank line must come before them
};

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

}  // namespace

struct TRegistry::TOpenKey {
    QString file;  // the store, a link to it resolved
    QString root;
    QStringList parts;
    bool create = false;
    bool existed = false;
    TStoreStamp readStat;  // the store as it was read
    TKeyText text;
    std::vector<TWrite> writes;

    // Writes the changes under the store's lock. The lock keeps other
    // accessors out between the check and the replacement; a store changed
    // since it was read is read again and the writes applied to what it
    // holds now, so nobody's values are lost.
    bool Commit() {
        const TStoreLock lock(file);
        if (!lock.Held()) return false;

        TStoreStamp now;
        const ReadResult stamped = StampStore(file, now);
        if (stamped == ReadResult::Failed) return false;
        bool exists = stamped == ReadResult::Ok;
        if (exists != existed || (exists && now != readStat)) {
            text = TKeyText();  // the old text is of no more use
            QByteArray bytes;
            const ReadResult r = ReadStore(file, bytes, now);
            if (r == ReadResult::Failed || (r == ReadResult::Missing && !create)) return false;
            exists = r == ReadResult::Ok;
            TKeyText fresh;
            if (!fresh.Parse(std::move(bytes), root, parts) || (!create && !fresh.KeyExists()))
                return false;
            text = std::move(fresh);
        }
        if (exists ? !StoreWritable(file) : !(create && FolderWritable(file))) return false;
        RemoveStoreLeftovers(file);

        // All the writes, or else the longest run of first ones that fits.
        // Each try is spliced into the store's own bytes and undone when it
        // does not fit, so the store is held only once.
        const qsizetype all = qsizetype(writes.size());
        for (qsizetype count = all; count >= 0; --count) {
            const std::optional<std::vector<Splice>> splices = text.Splices(writes, count, create);
            if (!splices) return false;
            if (exists && text.Unchanged(*splices)) return count == all;
            const std::vector<Splice> undo = text.Apply(*splices);
            switch (ReplaceStore(file, text.Bytes(), exists ? &now : nullptr)) {
                case ReplaceResult::Ok:
                    return count == all;
                case ReplaceResult::Refused:
                    text.Apply(undo);
                    break;
                case ReplaceResult::Failed:
                    return false;
            }
        }
        return false;
    }
};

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
    if (NativeRegistryAvailable() && qEnvironmentVariableIsEmpty("ROBNA_E_REGISTRY")) {
        QStringList parts;
        if (!SplitKeyPath(key, parts)) return false;
        m_native = OpenNativeKey(m_root, parts, canCreate);
        if (m_native) m_path = parts.join(u'\\');
        return m_native != nullptr;
    }
    auto open = std::make_unique<TOpenKey>();
    open->root = RootName(m_root);
    if (open->root.isEmpty() || !SplitKeyPath(key, open->parts)) return false;
    const QString configured = RegistryStorePath();
    if (configured.isEmpty()) return false;
    if (!ResolveStore(configured, open->file)) return false;
    const QString store = open->file;
    open->create = canCreate;

    QByteArray bytes;
    switch (ReadStore(open->file, bytes, open->readStat)) {
        case ReadResult::Failed:
            return false;
        case ReadResult::Missing:
            if (!canCreate || !QDir().mkpath(QFileInfo(store).absolutePath()) ||
                !FolderWritable(open->file))
                return false;
            break;
        case ReadResult::Ok:
            if (!StoreWritable(open->file)) return false;
            open->existed = true;
            break;
    }
    if (!open->text.Parse(std::move(bytes), open->root, open->parts)) return false;
    const bool ok =
        canCreate ? open->text.HasSection() || open->text.CanAddSection() : open->text.KeyExists();
    if (!ok) return false;
    m_path = open->parts.join(u'\\');
    m_key = std::move(open);
    return true;
}

bool TRegistry::CloseKey() {
    m_native.reset();  // its writes are stored already
    if (!m_key) {
        m_path.clear();
        return true;
    }
    const std::unique_ptr<TOpenKey> key = std::move(m_key);
    m_path.clear();
    if (key->writes.empty() && !(key->create && !key->text.HasSection())) return true;
    return key->Commit();
}

struct TRegistry::TValue {
    ValueKind kind;
    std::uint32_t dword;
    QString text;
};

// The value as the open key holds it now: the last write to it, or else
// what the file holds.
TRegistry::TValue TRegistry::Value(const QString& name) const {
    if (!m_key) throw ERegistryException(QStringLiteral("レジストリキーが開かれていません"));
    const auto& writes = m_key->writes;
    const auto written = std::find_if(writes.rbegin(), writes.rend(),
                                      [&](const TWrite& w) { return SameText(w.name, name); });
    if (written != writes.rend()) return {written->kind, written->dword, written->text};
    if (const Entry* e = m_key->text.Find(name)) return {e->kind, e->dword, e->text};
    throw ERegistryException(QStringLiteral("値 '%1' がありません").arg(name));
}

std::int32_t TRegistry::ReadInteger(const QString& name) {
    if (m_native) {
        std::uint32_t value = 0;
        switch (m_native->ReadDword(name, value)) {
            case TNativeRead::Ok:
                return static_cast<std::int32_t>(value);
            case TNativeRead::Missing:
                throw ERegistryException(QStringLiteral("値 '%1' がありません").arg(name));
            case TNativeRead::OtherType:
                break;
        }
        throw ERegistryException(QStringLiteral("値 '%1' は整数の値ではありません").arg(name));
    }
    const TValue v = Value(name);
    if (v.kind != ValueKind::Dword)
        throw ERegistryException(QStringLiteral("値 '%1' は整数の値ではありません").arg(name));
    return static_cast<std::int32_t>(v.dword);
}

QString TRegistry::ReadString(const QString& name) {
    if (m_native) {
        QString value;
        switch (m_native->ReadString(name, value)) {
            case TNativeRead::Ok:
                return value;
            case TNativeRead::Missing:
                throw ERegistryException(QStringLiteral("値 '%1' がありません").arg(name));
            case TNativeRead::OtherType:
                break;
        }
        throw ERegistryException(QStringLiteral("値 '%1' は文字列の値ではありません").arg(name));
    }
    TValue v = Value(name);
    if (v.kind != ValueKind::Text)
        throw ERegistryException(QStringLiteral("値 '%1' は文字列の値ではありません").arg(name));
    return std::move(v.text);
}

void TRegistry::WriteInteger(const QString& name, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    if (m_native && !m_native->WriteDword(name, bits))
        throw ERegistryException(QStringLiteral("値 '%1' を書き込めません").arg(name));
    if (m_native) return;
    WriteValue(name, QStringLiteral("dword:%1").arg(bits, 8, 16, QLatin1Char('0')), true, bits, {});
}

void TRegistry::WriteString(const QString& name, const QString& value) {
    if (value.contains(u'\n') || value.contains(u'\r'))
        throw ERegistryException(QStringLiteral("値 '%1' を書き込めません").arg(name));
    if (m_native && !m_native->WriteString(name, value))
        throw ERegistryException(QStringLiteral("値 '%1' を書き込めません").arg(name));
    if (m_native) return;
    WriteValue(name, Quoted(value), false, 0, value);
}

void TRegistry::WriteValue(const QString& name, const QString& data, bool isDword,
                           std::uint32_t dword, const QString& plain) {
    if (!m_key) throw ERegistryException(QStringLiteral("レジストリキーが開かれていません"));
    // A new value needs a place in the file: the key's section, or a new one.
    const TKeyText& text = m_key->text;
    if (name.contains(u'\n') || name.contains(u'\r') ||
        !(text.HasSection() || text.CanAddSection()))
        throw ERegistryException(QStringLiteral("値 '%1' を書き込めません").arg(name));
    m_key->writes.push_back(
        {name, data, isDword ? ValueKind::Dword : ValueKind::Text, isDword ? dword : 0, plain});
}
