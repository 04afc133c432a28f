#include "automatic/YoungLaplace.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using meniskor::SessileProfile;

constexpr double kPi = 3.14159265358979323846;
double radians(double degrees) { return degrees * kPi / 180.0; }

TEST(SessileProfile, WithoutGravityIsTheCircleOfTheApexRadius) {
    for (double angle : {5.0, 30.0, 90.0, 120.0, 175.0}) {
        SessileProfile p;
        ASSERT_TRUE(SessileProfile::compute(0.0, radians(angle), p));
        for (const auto& point : p.points()) {
            EXPECT_NEAR(point.x, std::sin(point.phi), 1e-10) << angle;
            EXPECT_NEAR(point.z, 1.0 - std::cos(point.phi), 1e-10) << angle;
        }
        EXPECT_DOUBLE_EQ(p.points().back().phi, radians(angle));
        // The cap's volume: pi h^2 (3 - h) / 3 for a unit sphere.
        const double h = 1.0 - std::cos(radians(angle));
        EXPECT_NEAR(p.volume(), kPi * h * h * (3.0 - h) / 3.0, 1e-9) << angle;
        // Its curved surface: 2 pi R h.
        EXPECT_NEAR(p.area(), 2.0 * kPi * h, 1e-9) << angle;
        // Between the points as well.
        const auto mid = p.at(radians(angle) * 0.37);
        EXPECT_NEAR(mid.x, std::sin(mid.phi), 1e-10);
        EXPECT_NEAR(mid.z, 1.0 - std::cos(mid.phi), 1e-10);
    }
}

/// An independent integration of the same equations: in the arc length, with small explicit
/// midpoint steps, to where the tangent angle reaches `angle`.
std::pair<double, double> widthAndHeightByArcLength(double bond, double angle) {
    double s = 0, x = 0, z = 0, phi = 0;
    const double ds = 2e-5;
    auto rate = [&](double px, double pz, double pphi) {
        const double k = px > 1e-12 ? 2 + bond * pz - std::sin(pphi) / px : 1 + 0.5 * bond * pz;
        return std::array<double, 3>{std::cos(pphi), std::sin(pphi), k};
    };
    while (phi < angle) {
        const auto a = rate(x, z, phi);
        const auto b = rate(x + ds / 2 * a[0], z + ds / 2 * a[1], phi + ds / 2 * a[2]);
        const double next = phi + ds * b[2];
        if (next > angle) {
            const double part = (angle - phi) / (next - phi);
            return {x + part * ds * b[0], z + part * ds * b[1]};
        }
        x += ds * b[0];
        z += ds * b[1];
        phi = next;
        s += ds;
    }
    return {x, z};
}

TEST(SessileProfile, AgreesWithAnIndependentIntegration) {
    const struct { double bond, angle; } cases[] = {{0.5, 60}, {1.0, 120}, {2.0, 150}, {0.25, 170}, {5.0, 90}};
    for (const auto& c : cases) {
        SessileProfile p;
        ASSERT_TRUE(SessileProfile::compute(c.bond, radians(c.angle), p));
        const auto [x, z] = widthAndHeightByArcLength(c.bond, radians(c.angle));
        EXPECT_NEAR(p.contactRadius(), x, 1e-6) << c.bond << " " << c.angle;
        EXPECT_NEAR(p.height(), z, 1e-6) << c.bond << " " << c.angle;
        EXPECT_NEAR(p.points().back().phi, radians(c.angle), 1e-15);
    }
}

TEST(SessileProfile, GravityFlattensTheDrop) {
    // At the same angle, more gravity gives a flatter drop relative to its width.
    double previous = 1e9;
    for (double bond : {0.0, 0.5, 1.0, 2.0}) {
        SessileProfile p;
        ASSERT_TRUE(SessileProfile::compute(bond, radians(120), p));
        const double ratio = p.height() / (2 * p.contactRadius());
        EXPECT_LT(ratio, previous) << bond;
        previous = ratio;
    }
}

TEST(SessileProfile, EveryCapAboveACutIsInEquilibrium) {
    // The part of the drop above the horizontal cut at depth z: the surface tension along the cut's
    // circle holds the pressure on the cut against the weight above it. In R0 and gamma units:
    // 2 x sin(phi) = x^2 (2 + Bo z) - Bo V(z) / pi. The test integrates V(z) itself.
    for (double bond : {0.0, 0.7, 2.0, 10.0}) {
        SessileProfile p;
        ASSERT_TRUE(SessileProfile::compute(bond, radians(165), p, 2000));
        double volume = 0.0;
        const auto& points = p.points();
        for (size_t i = 1; i < points.size(); ++i) {
            const auto& a = points[i - 1];
            const auto& b = points[i];
            volume += kPi * (a.x * a.x + b.x * b.x) / 2 * (b.z - a.z);
            const double balance = 2 * b.x * std::sin(b.phi) - (b.x * b.x * (2 + bond * b.z) - bond * volume / kPi);
            ASSERT_NEAR(balance, 0.0, 2e-5 * (1 + bond)) << bond << " at " << b.phi;
        }
        EXPECT_NEAR(volume, p.volume(), 1e-5 * p.volume());
    }
}

TEST(SessileProfile, RefusesWhatHasNoProfile) {
    SessileProfile p;
    EXPECT_FALSE(SessileProfile::compute(-1.0, radians(90), p));
    EXPECT_FALSE(SessileProfile::compute(1.0, 0.0, p));
    EXPECT_FALSE(SessileProfile::compute(1.0, radians(180), p));
    EXPECT_FALSE(SessileProfile::compute(1001.0, radians(90), p));
    EXPECT_FALSE(SessileProfile::compute(std::nan(""), radians(90), p));
}

}  // namespace
