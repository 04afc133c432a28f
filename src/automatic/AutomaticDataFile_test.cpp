/*
 * Pins down the automatic data file byte for byte: tables of rows and headers are compared with
 * complete expected strings, so a change in order, rounding, unit or spacing fails. Further tests
 * send the text back through the readers, parseDataFile for rows and the two settings parsers for
 * header values, and repeat the formatting in a locale with a decimal comma. The helpers at the
 * top build measurements and the parts of the text that many cases share.
 */
#include "automatic/AutomaticDataFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "datafile/AngleSeries.h"
#include "datafile/DataFile.h"
#include "testing/support/TestSupport.h"

namespace {

using meniskor::AutomaticMeasurement;
using meniskor::AutomaticSettings;
using meniskor::formatAutomaticDataHeader;
using meniskor::formatAutomaticDataRow;
using meniskor::SurfaceLine;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Written out with its numbers instead of built from ContactLineMotion's constants, so that
// changing the window or a threshold shows up as a changed file.
const std::string kMotion =
    "# motion = a robust line through each side's positions in a centred window of 9 frames; pinned within 3 "
    "standard errors of the positions' scatter plus 0.02 px per frame\n";
// The units without a scale and without a frame rate: 25 entries, matching the 25 names in
// kColumns.
const std::string kPixelUnits =
    "# units = -, deg, deg, -, px, deg, -, deg, deg, px, px, px, px, px, px, px^3, px^2, px, px, px, px/frame, "
    "px/frame, -, -, -\n";
const std::string kColumns =
    "# columns = frame, left, right, ok, rms, tilt, bond, left_error, right_error, left_x, left_y, right_x, "
    "right_y, base, height, volume, area, apex_radius, left_position, right_position, left_speed, right_speed, "
    "left_phase, right_phase, reason\n";

AutomaticMeasurement measurement(double left, double right, bool ok, double rms, double tilt, double bond,
                                 const std::string& reason) {
    // Sets only the fields behind the first seven columns after the frame number. The
    // uncertainties, contact points and the rest keep their defaults, which the rows are expected
    // to print as nan.
    AutomaticMeasurement m;
    m.leftAngle = left;
    m.rightAngle = right;
    m.ok = ok;
    m.rmsPx = rms;
    m.tiltDeg = tilt;
    m.bond = bond;
    m.reason = reason;
    return m;
}

/// The columns from left_error to right_phase of a row without them: 15 numbers and 2 phases.
const std::string kNothingMore =
    "nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, ";

/// A row of the first seven columns as `start` gives them, nothing more, and the reason.
std::string row(const std::string& start, const std::string& reason) { return start + kNothingMore + reason + "\n"; }

// One table entry: the arguments of a row and the exact line they must give, line feed included.
struct RowCase {
    int frame;
    AutomaticMeasurement m;
    std::string text;
};

class AutoDataRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(AutoDataRow, HasExactlyTheseBytes) {
    const RowCase& c = GetParam();
    // The report is left out, so its default prints nan for the sizes, the motion and both phases.
    EXPECT_EQ(formatAutomaticDataRow(c.frame, c.m), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutoDataRow,
    ::testing::Values(RowCase{12, measurement(85.123456, 86.0, true, 0.123456, 0.5, 0.812345, ""),
                              row("12, 85.123456, 86.000000, 1, 0.123456, 0.500000, 0.812345, ", "")},
                      // Rounded to six decimals; a negative tilt keeps its sign.
                      RowCase{1, measurement(179.9999996, 0.0000004, true, 2e-7, -3.25, 0.0, ""),
                              row("1, 180.000000, 0.000000, 1, 0.000000, -3.250000, 0.000000, ", "")},
                      // A flagged frame with angles keeps them, with its reason last.
                      RowCase{300, measurement(120.5, 124.25, false, 3.2, 1.4, 0.4, "fit residual 3.2 px above 1.0 px"),
                              row("300, 120.500000, 124.250000, 0, 3.200000, 1.400000, 0.400000, ",
                                  "fit residual 3.2 px above 1.0 px")},
                      // What was not measured reads nan.
                      RowCase{7, measurement(kNaN, kNaN, false, kNaN, kNaN, kNaN, "no drop found"),
                              row("7, nan, nan, 0, nan, nan, nan, ", "no drop found")},
                      RowCase{8, measurement(kNaN, 45.0, false, 0.2, 0.0, 1.0, "left end: no contact"),
                              row("8, nan, 45.000000, 0, 0.200000, 0.000000, 1.000000, ", "left end: no contact")},
                      // A reason never breaks the line.
                      RowCase{9, measurement(kNaN, kNaN, false, kNaN, kNaN, kNaN, "two\nlines\r\tand a tab"),
                              row("9, nan, nan, 0, nan, nan, nan, ", "two lines  and a tab")}));

/// A measurement with its uncertainties and contact points.
AutomaticMeasurement withContacts() {
    // The values are sums of powers of two, apart from none, and short enough for six decimals to
    // show them in full, so rounding plays no part in the expected text.
    AutomaticMeasurement m = measurement(85.5, 92.25, true, 0.125, -0.5, 1.5, "");
    m.leftError = 0.75;
    m.rightError = 1.0625;
    m.leftContact = {100.25, 300.5};
    m.rightContact = {400.125, 301};
    return m;
}

/// A report of every column, in a scale's units.
meniskor::RowReport fullReport() {
    meniskor::RowReport r;
    // Each number differs from the others in the row, so two swapped columns would be noticed. The
    // volume has seven decimals to show the rounding, 12.3456789 to 12.345679.
    r.size.base = 5.75;
    r.size.height = 2.5;
    r.size.volume = 12.3456789;
    r.size.area = 30.0;
    r.apexRadius = 3.125;
    // The order is position, speed, phase. The row lists both positions first, then both speeds,
    // then both phases, so left and right alternate in the text.
    r.motion.left = {1.9, -0.05, meniskor::LinePhase::Receding};
    r.motion.right = {7.65, 0.0, meniskor::LinePhase::Pinned};
    return r;
}

// The uncertainties, the contact points (pixels) and the report follow the first seven columns, the
// phases by name, the reason last.
TEST(AutoDataRow, ReportsSizeAndMotionBeforeTheReason) {
    // An empty reason still gets its separator, so the line ends in a comma and a blank before the
    // line feed.
    EXPECT_EQ(formatAutomaticDataRow(4, withContacts(), fullReport()),
              "4, 85.500000, 92.250000, 1, 0.125000, -0.500000, 1.500000, 0.750000, 1.062500, 100.250000, "
              "300.500000, 400.125000, 301.000000, 5.750000, 2.500000, 12.345679, 30.000000, 3.125000, 1.900000, "
              "7.650000, -0.050000, 0.000000, receding, pinned, \n");
    // Only the right phase is set: a known phase has to appear in its own column while the left
    // one beside it still reads nan.
    meniskor::RowReport advancing;
    advancing.motion.right.phase = meniskor::LinePhase::Advancing;
    EXPECT_EQ(formatAutomaticDataRow(5, measurement(kNaN, kNaN, false, kNaN, kNaN, kNaN, "no drop found"), advancing),
              "5, nan, nan, 0, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, "
              "nan, nan, nan, advancing, no drop found\n");
}

// What the method writes, the reader gives back: the angles, the verdicts and the reasons whole, a reason
// holding ", " (the fields' separator) included.
TEST(AutoDataFile, ReadsBackWhatItWrites) {
    // The rows mix both verdicts with present and absent angles. The angles are exact at six
    // decimals, so the values read back can be compared with == and need no tolerance.
    const std::vector<AutomaticMeasurement> rows = {
        measurement(85.5, 92.25, true, 0.125, -0.5, 1.5, ""),
        measurement(kNaN, kNaN, false, 2.5, 0.0, kNaN, "fit residual 2.5 px above 1.0 px, left end"),
        measurement(101.125, 99.0, false, 0.2, 1.0, 0.4, "right end: uncertain by 2.4 degrees (more than 2.0)"),
        measurement(kNaN, kNaN, false, kNaN, kNaN, kNaN, "no drop found")};
    std::string text = formatAutomaticDataHeader("drop.avi", AutomaticSettings{});
    // Frame numbers start at 1 while the vector starts at 0.
    for (size_t i = 0; i < rows.size(); ++i) text += formatAutomaticDataRow(static_cast<int>(i + 1), rows[i]);
    meniskor::AngleSeries series;
    const meniskor::Status read = meniskor::parseDataFile(text, "/data/drop.auto.txt", series);
    ASSERT_TRUE(read.ok()) << read.reason();
    // This has to stop the test on failure, because the loop below indexes the series by row.
    ASSERT_EQ(series.frames, (std::vector<int>{1, 2, 3, 4}));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        // NaN is unequal to itself, so two missing angles need their own test to count as the
        // same.
        const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        EXPECT_TRUE(same(series.left[i], rows[i].leftAngle)) << series.left[i];
        EXPECT_TRUE(same(series.right[i], rows[i].rightAngle)) << series.right[i];
        EXPECT_EQ(series.ok[i], rows[i].ok);
        EXPECT_EQ(series.reasons[i], rows[i].reason);
    }
}

TEST(AutoDataRow, HasADecimalPointInAGermanLocale) {
    // The German locale writes 85,5 for 85.5. With commas between the fields, such a number would
    // fall apart into two columns.
    meniskor::test::ScopedLocale german("de_DE.UTF-8");
    // A machine without this locale could not show the difference, so the test is skipped there
    // and does not pass unnoticed.
    if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // The same text as in ReportsSizeAndMotionBeforeTheReason: the locale must not change a single
    // byte.
    EXPECT_EQ(formatAutomaticDataRow(4, withContacts(), fullReport()),
              "4, 85.500000, 92.250000, 1, 0.125000, -0.500000, 1.500000, 0.750000, 1.062500, 100.250000, "
              "300.500000, 400.125000, 301.000000, 5.750000, 2.500000, 12.345679, 30.000000, 3.125000, 1.900000, "
              "7.650000, -0.050000, 0.000000, receding, pinned, \n");
    AutomaticSettings settings;
    settings.surface = SurfaceLine{{10.5, 300.25}, {900, 305}};
    meniskor::ReportSettings report;
    // A needle 26.15 px wide and 0.5 mm across gives 26.15 / 0.5 = 52.3 px/mm. No frame rate is
    // set, so the speeds are expected in mm/frame.
    report.scale = meniskor::LengthScale::fromNeedle(26.15, 0.5);
    EXPECT_EQ(formatAutomaticDataHeader("drop.avi", settings, report),
              "# contact angle data for file drop.avi\n# method = auto\n# surface = 10.5,300.25,900,305\n"
              "# scale = 52.300 px/mm (needle 26.150 px wide, diameter 0.5 mm)\n" +
                  kMotion +
                  "# units = -, deg, deg, -, px, deg, -, deg, deg, px, px, px, px, mm, mm, uL, mm^2, mm, "
                  "mm, mm, mm/frame, mm/frame, -, -, -\n" +
                  kColumns);
}

// One table entry: the three arguments of the header and the complete text expected from them.
struct HeaderCase {
    const char* name;
    AutomaticSettings settings;
    meniskor::ReportSettings report;
    std::string text;
};

// The scale is passed directly as pixels per millimetre, which the header marks as "(given)",
// unlike the needle scale in the locale test.
meniskor::ReportSettings scaled(double pxPerMm, double framesPerSecond) {
    meniskor::ReportSettings r;
    r.scale = meniskor::LengthScale::given(pxPerMm);
    r.framesPerSecond = framesPerSecond;
    return r;
}

// The surface stays unset, so the header must contain a roi line and no surface line.
AutomaticSettings withRoi(cv::Rect roi) {
    AutomaticSettings s;
    s.roi = roi;
    return s;
}

// With both set, the roi line comes before the surface line.
AutomaticSettings withBoth(cv::Rect roi, SurfaceLine surface) {
    AutomaticSettings s;
    s.roi = roi;
    s.surface = surface;
    return s;
}

class AutoDataHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(AutoDataHeader, HasExactlyTheseBytes) {
    const HeaderCase& c = GetParam();
    // Comparing the whole header also proves that a setting not given leaves no line behind, not
    // even an empty one.
    EXPECT_EQ(formatAutomaticDataHeader(c.name, c.settings, c.report), c.text);
}

// The cases vary the settings, the scale and the frame rate. The surface value 0.1 has no exact
// binary form, so its short text shows that the shortest decimal is written, and 240 appears
// without a point or zeros. The last case has a frame rate but no scale, so the speeds read px/s
// while the lengths stay in px.
INSTANTIATE_TEST_SUITE_P(
    Table, AutoDataHeader,
    ::testing::Values(
        HeaderCase{"sample.avi",
                   AutomaticSettings{},
                   {},
                   "# contact angle data for file sample.avi\n# method = auto\n"
                   "# scale = none: lengths in pixels\n" +
                       kMotion + kPixelUnits + kColumns},
        HeaderCase{"Tropfen ä.avi",
                   withRoi({0, 40, 640, 300}),
                   {},
                   "# contact angle data for file Tropfen ä.avi\n# method = auto\n# roi = 0,40,640,300\n"
                   "# scale = none: lengths in pixels\n" +
                       kMotion + kPixelUnits + kColumns},
        HeaderCase{"d.mp4", withBoth({5, 6, 7, 8}, SurfaceLine{{0.1, 240}, {639, 239.75}}), scaled(52.3, 25),
                   "# contact angle data for file d.mp4\n# method = auto\n# roi = 5,6,7,8\n"
                   "# surface = 0.1,240,639,239.75\n# scale = 52.3 px/mm (given)\n" +
                       kMotion +
                       "# units = -, deg, deg, -, px, deg, -, deg, deg, px, px, px, px, mm, mm, uL, mm^2, mm, mm, "
                       "mm, mm/s, mm/s, -, -, -\n" +
                       kColumns},
        // Speeds per second without a scale.
        HeaderCase{"e.avi",
                   AutomaticSettings{},
                   {meniskor::LengthScale{}, 29.97},
                   "# contact angle data for file e.avi\n# method = auto\n# scale = none: lengths in pixels\n" +
                       kMotion +
                       "# units = -, deg, deg, -, px, deg, -, deg, deg, px, px, px, px, px, px, px^3, px^2, px, px, "
                       "px, px/s, px/s, -, -, -\n" +
                       kColumns}));

}  // namespace

namespace {

// The region and the surface line read back from the text the header writes; anything else is refused.
TEST(AutoSettingsText, ReadsWhatTheHeaderWrites) {
    // The second point has whole coordinates and the first has fractions, so both ways of writing
    // a number are read back.
    AutomaticSettings settings;
    settings.roi = cv::Rect(0, 40, 640, 300);
    settings.surface = SurfaceLine{{10.5, 300.25}, {900, 305}};
    const std::string header = formatAutomaticDataHeader("drop.avi", settings);
    const auto valueOf = [&](const std::string& key) {
        // The 5 counts the two characters of "# " and the three of " = ", so the position is that
        // of the value's first character; the value then runs to the end of its line.
        const size_t at = header.find("# " + key + " = ") + key.size() + 5;
        return header.substr(at, header.find('\n', at) - at);
    };
    EXPECT_EQ(meniskor::parseRegionOfInterest(valueOf("roi")), settings.roi);
    const auto line = meniskor::parseSurfaceLine(valueOf("surface"));
    // The check must come before the line is dereferenced below.
    ASSERT_TRUE(line);
    // Exact equality is right here, as the shortest decimal reads back as the same double.
    EXPECT_EQ(line->p1, settings.surface->p1);
    EXPECT_EQ(line->p2, settings.surface->p2);
}

TEST(AutoSettingsText, RefusesWhatIsNoRegionOrLine) {
    // The texts fail for different reasons: too few or too many numbers, a width of zero, a
    // negative or fractional pixel, letters, an empty piece, and a blank after a comma.
    for (const char* text :
         {"", "1,2,3", "1,2,3,4,5", "1,2,0,4", "-1,2,3,4", "1.5,2,3,4", "a,b,c,d", "1,,3,4", "1, 2,3,4"})
        EXPECT_FALSE(meniskor::parseRegionOfInterest(text)) << text;
    // "0,0,0,0" has two equal points and so no direction. "0,0,10,100" rises 100 px over 10, about
    // 84 degrees, beyond the 60 allowed.
    for (const char* text : {"", "0,0,0,0", "0,0,10,100", "1,2,3", "x,1,2,3"})
        EXPECT_FALSE(meniskor::parseSurfaceLine(text)) << text;
}

}  // namespace
