// Writing the file: the lines that change, as splices of its bytes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/storeformat.h"

namespace {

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

// Whether the file with the splices (in order, none overlapping) applied
// would be the file as it is: compared where it lies, without a copy.
bool SplicesChangeNothing(const QByteArray& file, const std::vector<TSplice>& splices) {
    qsizetype size = file.size();
    for (const TSplice& s : splices) size += s.bytes.size() - (s.end - s.at);
    if (size != file.size()) return false;
    const char* data = file.constData();
    qsizetype out = 0;  // where the next piece would go
    const auto same = [&](const char* piece, qsizetype n) {
        const bool equal = piece == data + out || std::memcmp(data + out, piece, size_t(n)) == 0;
        out += n;
        return equal;
    };
    qsizetype pos = 0;
    for (const TSplice& s : splices) {
        if (!same(data + pos, s.at - pos) || !same(s.bytes.constData(), s.bytes.size()))
            return false;
        pos = s.end;
    }
    return same(data + pos, file.size() - pos);
}

// A kept piece of the file, and how far the splices before it move it.
struct TPiece {
    qsizetype from, to, shift;
};

// Moves the kept pieces: those moving towards the start first, from the
// start on, and those moving towards the end after them, from the end
// back, so no piece is overwritten before it has moved.
void MovePieces(char* data, const std::vector<TPiece>& pieces) {
    const auto move = [&](const TPiece& p) {
        std::memmove(data + p.from + p.shift, data + p.from, size_t(p.to - p.from));
    };
    for (const TPiece& p : pieces)
        if (p.shift < 0) move(p);
    for (size_t k = pieces.size(); k-- > 0;)
        if (pieces[k].shift > 0) move(pieces[k]);
}

// Applies the splices (in order, none overlapping, all within the file) to
// the file where it lies, so that a save holds the store once, and returns
// the splices that undo them.
std::vector<TSplice> ApplySplices(QByteArray& file, const std::vector<TSplice>& splices) {
    std::vector<TPiece> pieces;
    std::vector<TSplice> undo;
    const qsizetype size = file.size();
    qsizetype pos = 0;
    qsizetype shift = 0;
    for (const TSplice& s : splices) {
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
    MovePieces(file.data(), pieces);
    for (size_t i = 0; i < splices.size(); ++i)
        std::memcpy(file.data() + undo[i].at, splices[i].bytes.constData(),
                    size_t(splices[i].bytes.size()));
    if (shift < 0) file.resize(size + shift);
    return undo;
}

// False for splices that run backwards, overlap or leave the file: the
// splicing went wrong, and the store must not be written.
bool SplicesFit(const std::vector<TSplice>& splices, qsizetype size) {
    qsizetype pos = 0;
    for (const TSplice& s : splices) {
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

}  // namespace

TValueWrite TValueWrite::Dword(const QString& name, std::uint32_t value) {
    return {name,
            QStringLiteral("dword:%1").arg(value, 8, 16, QLatin1Char('0')),
            TValueKind::Dword,
            value,
            {}};
}

TValueWrite TValueWrite::Text(const QString& name, const QString& value) {
    return {name, Quoted(value), TValueKind::Text, 0, value};
}

std::optional<std::vector<TSplice>> TKeyText::Splices(const std::vector<TValueWrite>& writes,
                                                      qsizetype count, bool create) const {
    std::vector<TTextSplice> splices;
    QStringList added;
    Replaced(writes, count, splices, added);
    if (!added.isEmpty() || create) {
        const std::optional<TTextSplice> insertion = Insertion(added.join(QString()));
        if (!insertion) return std::nullopt;
        if (!insertion->text.isEmpty()) splices.push_back(*insertion);
    }
    // New values may go where a replaced one starts (after the last
    // complete value, when an unfinished one follows): they come first, so
    // that every splice starts where the one before it ended or later.
    std::stable_sort(splices.begin(), splices.end(),
                     [](const TTextSplice& a, const TTextSplice& b) {
                         return a.at != b.at ? a.at < b.at : a.end < b.end;
                     });
    const qsizetype unit = m_text.UnitBytes();
    std::vector<TSplice> out;
    out.reserve(splices.size());
    for (const TTextSplice& s : splices)
        out.push_back({s.at * unit, s.end * unit, m_text.Encode(s.text)});
    if (!SplicesFit(out, m_bytes.size())) return std::nullopt;
    return out;
}

// Where the new values go: after the key's last complete one, or in new
// sections, with the key's missing parents, when it has none (then even
// without values). An empty text when nothing is to be added.
std::optional<TKeyText::TTextSplice> TKeyText::Insertion(const QString& values) const {
    if (HasSection()) {
        if (values.isEmpty()) return TTextSplice{0, 0, {}};
        return TTextSplice{m_valueAt, m_valueAt, Fix(m_valueAt) + values};
    }
    if (!CanAddSection()) return std::nullopt;
    return TTextSplice{m_sectionAt, m_sectionAt, NewSections(values)};
}

// The replaced values as splices of their lines, the last write to each
// winning; the new ones as lines in `added`, one per name.
void TKeyText::Replaced(const std::vector<TValueWrite>& writes, qsizetype count,
                        std::vector<TTextSplice>& splices, QStringList& added) const {
    std::vector<const TStoreValue*> replaced;
    QStringList addedNames;
    for (qsizetype i = 0; i < count; ++i) {
        const TValueWrite& w = writes[size_t(i)];
        const TStoreValue* e = Find(w.name);
        if (!e) {
            AddLine(addedNames, added, w.name, w.data + m_eol);
            continue;
        }
        const QString line = FormatName(e->name) + u'=' + w.data;
        const auto at = std::find(replaced.begin(), replaced.end(), e);
        if (at != replaced.end()) {
            splices[size_t(at - replaced.begin())].text = line;
        } else {
            replaced.push_back(e);
            splices.push_back({e->first, e->end, line});
        }
    }
}

// A new value's line, "=" and what follows given: a later write to the same
// name takes the place and the spelling of the first.
void TKeyText::AddLine(QStringList& names, QStringList& lines, const QString& name,
                       const QString& line) {
    qsizetype j = 0;
    while (j < names.size() && !SameText(names[j], name)) ++j;
    if (j == names.size()) {
        names << name;
        lines << QString();
    }
    lines[j] = FormatName(names[j]) + u'=' + line;
}

// The key's missing sections, the new values in its own, as they go in at
// the place for new keys.
QString TKeyText::NewSections(const QString& values) const {
    const qsizetype size = m_text.Size();
    QString block = size == 0 ? QStringLiteral("REGEDIT4") + m_eol + m_eol : Fix(m_sectionAt);
    if (size > 0 && m_sectionBlank) block += m_eol;
    for (qsizetype n = m_depth + 1; n <= m_parts.size(); ++n) {
        block += HeaderLine(n);
        if (n == m_parts.size()) block += values;
        block += m_eol;
    }
    if (KeyExists()) block += HeaderLine(m_parts.size()) + values + m_eol;
    return block;
}

// The header of the key's first `parts` parts, spelled as the file has them.
QString TKeyText::HeaderLine(qsizetype parts) const {
    return u'[' + (QStringList{m_root} + m_spelling.mid(0, parts)).join(u'\\') + u']' + m_eol;
}

bool TKeyText::Unchanged(const std::vector<TSplice>& splices) const {
    return SplicesChangeNothing(m_bytes, splices);
}

std::vector<TSplice> TKeyText::Apply(const std::vector<TSplice>& splices) {
    std::vector<TSplice> undo = ApplySplices(m_bytes, splices);
    m_text.Reset(m_bytes, m_text.Wide());
    return undo;
}
