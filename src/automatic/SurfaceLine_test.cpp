#include "automatic/SurfaceLine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using meniskor::SurfaceLine;

TEST(SurfaceLine, TiltIsPositiveWhenTheRightEndIsHigher) {
    // The order of the points does not matter.
    for (const SurfaceLine line : {SurfaceLine{{0, 100}, {100, 90}}, SurfaceLine{{100, 90}, {0, 100}}}) {
        EXPECT_NEAR(meniskor::surfaceTiltDegrees(line), std::atan(0.1) * 180 / 3.14159265358979323846, 1e-12);
        EXPECT_GT(meniskor::surfaceDirection(line).x, 0.0);
        EXPECT_LT(meniskor::surfaceUp(line).y, 0.0);
        EXPECT_NEAR(meniskor::surfaceRowAt(line, 50), 95.0, 1e-12);
        EXPECT_NEAR(meniskor::heightAboveSurface(line, {50, 85}), 10.0 / std::hypot(1.0, 0.1), 1e-12);
        EXPECT_LT(meniskor::heightAboveSurface(line, {50, 96}), 0.0);
    }
    const SurfaceLine longer = meniskor::surfaceBetweenColumns({{0, 100}, {100, 90}}, -50, 250);
    EXPECT_NEAR(longer.p1.y, 105.0, 1e-12);
    EXPECT_NEAR(longer.p2.y, 75.0, 1e-12);
}

TEST(SurfaceLine, IsUsableOnlyWithTwoDistinctPointsNotTooSteep) {
    EXPECT_TRUE(meniskor::isUsable({{0, 0}, {10, 5}}));
    EXPECT_FALSE(meniskor::isUsable({{3, 3}, {3.5, 3}}));  // under a pixel apart
    EXPECT_FALSE(meniskor::isUsable({{0, 0}, {10, 20}}));  // steeper than 60 degrees
    EXPECT_FALSE(meniskor::isUsable({{0, 0}, {NAN, 1}}));
}

struct AngleCase {
    bool left;
    cv::Point2d towardsApex;
    double angle;
};

TEST(ContactAngleDegrees, IsMeasuredInsideTheDrop) {
    const SurfaceLine level{{0, 0}, {1, 0}};
    const double r = std::sqrt(0.5);
    const AngleCase cases[] = {
        {true, {r, -r}, 45.0},    // left end, the outline leaning inwards
        {true, {-r, -r}, 135.0},  // left end, overhanging
        {false, {-r, -r}, 45.0},  // right end, leaning inwards
        {false, {r, -r}, 135.0},  // right end, overhanging
        {true, {0, -1}, 90.0},   {false, {0, -2}, 90.0},
    };
    for (const AngleCase& c : cases)
        EXPECT_NEAR(meniskor::contactAngleDegrees(level, c.left, c.towardsApex), c.angle, 1e-9) << c.left << c.angle;
    // Against a surface rising to the right by 10 degrees, a vertical outline makes 100 degrees on the left
    // and 80 on the right.
    const double t = 10 * 3.14159265358979323846 / 180;
    const SurfaceLine rising{{0, 0}, {std::cos(t), -std::sin(t)}};
    EXPECT_NEAR(meniskor::contactAngleDegrees(rising, true, {0, -1}), 80.0, 1e-9);
    EXPECT_NEAR(meniskor::contactAngleDegrees(rising, false, {0, -1}), 100.0, 1e-9);
}

TEST(FitSurfaceLine, IgnoresAFewOutliers) {
    std::vector<cv::Point2d> points;
    for (int i = 0; i < 60; ++i) points.emplace_back(10.0 + 5 * i, 200.0 - 0.02 * 5 * i + (i % 2 ? 0.05 : -0.05));
    points.emplace_back(100, 180);
    points.emplace_back(200, 230);
    points.emplace_back(250, 150);
    const auto line = meniskor::fitSurfaceLine(points);
    ASSERT_TRUE(line.has_value());
    EXPECT_NEAR(meniskor::surfaceRowAt(*line, 10.0), 200.0, 0.2);
    EXPECT_NEAR(meniskor::surfaceRowAt(*line, 300.0), 200.0 - 0.02 * 290, 0.2);
    EXPECT_NEAR(line->p1.x, 10.0, 1e-9);
    EXPECT_NEAR(line->p2.x, 305.0, 1e-9);
    EXPECT_FALSE(meniskor::fitSurfaceLine({{1, 1}}).has_value());
}

// On a mirror that shows the backlight as bright as it is, only the symmetry of drop and reflection marks
// the surface: found at each end, tilted, below and above 90 degrees (well above it drop and reflection
// meet at a neck).

}  // namespace
