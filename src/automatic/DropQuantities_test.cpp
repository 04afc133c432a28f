#include "automatic/DropQuantities.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/Numeric.h"
#include "synthetic/SyntheticDrop.h"
#include "testing/support/TestSupport.h"

namespace {

using meniskor::AutomaticMeasurement;
using meniskor::DropQuantities;
using meniskor::LengthScale;
namespace sd = meniskor::synthetic;

/// What a perfect measurement of a rendered drop gives, in pixels: the renderer's truth.
sd::DropGeometry truthOf(const sd::DropScene& scene) {
    sd::DropGeometry g;
    EXPECT_TRUE(sd::dropGeometry(scene, g).ok());
    return g;
}

/// The automatic measurement of a rendered scene.
AutomaticMeasurement measure(const sd::DropScene& scene) {
    meniskor::AutomaticMeasurer measurer;
    AutomaticMeasurement m;
    const meniskor::Status status = measurer.measure(meniskor::test::render(scene), {}, m);
    EXPECT_TRUE(status.ok()) << status.reason();
    return m;
}

struct DropCase {
    const char* what;
    double angle, bond, widest, tilt;
    sd::Backdrop backdrop;
    sd::Needle needle = sd::Needle::None;
    bool degraded = false;
    double rightAngle = std::numeric_limits<double>::quiet_NaN();  ///< the right half's, when it differs
};

sd::DropScene sceneOf(const DropCase& c) {
    sd::DropScene s;
    s.width = 640;
    s.height = 480;
    s.angleDeg = c.angle;
    s.rightAngleDeg = c.rightAngle;
    s.bond = c.bond;
    s.tiltDeg = c.tilt;
    s.centerX = 318.6;
    s.baseRow = 300;
    sd::setBackdrop(s, c.backdrop);
    s.baseHalfWidth = sd::baseHalfWidthForWidest(s, c.widest);
    s.needle = c.needle;
    s.needleWidth = 14;
    if (c.degraded) {
        s.blurSigma = 1.0;
        s.noiseSigma = 3.0;
        s.jpegQuality = 90;
    }
    return s;
}

class RenderedDrop : public ::testing::TestWithParam<DropCase> {};

// The base within 0.5 %, the volume within 2 %, the height and the area close, over flat and steep, round
// and gravity-flattened, level and tilted drops on every backdrop, with a needle in the drop or holding it,
// with halves of different angles and on a camera's blur, noise and compression; the truth is the
// renderer's (for halves that differ: the mean of their solids of revolution).
TEST_P(RenderedDrop, SizeIsAsRendered) {
    const DropCase& c = GetParam();
    SCOPED_TRACE(c.what);
    const sd::DropScene scene = sceneOf(c);
    const sd::DropGeometry truth = truthOf(scene);
    const AutomaticMeasurement m = measure(scene);
    ASSERT_TRUE(m.ok) << m.reason;
    const DropQuantities q = meniskor::measureDropQuantities(m);
    const double base = cv::norm(truth.rightContact - truth.leftContact);
    EXPECT_NEAR(q.base, base, 0.005 * base);
    EXPECT_NEAR(q.volume, truth.volume, 0.02 * truth.volume);
    // The height of a free drop is its apex's; beside a needle the outline stops short of the needle, and
    // the liquid surface hidden behind it is not in the area.
    if (c.needle == sd::Needle::None) {
        EXPECT_NEAR(q.height, truth.height, 0.5);
        EXPECT_NEAR(q.area, truth.area, 0.02 * truth.area);
    } else {
        EXPECT_LT(q.height, truth.height + 0.5);
        EXPECT_NEAR(q.area, truth.area, 0.03 * truth.area);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drops, RenderedDrop,
    ::testing::Values(DropCase{"flat", 30, 0.0, 150, 0, sd::Backdrop::DarkBlock},
                      DropCase{"60 degrees, flattened", 60, 1.0, 140, 0, sd::Backdrop::Mirror},
                      DropCase{"hemisphere", 90, 0.0, 110, 0, sd::Backdrop::DarkBlock},
                      DropCase{"steep, flattened", 120, 0.8, 100, 0, sd::Backdrop::Mirror},
                      DropCase{"very steep", 150, 0.3, 80, 0, sd::Backdrop::BrightMirror},
                      DropCase{"tilted", 75, 0.4, 120, 8, sd::Backdrop::DarkBlock},
                      DropCase{"small", 70, 0.0, 40, 0, sd::Backdrop::DarkBlock},
                      DropCase{"needle in the drop", 80, 0.2, 120, 0, sd::Backdrop::DarkBlock, sd::Needle::Inside},
                      DropCase{"held by a needle", 80, 0.2, 120, 0, sd::Backdrop::DarkBlock, sd::Needle::Holding},
                      DropCase{"halves of 120 and 130 degrees", 120, 1.0, 100, 0, sd::Backdrop::DarkBlock,
                               sd::Needle::None, false, 130},
                      DropCase{"blur, noise, compression", 100, 0.5, 110, 0, sd::Backdrop::Mirror, sd::Needle::None,
                               true}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return "Case" + std::to_string(info.index); });

/// A drop measured by hand: contact points, a surface line and an outline.
AutomaticMeasurement outlineOf(const std::vector<cv::Point2d>& leftHalf, const std::vector<cv::Point2d>& rightHalf,
                               cv::Point2d left, cv::Point2d right) {
    AutomaticMeasurement m;
    m.surfaceFound = true;
    m.surface = {{0, 100}, {200, 100}};
    m.leftContact = left;
    m.rightContact = right;
    m.outline = leftHalf;
    m.outline.insert(m.outline.end(), rightHalf.begin(), rightHalf.end());
    return m;
}

/// Points of a vertical side at x from height 0 up to `top`, every half pixel.
std::vector<cv::Point2d> wall(double x, double top) {
    std::vector<cv::Point2d> points;
    for (double h = 0.5; h <= top; h += 0.5) points.emplace_back(x, 100 - h);
    return points;
}

/// A quarter ellipse from the surface (height 0) at x = centre + `halfWidth` · side up to the top at
/// (centre, `height`), every half degree.
std::vector<cv::Point2d> quarter(double centre, double halfWidth, double height, int side) {
    std::vector<cv::Point2d> points;
    for (double t = 0.25; t < 90; t += 0.5) {
        const double a = t * meniskor::kDegree;
        points.emplace_back(centre + side * halfWidth * std::cos(a), 100 - height * std::sin(a));
    }
    return points;
}

// A drop whose halves differ counts as the mean of its two halves' solids of revolution about the axis
// through its top: halves 30 and 50 wide under a top 30 high make (2/3) pi (30^2 + 50^2) / 2 30 (not the
// discs of the slices' widths, (2/3) pi 40^2 30, 6 % less), wherever the fit put its apex; a gap at the top
// (a needle's) puts the axis in its middle.
TEST(DropQuantities, UnevenHalvesAreTheMeanOfTheirSolidsAboutTheTop) {
    AutomaticMeasurement m = outlineOf(quarter(70, 30, 30, -1), quarter(70, 50, 30, 1), {40, 100}, {120, 100});
    const double halves = 2.0 / 3.0 * meniskor::kPi * (30 * 30 + 50 * 50) / 2 * 30;
    for (const double apexX : {70.0, 40.0, AutomaticMeasurement::kNaN}) {
        m.apex = {apexX, 70};
        const DropQuantities q = meniskor::measureDropQuantities(m);
        EXPECT_DOUBLE_EQ(q.base, 80.0);
        EXPECT_NEAR(q.height, 30.0, 0.01);
        EXPECT_NEAR(q.volume, halves, 0.003 * halves) << "apex at " << apexX;
    }
    // The same drop with the outline within 6 pixels of its axis hidden by a needle: the part of the
    // halves' solids within the needle's radius is counted all the same.
    AutomaticMeasurement held = m;
    held.outline.clear();
    for (const cv::Point2d& p : m.outline)
        if (std::abs(p.x - 70) > 6) held.outline.push_back(p);
    const DropQuantities q = meniskor::measureDropQuantities(held);
    EXPECT_NEAR(q.volume, halves, 0.01 * halves);
}

// Without a surface line only the base is known; without a contact point nothing; a side with too few
// outline points has no volume.
TEST(DropQuantities, WhatCannotBeMeasuredIsNaN) {
    AutomaticMeasurement m = outlineOf(wall(40, 20), wall(100, 20), {40, 100}, {100, 100});
    m.surfaceFound = false;
    DropQuantities q = meniskor::measureDropQuantities(m);
    EXPECT_DOUBLE_EQ(q.base, 60.0);
    EXPECT_TRUE(std::isnan(q.height) && std::isnan(q.volume) && std::isnan(q.area));

    m.surfaceFound = true;
    m.leftContact = {AutomaticMeasurement::kNaN, AutomaticMeasurement::kNaN};
    q = meniskor::measureDropQuantities(m);
    EXPECT_TRUE(std::isnan(q.base) && std::isnan(q.volume));

    m = outlineOf(wall(40, 3), wall(100, 20), {40, 100}, {100, 100});
    q = meniskor::measureDropQuantities(m);
    EXPECT_DOUBLE_EQ(q.base, 60.0);
    EXPECT_TRUE(std::isnan(q.volume));
}

// Millimetres from pixels: lengths divide by the scale, the volume by its cube, the area by its square.
TEST(LengthScale, ConvertsToMillimetres) {
    DropQuantities px;
    px.base = 100;
    px.height = 50;
    px.volume = 8000;
    px.area = 400;
    const DropQuantities mm = meniskor::inUnitsOf(px, LengthScale::given(20));
    EXPECT_DOUBLE_EQ(mm.base, 5.0);
    EXPECT_DOUBLE_EQ(mm.height, 2.5);
    EXPECT_DOUBLE_EQ(mm.volume, 1.0);
    EXPECT_DOUBLE_EQ(mm.area, 1.0);
    EXPECT_DOUBLE_EQ(meniskor::inUnitsOf(px, LengthScale{}).volume, 8000.0);
    EXPECT_DOUBLE_EQ(meniskor::lengthInUnitsOf(30, LengthScale::fromNeedle(26, 0.5)), 30 / 52.0);
}

// The header's text of each kind of scale, with a decimal point in a comma locale too.
TEST(LengthScale, DescribedWithADecimalPoint) {
    const meniskor::test::ScopedLocale german("de_DE.UTF-8");
    EXPECT_EQ(meniskor::describeScale(LengthScale{}), "none: lengths in pixels");
    EXPECT_EQ(meniskor::describeScale(LengthScale::given(52.3)), "52.3 px/mm (given)");
    EXPECT_EQ(meniskor::describeScale(LengthScale::fromNeedle(26.15, 0.5)),
              "52.300 px/mm (needle 26.150 px wide, diameter 0.5 mm)");
    EXPECT_EQ(meniskor::unitsOf(LengthScale{}).volume, "px^3");
    EXPECT_EQ(meniskor::unitsOf(LengthScale::given(1)).volume, "uL");
}

}  // namespace
