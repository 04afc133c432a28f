// The scenes beyond the level spherical cap: drops flattened by gravity (Bond number), a tilted
// surface, the needle, uneven light, the substrates, a front-lit drop, an empty frame and JPEG, each
// checked against geometry worked out here from the Young–Laplace profile and plain trigonometry rather
// than taken from the renderer.

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "automatic/YoungLaplace.h"
#include "synthetic/SyntheticDrop.h"
#include "testing/support/TestSupport.h"

namespace {

using namespace meniskor::synthetic;
using meniskor::SessileProfile;

constexpr double kPi = 3.14159265358979323846;

double radians(double deg) { return deg * kPi / 180.0; }

cv::Mat greyOf(const cv::Mat& bgr) {
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

/// How much of pixel (x, y) the drop covers, from its grey level in a sharp render above the surface.
double coverage(const cv::Mat& grey, const DropScene& s, int x, int y) {
    return (s.backgroundLevel - grey.at<uchar>(y, x)) / (s.backgroundLevel - s.dropLevel);
}

/// The drop's outline as this test places it: the Young–Laplace profile scaled to the half-width,
/// standing on a surface through (cx, baseRow) that rises `tilt` degrees to the right.
struct ExpectedDrop {
    SessileProfile profile;
    double scale = 0, height = 0;
    cv::Point2d origin, along, up;

    ExpectedDrop(const DropScene& s) {
        EXPECT_TRUE(SessileProfile::compute(s.bond, radians(s.angleDeg), profile));
        scale = s.baseHalfWidth / profile.contactRadius();
        height = scale * profile.height();
        origin = {s.centerX < 0 ? s.width / 2.0 : s.centerX, static_cast<double>(s.baseRow)};
        const double t = radians(s.tiltDeg);
        along = {std::cos(t), -std::sin(t)};
        up = {-std::sin(t), -std::cos(t)};
    }
    cv::Point2d image(double r, double h) const { return origin + r * along + h * up; }
    /// The outline point at tangent angle phi on the side `sign` (+1 right, -1 left), and its outward
    /// normal.
    std::pair<cv::Point2d, cv::Point2d> outline(double phi, double sign) const {
        const meniskor::ProfilePoint p = profile.at(phi);
        const cv::Point2d point = image(sign * scale * p.x, height - scale * p.z);
        const cv::Point2d normal = sign * std::sin(phi) * along + std::cos(phi) * up;
        return {point, normal};
    }
};

/// Checks that the rendered outline lies where the profile puts it, at 60 points per side more than 7 px
/// above the surface. At each point a strip of 11 pixels crosses the outline (a column where the
/// outline runs more across than up, a row elsewhere); the drop's cover summed along the strip is the
/// length of its dark part, which puts the edge at the strip's centre line to about 0.01 px for an
/// outline drawn by area. Returns how many points were checked.
int expectOutlineOnProfile(const cv::Mat& grey, const DropScene& s, double tolerance) {
    const ExpectedDrop drop(s);
    int checked = 0;
    for (int k = 0; k <= 60; ++k) {
        const double phi = radians(s.angleDeg) * k / 60.0;
        for (const double sign : {-1.0, 1.0}) {
            const auto [point, normal] = drop.outline(phi, sign);
            const bool column = std::fabs(normal.y) >= std::fabs(normal.x);
            // Where the outline crosses the strip's centre line, from the profile near the point.
            const double centre = column ? std::floor(point.x) + 0.5 : std::floor(point.y) + 0.5;
            double expected = NAN;
            for (int j = -200; j < 200 && std::isnan(expected); ++j) {
                const double p0 = phi + j * 1e-4, p1 = p0 + 1e-4;
                if (p0 < 0 || p1 > radians(s.angleDeg)) continue;
                const cv::Point2d a = drop.outline(p0, sign).first, b = drop.outline(p1, sign).first;
                const double ca = column ? a.x : a.y, cb = column ? b.x : b.y;
                if ((ca - centre) * (cb - centre) > 0 || ca == cb) continue;
                const cv::Point2d at = a + (b - a) * ((centre - ca) / (cb - ca));
                expected = column ? at.y : at.x;
            }
            if (std::isnan(expected)) continue;
            // The strip from outside (along the normal) to inside.
            const int first = static_cast<int>(std::floor(expected)) - 5, last = first + 10;
            const int line = static_cast<int>(std::floor(centre));
            bool clear = true;
            double dark = 0.0;
            for (int i = first; i <= last; ++i) {
                const cv::Point2d pixel = column ? cv::Point2d(line + 0.5, i + 0.5) : cv::Point2d(i + 0.5, line + 0.5);
                clear = clear && (pixel - drop.origin).dot(drop.up) > 1.5 && pixel.x >= 0 && pixel.y >= 0 &&
                        pixel.x < s.width && pixel.y < s.height;
                if (clear) dark += coverage(grey, s, static_cast<int>(pixel.x), static_cast<int>(pixel.y));
            }
            if (!clear) continue;
            const double outwardComponent = column ? normal.y : normal.x;
            const double edge = outwardComponent < 0 ? last + 1 - dark : first + dark;
            EXPECT_NEAR(edge, expected, tolerance) << "phi " << phi * 180 / kPi << ", side " << sign;
            ++checked;
        }
    }
    return checked;
}

// ---------------------------------------------------------------------------------------------------

/// A drop of a Bond number, angle and half-width in a frame of 800x600.
using ShapeCase = std::tuple<double, double, double>;

class DropShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(DropShape, HeightToBaseWidthIsTheProfilesAndTheOutlineIsOnIt) {
    const auto [bond, angle, halfWidth] = GetParam();
    DropScene s;
    s.bond = bond;
    s.angleDeg = angle;
    s.baseHalfWidth = halfWidth;
    s.width = 800;
    s.height = 600;
    s.baseRow = 300;
    // The reference ratio: the cap's closed form at Bond number 0, else the profile's.
    double expectedRatio = std::tan(radians(angle) / 2.0) / 2.0;
    if (bond > 0) {
        SessileProfile profile;
        ASSERT_TRUE(SessileProfile::compute(bond, radians(angle), profile));
        expectedRatio = profile.height() / (2.0 * profile.contactRadius());
    }

    const cv::Mat grey = greyOf(meniskor::test::render(s));
    // The height: the drop's share of the two columns beside the axis, summed over the rows above the
    // surface (the outline is flat there to far below a pixel).
    double height = 0.0;
    for (int y = 0; y < s.baseRow; ++y) height += 0.5 * (coverage(grey, s, 399, y) + coverage(grey, s, 400, y));
    // The base: the mean chords of the 8 rows above the surface, extrapolated to the surface by a
    // parabola (the outline curves fast beside the contact of a steep drop).
    cv::Mat heights(8, 3, CV_64F), chords(8, 1, CV_64F), fit;
    for (int k = 0; k < 8; ++k) {
        double chord = 0;
        for (int x = 0; x < s.width; ++x) chord += coverage(grey, s, x, s.baseRow - 1 - k);
        const double h = k + 0.5;
        heights.at<double>(k, 0) = 1.0;
        heights.at<double>(k, 1) = h;
        heights.at<double>(k, 2) = h * h;
        chords.at<double>(k) = chord;
    }
    ASSERT_TRUE(cv::solve(heights, chords, fit, cv::DECOMP_SVD));
    const double base = fit.at<double>(0);

    EXPECT_NEAR(base, 2 * halfWidth, 0.01 * 2 * halfWidth);
    EXPECT_NEAR(height / base, expectedRatio, 0.01 * expectedRatio) << "height " << height << ", base " << base;
    EXPECT_GE(expectOutlineOnProfile(grey, s, 0.03), 60);
}

std::string shapeName(const testing::TestParamInfo<ShapeCase>& info) {
    const auto [bond, angle, halfWidth] = info.param;
    return "bond" + std::to_string(static_cast<int>(bond * 10)) + "tenths_angle" +
           std::to_string(static_cast<int>(angle)) + "_half" + std::to_string(static_cast<int>(halfWidth));
}

INSTANTIATE_TEST_SUITE_P(Table, DropShape,
                         testing::Values(ShapeCase{1.0, 120.0, 150.0}, ShapeCase{0.0, 120.0, 150.0},
                                         ShapeCase{2.0, 60.0, 200.0}, ShapeCase{0.5, 150.0, 60.0},
                                         ShapeCase{1.0, 30.0, 250.0}, ShapeCase{0.0, 20.0, 250.0}),
                         shapeName);

TEST(BondNumber, FlattensTheDropAndItsAreaIsTheProfiles) {
    DropScene cap;
    cap.angleDeg = 100.0;
    cap.baseHalfWidth = 120.0;
    DropScene flat = cap;
    flat.bond = 2.0;
    // Gravity lowers a drop of the same footprint and angle.
    EXPECT_LT(dropHeight(flat), 0.8 * dropHeight(cap));

    // The cross-section's area from the profile (twice the area between the right half and the
    // axis), against the darkness summed over the picture.
    const ExpectedDrop drop(flat);
    double area = 0.0;
    const auto& points = drop.profile.points();
    for (size_t i = 1; i < points.size(); ++i)
        area += (points[i].x + points[i - 1].x) * (points[i].z - points[i - 1].z);
    area *= drop.scale * drop.scale;
    const cv::Mat grey = greyOf(meniskor::test::render(flat));
    double darkness = 0.0;
    for (int y = 0; y < flat.baseRow; ++y)
        for (int x = 0; x < flat.width; ++x) darkness += coverage(grey, flat, x, y);
    EXPECT_NEAR(darkness, area, 0.001 * area);
}

// ---------------------------------------------------------------------------------------------------

/// Where the surface crosses column x, from the grey levels of rows near it in a column without the
/// drop: background above, substrate below, each pixel blended by area.
double surfaceRowAt(const cv::Mat& grey, const DropScene& s, int x, double nearY) {
    const int top = static_cast<int>(nearY) - 12, bottom = static_cast<int>(nearY) + 12;
    double y = top;
    for (int row = top; row < bottom; ++row)
        y += (grey.at<uchar>(row, x) - s.substrateLevel) / (s.backgroundLevel - s.substrateLevel);
    return y;
}

class VideoOfTiltedDrop : public testing::Test {
protected:
    meniskor::test::TempDir dir;
};

TEST_F(VideoOfTiltedDrop, StandsOnASurfaceRisingToTheRightWithTheTruthsContactPointsOnIt) {
    DropVideo video;
    video.scene.tiltDeg = 3.0;
    video.scene.angleDeg = 75.0;
    video.scene.bond = 0.5;
    video.scene.baseHalfWidth = 140.0;
    video.scene.centerX = 333.3;
    video.frames = 1;
    video.path = dir.file("tilt.avi");
    video.truthPath = dir.file("tilt.txt");
    const meniskor::Status written = writeDropVideo(video);
    ASSERT_TRUE(written) << written.reason();
    std::vector<FrameTruth> truth;
    ASSERT_TRUE(readTruthFile(dir.file("tilt.txt"), truth));
    ASSERT_EQ(truth.size(), 1u);
    const FrameTruth& t = truth[0];

    // The contact points: half-width along a surface through (333.3, 240) rising 3 degrees.
    const double c = std::cos(radians(3.0)), s = std::sin(radians(3.0));
    EXPECT_NEAR(t.leftContact.x, 333.3 - 140 * c, 1e-6);
    EXPECT_NEAR(t.leftContact.y, 240 + 140 * s, 1e-6);
    EXPECT_NEAR(t.rightContact.x, 333.3 + 140 * c, 1e-6);
    EXPECT_NEAR(t.rightContact.y, 240 - 140 * s, 1e-6);
    EXPECT_EQ(t.leftAngleDeg, 75.0);
    EXPECT_EQ(t.rightAngleDeg, 75.0);
    EXPECT_EQ(t.surfaceTiltDeg, 3.0);
    EXPECT_EQ(t.bond, 0.5);
    // Both lie on the surface line that the truth gives.
    const auto surfaceY = [&](double x) { return t.surfacePoint.y - (x - t.surfacePoint.x) * std::tan(radians(3.0)); };
    EXPECT_NEAR(t.leftContact.y, surfaceY(t.leftContact.x), 1e-6);
    EXPECT_NEAR(t.rightContact.y, surfaceY(t.rightContact.x), 1e-6);

    // The picture's surface, in columns beside the drop of the video's frame, is that line.
    cv::VideoCapture capture(video.path);
    cv::Mat frame;
    ASSERT_TRUE(capture.read(frame));
    const cv::Mat grey = greyOf(frame);
    for (const int x : {20, 60, 100, 560, 600, 620})
        EXPECT_NEAR(surfaceRowAt(grey, video.scene, x, surfaceY(x + 0.5)), surfaceY(x + 0.5), 0.15) << "column " << x;

    // The drop's outline is the profile turned with the surface.
    const cv::Mat sharp = greyOf(meniskor::test::render(video.scene));
    EXPECT_GE(expectOutlineOnProfile(sharp, video.scene, 0.03), 60);
}

TEST(Tilt, TurnsTheWholeSceneAboutTheContactLinesMiddle) {
    DropScene s;
    s.angleDeg = 130.0;
    s.baseHalfWidth = 90.0;
    s.bond = 1.0;
    s.tiltDeg = -12.0;
    s.centerX = 300.7;
    s.baseRow = 260;
    DropGeometry g;
    ASSERT_TRUE(dropGeometry(s, g));
    const ExpectedDrop drop(s);
    EXPECT_NEAR(g.height, drop.height, 1e-6);
    EXPECT_NEAR(cv::norm(g.apex - drop.image(0, drop.height)), 0.0, 1e-6);
    EXPECT_NEAR(cv::norm(g.leftContact - drop.image(-90, 0)), 0.0, 1e-9);
    EXPECT_NEAR(cv::norm(g.rightContact - drop.image(90, 0)), 0.0, 1e-9);
    // A surface falling to the right: the right contact lies lower in the picture.
    EXPECT_GT(g.rightContact.y, g.leftContact.y);
    EXPECT_GE(expectOutlineOnProfile(greyOf(meniskor::test::render(s)), s, 0.03), 60);
}

// ---------------------------------------------------------------------------------------------------

/// The share of row `y` that is dark, in pixels: the needle's width where only the needle crosses it.
double rowDarkness(const cv::Mat& grey, const DropScene& s, int y) {
    double sum = 0;
    for (int x = 0; x < s.width; ++x) sum += coverage(grey, s, x, y);
    return sum;
}

DropScene needleScene(Needle needle) {
    DropScene s;
    s.angleDeg = 80.0;
    s.baseHalfWidth = 100.0;
    s.needle = needle;
    s.centerX = 320.3;
    return s;
}

TEST(Needle, AboveEndsAGapAboveTheApex) {
    const DropScene s = needleScene(Needle::Above);
    const cv::Mat grey = greyOf(meniskor::test::render(s));
    const double height = dropHeight(s), apexY = s.baseRow - height;
    const double tipY = apexY - std::max(3.0, 0.15 * height);
    // From the top border down: the needle, 0.3 × half-width wide by default.
    for (const int y : {0, 5, static_cast<int>(tipY) - 2}) EXPECT_NEAR(rowDarkness(grey, s, y), 30.0, 0.02) << y;
    // The axis columns are dark down to the tip, then bright to the apex.
    double dark = 0;
    for (int y = 0; y < static_cast<int>(apexY) - 1; ++y)
        dark += 0.5 * (coverage(grey, s, 319, y) + coverage(grey, s, 320, y));
    EXPECT_NEAR(dark, tipY, 0.02);
    for (int y = static_cast<int>(std::ceil(tipY)); y < static_cast<int>(apexY); ++y)
        EXPECT_EQ(grey.at<uchar>(y, 320), s.backgroundLevel) << "row " << y;
}

TEST(Needle, InsideJoinsTheDropAndLeavesItsOutlineAlone) {
    DropScene s = needleScene(Needle::Inside);
    s.needleWidth = 12.5;
    const cv::Mat grey = greyOf(meniskor::test::render(s));
    const cv::Mat without = greyOf(meniskor::test::render(needleScene(Needle::None)));
    // One dark bar from the top border into the drop: no bright pixel on the axis above the surface.
    for (int y = 0; y < s.baseRow; ++y) EXPECT_EQ(grey.at<uchar>(y, 320), s.dropLevel) << "row " << y;
    EXPECT_NEAR(rowDarkness(grey, s, 3), 12.5, 0.02);
    // Away from the needle the picture is the drop's alone.
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (std::fabs(x + 0.5 - 320.3) > 12.5 / 2 + 1.0) {
                ASSERT_EQ(grey.at<uchar>(y, x), without.at<uchar>(y, x)) << x << ", " << y;
            }
}

TEST(Needle, TurnsWithTheSurface) {
    DropScene s = needleScene(Needle::Above);
    s.tiltDeg = 10.0;
    const cv::Mat grey = greyOf(meniskor::test::render(s));
    // Along the drop's axis, above the tip, the picture is the needle's.
    const ExpectedDrop drop(s);
    for (const double h : {drop.height + 40, drop.height + 120}) {
        const cv::Point2d onAxis = drop.image(0, h);
        EXPECT_EQ(grey.at<uchar>(static_cast<int>(onAxis.y), static_cast<int>(onAxis.x)), s.dropLevel);
        const cv::Point2d beside = drop.image(20, h);
        EXPECT_EQ(grey.at<uchar>(static_cast<int>(beside.y), static_cast<int>(beside.x)), s.backgroundLevel);
    }
}

// ---------------------------------------------------------------------------------------------------

TEST(LightGradient, DimsEveryLevelFromTheLeftBorderToTheRight) {
    DropScene s;
    s.lightGradient = 60.0;
    s.angleDeg = 90.0;
    s.baseHalfWidth = 100.0;
    const cv::Mat grey = greyOf(meniskor::test::render(s));
    const auto factor = [&](int x) { return 1.0 - 60.0 / s.backgroundLevel * x / (s.width - 1); };
    EXPECT_NEAR(grey.at<uchar>(0, 0), s.backgroundLevel, 0.5);
    EXPECT_NEAR(grey.at<uchar>(0, s.width - 1), s.backgroundLevel - 60.0, 0.5);
    for (int x = 0; x < s.width; x += 37) {
        EXPECT_NEAR(grey.at<uchar>(10, x), s.backgroundLevel * factor(x), 0.5) << x;
        EXPECT_NEAR(grey.at<uchar>(s.height - 10, x), s.substrateLevel * factor(x), 0.5) << x;
    }
    EXPECT_NEAR(grey.at<uchar>(200, 320), s.dropLevel * factor(320), 0.5);
}

// ---------------------------------------------------------------------------------------------------

TEST(Substrate, MirrorShowsTheDropTurnedOverTheTiltedSurfaceAndDarkShowsNone) {
    DropScene dark;
    dark.angleDeg = 110.0;
    dark.baseHalfWidth = 80.0;
    dark.bond = 0.5;
    dark.tiltDeg = 8.0;
    DropScene mirror = dark;
    mirror.reflection = true;
    const cv::Mat a = greyOf(meniskor::test::render(mirror)), b = greyOf(meniskor::test::render(dark));
    const ExpectedDrop drop(dark);
    // Pixels more than a pixel away from the surface: the drop's cover above it (dark substrate's
    // picture), the reflection's below it (the mirror's picture less the dark one's).
    double dropArea = 0, reflectionArea = 0;
    cv::Point2d dropSum, reflectionSum;
    int darkBelow = 0;
    for (int y = 0; y < b.rows; ++y)
        for (int x = 0; x < b.cols; ++x) {
            const cv::Point2d centre(x + 0.5, y + 0.5);
            const double height = (centre - drop.origin).dot(drop.up);
            if (height > 1.0) {
                const double cover =
                    (dark.backgroundLevel - b.at<uchar>(y, x)) / (dark.backgroundLevel - dark.dropLevel);
                dropArea += cover;
                dropSum += cover * centre;
            } else if (height < -1.0) {
                darkBelow += b.at<uchar>(y, x) != dark.substrateLevel;
                const double cover = (static_cast<double>(b.at<uchar>(y, x)) - a.at<uchar>(y, x)) /
                                     (dark.substrateLevel - dark.reflectionLevel);
                reflectionArea += cover;
                reflectionSum += cover * centre;
            }
        }
    EXPECT_EQ(darkBelow, 0) << "the dark substrate is one level";
    EXPECT_NEAR(reflectionArea, dropArea, 0.002 * dropArea);
    const cv::Point2d dropCentre = dropSum / dropArea, reflectionCentre = reflectionSum / reflectionArea;
    // The reflection's centre is the drop's mirrored across the surface line.
    const double h = (dropCentre - drop.origin).dot(drop.up);
    EXPECT_NEAR(cv::norm(reflectionCentre - (dropCentre - 2 * h * drop.up)), 0.0, 0.05);
}

// ---------------------------------------------------------------------------------------------------

TEST(Needle, AboveEndsTheGivenGapAboveTheApex) {
    DropScene s = needleScene(Needle::Above);
    s.needleGap = 20.0;
    const cv::Mat grey = greyOf(meniskor::test::render(s));
    const double apexY = s.baseRow - dropHeight(s);
    double dark = 0;
    for (int y = 0; y < static_cast<int>(apexY) - 1; ++y)
        dark += 0.5 * (coverage(grey, s, 319, y) + coverage(grey, s, 320, y));
    EXPECT_NEAR(dark, apexY - 20.0, 0.02);
}

// ---------------------------------------------------------------------------------------------------

TEST(EmptyFrame, ShowsTheSubstrateAndTheNeedleOnly) {
    DropScene s = needleScene(Needle::None);
    s.noDrop = true;
    s.reflection = true;
    const cv::Mat empty = greyOf(meniskor::test::render(s));
    EXPECT_EQ(cv::countNonZero(empty.rowRange(0, s.baseRow) != s.backgroundLevel), 0);
    EXPECT_EQ(cv::countNonZero(empty.rowRange(s.baseRow, s.height) != s.substrateLevel), 0);
    // A needle still ends where it would above the apex; without the drop nothing else is dark.
    s.needle = Needle::Above;
    s.needleGap = 10.0;
    const cv::Mat needle = greyOf(meniskor::test::render(s));
    const double tipY = s.baseRow - dropHeight(s) - 10.0;
    EXPECT_NEAR(rowDarkness(needle, s, static_cast<int>(tipY) - 2), 30.0, 0.02);
    EXPECT_NEAR(rowDarkness(needle, s, static_cast<int>(tipY) + 2), 0.0, 0.02);
    EXPECT_EQ(needle.at<uchar>(s.baseRow - 10, 320), s.backgroundLevel);
}

// ---------------------------------------------------------------------------------------------------

TEST(FrontLit, OnlyARimOfTheGivenWidthIsDark) {
    // A 90-degree cap: a half circle of radius 100 about the contact line's middle, whose normals run
    // through that middle, so the rim's inner edge is the circle of radius 97.
    DropScene s;
    s.angleDeg = 90.0;
    s.baseHalfWidth = 100.0;
    s.frontLit = true;
    s.rimWidth = 3.0;
    s.reflection = true;
    const cv::Mat grey = greyOf(meniskor::test::render(s));
    const int axis = s.width / 2;
    double axisDark = 0;
    for (int y = s.baseRow - 110; y < s.baseRow - 50; ++y) axisDark += coverage(grey, s, axis, y);
    EXPECT_NEAR(axisDark, 3.0, 0.01);
    // Across a row half-way up, each side's rim is as wide as the two circles are apart there.
    const double h = 49.5;
    const double rim = std::sqrt(100.0 * 100.0 - h * h) - std::sqrt(97.0 * 97.0 - h * h);
    EXPECT_NEAR(rowDarkness(grey, s, s.baseRow - 50), 2.0 * rim, 0.02);
    // Inside, the drop is as bright as the background, its reflection as the substrate; the rim runs
    // along the surface up to its width.
    EXPECT_EQ(grey.at<uchar>(s.baseRow - 50, axis), s.backgroundLevel);
    EXPECT_EQ(grey.at<uchar>(s.baseRow + 49, axis), s.substrateLevel);
    EXPECT_EQ(grey.at<uchar>(s.baseRow - 2, axis), s.dropLevel);
    EXPECT_EQ(grey.at<uchar>(s.baseRow + 1, axis), s.reflectionLevel);
}

// ---------------------------------------------------------------------------------------------------

TEST(Jpeg, CompressesTheNoisyFrameAtTheGivenQuality) {
    DropScene s;
    s.reflection = true;
    s.noiseSigma = 3.0;
    const cv::Mat plain = greyOf(meniskor::test::render(s));
    double previousError = 0;
    for (const int quality : {95, 60, 20}) {
        s.jpegQuality = quality;
        const cv::Mat compressed = greyOf(meniskor::test::render(s));
        std::vector<uchar> bytes;
        ASSERT_TRUE(cv::imencode(".jpg", plain, bytes, {cv::IMWRITE_JPEG_QUALITY, quality}));
        EXPECT_EQ(cv::norm(compressed, cv::imdecode(bytes, cv::IMREAD_GRAYSCALE), cv::NORM_INF), 0.0) << quality;
        const double error = cv::norm(compressed, plain, cv::NORM_L2);
        EXPECT_GT(error, previousError) << quality;
        previousError = error;
    }
}

// ---------------------------------------------------------------------------------------------------

TEST(Substrate, BrightMirrorShowsOnlyTheReflection) {
    DropScene s;
    s.angleDeg = 120.0;
    s.baseHalfWidth = 80.0;
    s.reflection = true;
    s.substrateLevel = s.backgroundLevel;
    ASSERT_TRUE(checkScene(s));
    const cv::Mat grey = greyOf(meniskor::test::render(s));
    // Beside the drop nothing marks the surface; below it the reflection does.
    for (const int x : {0, 100, s.width - 1})
        for (int y = 0; y < s.height; ++y) ASSERT_EQ(grey.at<uchar>(y, x), s.backgroundLevel) << x << ", " << y;
    EXPECT_EQ(grey.at<uchar>(s.baseRow + 20, s.width / 2), s.reflectionLevel);
    // Without the mirror the reflection's level is not used and need not lie below the substrate's.
    s.reflection = false;
    s.reflectionLevel = 250.0;
    EXPECT_TRUE(checkScene(s));
}

// ---------------------------------------------------------------------------------------------------

TEST(WidestHalfWidth, GivesTheHalfWidthOfADropThatWide) {
    for (const auto& [angle, bond] : {std::pair{40.0, 0.0}, std::pair{120.0, 0.0}, std::pair{150.0, 2.0}}) {
        DropScene s;
        s.angleDeg = angle;
        s.bond = bond;
        s.baseHalfWidth = baseHalfWidthForWidest(s, 90.0);
        DropGeometry geometry;
        ASSERT_TRUE(dropGeometry(s, geometry));
        // The profile's points are sampled more finely for a larger drop: its widest one moves a little.
        EXPECT_NEAR(geometry.widestHalfWidth, 90.0, 1e-3) << angle;
        if (bond == 0.0) {
            EXPECT_NEAR(s.baseHalfWidth, angle <= 90.0 ? 90.0 : 90.0 * std::sin(radians(angle)), 1e-9) << angle;
        }
    }
    DropScene s;
    EXPECT_TRUE(std::isnan(baseHalfWidthForWidest(s, 0.0)));
    s.angleDeg = 180.0;
    EXPECT_TRUE(std::isnan(baseHalfWidthForWidest(s, 90.0)));
}

// ---------------------------------------------------------------------------------------------------

TEST(SceneThatFits, GrowsTheFrameForSteepTiltedDropsAndKeepsItsSizeEven) {
    DropScene s;
    s.width = 642;
    s.height = 482;
    s.angleDeg = 160.0;
    s.baseHalfWidth = 150.0;
    s.bond = 0.5;
    s.tiltDeg = 3.0;
    s.needle = Needle::Above;
    const DropScene fitted = sceneThatFits(s);
    EXPECT_EQ(fitted.width % 2, 0);
    EXPECT_EQ(fitted.height % 2, 0);
    EXPECT_EQ(fitted.baseRow, fitted.height / 2);
    EXPECT_EQ(fitted.needle, Needle::Above);
    EXPECT_EQ(fitted.tiltDeg, 3.0);
    // The turned drop: its highest point 20 rows or more below the top, its widest well inside.
    const ExpectedDrop drop(fitted);
    double top = fitted.height, aside = 0;
    for (int k = 0; k <= 200; ++k)
        for (const double sign : {-1.0, 1.0}) {
            const cv::Point2d p = drop.outline(radians(s.angleDeg) * k / 200, sign).first;
            top = std::min(top, p.y);
            aside = std::max(aside, std::fabs(p.x - drop.origin.x));
        }
    EXPECT_GE(top, 20.0 - 1e-6);
    EXPECT_LT(top, 20.0 + 8.0);
    EXPECT_GE(fitted.width, 2.5 * aside + 100);
    EXPECT_LT(fitted.width, 2.5 * aside + 100 + 16);
}

}  // namespace
