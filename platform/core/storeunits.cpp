/*
 * Searches a store's bytes for line ends and headers, and turns ranges of units into text and
 * back. Only a pointer to the array given to Reset is held, so that array must stay alive and
 * unchanged meanwhile. Ranges are half open, and their bounds are the caller's to keep.
 */
#include "platform/core/storeunits.h"

#include <QStringDecoder>
#include <algorithm>

namespace {

bool AllAscii(const char* p, qsizetype n) {
    // Where char is signed, a byte such as 0xE3 is negative and would pass the test without the
    // cast.
    return std::all_of(p, p + n, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

qsizetype TUnits::FindLf(qsizetype from) const {
    if (!m_wide) {
        // A byte search is enough: no byte of a longer UTF-8 character is 0x0A.
        const void* p = std::memchr(m_bytes + from, '\n', size_t(m_size - from));
        return p ? static_cast<const char*>(p) - m_bytes : -1;
    }
    for (qsizetype i = from; i < m_size; ++i)
        if (At(i) == u'\n') return i;
    return -1;
}

// A surrogate out of its pair makes the line damaged.
bool TUnits::DecodeWide(qsizetype from, qsizetype to, QString& out) const {
    out.resize(to - from);
    for (qsizetype i = from; i < to; ++i) {
        const char16_t u = At(i);
        if (QChar::isHighSurrogate(u)) {
            // A pair cut by the end of the range fails too; `out` is then only partly filled.
            if (i + 1 >= to || !QChar::isLowSurrogate(At(i + 1))) return false;
        } else if (QChar::isLowSurrogate(u) && (i == from || !QChar::isHighSurrogate(At(i - 1)))) {
            return false;
        }
        out[i - from] = QChar(u);
    }
    return true;
}

bool TUnits::Decode(qsizetype from, qsizetype to, QString& out) const {
    if (m_wide) return DecodeWide(from, to, out);
    const char* p = m_bytes + from;
    const qsizetype n = to - from;
    if (AllAscii(p, n)) {
        out = QString::fromLatin1(p, n);
        return true;
    }
    // The file's own mark was passed over before; a later one is a
    // character of its line, as it is in a UTF-16 file.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    // The decoding happens on this assignment, so hasError() has to be asked after it.
    out = decoder.decode(QByteArrayView(p, n));
    return !decoder.hasError();
}

std::optional<QLatin1String> TUnits::Ascii(qsizetype from, qsizetype to) const {
    if (m_wide) {
        // The view returned for a wide file points into this buffer, so the next call overwrites
        // it.
        m_scratch.resize(to - from);
        for (qsizetype i = from; i < to; ++i) {
            const char16_t u = At(i);
            if (u >= 0x80) return std::nullopt;
            m_scratch[i - from] = static_cast<char>(u);
        }
        return QLatin1String(m_scratch.constData(), m_scratch.size());
    }
    if (!AllAscii(m_bytes + from, to - from)) return std::nullopt;
    return QLatin1String(m_bytes + from, to - from);
}

bool TUnits::Blank(qsizetype from, qsizetype to) const {
    for (qsizetype i = from; i < to; ++i)
        if (!IsSpace(At(i))) return false;
    return true;
}

bool TUnits::Continued(qsizetype from, qsizetype to) const {
    while (to > from && IsSpace(At(to - 1))) --to;
    return to > from && At(to - 1) == u'\\';
}

qsizetype TUnits::FindHeaderWide(qsizetype from) const {
    const qsizetype bytes = m_size * 2;
    for (qsizetype at = std::max<qsizetype>(from, 1) * 2; at < bytes;) {
        const void* p = std::memchr(m_bytes + at, '[', size_t(bytes - at));
        if (!p) break;
        const qsizetype hit = static_cast<const char*>(p) - m_bytes;
        at = hit + 1;
        // An odd offset is the high half of a unit, as in U+5B57, stored as 57 5B.
        if (hit % 2) continue;
        const qsizetype i = hit / 2;
        // The whole unit is compared, since U+305B also has 5B as its low byte.
        if (At(i) == u'[' && At(i - 1) == u'\n') return i;
    }
    return m_size;
}

qsizetype TUnits::FindHeaderBefore(qsizetype before) const {
    for (qsizetype i = before - 1; i > 0; --i)
        if (At(i) == u'[' && At(i - 1) == u'\n') return i;
    return 0;
}

qsizetype TUnits::LineStartBefore(qsizetype at) const {
    // Steps over the line's own LF first: in "a\nb\n", 4 gives 2.
    qsizetype i = at - 1;
    while (i > 0 && At(i - 1) != u'\n') --i;
    return std::max<qsizetype>(i, 0);
}

QByteArray TUnits::Encode(const QString& text) const {
    if (!m_wide) return text.toUtf8();
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Low byte first, the order At() reads.
        out[2 * i] = static_cast<char>(text[i].unicode() & 0xFF);
        out[2 * i + 1] = static_cast<char>(text[i].unicode() >> 8);
    }
    return out;
}
