#include "automatic/AutomaticDataFile.h"

#include <gtest/gtest.h>

#include <limits>

#include "testing/support/TestSupport.h"

namespace {

using meniskor::AutomaticMeasurement;
using meniskor::AutomaticSettings;
using meniskor::formatAutomaticDataHeader;
using meniskor::formatAutomaticDataRow;
using meniskor::SurfaceLine;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

AutomaticMeasurement measurement(double left, double right, bool ok, double rms, double tilt, double bond,
                                 const std::string& reason) {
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

struct RowCase {
    int frame;
    AutomaticMeasurement m;
    const char* text;
};

class AutoDataRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(AutoDataRow, HasExactlyTheseBytes) {
    const RowCase& c = GetParam();
    EXPECT_EQ(formatAutomaticDataRow(c.frame, c.m), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutoDataRow,
    ::testing::Values(
        RowCase{12, measurement(85.123456, 86.0, true, 0.123456, 0.5, 0.812345, ""),
                "12, 85.123456, 86.000000, 1, 0.123456, 0.500000, 0.812345, \n"},
        // Rounded to six decimals; a negative tilt keeps its sign.
        RowCase{1, measurement(179.9999996, 0.0000004, true, 2e-7, -3.25, 0.0, ""),
                "1, 180.000000, 0.000000, 1, 0.000000, -3.250000, 0.000000, \n"},
        // A flagged frame with angles keeps them, with its reason last.
        RowCase{300, measurement(120.5, 124.25, false, 3.2, 1.4, 0.4, "fit residual 3.2 px above 1.0 px"),
                "300, 120.500000, 124.250000, 0, 3.200000, 1.400000, 0.400000, fit residual 3.2 px above 1.0 px\n"},
        // What was not measured reads nan.
        RowCase{7, measurement(kNaN, kNaN, false, kNaN, kNaN, kNaN, "no drop found"),
                "7, nan, nan, 0, nan, nan, nan, no drop found\n"},
        RowCase{8, measurement(kNaN, 45.0, false, 0.2, 0.0, 1.0, "left end: no contact"),
                "8, nan, 45.000000, 0, 0.200000, 0.000000, 1.000000, left end: no contact\n"},
        // A reason never breaks the line.
        RowCase{9, measurement(kNaN, kNaN, false, kNaN, kNaN, kNaN, "two\nlines\r\tand a tab"),
                "9, nan, nan, 0, nan, nan, nan, two lines  and a tab\n"}));

TEST(AutoDataRow, HasADecimalPointInAGermanLocale) {
    meniskor::test::ScopedLocale german("de_DE.UTF-8");
    if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(formatAutomaticDataRow(12, measurement(85.5, 92.25, true, 0.125, -0.5, 1.5, "")),
              "12, 85.500000, 92.250000, 1, 0.125000, -0.500000, 1.500000, \n");
    AutomaticSettings settings;
    settings.surface = SurfaceLine{{10.5, 300.25}, {900, 305}};
    EXPECT_EQ(formatAutomaticDataHeader("drop.avi", settings),
              "# contact angle data for file drop.avi\n# method = auto\n# surface = 10.5,300.25,900,305\n"
              "# columns = frame, left, right, ok, rms, tilt, bond, reason\n");
}

struct HeaderCase {
    const char* name;
    AutomaticSettings settings;
    const char* text;
};

AutomaticSettings withRoi(cv::Rect roi) {
    AutomaticSettings s;
    s.roi = roi;
    return s;
}

AutomaticSettings withBoth(cv::Rect roi, SurfaceLine surface) {
    AutomaticSettings s;
    s.roi = roi;
    s.surface = surface;
    return s;
}

class AutoDataHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(AutoDataHeader, HasExactlyTheseBytes) {
    const HeaderCase& c = GetParam();
    EXPECT_EQ(formatAutomaticDataHeader(c.name, c.settings), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutoDataHeader,
    ::testing::Values(
        HeaderCase{"sample.avi", AutomaticSettings{},
                   "# contact angle data for file sample.avi\n# method = auto\n"
                   "# columns = frame, left, right, ok, rms, tilt, bond, reason\n"},
        HeaderCase{"Tropfen ä.avi", withRoi({0, 40, 640, 300}),
                   "# contact angle data for file Tropfen ä.avi\n# method = auto\n# roi = 0,40,640,300\n"
                   "# columns = frame, left, right, ok, rms, tilt, bond, reason\n"},
        HeaderCase{"d.mp4", withBoth({5, 6, 7, 8}, SurfaceLine{{0.1, 240}, {639, 239.75}}),
                   "# contact angle data for file d.mp4\n# method = auto\n# roi = 5,6,7,8\n"
                   "# surface = 0.1,240,639,239.75\n# columns = frame, left, right, ok, rms, tilt, bond, reason\n"}));

}  // namespace

namespace {

// The region and the surface line read back from the text the header writes; anything else is refused.
TEST(AutoSettingsText, ReadsWhatTheHeaderWrites) {
    AutomaticSettings settings;
    settings.roi = cv::Rect(0, 40, 640, 300);
    settings.surface = SurfaceLine{{10.5, 300.25}, {900, 305}};
    const std::string header = formatAutomaticDataHeader("drop.avi", settings);
    const auto valueOf = [&](const std::string& key) {
        const size_t at = header.find("# " + key + " = ") + key.size() + 5;
        return header.substr(at, header.find('\n', at) - at);
    };
    EXPECT_EQ(meniskor::parseRegionOfInterest(valueOf("roi")), settings.roi);
    const auto line = meniskor::parseSurfaceLine(valueOf("surface"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->p1, settings.surface->p1);
    EXPECT_EQ(line->p2, settings.surface->p2);
}

TEST(AutoSettingsText, RefusesWhatIsNoRegionOrLine) {
    for (const char* text :
         {"", "1,2,3", "1,2,3,4,5", "1,2,0,4", "-1,2,3,4", "1.5,2,3,4", "a,b,c,d", "1,,3,4", "1, 2,3,4"})
        EXPECT_FALSE(meniskor::parseRegionOfInterest(text)) << text;
    for (const char* text : {"", "0,0,0,0", "0,0,10,100", "1,2,3", "x,1,2,3"})
        EXPECT_FALSE(meniskor::parseSurfaceLine(text)) << text;
}

}  // namespace
