#include "automatic/MeridianFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <cmath>
#include <limits>
#include <random>

#include "automatic/ContactProfile.h"
#include "core/Numeric.h"

namespace {

using meniskor::kDegree;
using meniskor::Meridian;
using meniskor::MeridianFit;
using meniskor::MeridianFitInput;
using meniskor::MeridianSetup;
using meniskor::SurfaceLine;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

/// The outline points of one end of a drop whose meridian `setup` describes, in image pixels: the surface
/// is the row `baseRow`, the axis at column `axisX`; points every `spacing` pixels of arc from `bandPx`
/// above the surface, with Gaussian noise across.
std::vector<cv::Point2d> endPoints(const MeridianSetup& setup, bool left, double axisX, double baseRow, double bandPx,
                                   double noisePx, unsigned pattern, double spacing = 1.0) {
    Meridian m;
    EXPECT_TRUE(meniskor::integrateMeridian(setup, m).ok());
    std::mt19937 random(pattern);
    std::normal_distribution<double> noise(0.0, noisePx);
    std::vector<cv::Point2d> points;
    double next = 0.0;
    for (size_t i = 1; i < m.points.size(); ++i) {
        const auto& a = m.points[i - 1];
        const auto& b = m.points[i];
        while (next <= b.s) {
            const double t = (next - a.s) / std::max(1e-12, b.s - a.s);
            const double r = a.r + t * (b.r - a.r), h = a.h + t * (b.h - a.h), phi = a.phi + t * (b.phi - a.phi);
            next += spacing;
            if (h < bandPx) continue;
            // Across the outline: the outward normal is (sin phi, cos phi) in (r, h).
            const double e = noise(random);
            const double rr = r + e * std::sin(phi), hh = h + e * std::cos(phi);
            points.emplace_back(left ? axisX - rr : axisX + rr, baseRow - hh);
        }
    }
    return points;
}

struct Case {
    const char* name;
    double leftDeg, rightDeg;
    double capillaryLength;  // pixels
    double needleRadius;     // pixels, 0 for a free drop
    double pressure;         // c0 as a share of the free drop's: below 1 a neck at the needle, above a bulge
};

class FitsMeridians : public ::testing::TestWithParam<Case> {};

// Drops of known meridians, with edge noise: each end's angle within a few hundredths of a degree, and the
// fitted outline within the noise.
TEST_P(FitsMeridians, RecoversEachEndsAngle) {
    const Case& c = GetParam();
    const double axisX = 400.0, baseRow = 300.0, a = 120.0;
    MeridianFitInput input;
    input.surface = SurfaceLine{{0.0, baseRow}, {800.0, baseRow}};
    input.axisFoot = {axisX, baseRow};
    input.needleRadius = c.needleRadius;
    input.capillaryLength = kInfinity;  // a start without gravity: the fit finds it
    input.fitGravity = true;
    for (int s = 0; s < 2; ++s) {
        MeridianSetup setup;
        setup.contactAngle = (s == 0 ? c.leftDeg : c.rightDeg) * kDegree;
        setup.contactRadius = a;
        setup.capillaryLength = c.capillaryLength;
        setup.stopRadius = c.needleRadius;
        ASSERT_TRUE(meniskor::freeDropCurvature(setup.contactAngle, a, c.capillaryLength, setup.c0).ok());
        setup.c0 *= c.pressure;
        Meridian check;
        ASSERT_TRUE(meniskor::integrateMeridian(setup, check).ok());
        ASSERT_EQ(check.end, c.needleRadius > 0 ? meniskor::MeridianEnd::StopRadius : meniskor::MeridianEnd::Axis);
        input.points[s] = endPoints(setup, s == 0, axisX, baseRow, 2.5, 0.05, 7 + s);
        // A start a few degrees and a pixel off.
        input.contact[s] = {s == 0 ? axisX - a - 1.0 : axisX + a + 1.0, baseRow};
        input.angleDeg[s] = (s == 0 ? c.leftDeg : c.rightDeg) + 3.0;
    }
    MeridianFit fit;
    ASSERT_TRUE(meniskor::fitMeridians(input, 7.0, fit).ok());
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s == 0 ? "left" : "right");
        ASSERT_TRUE(fit.end[s].found);
        EXPECT_NEAR(fit.end[s].angleDeg, s == 0 ? c.leftDeg : c.rightDeg, 0.1);
        EXPECT_LT(fit.end[s].rmsPx, 0.07);
        EXPECT_NEAR(fit.end[s].contact.x, s == 0 ? axisX - a : axisX + a, 0.1);
        EXPECT_LT(fit.end[s].sigmaDeg, 0.1);
        // The outline follows the meridian next to the contact.
        EXPECT_LT(std::abs(fit.end[s].turnDeg), 1.5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FitsMeridians,
    ::testing::Values(Case{"cap 30", 30, 30, kInfinity, 0, 1.0}, Case{"cap 90", 90, 90, kInfinity, 0, 1.0},
                      Case{"cap 150", 150, 150, kInfinity, 0, 1.0}, Case{"gravity 60", 60, 60, 150.0, 0, 1.0},
                      Case{"gravity 120", 120, 120, 150.0, 0, 1.0}, Case{"needle neck 70", 70, 70, 200.0, 15.0, 0.95},
                      Case{"needle bulge 110", 110, 110, 200.0, 15.0, 1.03},
                      Case{"two ends", 75, 100, 200.0, 15.0, 0.97}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

// An outline whose last few pixels above the band bend away from the meridian (a pinned contact line):
// the turn says by how much.
TEST(FitMeridians, MeasuresHowTheOutlineTurnsNextToTheContact) {
    const double axisX = 400.0, baseRow = 300.0, a = 120.0;
    MeridianFitInput input;
    input.surface = SurfaceLine{{0.0, baseRow}, {800.0, baseRow}};
    input.axisFoot = {axisX, baseRow};
    input.capillaryLength = kInfinity;
    for (int s = 0; s < 2; ++s) {
        MeridianSetup setup;
        setup.contactAngle = 100.0 * kDegree;
        setup.contactRadius = a;
        setup.capillaryLength = kInfinity;
        ASSERT_TRUE(meniskor::freeDropCurvature(setup.contactAngle, a, kInfinity, setup.c0).ok());
        input.points[s] = endPoints(setup, s == 0, axisX, baseRow, 2.5, 0.02, 3 + s);
        input.contact[s] = {s == 0 ? axisX - a : axisX + a, baseRow};
        input.angleDeg[s] = 100.0;
    }
    // The right end's points below 8 pixels lean 10 degrees further in towards the axis the lower they lie.
    for (cv::Point2d& p : input.points[1]) {
        const double h = baseRow - p.y;
        if (h < 8.0) p.x -= (8.0 - h) * std::tan(10.0 * kDegree);
    }
    MeridianFit fit;
    ASSERT_TRUE(meniskor::fitMeridians(input, 6.0, fit).ok());
    EXPECT_LT(std::abs(fit.end[0].turnDeg), 1.0);
    // Leaning in further below: the outline above the contact leans out, a larger angle.
    EXPECT_GT(fit.end[1].turnDeg, 5.0);
}

// A free drop whose ends differ (70 and 95 degrees), each the free profile of its angle with the same
// capillary length, the right one's contact radius such that both reach the same apex: the axis is where
// they meet, not above the middle of the base.
TEST(FitMeridians, FitsAFreeDropWhoseEndsDiffer) {
    const double baseRow = 300.0, lc = 150.0;
    meniskor::FreeDrop left, right;
    ASSERT_TRUE(meniskor::freeDropOfContactRadius(70.0 * kDegree, 100.0, lc, left).ok());
    ASSERT_TRUE(meniskor::freeDropOfHeight(95.0 * kDegree, left.height, lc, right).ok());
    const double axisX = 400.0;
    MeridianFitInput input;
    input.surface = SurfaceLine{{0.0, baseRow}, {800.0, baseRow}};
    input.axisFoot = {axisX + 6.0, baseRow};  // a start beside the true axis
    input.capillaryLength = 300.0;
    const meniskor::FreeDrop* drops[2] = {&left, &right};
    const double angles[2] = {70.0, 95.0};
    for (int s = 0; s < 2; ++s) {
        MeridianSetup setup;
        setup.contactAngle = angles[s] * kDegree;
        setup.contactRadius = drops[s]->contactRadius;
        setup.capillaryLength = lc;
        setup.c0 = drops[s]->c0;
        input.points[s] = endPoints(setup, s == 0, axisX, baseRow, 2.5, 0.03, 11 + s);
        input.contact[s] = {s == 0 ? axisX - setup.contactRadius : axisX + setup.contactRadius, baseRow};
        input.angleDeg[s] = angles[s] - 2.0;
    }
    MeridianFit fit;
    ASSERT_TRUE(meniskor::fitMeridians(input, 7.0, fit).ok());
    EXPECT_NEAR(fit.end[0].angleDeg, 70.0, 0.1);
    EXPECT_NEAR(fit.end[1].angleDeg, 95.0, 0.1);
    EXPECT_NEAR(fit.capillaryLength, lc, 15.0);
}

TEST(FitMeridians, RefusesTooFewPoints) {
    MeridianFitInput input;
    input.surface = SurfaceLine{{0.0, 100.0}, {200.0, 100.0}};
    input.axisFoot = {100.0, 100.0};
    input.contact[0] = {50.0, 100.0};
    input.contact[1] = {150.0, 100.0};
    MeridianFit fit;
    EXPECT_FALSE(meniskor::fitMeridians(input, 5.0, fit).ok());
    // Enough points, one of them not a number: refused, not fitted into a NaN angle.
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 20; ++i) input.points[s].push_back({s == 0 ? 50.0 + i : 150.0 - i, 100.0 - 2.0 * i});
    input.points[1][7].y = std::nan("");
    const meniskor::Status refused = meniskor::fitMeridians(input, 5.0, fit);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.reason().find("not a number"), std::string::npos) << refused.reason();
}

}  // namespace
