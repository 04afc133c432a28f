#include "core/DataFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testing/support/TestSupport.h"

namespace {

using meniskor::formatDataRow;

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

INSTANTIATE_TEST_SUITE_P(Table, DataRow,
                         ::testing::Values(RowCase{7, 85.5, 92.25, "7, 85.500000, 92.250000\n"},
                                           RowCase{1, 90.00000010000001, 0.0, "1, 90.000000, 0.000000\n"},
                                           RowCase{12345, 179.9999996, 0.0000004, "12345, 180.000000, 0.000000\n"},
                                           RowCase{3, -1.25, 1e7, "3, -1.250000, 10000000.000000\n"},
                                           // A side that found no edge has no angle, and says so.
                                           RowCase{2, std::numeric_limits<double>::quiet_NaN(), 45.0,
                                                   "2, nan, 45.000000\n"}));

TEST(DataRow, UsesTheDecimalSeparatorOfTheProcessLocale) {
    meniskor::test::ScopedLocale german("de_DE.UTF-8");
    if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(formatDataRow(7, 85.5, 92.25), "7, 85,500000, 92,250000\n");
    EXPECT_EQ(formatDataRow(12345, 1.0, 2.0), "12345, 1,000000, 2,000000\n");  // no grouping
}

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

TEST(HeaderVideoName, IsTheFileNameInUtf8) {
    meniskor::test::ScopedLocale latin1("de_DE.ISO-8859-1");
    if (!latin1.ok()) GTEST_SKIP() << "de_DE.ISO-8859-1 is not installed";
    EXPECT_EQ(meniskor::headerVideoName("/videos/dr\xf6p.avi"), "dr\xc3\xb6p.avi");
}

TEST(DataFilePath, ReplacesTheLastExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/v/drop.avi", "/v/drop.txt"},   {"/v/movie", "/v/movie.txt"},     {"/v/a.b.avi", "/v/a.b.txt"},
        {"/v.d/movie", "/v.d/movie.txt"}, {"/v/.hidden", "/v/.hidden.txt"}, {"drop.avi", "drop.txt"},
        {"/v/movie.", "/v/movie.txt"},
    };
    for (const auto& [video, data] : cases) EXPECT_EQ(meniskor::dataFilePathFor(video), data) << video;
}

}  // namespace
