// The text-to-number rule against a reference written here from the rule
// itself: trimmed, decimal with an optional sign inside the signed 32-bit
// range, or without a sign "$", "x", "X", "0x", "0X" and hex digits that fit
// in 32 bits; anything else fails with "'<trimmed text>' は整数ではありません".
// The input bytes are taken as UTF-8.

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/core/sysutils.h"

namespace {

[[noreturn]] void Broken(const char* what, const QString& text) {
    std::fprintf(stderr, "fuzz_strtoint: %s for \"%s\"\n", what, text.toUtf8().constData());
    std::abort();
}

QString RefTrim(const QString& s) {
    qsizetype first = 0;
    while (first < s.size() && s[first].unicode() <= 0x20) ++first;
    qsizetype end = s.size();
    while (end > first && s[end - 1].unicode() <= 0x20) --end;
    return s.sliced(first, end - first);
}

// Value of a digit string in the given base, or nothing when a character is
// not a digit of it or the value passes `max`.
std::optional<std::uint64_t> Digits(const std::u16string& s, int base, std::uint64_t max) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char16_t c : s) {
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        if (d < 0) return std::nullopt;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (v > max) return std::nullopt;
    }
    return v;
}

std::optional<std::int32_t> Reference(const QString& trimmed) {
    const std::u16string t = trimmed.toStdU16String();
    if (t.empty()) return std::nullopt;
    if (t[0] == u'-') {
        const auto v = Digits(t.substr(1), 10, 2147483648ull);
        if (!v) return std::nullopt;
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(*v));
    }
    if (t[0] == u'+') {
        const auto v = Digits(t.substr(1), 10, 2147483647ull);
        if (!v) return std::nullopt;
        return static_cast<std::int32_t>(*v);
    }
    std::optional<std::uint64_t> hex;
    if (t.starts_with(u"0x") || t.starts_with(u"0X"))
        hex = Digits(t.substr(2), 16, 0xFFFFFFFFull);
    else if (t[0] == u'$' || t[0] == u'x' || t[0] == u'X')
        hex = Digits(t.substr(1), 16, 0xFFFFFFFFull);
    else {
        const auto v = Digits(t, 10, 2147483647ull);
        if (!v) return std::nullopt;
        return static_cast<std::int32_t>(*v);
    }
    if (!hex) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*hex));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString trimmed = RefTrim(text);
    const std::optional<std::int32_t> expected = Reference(trimmed);

    std::optional<std::int32_t> got;
    QString failure;
    try {
        got = StrToInt(text);
    } catch (const EConvertError& e) {
        failure = e.Message();
    }

    if (expected) {
        if (!got) Broken("a number was refused", text);
        if (*got != *expected) Broken("a wrong value", text);
        // The text form reads back as the same number.
        const QString shown = IntToStr(*got);
        if (shown != QString::fromStdString(std::to_string(*got)))
            Broken("a wrong text form", text);
        if (StrToInt(shown) != *got) Broken("the text form does not read back", text);
    } else {
        if (got) Broken("a text that is no number was taken", text);
        if (failure != QStringLiteral("'") + trimmed + QStringLiteral("' は整数ではありません"))
            Broken("a wrong failure text", text);
    }
    return 0;
}
