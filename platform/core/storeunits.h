#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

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
    qsizetype UnitBytes() const { return m_wide ? 2 : 1; }
    char16_t At(qsizetype i) const {
        if (!m_wide) return static_cast<unsigned char>(m_bytes[i]);
        return static_cast<char16_t>(static_cast<unsigned char>(m_bytes[2 * i]) |
                                     (static_cast<unsigned char>(m_bytes[2 * i + 1]) << 8));
    }
    qsizetype FindLf(qsizetype from) const;
    // The units from..to as text; false when they are not valid text in the
    // file's encoding (such a line is damaged: it is kept, never read).
    bool Decode(qsizetype from, qsizetype to, QString& out) const;
    // The units from..to as Latin-1 when they are all ASCII, which most
    // lines of a store are: they can then be read without decoding.
    std::optional<QLatin1String> Ascii(qsizetype from, qsizetype to) const;
    // Whether the line from..to (its line end included) is blank, and
    // whether it asks for the next line to continue it (a backslash at its
    // end): no new line may ever follow such a line.
    bool Blank(qsizetype from, qsizetype to) const;
    bool Continued(qsizetype from, qsizetype to) const;
    // The next line at or after `from` that starts with "[", the file's
    // first line aside; Size() when there is none. Only headers end a
    // section, so the lines between them need not be looked at one by one.
    qsizetype FindHeader(qsizetype from) const {
        return m_wide ? FindHeaderWide(from) : FindHeaderNarrow(from);
    }
    // The last line that starts with "[" before `before`, the file's first
    // line aside; 0 when there is none.
    qsizetype FindHeaderBefore(qsizetype before) const;
    // The units from..to as they lie in the file, and whether they lie at
    // `at` (within the file).
    QByteArray Raw(qsizetype from, qsizetype to) const {
        return QByteArray(m_bytes + from * UnitBytes(), (to - from) * UnitBytes());
    }
    // Inline, as it is asked of nearly every header.
    bool Holds(qsizetype at, const QByteArray& raw) const {
        const char* p = m_bytes + at * UnitBytes();
        const char* q = raw.constData();
        qsizetype n = raw.size();
        if ((m_size - at) * UnitBytes() < n) return false;
        for (; n >= 8; n -= 8, p += 8, q += 8)
            if (Word(p) != Word(q)) return false;
        for (; n > 0; --n)
            if (*p++ != *q++) return false;
        return true;
    }
    // Where the line that ends right before `at` starts.
    qsizetype LineStartBefore(qsizetype at) const;
    // The text as the file's encoding has it.
    QByteArray Encode(const QString& text) const;

    static bool IsSpace(char16_t u) {
        return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n' || u == u'\v' || u == u'\f';
    }

private:
    static std::uint64_t Word(const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    // Only headers hold a "[" in most stores, so each hit is one.
    qsizetype FindHeaderNarrow(qsizetype from) const {
        const char* const end = m_bytes + m_size;
        for (const char* p = m_bytes + std::max<qsizetype>(from, 1); p < end; ++p) {
            p = static_cast<const char*>(std::memchr(p, '[', size_t(end - p)));
            if (!p) break;
            if (p[-1] == '\n') return p - m_bytes;
        }
        return m_size;
    }
    qsizetype FindHeaderWide(qsizetype from) const;
    bool DecodeWide(qsizetype from, qsizetype to, QString& out) const;

    const char* m_bytes = nullptr;
    qsizetype m_size = 0;
    bool m_wide = false;
    mutable QByteArray m_scratch;  // an ASCII line of a UTF-16 file, narrowed
};
