/*
 * Pins the data file's text byte for byte, then closes the loop by parsing what the formatters
 * produced. The table and header tests compare against literal strings, while the last test
 * carries one text from writer to reader under each pairing of two locales.
 */
#include "classic/ClassicDataFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "datafile/DataFile.h"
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

// Six decimals round to nearest, so 179.9999996 reads 180.000000 although the angle is below 180.
// The 1e7 row shows that large values get no exponent.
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

// The two base rows differ by one, so swapping them would show. The "%s" in the name must come out
// unchanged.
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

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Whether two angles are the same, NaN equal to NaN.
bool sameAngle(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// What the writer writes in either locale, the reader reads back, whatever the reader's locale.
TEST(ReadDataFile, ReadsWhatTheWriterWrites) {
    // NaN stands once on each side, so a lost or shifted column cannot pass unnoticed.
    const double angles[][2] = {{85.5, 92.25}, {90.00000010000001, 0.0}, {-1.25, 1e7}, {kNaN, 45.0}, {0.5, kNaN}};
    for (const char* writerLocale : {"C", "de_DE.UTF-8"}) {
        std::string text;
        {
            // The inner block destroys this object before a reader's locale is set; the text is
            // declared outside to outlive it.
            meniskor::test::ScopedLocale locale(writerLocale);
            if (!locale.ok()) GTEST_SKIP() << writerLocale << " is not installed";
            text = meniskor::formatDataHeader("drop.avi", meniskor::ClassicSettings{});
            // Under a comma locale the first row is "1, 85,500000, 92,250000": only the space
            // after a comma tells a separator from a decimal sign.
            for (int i = 0; i < 5; ++i) text += formatDataRow(i + 1, angles[i][0], angles[i][1]);
        }
        for (const char* readerLocale : {"C", "de_DE.UTF-8"}) {
            meniskor::test::ScopedLocale locale(readerLocale);
            meniskor::AngleSeries series;
            const meniskor::Status read = meniskor::parseDataFile(text, "drop.txt", series);
            ASSERT_TRUE(read.ok()) << read.reason();
            // Fatal, because the loop below indexes five entries.
            ASSERT_EQ(series.size(), 5u);
            EXPECT_EQ(series.videoName, "drop.avi");
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(series.frames[i], i + 1);
                // The file has six decimals.
                EXPECT_TRUE(sameAngle(series.left[i], angles[i][0]) || std::abs(series.left[i] - angles[i][0]) < 5e-7)
                    << writerLocale << " -> " << readerLocale << ": " << series.left[i];
                // 5e-7 is half a unit of the last decimal. A NaN on one side only fails both
                // conditions, since comparisons with NaN are false.
                EXPECT_TRUE(sameAngle(series.right[i], angles[i][1]) || std::abs(series.right[i] - angles[i][1]) < 5e-7)
                    << writerLocale << " -> " << readerLocale << ": " << series.right[i];
            }
        }
    }
}

}  // namespace
