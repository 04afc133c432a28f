// The meridian integrated from the contact line, against outlines known without it: the spherical cap,
// the catenoid (no pressure, no gravity), the sessile profile integrated from the apex, and the vertical
// balance of forces that every outline obeys.

#include "automatic/ContactProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "automatic/YoungLaplace.h"

namespace {

using namespace meniskor;

constexpr double kPi = 3.14159265358979323846;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

double radians(double degrees) { return degrees * kPi / 180.0; }

MeridianSetup specOf(double angleDeg, double contactRadius, double capillaryLength, double c0) {
    MeridianSetup setup;
    setup.contactAngle = radians(angleDeg);
    setup.contactRadius = contactRadius;
    setup.capillaryLength = capillaryLength;
    setup.c0 = c0;
    return setup;
}

/// The vertical balance of forces, from the meridian's equations integrated once: for any outline from
/// the contact line to its last point (r, h, φ),
///   r sin φ − a sin θ = c0 (r² − a²) / 2 − h r² / (2 ℓc²) + V / (2π ℓc²).
/// Returns the difference of the two sides.
double balance(const MeridianSetup& setup, const Meridian& m) {
    const MeridianPoint& e = m.points.back();
    const double inverseLc2 =
        std::isinf(setup.capillaryLength) ? 0.0 : 1.0 / (setup.capillaryLength * setup.capillaryLength);
    const double left = e.r * std::sin(e.phi) - setup.contactRadius * std::sin(setup.contactAngle);
    const double right = setup.c0 * (e.r * e.r - setup.contactRadius * setup.contactRadius) / 2.0 -
                         e.h * e.r * e.r * inverseLc2 / 2.0 + m.volume * inverseLc2 / (2.0 * kPi);
    return left - right;
}

class SphericalCap : public testing::TestWithParam<double> {};

TEST_P(SphericalCap, IsTheCircleOfItsRadiusWithTheCapsVolumeAndArea) {
    const double angle = GetParam(), a = 120.0;
    const double theta = radians(angle), radius = a / std::sin(theta);
    const MeridianSetup setup = specOf(angle, a, kInfinity, 2.0 / radius);
    Meridian m;
    ASSERT_TRUE(integrateMeridian(setup, m));
    EXPECT_EQ(m.end, MeridianEnd::Axis);
    // The circle's centre lies on the axis, R cos θ below the substrate.
    const double centre = -radius * std::cos(theta);
    for (const MeridianPoint& p : m.points) {
        ASSERT_NEAR(std::hypot(p.r, p.h - centre), radius, 1e-8 * radius) << "s " << p.s;
        // Along the circle the tangent turns at 1/R: φ = θ − s / R (next to the axis the angle of a
        // tangent through points 1e-8 R accurate is good to about 1e-6).
        ASSERT_NEAR(p.phi, theta - p.s / radius, 1e-6) << "s " << p.s;
    }
    const double height = radius * (1.0 - std::cos(theta));
    EXPECT_NEAR(m.points.back().h, height, 1e-8 * radius);
    EXPECT_NEAR(m.points.back().phi, 0.0, 1e-6);
    EXPECT_NEAR(m.volume, kPi * height * height * (3.0 * radius - height) / 3.0, 1e-8 * std::pow(radius, 3));
    EXPECT_NEAR(m.area, 2.0 * kPi * radius * height, 1e-8 * radius * radius);
    EXPECT_NEAR(m.points.back().s, radius * theta, 1e-8 * radius);
    double c0 = 0.0;
    ASSERT_TRUE(freeDropCurvature(theta, a, kInfinity, c0));
    EXPECT_DOUBLE_EQ(c0, 2.0 / radius);
}

INSTANTIATE_TEST_SUITE_P(Angles, SphericalCap, testing::Values(5.0, 30.0, 90.0, 135.0, 175.0));

// A contact radius of a hundredth of a pixel (as a fit may try) makes every step as short, over an outline
// of hundreds of pixels: millions of steps and points, and a frame's fit ran out of memory. Such a meridian
// is refused once it needs far more steps than a drop does.
TEST(Meridian, ThatNeedsFarTooManyStepsIsRefused) {
    MeridianSetup setup = specOf(60.0, 0.006, 90.0, 0.074);
    setup.maxLength = 166.0;
    Meridian meridian;
    const Status status = integrateMeridian(setup, meridian);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(meridian.end, MeridianEnd::Steps);
    EXPECT_LE(meridian.points.size(), 20001u);
}

TEST(Catenoid, IsTheOutlineWithoutPressureOrGravityAndANeedleMeetsItWhereItIs) {
    // r = m cosh((h − h0) / m) through the contact point with the contact angle: m = a sin θ, and the
    // neck at h0 = m asinh(cot θ).
    const double angle = 50.0, a = 100.0, theta = radians(angle);
    const double m = a * std::sin(theta), h0 = m * std::asinh(1.0 / std::tan(theta));
    MeridianSetup setup = specOf(angle, a, kInfinity, 0.0);
    setup.maxLength = 400.0;
    Meridian meridian;
    ASSERT_TRUE(integrateMeridian(setup, meridian));
    EXPECT_EQ(meridian.end, MeridianEnd::Length);
    EXPECT_NEAR(meridian.points.back().s, 400.0, 1e-9);
    for (const MeridianPoint& p : meridian.points)
        ASSERT_NEAR(p.r, m * std::cosh((p.h - h0) / m), 1e-7 * a) << "s " << p.s;
    // It has passed the neck and widens again.
    EXPECT_GT(meridian.points.back().h, 2.0 * h0);
    // A needle wider than the neck is met below it, on the same catenoid: c0 is 0 there.
    const double needle = 0.5 * (a + m), meet = h0 - m * std::acosh(needle / m);
    double c0 = 1.0;
    ASSERT_TRUE(needleCurvature(theta, a, kInfinity, needle, meet, c0));
    EXPECT_NEAR(c0, 0.0, 1e-8 / a);
}

/// A sessile drop given by its Bond number on the apex radius and its angle; the apex radius is 80 px.
using FreeCase = std::tuple<double, double>;

class FreeDropOutline : public testing::TestWithParam<FreeCase> {};

TEST_P(FreeDropOutline, ReachesTheAxisOnTheProfileIntegratedFromTheApex) {
    const auto [bond, angle] = GetParam();
    const double apexRadius = 80.0, capillaryLength = apexRadius / std::sqrt(bond);
    SessileProfile profile;
    ASSERT_TRUE(SessileProfile::compute(bond, radians(angle), profile, 2000));
    const double a = apexRadius * profile.contactRadius(), height = apexRadius * profile.height();

    double c0 = 0.0;
    ASSERT_TRUE(freeDropCurvature(radians(angle), a, capillaryLength, c0));
    // At the apex the curvature sum is 2 / R0, and it grows by the height below it.
    EXPECT_NEAR(c0, 2.0 / apexRadius + height / (capillaryLength * capillaryLength), 1e-8 * c0);

    Meridian m;
    const MeridianSetup setup = specOf(angle, a, capillaryLength, c0);
    ASSERT_TRUE(integrateMeridian(setup, m));
    EXPECT_EQ(m.end, MeridianEnd::Axis);
    EXPECT_NEAR(m.points.back().h, height, 1e-6 * apexRadius);
    // (A puddle's long flat top amplifies c0's last digits: its apex is level to 1e-4 rad.)
    EXPECT_NEAR(m.points.back().phi, 0.0, 1e-4);
    // Point by point at the same tangent angle: the same outline within 1e-6 of R0 (but for the last
    // points next to the apex, where the tangent angle hardly changes and the height is checked above).
    for (const MeridianPoint& p : m.points) {
        if (p.phi < 1e-3) continue;
        const ProfilePoint q = profile.at(p.phi);
        ASSERT_NEAR(p.r, apexRadius * q.x, 1e-6 * apexRadius) << "phi " << p.phi;
        ASSERT_NEAR(p.h, height - apexRadius * q.z, 1e-6 * apexRadius) << "phi " << p.phi;
    }
    EXPECT_NEAR(m.volume, profile.volume() * std::pow(apexRadius, 3), 1e-6 * std::pow(apexRadius, 3));
    EXPECT_NEAR(m.area, profile.area() * apexRadius * apexRadius, 1e-6 * apexRadius * apexRadius);
    // The same drop found from its contact radius or from its height.
    for (const bool byHeight : {false, true}) {
        FreeDrop drop;
        ASSERT_TRUE(byHeight ? freeDropOfHeight(radians(angle), height, capillaryLength, drop)
                             : freeDropOfContactRadius(radians(angle), a, capillaryLength, drop));
        EXPECT_NEAR(drop.apexRadius, apexRadius, 1e-7 * apexRadius) << byHeight;
        EXPECT_NEAR(drop.bond, bond, 1e-7 * bond) << byHeight;
        EXPECT_NEAR(drop.contactRadius, a, 1e-7 * a) << byHeight;
        EXPECT_NEAR(drop.height, height, 1e-7 * a) << byHeight;
        EXPECT_NEAR(drop.c0, c0, 1e-7 * c0) << byHeight;
    }
    // The drop's weight is what the pressure at its base less the pull of its contact line carries.
    EXPECT_NEAR(m.volume / (capillaryLength * capillaryLength),
                kPi * a * a * c0 - 2.0 * kPi * a * std::sin(radians(angle)), 1e-7 * a);
}

// Bond numbers from a small drop to a flat puddle (20 to 50 on the apex radius: a few microlitres at
// low angles), angles from 5 to 170 degrees.
INSTANTIATE_TEST_SUITE_P(Table, FreeDropOutline,
                         testing::Values(FreeCase{0.3, 60.0}, FreeCase{1.0, 120.0}, FreeCase{2.0, 170.0},
                                         FreeCase{5.0, 90.0}, FreeCase{20.0, 30.0}, FreeCase{50.0, 5.0},
                                         FreeCase{50.0, 15.0}, FreeCase{35.0, 150.0}));

/// A drop held by a needle: angle, Bond number on the contact radius (a²/ℓc²), where the liquid meets
/// the needle as a share of where the free drop crosses the needle's radius.
using HeldCase = std::tuple<double, double, double>;

class HeldDrop : public testing::TestWithParam<HeldCase> {};

TEST_P(HeldDrop, MeetsTheNeedleWhereAskedWithAPressureThatFollowsTheHeight) {
    const auto [angle, contactBond, share] = GetParam();
    const double a = 150.0, needle = 12.0, theta = radians(angle);
    const double capillaryLength = contactBond > 0.0 ? a / std::sqrt(contactBond) : kInfinity;
    double free = 0.0;
    ASSERT_TRUE(freeDropCurvature(theta, a, capillaryLength, free));
    MeridianSetup setup = specOf(angle, a, capillaryLength, free);
    setup.stopRadius = needle;
    Meridian freeOutline;
    ASSERT_TRUE(integrateMeridian(setup, freeOutline));
    ASSERT_EQ(freeOutline.end, MeridianEnd::StopRadius);
    const double meet = share * freeOutline.points.back().h;

    double c0 = 0.0;
    ASSERT_TRUE(needleCurvature(theta, a, capillaryLength, needle, meet, c0));
    // Drawn up (a neck) the pressure falls; pushed down (a bulge) it rises; at the free height it is the
    // free drop's.
    if (share > 1.0) {
        EXPECT_LT(c0, free);
    } else if (share < 1.0) {
        EXPECT_GT(c0, free);
    } else {
        EXPECT_NEAR(c0, free, 1e-9 * free);
    }

    setup.c0 = c0;
    setup.maxStep = 0.5;
    Meridian held;
    ASSERT_TRUE(integrateMeridian(setup, held));
    EXPECT_EQ(held.end, MeridianEnd::StopRadius);
    EXPECT_NEAR(held.points.back().r, needle, 1e-9);
    EXPECT_NEAR(held.points.back().h, meet, 1e-7 * a);
    EXPECT_NEAR(balance(setup, held), 0.0, 1e-6 * a);
    for (size_t i = 1; i < held.points.size(); ++i)
        ASSERT_LE(std::hypot(held.points[i].r - held.points[i - 1].r, held.points[i].h - held.points[i - 1].h),
                  0.5 + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, HeldDrop,
                         testing::Values(HeldCase{90.0, 0.0, 1.0}, HeldCase{90.0, 0.0, 1.15}, HeldCase{60.0, 1.0, 0.8},
                                         HeldCase{95.0, 2.0, 1.2}, HeldCase{120.0, 0.5, 0.9},
                                         HeldCase{30.0, 4.0, 1.1}));

TEST(FreeDropSize, ADropOfAGivenHeightIsTheSmallestAndNoneIsFarHigherThanThePuddleOfItsAngle) {
    // A drop that grows under gravity spreads into a puddle of height about 2 ℓc sin(θ/2).
    const double angle = radians(40.0), capillaryLength = 60.0, puddle = 2.0 * capillaryLength * std::sin(angle / 2);
    FreeDrop drop;
    ASSERT_TRUE(freeDropOfHeight(angle, 0.97 * puddle, capillaryLength, drop));
    EXPECT_NEAR(drop.height, 0.97 * puddle, 1e-7 * puddle);
    EXPECT_GT(drop.bond, 20.0);
    // Any smaller drop of the angle is lower.
    FreeDrop smaller;
    ASSERT_TRUE(freeDropOfContactRadius(angle, 0.95 * drop.contactRadius, capillaryLength, smaller));
    EXPECT_LT(smaller.height, drop.height);
    drop.height = -1.0;
    const Status higher = freeDropOfHeight(angle, 1.5 * puddle, capillaryLength, drop);
    EXPECT_FALSE(higher);
    EXPECT_FALSE(higher.reason().empty());
    EXPECT_EQ(drop.height, -1.0);
    // Without gravity any height is a cap's.
    ASSERT_TRUE(freeDropOfHeight(angle, 10.0 * puddle, kInfinity, drop));
    EXPECT_NEAR(drop.apexRadius * (1.0 - std::cos(angle)), 10.0 * puddle, 1e-9 * puddle);
    EXPECT_EQ(drop.bond, 0.0);
}

TEST(HeldDrop, ANeckDrawnHigherThanItCanBeIsRefusedWithAReason) {
    double c0 = 7.0;
    const Status found = needleCurvature(radians(60.0), 100.0, 80.0, 5.0, 2000.0, c0);
    EXPECT_FALSE(found);
    EXPECT_NE(found.reason().find("needle"), std::string::npos) << found.reason();
    EXPECT_EQ(c0, 7.0);
}

TEST(Meridian, TurnsOverWhenThePressureIsFarTooHighOrLow) {
    Meridian m;
    ASSERT_TRUE(integrateMeridian(specOf(60.0, 100.0, kInfinity, -0.05), m));
    EXPECT_EQ(m.end, MeridianEnd::Turned);
    EXPECT_GE(m.points.back().phi, kPi);
    MeridianSetup setup = specOf(60.0, 100.0, kInfinity, 0.5);
    setup.stopRadius = 10.0;
    ASSERT_TRUE(integrateMeridian(setup, m));
    EXPECT_EQ(m.end, MeridianEnd::Turned);
    EXPECT_LE(m.points.back().phi, -kPi);
}

TEST(Meridian, ReusesItsStorage) {
    Meridian m;
    const MeridianSetup setup = specOf(90.0, 100.0, 300.0, 0.02);
    ASSERT_TRUE(integrateMeridian(setup, m));
    const MeridianPoint* storage = m.points.data();
    const size_t count = m.points.size();
    ASSERT_TRUE(integrateMeridian(setup, m));
    EXPECT_EQ(m.points.data(), storage);
    EXPECT_EQ(m.points.size(), count);
}

struct BadSpec {
    const char* name;
    void (*edit)(MeridianSetup&);
};

void PrintTo(const BadSpec& b, std::ostream* os) { *os << b.name; }

class InvalidMeridian : public testing::TestWithParam<BadSpec> {};

TEST_P(InvalidMeridian, IsRefusedWithAReasonAndTheOutputUntouched) {
    MeridianSetup setup = specOf(80.0, 100.0, 200.0, 0.01);
    GetParam().edit(setup);
    Meridian m;
    m.points.resize(3);
    m.volume = 5.0;
    const Status done = integrateMeridian(setup, m);
    EXPECT_FALSE(done);
    EXPECT_FALSE(done.reason().empty());
    EXPECT_EQ(m.points.size(), 3u);
    EXPECT_EQ(m.volume, 5.0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InvalidMeridian,
    testing::Values(BadSpec{"angleZero", [](MeridianSetup& s) { s.contactAngle = 0.0; }},
                    BadSpec{"anglePi", [](MeridianSetup& s) { s.contactAngle = kPi; }},
                    BadSpec{"angleNan", [](MeridianSetup& s) { s.contactAngle = std::nan(""); }},
                    BadSpec{"radiusZero", [](MeridianSetup& s) { s.contactRadius = 0.0; }},
                    BadSpec{"radiusInfinite", [](MeridianSetup& s) { s.contactRadius = kInfinity; }},
                    BadSpec{"capillaryZero", [](MeridianSetup& s) { s.capillaryLength = 0.0; }},
                    BadSpec{"capillaryNan", [](MeridianSetup& s) { s.capillaryLength = std::nan(""); }},
                    BadSpec{"c0Nan", [](MeridianSetup& s) { s.c0 = std::nan(""); }},
                    BadSpec{"stopNegative", [](MeridianSetup& s) { s.stopRadius = -1.0; }},
                    BadSpec{"stopAtContact", [](MeridianSetup& s) { s.stopRadius = 100.0; }},
                    BadSpec{"lengthNegative", [](MeridianSetup& s) { s.maxLength = -1.0; }},
                    BadSpec{"stepNan", [](MeridianSetup& s) { s.maxStep = std::nan(""); }}),
    [](const testing::TestParamInfo<BadSpec>& info) { return std::string(info.param.name); });

TEST(Solvers, RefuseInputsOutOfRange) {
    double c0 = 3.0;
    EXPECT_FALSE(freeDropCurvature(0.0, 100.0, 50.0, c0));
    EXPECT_FALSE(freeDropCurvature(1.0, -1.0, 50.0, c0));
    EXPECT_FALSE(freeDropCurvature(1.0, 100.0, 0.0, c0));
    EXPECT_FALSE(needleCurvature(1.0, 100.0, 50.0, 100.0, 20.0, c0));
    EXPECT_FALSE(needleCurvature(1.0, 100.0, 50.0, 0.0, 20.0, c0));
    EXPECT_FALSE(needleCurvature(1.0, 100.0, 50.0, 5.0, -2.0, c0));
    EXPECT_EQ(c0, 3.0);
}

}  // namespace
