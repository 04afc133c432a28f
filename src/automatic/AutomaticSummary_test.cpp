/*
 * Checks the exact texts that angleText and summarize produce, with the degree, plus-minus and
 * dash characters spelt as UTF-8 bytes. The cases cover known and missing values, rounding to two
 * decimals and a locale with a decimal comma.
 */
#include "automatic/AutomaticSummary.h"

#include <gtest/gtest.h>

#include "testing/support/TestSupport.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(AngleText, WritesTheAngleAndItsUncertaintyWhenKnown) {
    // 85.125001 lies just above the halfway point, so it must round up to 85.13 without depending
    // on how ties are handled; 179.999 shows rounding up to 180.00.
    const struct {
        double angle, error;
        const char* text;
    } cases[] = {
        {85.123, kNaN, "85.12\xc2\xb0"},
        {85.125001, 0.4, "85.13\xc2\xb0 \xc2\xb1 0.40\xc2\xb0"},
        {179.999, 12.0, "180.00\xc2\xb0 \xc2\xb1 12.00\xc2\xb0"},
        {kNaN, 0.4, "no angle"},
        {kNaN, kNaN, "no angle"},
    };
    for (const auto& c : cases) EXPECT_EQ(meniskor::angleText(c.angle, c.error), c.text) << c.angle;
}

TEST(AngleText, FollowsTheLocalesDecimalSeparator) {
    meniskor::test::ScopedLocale german("de_DE.UTF-8");
    if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(meniskor::angleText(85.123, 0.5), "85,12\xc2\xb0 \xc2\xb1 0,50\xc2\xb0");
}

TEST(Summarize, NamesEveryFigureAndWhatWasNotMeasured) {
    meniskor::AutomaticMeasurement m;
    // leftError and leftModel keep their defaults, so the left side shows an angle without
    // uncertainty and an empty model.
    m.leftAngle = 85.123;
    m.rightAngle = 86.004;
    m.rightError = 0.384;
    m.rightModel = "local fit";
    m.ok = true;
    m.tiltDeg = -0.5;
    m.surfaceMethod = "reflection";
    m.bond = 0.812;
    m.rmsPx = 0.1234;
    meniskor::AutomaticSummary s = meniskor::summarize(m);
    EXPECT_EQ(s.left, "85.12\xc2\xb0");
    EXPECT_EQ(s.right, "86.00\xc2\xb0 \xc2\xb1 0.38\xc2\xb0");
    EXPECT_EQ(s.leftModel, "");
    EXPECT_EQ(s.rightModel, "local fit");
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.tilt, "-0.50\xc2\xb0 (reflection)");
    EXPECT_EQ(s.bond, "0.81");
    EXPECT_EQ(s.residual, "0.12 px");

    // Only the reason is set, so the other texts show what a default measurement yields.
    meniskor::AutomaticMeasurement flagged;
    flagged.reason = "no drop found";
    s = meniskor::summarize(flagged);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.left, "no angle");
    EXPECT_EQ(s.tilt, "\xe2\x80\x93");
    EXPECT_EQ(s.bond, "\xe2\x80\x93");
    EXPECT_EQ(s.residual, "\xe2\x80\x93");
}

}  // namespace
