/*
 * Checks the conversions between text and 32-bit integers, and the trimming beneath them. StrToInt
 * runs through a table in which a row gives either the expected value or a refusal. The expected
 * refusal message is built with Trim, so the first test's rules also settle what that message
 * quotes.
 */
#include <gtest/gtest.h>

#include "platform/core/sysutils.h"

TEST(Trim, RemovesControlsAndBlanksButKeepsFullWidthBlank) {
    EXPECT_EQ(Trim(QStringLiteral(" \t\r\n12\x01 ")), QStringLiteral("12"));
    EXPECT_EQ(Trim(QStringLiteral("\u3000 12 \u3000")), QStringLiteral("\u3000 12 \u3000"));
    // QString's == treats null and empty as equal, so this holds for either result.
    EXPECT_EQ(Trim(QStringLiteral("   ")), QString());
    EXPECT_EQ(Trim(QStringLiteral("a b")), QStringLiteral("a b"));
}

// One row; value is compared only when ok is true.
struct ConvertCase {
    const char* name;
    const char* text;
    bool ok;
    std::int32_t value;
};

// gtest finds this by argument-dependent lookup, so it must stay in ConvertCase's namespace.
void PrintTo(const ConvertCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class StrToIntTable : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(StrToIntTable, Converts) {
    const ConvertCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    if (c.ok) {
        EXPECT_EQ(StrToInt(text), c.value);
    } else {
        // The message quotes the trimmed text: "  " is reported as ''.
        try {
            StrToInt(text);
            FAIL() << "no failure for " << c.text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' は整数ではありません").arg(Trim(text)));
        }
    }
}

// Hex digits give a 32-bit pattern, so 0XFFFFFFFF is -1, while decimals must fit the signed range.
// Leading zeros don't count towards the width: $000000001 passes, $100000000 does not. Names
// become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Rule, StrToIntTable,
    ::testing::Values(
        ConvertCase{"Plain", "999999", true, 999999}, ConvertCase{"Zero", "0", true, 0},
        ConvertCase{"LeadingZeros", "000123", true, 123},
        ConvertCase{"Blanks", " \t 42 \n", true, 42}, ConvertCase{"Minus", "-5", true, -5},
        ConvertCase{"Plus", "+7", true, 7}, ConvertCase{"MaxInt", "2147483647", true, 2147483647},
        ConvertCase{"MinInt", "-2147483648", true, INT32_MIN},
        ConvertCase{"Dollar", "$ff", true, 255}, ConvertCase{"SmallX", "x10", true, 16},
        ConvertCase{"BigX", "X1F", true, 31}, ConvertCase{"ZeroX", "0x7fffffff", true, 2147483647},
        ConvertCase{"ZeroBigX", "0XFFFFFFFF", true, -1},
        ConvertCase{"TopBitPattern", "$80000000", true, INT32_MIN},
        ConvertCase{"HexLeadingZeros", "$000000001", true, 1}, ConvertCase{"Empty", "", false, 0},
        ConvertCase{"BlanksOnly", "  ", false, 0}, ConvertCase{"SignAlone", "-", false, 0},
        ConvertCase{"PrefixAlone", "$", false, 0}, ConvertCase{"ZeroXAlone", "0x", false, 0},
        ConvertCase{"Letters", "abc", false, 0}, ConvertCase{"InnerBlank", "1 2", false, 0},
        ConvertCase{"TooBig", "2147483648", false, 0},
        ConvertCase{"TooSmall", "-2147483649", false, 0},
        ConvertCase{"HexTooWide", "$100000000", false, 0},
        ConvertCase{"SignedHex", "-$10", false, 0}, ConvertCase{"Decimals", "1.5", false, 0},
        ConvertCase{"FullWidthDigits", "１２", false, 0},
        ConvertCase{"FullWidthBlankKept", "\u300012", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IntToStr, PlainSignedDecimal) {
    EXPECT_EQ(IntToStr(0), QStringLiteral("0"));
    EXPECT_EQ(IntToStr(-1), QStringLiteral("-1"));
    EXPECT_EQ(IntToStr(1000000), QStringLiteral("1000000"));
    // Its magnitude, 2147483648, has no positive int32 counterpart, so negating before printing
    // would overflow.
    EXPECT_EQ(IntToStr(INT32_MIN), QStringLiteral("-2147483648"));
}
