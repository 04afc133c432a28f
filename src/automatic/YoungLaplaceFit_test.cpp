#include "automatic/YoungLaplaceFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "automatic/YoungLaplace.h"

namespace {

using meniskor::DropShape;
using meniskor::DropSide;
using meniskor::ProfileTable;

constexpr double kPi = 3.14159265358979323846;

TEST(ProfileTable, InterpolatesBetweenBondNumbersAsIntegrated) {
    const ProfileTable& table = ProfileTable::instance();
    for (double bond : {0.0, 0.51, 1.377, 4.99, 5.999}) {
        meniskor::SessileProfile exact;
        ASSERT_TRUE(meniskor::SessileProfile::compute(bond, ProfileTable::kPhiMaxDeg * kPi / 180, exact).ok());
        const ProfileTable::Profile p = table.at(bond);
        ASSERT_EQ(p.size(), table.angleCount());
        for (int k = 0; k < p.size(); k += 37) {
            const meniskor::ProfilePoint e = exact.at(ProfileTable::phiOf(k));
            EXPECT_NEAR(p.point(k).x, e.x, 5e-5) << bond << " " << k;
            EXPECT_NEAR(p.point(k).y, e.z, 5e-5) << bond << " " << k;
        }
        // The derivative by the Bond number, against a central difference of integrated profiles.
        if (bond > 0.1 && bond < 5.9) {
            meniskor::SessileProfile lower, upper;
            ASSERT_TRUE(
                meniskor::SessileProfile::compute(bond - 0.05, ProfileTable::kPhiMaxDeg * kPi / 180, lower).ok());
            ASSERT_TRUE(
                meniskor::SessileProfile::compute(bond + 0.05, ProfileTable::kPhiMaxDeg * kPi / 180, upper).ok());
            const int k = 400;
            const double phi = ProfileTable::phiOf(k);
            EXPECT_NEAR(p.bondDerivative(k).y, (upper.at(phi).z - lower.at(phi).z) / 0.1, 0.01) << bond;
        }
    }
}

/// Points on the outline of `shape` from the apex down to the tangent angle `angle` (degrees), both sides.
std::vector<cv::Point2d> outline(const DropShape& shape, double angle, double step = 0.25) {
    std::vector<cv::Point2d> points;
    for (double phi = 0; phi <= angle; phi += step) {
        points.push_back(meniskor::shapePoint(shape, DropSide::Left, phi * kPi / 180));
        points.push_back(meniskor::shapePoint(shape, DropSide::Right, phi * kPi / 180));
    }
    return points;
}

struct FitCase {
    double bond, tilt, angle;
    double bondTolerance;  ///< a flat drop shows less of gravity
};

class FitDropShape : public ::testing::TestWithParam<FitCase> {};

// From a start well off, on noisy points with a few far outliers, the fit recovers apex, radius, Bond
// number (with the tilt drawn firmly towards the truth: a spherical cap has no axis of its own, and a flat
// drop shows little of it).
TEST_P(FitDropShape, RecoversTheShape) {
    const FitCase& c = GetParam();
    const DropShape truth{{320.3, 110.7}, 150.0, c.bond, c.tilt};
    std::vector<cv::Point2d> points = outline(truth, c.angle);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.1);
    for (auto& p : points) p += cv::Point2d(noise(random), noise(random));
    for (size_t i = 0; i < points.size(); i += 40) points[i] += cv::Point2d(6.0, -4.0);
    DropShape shape{{315.0, 105.0}, 170.0, 0.3, 0.0};
    meniskor::ShapeFitReport report;
    meniskor::ShapeFitOptions options;
    options.tiltPrior = truth.tilt;
    options.tiltPriorWeight = 1.0;
    ASSERT_TRUE(meniskor::fitDropShape(points, shape, options, report).ok());
    EXPECT_NEAR(shape.apex.x, truth.apex.x, 0.1);
    EXPECT_NEAR(shape.apex.y, truth.apex.y, 0.1);
    EXPECT_NEAR(shape.r0, truth.r0, 0.5);
    EXPECT_NEAR(shape.bond, truth.bond, c.bondTolerance);
    EXPECT_NEAR(shape.tilt, truth.tilt, 1e-4);
    EXPECT_EQ(report.points, static_cast<int>(points.size()));
    EXPECT_LT(report.rmsPx, 1.0);  // the outliers count in the RMS
}

INSTANTIATE_TEST_SUITE_P(Table, FitDropShape,
                         ::testing::Values(FitCase{0.0, 0.0, 120, 0.03}, FitCase{0.8, 0.05, 90, 0.03},
                                           FitCase{2.5, -0.03, 150, 0.03}, FitCase{1.2, 0.0, 40, 0.08}));

// Gravity gives the outline an axis: without being drawn to it, the fit finds the tilt.
TEST(FitDropShape, FindsTheTiltOfAFlattenedDrop) {
    const DropShape truth{{320.3, 110.7}, 150.0, 0.8, 0.05};
    DropShape shape{{315.0, 105.0}, 170.0, 0.3, 0.0};
    meniskor::ShapeFitReport report;
    ASSERT_TRUE(meniskor::fitDropShape(outline(truth, 100), shape, {}, report).ok());
    EXPECT_NEAR(shape.tilt, truth.tilt, 1e-4);
    EXPECT_NEAR(shape.bond, truth.bond, 1e-3);
    EXPECT_LT(report.rmsPx, 0.01);
}

TEST(FitDropShape, KeepsWhatItIsToldToKeep) {
    const DropShape truth{{300, 100}, 120.0, 1.0, 0.02};
    DropShape shape{{303, 98}, 125.0, 0.4, -0.01};
    meniskor::ShapeFitOptions options;
    options.fitBond = false;
    options.fitTilt = false;
    meniskor::ShapeFitReport report;
    ASSERT_TRUE(meniskor::fitDropShape(outline(truth, 100), shape, options, report).ok());
    EXPECT_EQ(shape.bond, 0.4);
    EXPECT_EQ(shape.tilt, -0.01);
    EXPECT_GT(report.rmsPx, 0.1);  // the wrong Bond number and tilt cannot fit exactly
}

// A caller that has no use for a profile pixels off the outline may give the fit up after its first round:
// an outline that no profile follows (a drop dragged out of shape: its right half squashed to half its
// height) fails there; an outline that one follows is fitted as before.
TEST(FitDropShape, GivesUpAfterItsFirstRoundWhereToldSo) {
    const DropShape truth{{320.3, 110.7}, 150.0, 0.8, 0.0};
    std::vector<cv::Point2d> dragged = outline(truth, 120);
    for (cv::Point2d& p : dragged)
        if (p.x > truth.apex.x) p.y = truth.apex.y + 0.5 * (p.y - truth.apex.y);
    const DropShape start{{315.0, 105.0}, 170.0, 0.3, 0.0};
    meniskor::ShapeFitOptions patient, impatient;
    impatient.abandonAboveRmsPx = 3.0;
    DropShape shape = start;
    meniskor::ShapeFitReport full, cut;
    ASSERT_TRUE(meniskor::fitDropShape(dragged, shape, patient, full).ok());
    ASSERT_GT(full.rmsPx, 3.0);
    shape = start;
    EXPECT_FALSE(meniskor::fitDropShape(dragged, shape, impatient, cut).ok());

    const std::vector<cv::Point2d> free = outline(truth, 120);
    DropShape a = start, b = start;
    ASSERT_TRUE(meniskor::fitDropShape(free, a, patient, full).ok());
    ASSERT_TRUE(meniskor::fitDropShape(free, b, impatient, cut).ok());
    EXPECT_EQ(a.apex, b.apex);
    EXPECT_EQ(a.r0, b.r0);
    EXPECT_EQ(a.bond, b.bond);
    EXPECT_EQ(full.evaluations, cut.evaluations);
}

TEST(FitDropShape, RefusesTooFewPointsAndNoStart) {
    DropShape shape{{0, 0}, 100.0, 0.0, 0.0};
    meniskor::ShapeFitReport report;
    EXPECT_FALSE(meniskor::fitDropShape({{1, 1}, {2, 2}, {3, 3}}, shape, {}, report).ok());
    DropShape none{{0, 0}, 0.0, 0.0, 0.0};
    EXPECT_FALSE(meniskor::fitDropShape(outline(DropShape{{0, 0}, 50, 0, 0}, 90), none, {}, report).ok());
    EXPECT_EQ(none.r0, 0.0);
    std::vector<cv::Point2d> withNaN = outline(DropShape{{0, 0}, 50, 0, 0}, 90);
    withNaN[3].x = std::nan("");
    EXPECT_FALSE(meniskor::fitDropShape(withNaN, shape, {}, report).ok());
    DropShape nanBond{{0, 0}, 50.0, std::nan(""), 0.0};
    EXPECT_FALSE(meniskor::fitDropShape(outline(DropShape{{0, 0}, 50, 0, 0}, 90), nanBond, {}, report).ok());
}

TEST(DistanceToShape, IsSignedAlongTheNormalAndFindsTheFoot) {
    const DropShape shape{{200, 50}, 80.0, 1.5, 0.04};
    for (double phiDeg : {0.0, 30.0, 90.0, 140.0}) {
        for (DropSide side : {DropSide::Left, DropSide::Right}) {
            const double phi = phiDeg * kPi / 180;
            const cv::Point2d on = meniskor::shapePoint(shape, side, phi);
            const cv::Point2d next = meniskor::shapePoint(shape, side, phi + 1e-4);
            cv::Point2d outward(next.y - on.y, -(next.x - on.x));  // the tangent turned towards the outside
            if (side == DropSide::Left) outward = -outward;
            outward /= cv::norm(outward);
            cv::Point2d foot;
            EXPECT_NEAR(meniskor::distanceToShape(shape, on + 0.7 * outward, &foot), 0.7, 1e-3) << phiDeg;
            EXPECT_NEAR(cv::norm(foot - on), 0.0, 1e-3) << phiDeg;
            EXPECT_NEAR(meniskor::distanceToShape(shape, on - 0.4 * outward), -0.4, 1e-3) << phiDeg;
        }
    }
}

// The outline in the image is the integrated profile placed as DropShape says: apex ± r0 · x · e1 +
// r0 · z · e2, with e1 = (cos tilt, -sin tilt) and e2 = (sin tilt, cos tilt); here for a Bond number between
// two of the table's rows and tangent angles between its samples and up to 177 degrees.
TEST(ShapeOutline, IsTheIntegratedProfilePlacedOnTheShape) {
    const DropShape shape{{10, 20}, 30.0, 0.71, -0.1};
    meniskor::SessileProfile exact;
    ASSERT_TRUE(meniskor::SessileProfile::compute(shape.bond, ProfileTable::kPhiMaxDeg * kPi / 180, exact).ok());
    const cv::Point2d e1(std::cos(shape.tilt), -std::sin(shape.tilt)), e2(std::sin(shape.tilt), std::cos(shape.tilt));
    // The table is within 5e-5 R0 of the integration between Bond numbers and 1e-5 R0 between angles.
    const double tolerance = 6e-5 * shape.r0;
    for (const DropSide side : {DropSide::Left, DropSide::Right}) {
        const double outwards = side == DropSide::Right ? 1.0 : -1.0;
        const meniskor::ShapeOutline outline(shape, side);
        EXPECT_EQ(outline.sample(0), shape.apex);
        for (double phi : {0.0, 0.1, 1.0, 1.0013, kPi / 2, 2.5, 3.09}) {
            const meniskor::ProfilePoint p = exact.at(phi);
            const cv::Point2d truth = shape.apex + shape.r0 * (outwards * p.x * e1 + p.z * e2);
            EXPECT_NEAR(cv::norm(outline.at(phi) - truth), 0.0, tolerance) << phi;
            EXPECT_NEAR(cv::norm(meniskor::shapePoint(shape, side, phi) - truth), 0.0, tolerance) << phi;
        }
    }
    // Beyond the table's last angle the outline stays at its end.
    const meniskor::ShapeOutline right(shape, DropSide::Right);
    EXPECT_EQ(right.at(kPi), right.sample(right.samples() - 1));
}

}  // namespace
