#include "platform/core/storeformat.h"

#include <algorithm>

#include "platform/core/keystore.h"
#include "platform/core/letterscan.h"

// Reading the file: one pass, in which only the key's own section is read
// line by line; elsewhere the scan goes from header to header, and most
// headers are judged from their first parts alone.

namespace {

const QLatin1String kRegedit4("REGEDIT4");
const QLatin1String kRegedit5("Windows Registry Editor Version 5.00");

// Blanks at the end of a line mean nothing; nor do stray CRs, which a file
// cut between CR and LF and then extended by a careless writer ends up with.
bool Trailing(QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; }

QString RightTrimmed(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && Trailing(s[n - 1])) --n;
    return s.left(n);
}

bool IsAscii(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

char16_t Folded(char16_t u) { return u >= u'A' && u <= u'Z' ? u + 32 : u; }

// A name read in place from the file against one of ours. Most are ASCII
// on both sides, where folding case is simple and much quicker than Qt's
// general compare.
bool SameName(QLatin1String a, const QString& b, bool bAscii) {
    if (!bAscii) return b.compare(a, Qt::CaseInsensitive) == 0;
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (Folded(static_cast<unsigned char>(a[i].toLatin1())) != Folded(b[i].unicode()))
            return false;
    return true;
}
bool SameName(QStringView a, const QString& b, bool) {
    return b.compare(a, Qt::CaseInsensitive) == 0;
}

// A quoted name or text: only \\ and \" are escapes; anything else makes the
// line unreadable rather than guessed at.
bool ParseQuoted(QStringView s, qsizetype& pos, QString& out) {
    if (pos >= s.size() || s[pos] != u'"') return false;
    ++pos;
    while (pos < s.size()) {
        const QChar c = s[pos++];
        if (c == u'"') return true;
        if (c == u'\\') {
            if (pos >= s.size() || (s[pos] != u'\\' && s[pos] != u'"')) return false;
            out += s[pos++];
        } else {
            out += c;
        }
    }
    return false;
}

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

void SkipBlanks(QStringView s, qsizetype& pos) {
    while (pos < s.size() && (s[pos] == u' ' || s[pos] == u'\t')) ++pos;
}

// The value's name and the "=" after it; @ is the unnamed value.
bool ParseName(QStringView s, qsizetype& pos, QString& name) {
    if (s.startsWith(u'@'))
        pos = 1;
    else if (!ParseQuoted(s, pos, name))
        return false;
    SkipBlanks(s, pos);
    if (pos >= s.size() || s[pos] != u'=') return false;
    SkipBlanks(s, ++pos);
    return true;
}

// A dword needs all eight digits, so a line cut short is not taken for a
// smaller number.
bool ParseData(QStringView data, TStoreValue& e, bool& continues) {
    continues = false;
    e.kind = TValueKind::Other;
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QStringView digits = data.mid(6);
        if (digits.size() != 8 || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
            return false;
        e.kind = TValueKind::Dword;
        e.dword = digits.toUInt(nullptr, 16);
        return true;
    }
    if (data.startsWith(u'"')) {
        qsizetype p = 0;
        e.kind = TValueKind::Text;
        return ParseQuoted(data, p, e.text) && p == data.size();
    }
    if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        continues = data.endsWith(u'\\');
        return true;
    }
    return data == u"-";
}

// One value line: "Name"=dword:xxxxxxxx, "Name"="text", "Name"=hex...,
// "Name"=-, with @ for the unnamed value.
bool ParseValue(QStringView s, TStoreValue& e, bool& continues) {
    qsizetype pos = 0;
    return ParseName(s, pos, e.name) && ParseData(s.mid(pos), e, continues);
}

// [ROOT\part\part] without its brackets; empty when the line is no header
// of a key (a deletion [-...] included).
template <typename View>
std::optional<View> HeaderInner(View s) {
    qsizetype n = s.size();
    while (n > 0 && Trailing(QChar(s.at(n - 1)))) --n;
    if (n < 3 || QChar(s.at(0)) != u'[' || QChar(s.at(n - 1)) != u']' || QChar(s.at(1)) == u'-')
        return std::nullopt;
    return s.mid(1, n - 2);
}

}  // namespace

QString RootName(TRootKey root) {
    switch (root) {
        case TRootKey::ClassesRoot:
            return QStringLiteral("HKEY_CLASSES_ROOT");
        case TRootKey::CurrentUser:
            return QStringLiteral("HKEY_CURRENT_USER");
        case TRootKey::LocalMachine:
            return QStringLiteral("HKEY_LOCAL_MACHINE");
        case TRootKey::Users:
            return QStringLiteral("HKEY_USERS");
        case TRootKey::CurrentConfig:
            return QStringLiteral("HKEY_CURRENT_CONFIG");
    }
    return {};
}

bool SplitKeyPath(const QString& key, QStringList& parts) {
    qsizetype first = 0;
    qsizetype last = key.size();
    while (first < last && key[first] == u'\\') ++first;
    while (last > first && key[last - 1] == u'\\') --last;
    if (first == last) return false;
    parts = key.mid(first, last - first).split(u'\\');
    return std::none_of(parts.begin(), parts.end(), [](const QString& p) {
        return p.isEmpty() || p.contains(u'\n') || p.contains(u'\r');
    });
}

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool TKeyText::Parse(QByteArray bytes, const QString& root, const QStringList& parts) {
    m_bytes = std::move(bytes);
    Reset(root, parts);
    const bool wide = m_bytes.startsWith("\xFF\xFE");
    if (wide && m_bytes.size() % 2) return false;
    m_text.Reset(m_bytes, wide);
    if (m_text.Size() == 0) {
        m_sectionAt = 0;
        return true;
    }
    if (!ReadFormat()) return false;
    Scan();
    PlaceForNewKeys();
    return true;
}

void TKeyText::Reset(const QString& root, const QStringList& parts) {
    m_root = root;
    m_parts = parts;
    m_spelling = parts;
    m_spelled.assign(size_t(parts.size()), false);
    m_asciiParts.clear();
    for (const QString& p : parts) m_asciiParts.push_back(IsAscii(p));
    m_entries.clear();
    m_knownParts = -1;
    m_letterParts = -1;
    m_depth = 0;
    m_valueAt = -1;
    m_sectionAt = -1;
    m_sectionBlank = false;
    m_eol = QStringLiteral("\n");
    m_tailFix.clear();
}

const TStoreValue* TKeyText::Find(const QString& name) const {
    const auto it = std::find_if(m_entries.rbegin(), m_entries.rend(),
                                 [&](const TStoreValue& e) { return SameText(e.name, name); });
    return it == m_entries.rend() ? nullptr : &*it;
}

// The first line is the export's header, and sets the line ends.
bool TKeyText::ReadFormat() {
    const bool wide = m_text.Wide();
    const qsizetype bom = wide ? 1 : (m_bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0);
    const qsizetype lf0 = m_text.FindLf(0);
    const qsizetype end0 = lf0 < 0 ? m_text.Size() : lf0;
    const qsizetype content0 = (end0 > bom && m_text.At(end0 - 1) == u'\r') ? end0 - 1 : end0;
    QString line;
    if (content0 < bom || !m_text.Decode(bom, content0, line)) return false;
    line = RightTrimmed(line);
    if (line != kRegedit4 && line != kRegedit5) return false;
    if (content0 < end0 || (lf0 < 0 && (wide || line == kRegedit5))) m_eol = QStringLiteral("\r\n");
    // An unfinished last line gets its line end before anything follows
    // it; one cut between CR and LF needs only the LF.
    const char16_t last = m_text.At(m_text.Size() - 1);
    if (last == u'\r')
        m_tailFix = QStringLiteral("\n");
    else if (last != u'\n')
        m_tailFix = m_eol;
    return true;
}

TKeyText::TLine TKeyText::Line(qsizetype start) const {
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

// The lines after the export's header. Only headers end a section, so
// outside the key's own the scan goes from header to header.
void TKeyText::Scan() {
    m_in = In::Nothing;
    m_continuing = false;
    for (qsizetype at = Line(0).next; at < m_text.Size();) {
        if (m_text.At(at) == u'[')
            at = Section(at);
        else if (m_in == In::Key)
            at = ValueLine(at);
        else
            at = NextUseful(at);
    }
}

// Where to go on from a header that tells nothing.
qsizetype TKeyText::PastHeader(qsizetype at) {
    const qsizetype lf = m_text.FindLf(at);
    return lf < 0 ? m_text.Size() : NextUseful(lf + 1);
}

// Past the lines that cannot matter: outside the key's section only a
// header that names the key, or a parent of it not yet seen, does. Every
// such header holds the key's parts up to that parent, so it holds their
// rarest letter, in one case or the other: the lines without it go by at
// the speed of a byte search.
qsizetype TKeyText::NextUseful(qsizetype at) {
    if (!UpdateLetter()) return m_text.FindHeader(at);
    for (;;) {
        const qsizetype hit = m_letter.Next(m_bytes, at, m_text.Wide());
        if (hit >= m_text.Size()) return m_text.Size();
        const qsizetype start = m_text.LineStartBefore(hit + 1);
        if (m_text.At(start) == u'[') return start;
        const qsizetype lf = m_text.FindLf(hit);
        if (lf < 0) return m_text.Size();
        at = lf + 1;
    }
}

// The letter for the parts that a header must hold to matter now; false
// when they have none that tells.
bool TKeyText::UpdateLetter() {
    const qsizetype parts = std::min(m_depth + 1, m_parts.size());
    if (m_letterParts != parts) {
        m_letterParts = parts;
        m_letter.Reset(RarestLetter(m_parts.mid(0, parts)));
    }
    return m_letter.Usable();
}

void TLetterSearch::Reset(char16_t letter) {
    m_lower = letter < 0x80 ? static_cast<char>(Folded(letter)) : '\0';
}

// In a UTF-16 text the byte may also be half of another unit.
qsizetype TLetterSearch::Next(const QByteArray& bytes, qsizetype from, bool wide) const {
    const qsizetype unit = wide ? 2 : 1;
    const qsizetype size = bytes.size() / unit;
    const char* const b = bytes.constData();
    for (qsizetype at = from * unit; at < size * unit;) {
        const qsizetype hit = FindLetterEitherCase(b, at, size * unit, m_lower);
        if (hit < 0) break;
        if (!wide || (hit % 2 == 0 && b[hit + 1] == 0)) return hit / unit;
        at = hit + 1;
    }
    return size;
}

// A letter that only its two ASCII cases fold to, chosen from the parts by
// how seldom it comes in text; 0 for none. "s" and "k" are out: a
// character beyond ASCII folds to each of them.
char16_t RarestLetter(const QStringList& parts) {
    static const QLatin1String kSeldomFirst("qjzxvwybgpfmhdculnriotea");
    qsizetype best = kSeldomFirst.size();
    for (const QString& part : parts)
        for (const QChar c : part) {
            const char16_t u = c.unicode() < 0x80 ? Folded(c.unicode()) : 0;
            const qsizetype rank = u ? kSeldomFirst.indexOf(QChar(u)) : -1;
            if (rank >= 0 && rank < best) best = rank;
        }
    return best < kSeldomFirst.size() ? kSeldomFirst[best].unicode() : 0;
}

// A line that starts with "[": where the scan goes on.
qsizetype TKeyText::Section(qsizetype at) {
    if (KnownOther(at)) {
        m_in = In::Other;
        return PastHeader(at);
    }
    const qsizetype most = MostParts(at);
    if (most >= 0 && most <= m_depth && most < m_parts.size()) {
        // Another program's key, which tells nothing new.
        m_in = In::Other;
        return PastHeader(at);
    }
    const TLine line = Line(at);
    m_in = SectionHeader(line);
    m_continuing = false;
    return line.next;
}

// A line of the key's own section: a value, or the rest of one.
qsizetype TKeyText::ValueLine(qsizetype at) {
    const TLine line = Line(at);
    if (m_continuing) {
        m_entries.back().end = line.content;
        m_continuing = line.continued;
    } else {
        QString text;
        TStoreValue e;
        if (!m_text.Decode(at, line.content, text) ||
            !ParseValue(RightTrimmed(text), e, m_continuing))
            return line.next;
        e.first = at;
        e.end = line.content;
        m_entries.push_back(std::move(e));
    }
    if (!m_continuing) m_valueAt = line.next;
    return line.next;
}

// New keys go at the end of the file, or else right before the last
// header that the line before it does not run on into; none where every
// such place follows an unfinished line.
void TKeyText::PlaceForNewKeys() {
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

// A line that starts with "[": what the lines under it belong to. A
// damaged header still ends the section before it, so what follows is
// never taken for values of the wrong key.
TKeyText::In TKeyText::SectionHeader(const TLine& line) {
    In in = In::Nothing;
    QString text;
    if (const auto ascii = m_text.Ascii(line.start, line.content))
        in = Header(*ascii);
    else if (m_text.Decode(line.start, line.content, text))
        in = Header(QStringView(text));
    if (in == In::Key) m_valueAt = line.next;
    return in;
}

// [ROOT\part\part]: whether it names this key, another one, or none (a
// deletion, an unknown root or an empty part). The root is compared first,
// as most headers are under other roots or vendors.
template <typename View>
TKeyText::In TKeyText::Header(View s) {
    const std::optional<View> inner = HeaderInner(s);
    if (!inner) return In::Nothing;
    const qsizetype slash = inner->indexOf(u'\\');
    if (!SameName(slash < 0 ? *inner : inner->left(slash), m_root, true)) return In::Other;
    const qsizetype depth = MatchParts(*inner);
    if (depth < 0) return In::Nothing;
    m_depth = std::max(m_depth, depth);
    const auto count = qsizetype(m_cuts.size()) - 2;  // parts below the root
    return depth == m_parts.size() && count == m_parts.size() ? In::Key : In::Other;
}

// How many of the key's parts the header's parts below its root start
// with, noting how the file spells them; -1 when a part is empty.
template <typename View>
qsizetype TKeyText::MatchParts(View inner) {
    m_cuts.assign(1, 0);  // where each part starts, and one past the end
    for (qsizetype i = 0; i < inner.size(); ++i)
        if (QChar(inner.at(i)) == u'\\') m_cuts.push_back(i + 1);
    m_cuts.push_back(inner.size() + 1);
    const auto part = [&](size_t j) { return inner.mid(m_cuts[j], m_cuts[j + 1] - 1 - m_cuts[j]); };
    for (size_t j = 0; j + 1 < m_cuts.size(); ++j)
        if (part(j).isEmpty()) return -1;
    const qsizetype count = qsizetype(m_cuts.size()) - 2;
    qsizetype depth = 0;
    for (; depth < m_parts.size() && depth < count; ++depth) {
        const auto d = size_t(depth);
        const View p = part(d + 1);
        if (!SameName(p, m_parts[depth], m_asciiParts[d])) break;
        if (!m_spelled[d]) m_spelling[depth] = p.toString();
        m_spelled[d] = true;
    }
    return depth;
}

// What most headers of a large store are, told at once: one that starts as
// the remembered one and goes on with another part than the key's next,
// under a parent already known to exist, so that it tells nothing new.
bool TKeyText::KnownOther(qsizetype from) const {
    if (m_knownParts < 0 || m_knownParts > m_depth || m_knownParts >= m_parts.size()) return false;
    const char16_t next = m_parts[m_knownParts].at(0).unicode();
    const qsizetype i = from + m_knownUnits;
    if (next >= 0x80 || i + 1 >= m_text.Size() || !m_text.Holds(from, m_known) ||
        m_text.At(i) != u'\\')
        return false;
    const char16_t u = m_text.At(i + 1);
    return u < 0x80 && Folded(u) != Folded(next);
}

// The most of the key's parts that the header at `from` can name, read
// from its units without decoding them: never fewer than Header finds.
// -1 when that takes more than comparing ASCII, as a character beyond it
// may fold to an ASCII one. Headers mostly start alike, so the start of
// the last one that had to be read this way is remembered: one that starts
// with the same units names the same parts.
qsizetype TKeyText::MostParts(qsizetype from) {
    if (m_knownParts >= 0 && m_text.Holds(from, m_known))
        return MostPartsAfterRoot(from, from + m_knownUnits, m_knownParts, true);
    qsizetype i = from + 1;
    const int root = NextName(i, m_root);
    if (root <= 0) return root;
    return MostPartsAfterRoot(from, i, 0, false);
}

qsizetype TKeyText::MostPartsAfterRoot(qsizetype from, qsizetype i, qsizetype j, bool known) {
    for (; j < m_parts.size(); ++j) {
        if (!known) {
            m_known = m_text.Raw(from, i);
            m_knownUnits = i - from;
            m_knownParts = j;
        }
        if (m_text.At(i++) != u'\\') return j;
        const int matched = NextName(i, m_parts[j]);
        if (matched <= 0) return matched < 0 ? -1 : j;
    }
    return m_parts.size();
}

// Whether `name` comes at i (which moves past it), followed by what ends a
// part; 0 when not, -1 when only decoding can tell.
int TKeyText::NextName(qsizetype& i, const QString& name) const {
    const qsizetype to = m_text.Size();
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
