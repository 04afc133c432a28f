// The scenes of drops that are not one free axisymmetric profile and of substrates that are not one flat
// line: a drop held by a needle inside it, two halves of different angles, flat drops under strong
// gravity, a reflection band, blocks and steps beside the drop and a locally tilted surface. Each is
// checked against geometry worked out here: closed forms, the profiles integrated by the library's
// own integrators called directly, and the grey levels of the picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "automatic/ContactProfile.h"
#include "automatic/YoungLaplace.h"
#include "synthetic/SyntheticDrop.h"
#include "testing/support/TestSupport.h"

namespace {

using namespace meniskor::synthetic;
using meniskor::FreeDrop;
using meniskor::Meridian;
using meniskor::MeridianSetup;
using meniskor::SessileProfile;

constexpr double kPi = 3.14159265358979323846;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

double radians(double deg) { return deg * kPi / 180.0; }

cv::Mat greyOf(const cv::Mat& bgr) {
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

/// How much of pixel (x, y) a dark part covers, from its grey level in a sharp render above the surface.
double coverage(const cv::Mat& grey, const DropScene& s, int x, int y) {
    return (s.backgroundLevel - grey.at<uchar>(y, x)) / (s.backgroundLevel - s.dropLevel);
}

/// The dark share of row `y` in pixels.
double rowDarkness(const cv::Mat& grey, const DropScene& s, int y) {
    double sum = 0;
    for (int x = 0; x < s.width; ++x) sum += coverage(grey, s, x, y);
    return sum;
}

/// Where the substrate's top crosses column x: background above, `below` under it, each pixel blended by
/// area, searched within 12 rows of nearY.
double surfaceRowAt(const cv::Mat& grey, const DropScene& s, int x, double nearY, double below) {
    const int top = static_cast<int>(nearY) - 12, bottom = static_cast<int>(nearY) + 12;
    double y = top;
    for (int row = top; row < bottom; ++row) y += (grey.at<uchar>(row, x) - below) / (s.backgroundLevel - below);
    return y;
}

/// r at height h on an outline whose height rises monotonically along it (linear between its points).
double radiusAtHeight(const std::vector<meniskor::MeridianPoint>& points, double h) {
    for (size_t i = 1; i < points.size(); ++i)
        if ((points[i - 1].h - h) * (points[i].h - h) <= 0.0 && points[i].h != points[i - 1].h)
            return points[i - 1].r +
                   (points[i].r - points[i - 1].r) * (h - points[i - 1].h) / (points[i].h - points[i - 1].h);
    return NAN;
}

/// The dark area above a level surface at baseRow: every pixel's cover summed.
double darkAreaAbove(const cv::Mat& grey, const DropScene& s) {
    double area = 0;
    for (int y = 0; y < s.baseRow; ++y) area += rowDarkness(grey, s, y);
    return area;
}

// ---------------------------------------------------------------------------------------------------
// A drop held by a needle.

/// The outline of one side of a held drop as computed here: the free drop's height where it crosses the
/// needle's radius, the needle met at `share` of it.
struct HeldSide {
    double freeHeight = 0, meet = 0;
    Meridian outline;
};

HeldSide heldSide(double angleDeg, double a, double capillaryLength, double needle, double meet) {
    HeldSide side;
    MeridianSetup setup;
    setup.contactAngle = radians(angleDeg);
    setup.contactRadius = a;
    setup.capillaryLength = capillaryLength;
    setup.stopRadius = needle;
    setup.maxStep = 0.25;
    EXPECT_TRUE(meniskor::needleCurvature(setup.contactAngle, a, capillaryLength, needle, meet, setup.c0));
    EXPECT_TRUE(meniskor::integrateMeridian(setup, side.outline));
    side.meet = meet;
    return side;
}

double freeHeightAtNeedle(double angleDeg, double a, double capillaryLength, double needle) {
    MeridianSetup setup;
    setup.contactAngle = radians(angleDeg);
    setup.contactRadius = a;
    setup.capillaryLength = capillaryLength;
    setup.stopRadius = needle;
    EXPECT_TRUE(meniskor::freeDropCurvature(setup.contactAngle, a, capillaryLength, setup.c0));
    Meridian m;
    EXPECT_TRUE(meniskor::integrateMeridian(setup, m));
    return m.points.back().h;
}

/// ∫ r dh along an outline: half the area of the silhouette below it.
double halfSection(const Meridian& m) {
    double sum = 0;
    for (size_t i = 1; i < m.points.size(); ++i)
        sum += 0.5 * (m.points[i].r + m.points[i - 1].r) * (m.points[i].h - m.points[i - 1].h);
    return sum;
}

/// Angle, where the liquid meets the needle as a share of the free drop's height there, capillary length
/// (0: no gravity).
using HeldCase = std::tuple<double, double, double>;

class HeldByANeedle : public testing::TestWithParam<HeldCase> {};

TEST_P(HeldByANeedle, SilhouetteAndVolumeAreThoseOfTheOutlineThatMeetsTheNeedleWhereAsked) {
    const auto [angle, share, capillary] = GetParam();
    DropScene s;
    s.width = 800;
    s.height = 600;
    s.baseRow = 420;
    s.centerX = 400.3;
    s.angleDeg = angle;
    s.baseHalfWidth = 150.0;
    s.needle = Needle::Holding;
    s.needleWidth = 16.0;
    s.needleMeet = share;
    s.capillaryLength = capillary;
    const double lc = capillary > 0 ? capillary : kInfinity;
    const double meet = share * freeHeightAtNeedle(angle, 150.0, lc, 8.0);
    const HeldSide side = heldSide(angle, 150.0, lc, 8.0, meet);

    DropGeometry g;
    ASSERT_TRUE(dropGeometry(s, g));
    EXPECT_NEAR(g.needleMeet, meet, 1e-6);
    EXPECT_TRUE(std::isnan(g.apexRadius));
    EXPECT_EQ(g.needleWidth, 16.0);
    EXPECT_NEAR(g.volume, side.outline.volume, 1e-6 * side.outline.volume);
    EXPECT_NEAR(g.area, side.outline.area, 1e-6 * side.outline.area);
    double top = 0;
    for (const auto& p : side.outline.points) top = std::max(top, p.h);
    EXPECT_NEAR(g.height, top, 0.01);

    const cv::Mat grey = greyOf(meniskor::test::render(s));
    // The silhouette: twice the area between the outline and the axis below the meeting line, and the
    // needle above it up to the top border. 8-bit levels cost at most 1/380 of a pixel per edge pixel.
    const double silhouette = 2.0 * halfSection(side.outline) + 16.0 * (s.baseRow - meet);
    EXPECT_NEAR(darkAreaAbove(grey, s), silhouette, 2e-4 * silhouette + 3.0);
    // Above the liquid's highest point only the needle (for a neck the point where it meets the needle).
    const int above = static_cast<int>(std::floor(s.baseRow - top)) - 2;
    EXPECT_NEAR(rowDarkness(grey, s, above), 16.0, 0.02);
    // Row by row the chord is the outline's (on rows where the outline rises steadily).
    for (int y = s.baseRow - 3; y > s.baseRow - meet + 6; y -= 7) {
        const double r = radiusAtHeight(side.outline.points, s.baseRow - (y + 0.5));
        if (std::isnan(r)) continue;
        EXPECT_NEAR(rowDarkness(grey, s, y), 2.0 * r, 0.05) << "row " << y;
    }
    // The volume of the rows turned about the axis: discs below the meeting line, rings about the needle
    // above it (a bulge rises beside the needle).
    double volume = 0;
    for (int y = s.baseRow - 1; y >= 0; --y) {
        const double disc = kPi * std::pow(rowDarkness(grey, s, y) / 2, 2);
        const double belowMeet = std::clamp(meet - (s.baseRow - 1 - y), 0.0, 1.0);
        volume += disc - (1.0 - belowMeet) * kPi * 8.0 * 8.0;
    }
    EXPECT_NEAR(volume, g.volume, 0.01 * g.volume);

    // A needle reaching deeper into the liquid leaves less of it.
    s.needleDepth = 5.0;
    DropGeometry deeper;
    ASSERT_TRUE(dropGeometry(s, deeper));
    EXPECT_NEAR(g.volume - deeper.volume, kPi * 8.0 * 8.0 * 5.0, 1e-6 * g.volume);
}

INSTANTIATE_TEST_SUITE_P(NeckFreeAndBulge, HeldByANeedle,
                         testing::Values(HeldCase{70.0, 1.2, 250.0}, HeldCase{90.0, 1.0, 0.0},
                                         HeldCase{100.0, 0.8, 250.0}, HeldCase{120.0, 0.9, 400.0}));

TEST(HeldByANeedle, AtTheFreeHeightItIsTheFreeDropWithTheNeedleInside) {
    DropScene free;
    free.angleDeg = 80.0;
    free.baseHalfWidth = 120.0;
    free.bond = 0.8;
    free.needle = Needle::Inside;
    free.needleWidth = 10.0;
    DropScene held = free;
    held.needle = Needle::Holding;
    // The same physics drawn by two integrations: grey levels one apart at most.
    const cv::Mat a = greyOf(meniskor::test::render(free)), b = greyOf(meniskor::test::render(held));
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    double largest = 0;
    cv::minMaxLoc(diff, nullptr, &largest);
    EXPECT_LE(largest, 1.0);
    DropGeometry g, h;
    ASSERT_TRUE(dropGeometry(free, g));
    ASSERT_TRUE(dropGeometry(held, h));
    EXPECT_NEAR(h.capillaryLength, g.apexRadius / std::sqrt(0.8), 1e-9 * h.capillaryLength);
    EXPECT_NEAR(h.bond, 0.8, 1e-12);
}

TEST(HeldByANeedle, SidesOfTheirOwnMeetTheNeedleAtOneHeight) {
    DropScene s;
    s.width = 800;
    s.height = 600;
    s.baseRow = 420;
    s.angleDeg = 80.0;
    s.rightAngleDeg = 111.0;
    s.baseHalfWidth = 170.0;
    s.rightHalfWidth = 120.0;
    s.needle = Needle::Holding;
    s.needleWidth = 16.0;
    s.needleMeet = 1.1;
    s.capillaryLength = 300.0;
    const double meet =
        1.1 * 0.5 * (freeHeightAtNeedle(80.0, 170.0, 300.0, 8.0) + freeHeightAtNeedle(111.0, 120.0, 300.0, 8.0));
    const HeldSide left = heldSide(80.0, 170.0, 300.0, 8.0, meet), right = heldSide(111.0, 120.0, 300.0, 8.0, meet);

    FrameTruth t;
    ASSERT_TRUE(truthOf(s, 1, t));
    EXPECT_EQ(t.leftAngleDeg, 80.0);
    EXPECT_EQ(t.rightAngleDeg, 111.0);
    EXPECT_NEAR(t.leftContact.x, 400.0 - 170.0, 1e-9);
    EXPECT_NEAR(t.rightContact.x, 400.0 + 120.0, 1e-9);
    EXPECT_EQ(t.leftContact.y, 420.0);
    EXPECT_NEAR(t.base, 290.0, 1e-9);
    EXPECT_NEAR(t.halfWidth, 145.0, 1e-9);
    EXPECT_NEAR(t.needleMeet, meet, 1e-6);
    EXPECT_NEAR(t.volume, 0.5 * (left.outline.volume + right.outline.volume), 1e-6 * t.volume);

    const cv::Mat grey = greyOf(meniskor::test::render(s));
    EXPECT_NEAR(rowDarkness(grey, s, static_cast<int>(std::floor(s.baseRow - t.height)) - 2), 16.0, 0.02);
    for (int y = s.baseRow - 3; y > s.baseRow - meet + 6; y -= 7) {
        const double h = s.baseRow - (y + 0.5);
        const double chord = radiusAtHeight(left.outline.points, h) + radiusAtHeight(right.outline.points, h);
        EXPECT_NEAR(rowDarkness(grey, s, y), chord, 0.05) << "row " << y;
    }
}

TEST(HeldByANeedle, ANeckThatCannotBeDrawnIsSaid) {
    DropScene s;
    s.angleDeg = 90.0;
    s.baseHalfWidth = 100.0;
    s.needle = Needle::Holding;
    s.needleWidth = 8.0;
    s.needleMeet = 2.0;
    cv::Mat image;
    const meniskor::Status rendered = renderDrop(s, image);
    EXPECT_FALSE(rendered);
    EXPECT_NE(rendered.reason().find("cannot meet the needle"), std::string::npos) << rendered.reason();
    EXPECT_TRUE(image.empty());
    // A tip below the surface neither.
    s.needleMeet = 1.0;
    s.needleDepth = 500.0;
    EXPECT_FALSE(renderDrop(s, image));
}

// ---------------------------------------------------------------------------------------------------
// Two halves of different angles.

TEST(TwoHalves, CapsMeetAtTheApexEachOnItsOwnCircle) {
    DropScene s;
    s.angleDeg = 80.0;
    s.rightAngleDeg = 100.0;
    s.baseHalfWidth = 100.0;
    s.centerX = 310.6;
    // Both caps as high: h = a tan(θ/2) on each side.
    const double height = 100.0 * std::tan(radians(40.0)), right = height / std::tan(radians(50.0));
    FrameTruth t;
    ASSERT_TRUE(truthOf(s, 1, t));
    EXPECT_NEAR(t.height, height, 1e-9);
    EXPECT_NEAR(t.rightContact.x, 310.6 + right, 1e-6);
    EXPECT_NEAR(t.leftContact.x, 310.6 - 100.0, 1e-9);
    EXPECT_EQ(t.rightAngleDeg, 100.0);

    // Each side the circle of its radius, centred on the axis R cos θ below the surface.
    const double rl = 100.0 / std::sin(radians(80.0)), rr = right / std::sin(radians(100.0));
    const double cl = s.baseRow + rl * std::cos(radians(80.0)), cr = s.baseRow + rr * std::cos(radians(100.0));
    const auto half = [](double radius, double centre, double y) {
        const double d = radius * radius - (y - centre) * (y - centre);
        return d > 0 ? std::sqrt(d) : 0.0;
    };
    const cv::Mat grey = greyOf(meniskor::test::render(s));
    for (int y = static_cast<int>(std::ceil(s.baseRow - height)); y < s.baseRow; ++y) {
        double chord = 0;
        for (int k = 0; k < 400; ++k) {
            const double at = y + (k + 0.5) / 400;
            if (at > s.baseRow - height) chord += (half(rl, cl, at) + half(rr, cr, at)) / 400;
        }
        EXPECT_NEAR(rowDarkness(grey, s, y), chord, 0.03) << "row " << y;
    }
}

TEST(TwoHalves, UnderGravityTheRightHalfIsTheFreeDropOfItsAngleAsHighAsTheLeft) {
    DropScene s;
    s.angleDeg = 80.0;
    s.rightAngleDeg = 95.0;
    s.bond = 0.5;
    s.baseHalfWidth = 140.0;
    // The left half fixes the capillary length; the right's apex radius is searched here on profiles
    // integrated from the apex until its height is the left's.
    SessileProfile left;
    ASSERT_TRUE(SessileProfile::compute(0.5, radians(80.0), left));
    const double r0 = 140.0 / left.contactRadius(), lc = r0 / std::sqrt(0.5), height = r0 * left.height();
    double low = r0 / 4, high = r0 * 4;
    SessileProfile right;
    for (int i = 0; i < 60; ++i) {
        const double mid = std::sqrt(low * high);
        ASSERT_TRUE(SessileProfile::compute(mid * mid / (lc * lc), radians(95.0), right));
        (mid * right.height() < height ? low : high) = mid;
    }
    const double rightWidth = low * right.contactRadius();

    DropGeometry g;
    ASSERT_TRUE(dropGeometry(s, g));
    EXPECT_NEAR(g.height, height, 1e-6 * height);
    EXPECT_NEAR(g.rightHalfWidth, rightWidth, 1e-5 * rightWidth);
    EXPECT_NEAR(g.rightContact.x - g.leftContact.x, 140.0 + rightWidth, 1e-5 * rightWidth);
    EXPECT_NEAR(g.capillaryLength, lc, 1e-9 * lc);
    // The apex is shared: the two columns beside the axis are dark up to it.
    const cv::Mat grey = greyOf(meniskor::test::render(s));
    const int axis = static_cast<int>(dropAxisX(s));
    double dark = 0;
    for (int y = 0; y < s.baseRow; ++y) dark += 0.5 * (coverage(grey, s, axis - 1, y) + coverage(grey, s, axis, y));
    EXPECT_NEAR(dark, height, 0.02);
}

TEST(TwoHalves, ARightHalfThatCannotBeAsHighIsSaid) {
    DropScene s;
    s.angleDeg = 150.0;
    s.rightAngleDeg = 20.0;
    s.bond = 5.0;
    s.baseHalfWidth = 100.0;
    cv::Mat image;
    const meniskor::Status rendered = renderDrop(s, image);
    EXPECT_FALSE(rendered);
    EXPECT_NE(rendered.reason().find("no free drop of 20 degrees"), std::string::npos) << rendered.reason();
}

// ---------------------------------------------------------------------------------------------------
// Flat drops under strong gravity: Bond numbers of 20 to 50 on the apex radius.

/// Angle, Bond number, half-width; in 1280x720 with the surface on row 500.
using FlatCase = std::tuple<double, double, double>;

class FlatDrop : public testing::TestWithParam<FlatCase> {};

TEST_P(FlatDrop, AreaHeightAndFootprintAreTheProfiles) {
    const auto [angle, bond, halfWidth] = GetParam();
    DropScene s;
    s.width = 1280;
    s.height = 720;
    s.baseRow = 500;
    s.angleDeg = angle;
    s.bond = bond;
    s.baseHalfWidth = halfWidth;
    SessileProfile profile;
    ASSERT_TRUE(SessileProfile::compute(bond, radians(angle), profile, 4000));
    const double scale = halfWidth / profile.contactRadius(), height = scale * profile.height();
    double section = 0;  // twice the area between the outline and the axis
    for (size_t i = 1; i < profile.points().size(); ++i)
        section +=
            (profile.points()[i].x + profile.points()[i - 1].x) * (profile.points()[i].z - profile.points()[i - 1].z);
    section *= scale * scale;

    FrameTruth t;
    ASSERT_TRUE(truthOf(s, 1, t));
    EXPECT_NEAR(t.height, height, 1e-6 * height);
    EXPECT_NEAR(t.leftContact.x, 640.0 - halfWidth, 1e-9);
    EXPECT_NEAR(t.rightContact.x, 640.0 + halfWidth, 1e-9);
    EXPECT_NEAR(t.volume, profile.volume() * std::pow(scale, 3), 1e-6 * t.volume);

    const cv::Mat grey = greyOf(meniskor::test::render(s));
    EXPECT_NEAR(darkAreaAbove(grey, s), section, 2e-4 * section + 3.0);
    double dark = 0;
    for (int y = 0; y < s.baseRow; ++y) dark += 0.5 * (coverage(grey, s, 639, y) + coverage(grey, s, 640, y));
    EXPECT_NEAR(dark, height, 0.02);
    // The row on the surface: its mean chord from the profile's points within it (the outline runs
    // almost along the surface there: the footprint shows in it).
    double chord = 0, rise = 0;
    for (size_t i = profile.points().size() - 1; i > 0; --i) {
        const double h0 = height - scale * profile.points()[i].z, h1 = height - scale * profile.points()[i - 1].z;
        if (h0 >= 1.0) break;
        const double top = std::min(h1, 1.0);
        const double r1 = scale * (profile.points()[i].x +
                                   (profile.points()[i - 1].x - profile.points()[i].x) * (top - h0) / (h1 - h0));
        chord += (scale * profile.points()[i].x + r1) * (top - h0);
        rise += top - h0;
    }
    EXPECT_NEAR(rise, 1.0, 1e-9);
    EXPECT_NEAR(rowDarkness(grey, s, s.baseRow - 1), chord, 0.05);
}

INSTANTIATE_TEST_SUITE_P(LargeBondNumbers, FlatDrop,
                         testing::Values(FlatCase{5.0, 50.0, 400.0}, FlatCase{10.0, 40.0, 500.0},
                                         FlatCase{15.0, 20.0, 400.0}, FlatCase{30.0, 35.0, 300.0}));

// ---------------------------------------------------------------------------------------------------
// A reflection band above the substrate's dark face.

DropScene bandScene() {
    DropScene s;
    setBackdrop(s, Backdrop::DarkBlock);
    s.reflectionLevel = 70.0;
    s.angleDeg = 110.0;
    s.baseHalfWidth = 100.0;
    s.reflectionBand = 20.0;
    return s;
}

TEST(ReflectionBand, ShowsTheDropsMirrorImageInTheBandAboveTheDarkFace) {
    const DropScene s = bandScene();
    FrameTruth t;
    ASSERT_TRUE(truthOf(s, 1, t));
    // The contact line is at the top of the band, the surface under the drop.
    EXPECT_EQ(t.leftContact.y, s.baseRow);
    EXPECT_EQ(t.rightContact.y, s.baseRow);
    EXPECT_EQ(t.surfacePoint.y, s.baseRow);

    const cv::Mat grey = greyOf(meniskor::test::render(s));
    // Beside the drop the band is as bright as the background: only its lower edge, where the dark face
    // begins, shows.
    for (const int x : {10, 620}) {
        for (int y = 0; y < s.baseRow + 20; ++y) ASSERT_EQ(grey.at<uchar>(y, x), s.backgroundLevel) << x << ", " << y;
        for (int y = s.baseRow + 20; y < s.height; ++y)
            ASSERT_EQ(grey.at<uchar>(y, x), s.substrateLevel) << x << ", " << y;
    }
    // In the band the drop's mirror image, row for row; below it the face alone.
    int reflected = 0;
    for (int k = 0; k < 20; ++k)
        for (int x = 0; x < s.width; ++x) {
            const double above = coverage(grey, s, x, s.baseRow - 1 - k);
            const double below =
                (s.backgroundLevel - grey.at<uchar>(s.baseRow + k, x)) / (s.backgroundLevel - s.reflectionLevel);
            ASSERT_NEAR(below, above, 0.03) << "row offset " << k << ", column " << x;
            reflected += below > 0.5;
        }
    EXPECT_GT(reflected, 20 * 150);
    EXPECT_EQ(cv::countNonZero(grey.rowRange(s.baseRow + 20, s.height) != s.substrateLevel), 0);
}

TEST(ReflectionBand, TakesItsOwnLevelAndExcludesAMirror) {
    DropScene s = bandScene();
    s.bandLevel = 180.0;
    const cv::Mat grey = greyOf(meniskor::test::render(s));
    EXPECT_EQ(grey.at<uchar>(s.baseRow + 5, 10), 180);
    EXPECT_EQ(grey.at<uchar>(s.baseRow - 5, 10), s.backgroundLevel);
    s.reflection = true;
    EXPECT_FALSE(checkScene(s));
    s.reflection = false;
    s.reflectionLevel = 200.0;  // brighter than the band
    EXPECT_FALSE(checkScene(s));
}

// ---------------------------------------------------------------------------------------------------
// Blocks and steps beside the drop.

DropScene unevenScene() {
    DropScene s;
    setBackdrop(s, Backdrop::DarkBlock);
    s.width = 800;
    s.height = 600;
    s.baseRow = 300;
    s.centerX = 400.0;
    s.angleDeg = 95.0;
    s.baseHalfWidth = 120.0;
    s.blocks = Sides::Both;
    s.blockGap = 30.0;
    s.blockWidth = 40.0;
    s.blockHeight = 25.0;
    s.steps = Sides::Both;
    s.stepGap = 100.0;
    s.stepHeight = -20.0;
    return s;
}

TEST(UnevenSubstrate, BlocksStandBesideTheDropAndStepsMoveTheSurfaceBeyondTheirEdges) {
    const DropScene s = unevenScene();
    const cv::Mat grey = greyOf(meniskor::test::render(s));
    // Each block: 40 px of each of its 25 rows, from 150 to 190 px from the axis on either side; the
    // drop (widest 120.46 px from the axis) stays clear of it.
    for (int y = s.baseRow - 25; y < s.baseRow; ++y) {
        double left = 0, right = 0;
        for (int x = 0; x < 250; ++x) left += coverage(grey, s, x, y);
        for (int x = 550; x < 800; ++x) right += coverage(grey, s, x, y);
        EXPECT_NEAR(left, 40.0, 0.01) << "row " << y;
        EXPECT_NEAR(right, 40.0, 0.01) << "row " << y;
    }
    EXPECT_EQ(grey.at<uchar>(s.baseRow - 10, 230), s.dropLevel);
    EXPECT_EQ(grey.at<uchar>(s.baseRow - 10, 255), s.backgroundLevel);
    EXPECT_EQ(grey.at<uchar>(s.baseRow - 26, 230), s.backgroundLevel);
    // The surface: on row 300 up to the steps' edges 220 px from the axis, 20 rows lower beyond.
    for (const int x : {195, 605})
        EXPECT_NEAR(surfaceRowAt(grey, s, x, s.baseRow, s.substrateLevel), s.baseRow, 0.01) << x;
    for (const int x : {20, 170, 630, 780})
        EXPECT_NEAR(surfaceRowAt(grey, s, x, s.baseRow + 20, s.substrateLevel), s.baseRow + 20, 0.01) << x;
    // The truth is the drop's own surface.
    FrameTruth t;
    ASSERT_TRUE(truthOf(s, 1, t));
    EXPECT_EQ(t.leftContact, cv::Point2d(280.0, 300.0));
    EXPECT_EQ(t.rightContact, cv::Point2d(520.0, 300.0));
}

TEST(UnevenSubstrate, AMirrorShowsTheBlocksStandingOnTheStepBelow) {
    DropScene s = unevenScene();
    setBackdrop(s, Backdrop::Mirror);
    s.blocks = Sides::Right;
    s.blockGap = 120.0;  // beyond the step's edge: it stands 20 px lower
    const cv::Mat grey = greyOf(meniskor::test::render(s));
    const int x = 400 + 120 + 120 + 20;
    EXPECT_EQ(grey.at<uchar>(s.baseRow + 20 - 10, x), s.dropLevel);
    EXPECT_EQ(grey.at<uchar>(s.baseRow + 20 - 26, x), s.backgroundLevel);
    EXPECT_EQ(grey.at<uchar>(s.baseRow + 20 + 10, x), s.reflectionLevel);
    EXPECT_EQ(grey.at<uchar>(s.baseRow + 20 + 26, x), s.substrateLevel);
}

TEST(UnevenSubstrate, WhatWouldTouchTheDropIsRefused) {
    for (const auto& edit : {+[](DropScene& s) { s.blockGap = 0.0; }, +[](DropScene& s) { s.stepGap = 0.0; },
                             +[](DropScene& s) { s.blockGap = 90.0; }}) {
        DropScene s = unevenScene();
        edit(s);
        cv::Mat image;
        const meniskor::Status rendered = renderDrop(s, image);
        EXPECT_FALSE(rendered);
        EXPECT_FALSE(rendered.reason().empty());
    }
}

// ---------------------------------------------------------------------------------------------------
// A drop on a piece of surface tilted against the level substrate beside it.

TEST(LocalTilt, TheContactPointsLieOnTheTiltedPieceWhileTheSubstrateBesideStaysLevel) {
    DropScene s;
    s.angleDeg = 90.0;
    s.baseHalfWidth = 100.0;
    s.localTiltDeg = 5.0;
    s.localHalfLength = 130.0;
    const double c = std::cos(radians(5.0)), sn = std::sin(radians(5.0));
    FrameTruth t;
    ASSERT_TRUE(truthOf(s, 1, t));
    EXPECT_NEAR(t.leftContact.x, 320.0 - 100.0 * c, 1e-9);
    EXPECT_NEAR(t.leftContact.y, 240.0 + 100.0 * sn, 1e-9);
    EXPECT_NEAR(t.rightContact.x, 320.0 + 100.0 * c, 1e-9);
    EXPECT_NEAR(t.rightContact.y, 240.0 - 100.0 * sn, 1e-9);
    EXPECT_EQ(t.surfaceTiltDeg, 5.0);

    const cv::Mat grey = greyOf(meniskor::test::render(s));
    // Far from the drop the surface is level on row 240; on the piece, beyond the contact points, it
    // rises with the drop's.
    for (const int x : {20, 600}) EXPECT_NEAR(surfaceRowAt(grey, s, x, 240, s.substrateLevel), 240.0, 0.01) << x;
    for (const int x : {207, 432}) {
        const double y = 240.0 - (x + 0.5 - 320.0) * std::tan(radians(5.0));
        EXPECT_NEAR(surfaceRowAt(grey, s, x, y, s.substrateLevel), y, 0.02) << x;
    }
    // A 90-degree cap is the half disc about the foot of its axis, whatever the surface's tilt: rows
    // above both contact points are its chords.
    for (int y = 141; y < 228; ++y) {
        double chord = 0;
        for (int k = 0; k < 400; ++k) {
            const double dy = y + (k + 0.5) / 400 - 240.0;
            chord += 2.0 * std::sqrt(std::max(0.0, 100.0 * 100.0 - dy * dy)) / 400;
        }
        EXPECT_NEAR(rowDarkness(grey, s, y), chord, 0.03) << "row " << y;
    }
    // A piece shorter than the drop is refused.
    s.localHalfLength = 90.0;
    cv::Mat image;
    EXPECT_FALSE(renderDrop(s, image));
}

// ---------------------------------------------------------------------------------------------------

TEST(SceneChecks, TheNewFieldsAreCheckedToo) {
    using Edit = void (*)(DropScene&);
    const Edit edits[] = {
        [](DropScene& s) { s.rightAngleDeg = 0.0; },
        [](DropScene& s) { s.rightAngleDeg = 180.0; },
        [](DropScene& s) { s.rightHalfWidth = 100.0; },  // a free drop's follows from its angles
        [](DropScene& s) {
            s.needle = Needle::Holding;
            s.rightHalfWidth = -1.0;
        },
        [](DropScene& s) {
            s.needle = Needle::Holding;
            s.needleWidth = 50.0;
            s.rightHalfWidth = 20.0;
        },
        [](DropScene& s) {
            s.capillaryLength = 100.0;
            s.bond = 1.0;
        },
        [](DropScene& s) { s.capillaryLength = -1.0; },
        [](DropScene& s) { s.needleMeet = 0.0; },
        [](DropScene& s) { s.needleDepth = -1.0; },
        [](DropScene& s) {
            s.frontLit = true;
            s.needle = Needle::Holding;
        },
        [](DropScene& s) { s.reflectionBand = -1.0; },
        [](DropScene& s) { s.bandLevel = 300.0; },
        [](DropScene& s) {
            s.blocks = Sides::Left;
            s.blockWidth = 0.0;
        },
        [](DropScene& s) {
            s.steps = Sides::Right;
            s.stepGap = -1.0;
        },
        [](DropScene& s) { s.localTiltDeg = 46.0; },
        [](DropScene& s) { s.localHalfLength = -1.0; },
    };
    for (size_t i = 0; i < std::size(edits); ++i) {
        DropScene s;
        edits[i](s);
        const meniskor::Status valid = checkScene(s);
        EXPECT_FALSE(valid) << "edit " << i;
        EXPECT_FALSE(valid.reason().empty()) << "edit " << i;
    }
}

}  // namespace
