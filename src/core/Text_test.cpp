/*
 * Checks the text functions on ordinary input and at their edges: bytes that do not convert,
 * closing slashes, range limits, ties in rounding. Tests that need a certain locale create a
 * ScopedLocale first and look at ok() before expecting anything. Without the German locale they
 * are skipped, whereas a missing C.UTF-8 fails its test.
 */
#include "core/Text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testing/support/TestSupport.h"

namespace {

TEST(LocaleToUtf8, ConvertsFromTheLocaleEncoding) {
    meniskor::test::ScopedLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    // In a UTF-8 locale input and output are the same bytes, yet they pass through decoding to
    // 0xF6 and the two-byte encoding.
    EXPECT_EQ(meniskor::localeToUtf8("dr\xc3\xb6p.avi"), "dr\xc3\xb6p.avi");
    EXPECT_EQ(meniskor::localeToUtf8("plain.avi"), "plain.avi");
    // The byte 0xFF never occurs in UTF-8, so the counting pass fails and the input is returned.
    EXPECT_EQ(meniskor::localeToUtf8("bad\xff.avi"), "bad\xff.avi");  // not convertible: unchanged
}

TEST(FileNameOf, IsTheLastComponent) {
    EXPECT_EQ(meniskor::fileNameOf("/a/b/drop.avi"), "drop.avi");
    EXPECT_EQ(meniskor::fileNameOf("drop.avi"), "drop.avi");
    // A folder written with slashes at its end.
    EXPECT_EQ(meniskor::fileNameOf("/a/b/"), "b");
    EXPECT_EQ(meniskor::fileNameOf("/a/b.1//"), "b.1");
    EXPECT_EQ(meniskor::fileNameOf("b/"), "b");
    // No component precedes the slash, so the name is empty, not "/".
    EXPECT_EQ(meniskor::fileNameOf("/"), "");
    EXPECT_EQ(meniskor::fileNameOf(""), "");
}

TEST(ParseInteger, AcceptsPlainWholeNumbersOnly) {
    const struct {
        const char* text;
        std::optional<long long> value;
    } cases[] = {
        {"12", 12},
        {"-3", -3},
        {"0", 0},
        {"255", 255},
        // Every form that is not plainly a number is refused, the same way on every command line.
        {" 12", {}},
        {"12 ", {}},
        {"+12", {}},
        {"1e2", {}},
        {"12.0", {}},
        {"", {}},
        {"0x10", {}},
        {"abc", {}},
        {"256", {}},  // outside the range asked for
        {"99999999999999999999", {}},
    };
    // Both limits are inclusive: 255 passes and 256 does not. The twenty-digit number already
    // overflows long long, so from_chars refuses it before the range matters.
    for (const auto& c : cases) EXPECT_EQ(meniskor::parseInteger(c.text, -1000, 255), c.value) << c.text;
}

TEST(ParseDecimal, TakesAPointInEveryLocale) {
    meniskor::test::ScopedLocale german("de_DE.UTF-8");
    if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(meniskor::parseDecimal("1.5"), 1.5);
    EXPECT_EQ(meniskor::parseDecimal("-2"), -2.0);
    // Parsing stops at the comma even in a German locale, and the unread ",5" makes the text
    // invalid.
    EXPECT_FALSE(meniskor::parseDecimal("1,5"));
    EXPECT_FALSE(meniskor::parseDecimal(" 1.5"));
    EXPECT_FALSE(meniskor::parseDecimal("inf"));
    EXPECT_FALSE(meniskor::parseDecimal("nan"));
}

TEST(FormatDecimal, WritesAPointInEveryLocale) {
    meniskor::test::ScopedLocale german("de_DE.UTF-8");
    if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // 2.5 lies exactly between 2 and 3 and goes to the even digit. 0.0000004 rounds to zero in
    // fixed notation, without an exponent.
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {{85.123456, 6, "85.123456"}, {-0.5, 2, "-0.50"},       {1e7, 1, "10000000.0"}, {2.5, 0, "2"},
                 {0.0000004, 6, "0.000000"},  {std::nan(""), 6, "nan"}, {-HUGE_VAL, 3, "-inf"}, {HUGE_VAL, 3, "inf"}};
    for (const auto& c : cases) EXPECT_EQ(meniskor::formatDecimal(c.value, c.decimals), c.text) << c.value;
}

TEST(AngleLabel, TwoDecimalsAndNothingElse) {
    // These texts need a locale with a decimal point, such as the "C" locale a program starts in.
    EXPECT_EQ(meniskor::angleLabel(92.1), "92.10");
    // The double nearest to 45.005 lies slightly above it, so it rounds up.
    EXPECT_EQ(meniskor::angleLabel(45.005), "45.01");
    EXPECT_EQ(meniskor::angleLabel(0.0), "0.00");
    EXPECT_EQ(meniskor::angleLabel(179.999), "180.00");
}

TEST(AngleLabel, FollowsTheProcessLocale) {
    meniskor::test::ScopedLocale german("de_DE.UTF-8");
    if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(meniskor::angleLabel(92.1), "92,10");
}

}  // namespace
