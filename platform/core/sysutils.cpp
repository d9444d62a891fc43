/*
 * Converts 32-bit integers to and from text, trims strings and builds messages that name a file.
 * Parsing failures travel up as false, and StrToInt alone turns them into an exception.
 */
#include "platform/core/sysutils.h"

#include <QDir>

// m_utf8 is made from the member because the parameter has been moved from by then; this relies on
// m_message being declared first.
Exception::Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

QString Trim(const QString& s) {
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && s.at(first).unicode() <= 32) ++first;
    while (last > first && s.at(last - 1).unicode() <= 32) --last;
    return s.mid(first, last - first);
}

QString FileMessage(const QString& format, const QString& fileName) {
    return format.arg(QDir::toNativeSeparators(fileName));
}

QString IntToStr(std::int32_t value) { return QString::number(value); }

namespace {

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

bool ParseHex(QStringView digits, std::int32_t& value) {
    if (digits.isEmpty()) return false;
    std::uint64_t v = 0;
    for (QChar c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        v = v * 16 + static_cast<std::uint64_t>(d);
        // Checked after each digit, so v cannot overflow however long the text is. "FFFFFFFF"
        // passes and becomes -1.
        if (v > 0xFFFFFFFFull) return false;
    }
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return true;
}

bool ParseDecimal(QStringView digits, bool negative, std::int32_t& value) {
    if (digits.isEmpty()) return false;
    // The negative side reaches one further, so "-2147483648" is read while "2147483648" is
    // refused.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t v = 0;
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        if (u < '0' || u > '9') return false;
        v = v * 10 + (u - '0');
        if (v > limit) return false;
    }
    value = static_cast<std::int32_t>(negative ? -v : v);
    return true;
}

bool TryStrToInt(const QString& s, std::int32_t& value) {
    const QString t = Trim(s);
    QStringView v(t);
    if (v.isEmpty()) return false;
    const QChar c0 = v.at(0);
    // A sign leads to decimal only: "-$10" fails at the "$".
    if (c0 == u'-' || c0 == u'+') return ParseDecimal(v.mid(1), c0 == u'-', value);
    if (c0 == u'$' || c0 == u'x' || c0 == u'X') return ParseHex(v.mid(1), value);
    // "0x1F" gives 31; a bare "0x" leaves no digits and fails.
    if (c0 == u'0' && v.size() >= 2 && (v.at(1) == u'x' || v.at(1) == u'X'))
        return ParseHex(v.mid(2), value);
    return ParseDecimal(v, false, value);
}

}  // namespace

std::int32_t StrToInt(const QString& s) {
    std::int32_t value = 0;
    if (!TryStrToInt(s, value))
        throw EConvertError(QStringLiteral("'%1' は整数ではありません").arg(Trim(s)));
    return value;
}
