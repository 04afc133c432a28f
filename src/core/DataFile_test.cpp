/*
 * Pins down the exact bytes of the data file's header and rows, the paths derived from a video's
 * path, and the check for a complete file. Most tests run a table of inputs and expected results
 * through one function and print the input when a case fails. Results that depend on the process
 * locale are tested under a ScopedLocale, which has to be set before the call. Where a German
 * locale is not installed, the test skips what needs it instead of failing.
 */
#include "core/DataFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testing/support/TestSupport.h"

namespace {

using meniskor::formatDataRow;

// One row of the table: the arguments of formatDataRow and the whole expected line, including its
// line feed.
struct RowCase {
    int frame;
    double left, right;
    const char* text;
};

class DataRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(DataRow, HasExactlyTheseBytes) {
    const RowCase& c = GetParam();
    EXPECT_EQ(formatDataRow(c.frame, c.left, c.right), c.text);
}

// The values probe the six decimals: 179.9999996 rounds up to 180.000000 and 0.0000004 down to
// 0.000000. A negative angle and 1e7 show that nothing is clamped to 0 to 180 and that no exponent
// appears.
INSTANTIATE_TEST_SUITE_P(Table, DataRow,
                         ::testing::Values(RowCase{7, 85.5, 92.25, "7, 85.500000, 92.250000\n"},
                                           RowCase{1, 90.00000010000001, 0.0, "1, 90.000000, 0.000000\n"},
                                           RowCase{12345, 179.9999996, 0.0000004, "12345, 180.000000, 0.000000\n"},
                                           RowCase{3, -1.25, 1e7, "3, -1.250000, 10000000.000000\n"},
                                           // A side that found no edge has no angle, and says so.
                                           RowCase{2, std::numeric_limits<double>::quiet_NaN(), 45.0,
                                                   "2, nan, 45.000000\n"}));

// With a decimal comma the same character also separates the fields; only the space after it tells
// the two apart, as in "7, 85,500000, 92,250000".
TEST(DataRow, UsesTheDecimalSeparatorOfTheProcessLocale) {
    meniskor::test::ScopedLocale german("de_DE.UTF-8");
    if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(formatDataRow(7, 85.5, 92.25), "7, 85,500000, 92,250000\n");
    EXPECT_EQ(formatDataRow(12345, 1.0, 2.0), "12345, 1,000000, 2,000000\n");  // no grouping
}

// The "%s" in the name must come out literally, which fails if the name is ever used as a format
// string. The two baselines differ by one, so swapping them would show.
TEST(DataHeader, FiveLinesWithTheSettings) {
    meniskor::ClassicSettings settings;
    settings.threshold = 110;
    settings.baseLeft = 240;
    settings.baseRight = 241;
    settings.fitRows = 80;
    EXPECT_EQ(meniskor::formatDataHeader("dröp 50%s.avi", settings),
              "# contact angle data for file dröp 50%s.avi\n"
              "# thresh = 110\n"
              "# baseleft = 240\n"
              "# baseright = 241\n"
              "# numoffitpoints = 80\n");
}

TEST(HeaderVideoName, IsOneLineOfUtf8WhateverTheName) {
    meniskor::test::ScopedLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    // The literal with the tab is split before "and" because a hex escape takes every hex digit
    // that follows, and the "a" would become part of \xbd.
    const std::pair<const char*, const char*> cases[] = {
        {"/videos/drop.avi", "drop.avi"},
        {"/videos/dr\xc3\xb6p 50%s.avi", "dr\xc3\xb6p 50%s.avi"},  // UTF-8 stays
        {"/videos/dr\xf6p.avi", "dr\xc3\xb6p.avi"},                // Latin-1 bytes become UTF-8
        {"/videos/two\nlines.avi", "two\xef\xbf\xbdlines.avi"},    // never a second line
        {"/videos/tab\tand\rreturn.avi",
         "tab\xef\xbf\xbd"
         "and\xef\xbf\xbdreturn.avi"},
        {"drop.avi", "drop.avi"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(meniskor::headerVideoName(path), name) << path;
}

// In the "C" locale a name that is already UTF-8 must come through unchanged, whereas under de_DE
// the single byte 0xF6 must become the two bytes 0xC3 0xB6. The second locale is set while the
// first object is still alive, and the two are destroyed in reverse order.
TEST(HeaderVideoName, FollowsTheLocalesEncoding) {
    meniskor::test::ScopedLocale c("C");
    EXPECT_EQ(meniskor::headerVideoName("/videos/dr\xc3\xb6p.avi"), "dr\xc3\xb6p.avi");
    meniskor::test::ScopedLocale latin1("de_DE");
    if (!latin1.ok()) GTEST_SKIP() << "de_DE (ISO-8859-1) is not installed";
    EXPECT_EQ(meniskor::headerVideoName("/videos/dr\xf6p.avi"), "dr\xc3\xb6p.avi");
}

TEST(CompleteDataFile, HasTheHeaderAndEveryRowInOrder) {
    meniskor::test::TempDir dir;
    const std::string header = "# contact angle data for file drop.avi\n# thresh = 110\n";
    // The header here has only two lines, since the check compares with whatever header it is
    // given. Each false case breaks one rule: no final line feed, a 3 where 2 is expected, no row,
    // another threshold, nothing after the number, or an empty file.
    const std::pair<std::string, bool> cases[] = {
        {header + "1, 80.000000, 81.000000\n2, nan, 82.000000\n", true},
        {header + "1, 80,000000, 81,000000\n", true},                            // written in a German locale
        {header + "1, 80.000000, 81.000000\n2, 80.0", false},                    // cut short
        {header + "1, 80.000000, 81.000000\n3, 80.000000, 81.000000\n", false},  // a row missing
        {header, false},                                                         // no row at all
        {"# contact angle data for file drop.avi\n# thresh = 90\n1, 80.000000, 81.000000\n", false},
        {header + "1, \n", false},
        {"", false},
    };
    for (const auto& [content, complete] : cases) {
        meniskor::test::writeFile(dir.file("drop.txt"), content);
        EXPECT_EQ(meniskor::isCompleteDataFile(dir.file("drop.txt"), header), complete) << content;
    }
    // No case writes this name, so the file cannot be opened, which counts as not complete rather
    // than as an error.
    EXPECT_FALSE(meniskor::isCompleteDataFile(dir.file("missing.txt"), header));
}

TEST(DataFilePath, ReplacesTheLastExtension) {
    // "/v/movie." has an empty extension: its dot lies after the start of the name, so it is cut
    // off and the result has one dot, not two.
    const std::pair<const char*, const char*> cases[] = {
        {"/v/drop.avi", "/v/drop.txt"},   {"/v/movie", "/v/movie.txt"},     {"/v/a.b.avi", "/v/a.b.txt"},
        {"/v.d/movie", "/v.d/movie.txt"}, {"/v/.hidden", "/v/.hidden.txt"}, {"drop.avi", "drop.txt"},
        {"/v/movie.", "/v/movie.txt"},
    };
    for (const auto& [video, data] : cases) EXPECT_EQ(meniskor::dataFilePathFor(video), data) << video;
}

}  // namespace
