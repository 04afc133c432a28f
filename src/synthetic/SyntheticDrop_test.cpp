/*
 * Checks the drop renderer and the video writer against geometry worked out here from the circle
 * equation. Still scenes are rendered in memory, turned to grey or to a dark mask, and compared
 * row by row with the chords of that circle. Videos are written to a temporary directory of the
 * test's own, then read back: the frames through OpenCV, the truth rows as text and through
 * readTruthFile, each against the scene sceneForFrame gives for that index. Frame indices count
 * from 0 in the calls and from 1 in the truth file. Tests that change process-wide state, such as
 * the locale or OpenCV's log level, put it back before their assertions can return early.
 */
#include "synthetic/SyntheticDrop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "testing/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace meniskor::synthetic;

namespace {

constexpr double kPi = 3.14159265358979323846;
// The measuring program's default: dark when the equalised grey value is at most this.
constexpr int kThreshold = 110;
// The measuring program looks for the outline from this column inwards.
constexpr int kScanMargin = 50;

// The weights of this conversion add up to one, so a pixel with three equal channels keeps its
// level. The tests that compare grey values exactly with a scene's levels depend on that.
cv::Mat toGrey(const cv::Mat& bgr) {
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

/// The drop/background split the measuring program sees: 255 where dark.
cv::Mat darkMask(const cv::Mat& bgr) {
    cv::Mat equalised, mask;
    cv::equalizeHist(toGrey(bgr), equalised);
    // The inverted threshold gives 0 to values above kThreshold and 255 to the rest, so a value of
    // exactly 110 counts as dark.
    cv::threshold(equalised, mask, kThreshold, 255, cv::THRESH_BINARY_INV);
    return mask;
}

/// The circle of a cap with contact angle θ and footprint half-width a, worked out here from scratch
/// rather than taken from the renderer: R sin θ = a, and the centre is R cos θ below the surface.
struct Circle {
    // Coordinates are in pixels with y growing downwards, so the apex is at cy - r. The centre
    // lies above the surface for angles over 90 degrees: with 120 degrees, half-width 90 and
    // surface row 240, r is 103.9, cy is 188.0 and the apex is at 84.1.
    double cx, cy, r;
    double apexY() const { return cy - r; }
    double halfChord(double y) const {
        const double d = r * r - (y - cy) * (y - cy);
        // Outside the circle the value under the root is negative; returning 0 there keeps NaN out
        // of the chord comparisons.
        return d > 0 ? std::sqrt(d) : 0.0;
    }
};

Circle circleOf(const DropScene& s) {
    const double theta = s.angleDeg * kPi / 180.0;
    const double r = s.baseHalfWidth / std::sin(theta);
    // A negative centerX stands for the middle of the frame.
    const double cx = s.centerX < 0 ? s.width / 2.0 : s.centerX;
    // The cosine changes sign at 90 degrees, so the one formula puts the centre below the surface
    // for flat drops and above it for steep ones.
    return {cx, s.baseRow + r * std::cos(theta), r};
}

/// Compares the dark region of `mask` with the true drop outline. In every row from baseRow-1 up to the
/// apex, the first dark pixel scanning inwards from each side must lie within `tolerance` pixels of the
/// circle (where the outline slants, of the span it crosses inside the row); the inside of the drop must
/// be dark; every row wholly above the apex must be free of dark pixels. Returns the rows checked.
int expectOutlineMatches(const cv::Mat& mask, const DropScene& s, double tolerance) {
    const Circle c = circleOf(s);
    const double apexY = c.apexY();
    int checkedRows = 0;
    // The row that the apex falls inside is left out unless the apex is on its top edge. A drop
    // taller than the space above the surface is followed up to row 0: at 160 degrees and
    // half-width 60 the height is 340 px, which puts the apex about 100 rows above a 480-row
    // frame.
    for (int y = s.baseRow - 1; y >= std::max(0, static_cast<int>(std::ceil(apexY))); --y) {
        // Row y covers the span from y to y + 1, so the outline is evaluated at both edges of the
        // row and not at its centre.
        const double y0 = std::max<double>(y, apexY), y1 = y + 1.0;
        double chordMin = std::min(c.halfChord(y0), c.halfChord(y1));
        double chordMax = std::max(c.halfChord(y0), c.halfChord(y1));
        // The circle is widest at its centre line. When that line runs through the row, both edges
        // give chords a little too short, and the full radius has to be the upper bound.
        if (y0 <= c.cy && c.cy <= y1) chordMax = c.r;
        // Rows whose outline comes within 3 px of the scan start are skipped, because the scan
        // could begin inside the drop. For example, 160 degrees with half-width 90 and the axis at
        // 312.7 has its left edge near 49.7 in row 0, below the limit of 53. Skipped rows don't
        // count in the result.
        if (c.cx - chordMax < kScanMargin + 3 || c.cx + chordMax > s.width - kScanMargin - 3) continue;
        ++checkedRows;

        const uchar* row = mask.ptr<uchar>(y);
        // If a row has no dark pixel, left runs to the frame width and right to -1, and the edge
        // checks below then fail.
        int left = kScanMargin;
        while (left < s.width && row[left] == 0) ++left;
        int right = s.width - 1 - kScanMargin;
        while (right >= 0 && row[right] == 0) --right;
        // The last dark pixel ends one column further on: dark columns 100 to 199 give the edges
        // 100 and 200, a width of 100.
        const double leftEdge = left, rightEdge = right + 1.0;  // pixel boundaries
        EXPECT_GE(leftEdge, c.cx - chordMax - tolerance) << "row " << y;
        EXPECT_LE(leftEdge, c.cx - chordMin + tolerance) << "row " << y;
        EXPECT_GE(rightEdge, c.cx + chordMin - tolerance) << "row " << y;
        EXPECT_LE(rightEdge, c.cx + chordMax + tolerance) << "row " << y;

        // The interior test stays two pixels clear of the outline on both sides. With the axis at
        // 320 and chordMin 100 it covers columns 222 to 417; pixel 417 ends at 418, which is why
        // the right side subtracts 3. Near the apex the range can be empty, and then nothing is
        // tested.
        const int insideFrom = static_cast<int>(std::ceil(c.cx - chordMin)) + 2;
        const int insideTo = static_cast<int>(std::floor(c.cx + chordMin)) - 3;
        for (int x = insideFrom; x <= insideTo; ++x) {
            if (row[x] == 0) {
                ADD_FAILURE() << "light pixel inside the drop at row " << y << ", column " << x;
                break;
            }
        }
        // One bad row is enough, as its neighbours would mostly repeat the message. HasFailure
        // looks at the whole running test, so after an earlier failure, say in a previous video
        // frame, this returns after the first row it checks and the count stays low.
        if (testing::Test::HasFailure()) return checkedRows;
    }
    // This stops one row short of the apex's own row, which may be partly covered. It does nothing
    // when the apex is at or above the top of the frame.
    for (int y = 0; y <= static_cast<int>(std::floor(apexY)) - 1 && y < s.baseRow; ++y) {
        // The whole row is counted here, including the margin columns that the outline scan
        // ignores.
        const int darkCount = cv::countNonZero(mask.row(y));
        EXPECT_EQ(darkCount, 0) << "dark pixels in row " << y << " above the apex at " << apexY;
        if (darkCount) break;
    }
    return checkedRows;
}

// One way of degrading the picture, combined below with angles and half-widths. The outline has to
// be found to the same tolerance under each of them.
struct Look {
    const char* name;
    bool reflection;
    double blur, noise;
    double centerShift;  // pixels added to the middle column
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const Look& look, std::ostream* os) { *os << look.name; }

// The fractional shifts put the axis between pixel boundaries, for example at 312.7 in a 640-pixel
// frame, so the left and right edges are blended differently.
const Look kLooks[] = {
    {"sharp", false, 0.0, 0.0, 0.0},
    {"blurNoise", false, 1.0, 2.0, -7.3},
    {"blurNoiseReflection", true, 1.0, 2.0, 0.37},
};

using OutlineCase = std::tuple<double, double, Look>;

// Holds the check shared by both frame sizes; the parameter is angle, half-width and look.
class OutlineAfterEqualisation : public testing::TestWithParam<OutlineCase> {
protected:
    void check(int width, int height) {
        const auto& [angle, halfWidth, look] = GetParam();
        DropScene s;
        s.width = width;
        s.height = height;
        s.baseRow = height / 2;
        s.angleDeg = angle;
        s.baseHalfWidth = halfWidth;
        s.centerX = width / 2.0 + look.centerShift;
        s.reflection = look.reflection;
        s.blurSigma = look.blur;
        s.noiseSigma = look.noise;
        // A fixed seed gives the same noise in each run, so a failure can be repeated.
        s.noiseSeed = 17;
        const cv::Mat image = meniskor::test::render(s);
        ASSERT_EQ(image.type(), CV_8UC3);
        ASSERT_EQ(image.size(), cv::Size(width, height));
        // Requiring 10 rows keeps a case from passing because its rows were skipped. It is also
        // the most the flattest case can give: 20 degrees with half-width 60 is 10.58 px high,
        // which leaves rows 230 to 239 above a surface at row 240.
        EXPECT_GE(expectOutlineMatches(darkMask(image), s, 1.0), 10);
    }
};

// GoogleTest accepts letters, digits and underscores here, and the names must differ, as in
// angle20_half60_sharp. The casts drop fractions, so two angles such as 20.2 and 20.7 would get
// the same name.
std::string outlineName(const testing::TestParamInfo<OutlineCase>& info) {
    const auto& [angle, halfWidth, look] = info.param;
    return "angle" + std::to_string(static_cast<int>(angle)) + "_half" + std::to_string(static_cast<int>(halfWidth)) +
           "_" + look.name;
}

// A parameter list belongs to a fixture class, so each frame size needs a class of its own to have
// its own range of drops.
class Outline640 : public OutlineAfterEqualisation {};
class Outline1280 : public OutlineAfterEqualisation {};

TEST_P(Outline640, EqualisedThresholdFindsTheTrueOutline) { check(640, 480); }
TEST_P(Outline1280, EqualisedThresholdFindsTheTrueOutline) { check(1280, 720); }

// In 640×480 the steepest, widest drops fill more than ~40 % of the frame, past which no grey levels can
// keep the whole drop below the equalised threshold; those sizes are covered by the larger frame.
INSTANTIATE_TEST_SUITE_P(UpTo110Degrees, Outline640,
                         testing::Combine(testing::Values(20.0, 45.0, 70.0, 90.0, 110.0),
                                          testing::Values(60.0, 130.0, 200.0), testing::ValuesIn(kLooks)),
                         outlineName);
// Steep drops bulge far beyond their footprint, so this frame takes them only with small
// footprints: at 160 degrees a half-width of 90 already means a radius of 263 px.
INSTANTIATE_TEST_SUITE_P(SteepSmallDrops, Outline640,
                         testing::Combine(testing::Values(135.0, 160.0), testing::Values(60.0, 90.0),
                                          testing::ValuesIn(kLooks)),
                         outlineName);
INSTANTIATE_TEST_SUITE_P(AllAngles, Outline1280,
                         testing::Combine(testing::Values(20.0, 45.0, 70.0, 90.0, 110.0, 135.0, 160.0),
                                          testing::Values(60.0, 130.0, 200.0), testing::ValuesIn(kLooks)),
                         outlineName);

// A scene with the default frame, surface row and levels. The tests that use it expect blur, noise
// and reflection to be off unless they set them.
DropScene sharpScene(double angle, double halfWidth) {
    DropScene s;
    s.angleDeg = angle;
    s.baseHalfWidth = halfWidth;
    return s;
}

/// Drop area recovered from the grey levels of the rows above the surface, in pixels.
double darkArea(const cv::Mat& image, const DropScene& s) {
    const cv::Mat grey = toGrey(image);
    // A background pixel adds 0, a drop pixel 1 and an edge pixel the covered share: with 190
    // levels between the two, a pixel 95 levels below the background adds 0.5. Rows from baseRow
    // down are left out, as the darker substrate would be counted as drop.
    double area = 0;
    for (int y = 0; y < s.baseRow; ++y)
        for (int x = 0; x < s.width; ++x)
            area += (s.backgroundLevel - grey.at<uchar>(y, x)) / (s.backgroundLevel - s.dropLevel);
    return area;
}

class CapGeometry : public testing::TestWithParam<std::tuple<double, double>> {};

TEST_P(CapGeometry, AreaHeightAndRadiusAreThoseOfTheCircleSegment) {
    const auto [angle, halfWidth] = GetParam();
    const DropScene s = sharpScene(angle, halfWidth);
    const double theta = angle * kPi / 180.0, r = halfWidth / std::sin(theta);
    EXPECT_NEAR(dropRadius(s), r, 1e-9 * r);
    EXPECT_NEAR(dropHeight(s), r * (1.0 - std::cos(theta)), 1e-9 * r);
    // Segment area R²(θ − sin θ cos θ); rounding to 8 bits costs at most half a level per edge pixel.
    const double area = r * r * (theta - std::sin(theta) * std::cos(theta));
    // The relative part of the tolerance allows for the long edges of large drops and the constant
    // part for small ones. At 90 degrees and half-width 30 the area is 1413.7 px and the allowance
    // 4.8 px.
    EXPECT_NEAR(darkArea(meniskor::test::render(s), s), area, 0.002 * area + 2.0);
}

// darkArea sees only what is inside the frame, so these drops must fit above the surface. The
// tallest, 150 degrees with half-width 60, has a height of 223.9 px and the surface is at row 240;
// a larger one would lose area at the top.
INSTANTIATE_TEST_SUITE_P(FullyInFrame, CapGeometry,
                         testing::Combine(testing::Values(5.0, 20.0, 60.0, 90.0, 120.0, 150.0),
                                          testing::Values(30.0, 60.0)));

TEST(RenderDrop, EachRowIsDarkenedByTheAreaTheDropCoversInIt) {
    DropScene s = sharpScene(70.0, 150.0);
    // An axis off the pixel grid makes the two flanks cover different fractions of their edge
    // pixels.
    s.centerX = 301.3;
    const Circle c = circleOf(s);
    const cv::Mat g = toGrey(meniskor::test::render(s));
    int blended = 0;
    for (int y = static_cast<int>(std::ceil(c.apexY())); y < s.baseRow; ++y) {
        double chord = 0;  // mean chord length over the row, by the midpoint rule
        const int steps = 2000;
        // Each of the 2000 samples is taken at the middle of a thin strip of the row. This follows
        // the curvature near the apex, where the chord length changes quickly within one row.
        for (int k = 0; k < steps; ++k) chord += 2 * c.halfChord(y + (k + 0.5) / steps) / steps;
        double darkness = 0;
        for (int x = 0; x < s.width; ++x) {
            const int v = g.at<uchar>(y, x);
            darkness += (s.backgroundLevel - v) / (s.backgroundLevel - s.dropLevel);
            // Counts the pixels with a level between drop and background, the ones that carry the
            // partial coverage.
            blended += v != s.dropLevel && v != s.backgroundLevel;
        }
        // 8-bit rounding costs at most 0.5 / 190 per blended pixel.
        EXPECT_NEAR(darkness, chord, 0.03) << "row " << y;
    }
    // Over the 105 rows between the apex at 134.97 and the surface, this asks for more than 210
    // blended pixels, more than one per flank and row on average. A slanting outline crosses
    // several pixels in the rows near the apex.
    EXPECT_GT(blended, 2 * (s.baseRow - c.apexY()));
}

TEST(RenderDrop, DefaultSceneIsMirrorSymmetricAboutTheAxis) {
    DropScene s = sharpScene(70.0, 150.0);
    s.reflection = true;
    const cv::Mat image = meniskor::test::render(s);
    cv::Mat flipped, diff;
    // The axis at 320 is the boundary between columns 319 and 320, so the flip maps column x
    // exactly onto 639 - x.
    cv::flip(image, flipped, 1);
    cv::absdiff(image, flipped, diff);
    double maxDiff = 0;
    // minMaxLoc works on a single channel, so the three channels are laid out side by side first.
    cv::minMaxLoc(diff.reshape(1), nullptr, &maxDiff);
    EXPECT_LE(maxDiff, 1.0);
}

TEST(RenderDrop, OffCentreAxisMovesTheDrop) {
    DropScene centred = sharpScene(90.0, 100.0), moved = centred;
    moved.centerX = 200.0;  // 120 pixels left of the middle
    const cv::Mat a = toGrey(meniskor::test::render(centred)), b = toGrey(meniskor::test::render(moved));
    // The expected picture starts as plain background because moving the drop 120 columns to the
    // left leaves the last 120 columns without a source. The shift is a whole number of pixels, so
    // the edge blending must come out the same.
    cv::Mat shifted = cv::Mat(a.size(), a.type(), cv::Scalar(centred.backgroundLevel));
    a.colRange(120, a.cols).copyTo(shifted.colRange(0, a.cols - 120));
    // Below the surface those last columns hold substrate and not background. Taking these rows
    // from the moved image itself leaves them out of the comparison, which therefore covers only
    // the rows above the surface.
    b.rowRange(centred.baseRow, b.rows).copyTo(shifted.rowRange(centred.baseRow, b.rows));
    cv::Mat diff;
    cv::absdiff(shifted, b, diff);
    double maxDiff = 0;
    cv::minMaxLoc(diff, nullptr, &maxDiff);
    EXPECT_LE(maxDiff, 1.0);
}

TEST(RenderDrop, PartsHaveTheirGreyLevels) {
    DropScene s = sharpScene(90.0, 100.0);
    const cv::Mat g = toGrey(meniskor::test::render(s));
    const int x = s.width / 2, b = s.baseRow;
    EXPECT_EQ(g.at<uchar>(b - 50, x), s.dropLevel);         // inside the drop
    EXPECT_EQ(g.at<uchar>(b - 50, 20), s.backgroundLevel);  // beside it
    EXPECT_EQ(g.at<uchar>(b - 101, x), s.backgroundLevel);  // above the apex
    EXPECT_EQ(g.at<uchar>(b + 50, x), s.substrateLevel);    // no reflection
    // The comparison yields a mask that is set where a pixel differs, so a count of zero means the
    // rows below the surface hold nothing but substrate.
    EXPECT_EQ(cv::countNonZero(g.rowRange(b, g.rows) != s.substrateLevel), 0);
    // The surface is the top of row baseRow: row baseRow-1 is all drop across the footprint.
    EXPECT_EQ(g.at<uchar>(b - 1, x - 98), s.dropLevel);
    // The offsets differ by one because a pixel extends to the right of its index. The footprint
    // runs from 220 to 420: pixel 222 starts two px inside the left end and pixel 417 ends two px
    // inside the right one.
    EXPECT_EQ(g.at<uchar>(b - 1, x + 97), s.dropLevel);
    EXPECT_EQ(g.at<uchar>(b - 1, x - 102), s.backgroundLevel);
}

TEST(RenderDrop, ReflectionMirrorsTheDropAcrossTheSurface) {
    DropScene s = sharpScene(120.0, 90.0);
    s.reflection = true;
    const cv::Mat g = toGrey(meniskor::test::render(s));
    int reflected = 0;
    // Row k below the surface is paired with row k above it: k = 0 compares rows 240 and 239. The
    // frame must reach at least baseRow rows below the surface for this to stay in bounds.
    for (int k = 0; k < s.baseRow; ++k) {
        for (int x = 0; x < s.width; ++x) {
            // Both halves are converted to covered fractions before they are compared, since the
            // drop blends with the background while its mirror image blends with the substrate,
            // between other levels.
            const double above =
                (s.backgroundLevel - g.at<uchar>(s.baseRow - 1 - k, x)) / (s.backgroundLevel - s.dropLevel);
            const double below =
                (s.substrateLevel - g.at<uchar>(s.baseRow + k, x)) / (s.substrateLevel - s.reflectionLevel);
            ASSERT_NEAR(below, above, 0.03) << "row offset " << k << ", column " << x;
            reflected += below > 0.5;
        }
    }
    // Two empty halves would also match, so a real reflection of more than 1000 pixels is
    // required.
    EXPECT_GT(reflected, 1000);
    EXPECT_EQ(g.at<uchar>(s.baseRow + 20, s.width / 2), s.reflectionLevel);
}

/// Row and drop used to measure edge widths: the left flank of a wide 90° drop, 30 rows above the surface
/// so that the substrate stays out of reach of the blur. The outline there slants by dx/dy = 29.5 / 197.8.
constexpr int kFlankRowsAbove = 30;
// A row crosses the slanted edge over a longer distance than a line at right angles to it would.
// The factor is 200 / 197.8, about 1.011.
const double kFlankSlant = 1.0 / std::cos(std::atan(29.5 / std::sqrt(200.0 * 200.0 - 29.5 * 29.5)));

/// 10 %–90 % rise distance along the row, in pixels, of the grey profile across that flank.
double edgeWidth(double blur) {
    DropScene s = sharpScene(90.0, 200.0);
    s.blurSigma = blur;
    const cv::Mat g = toGrey(meniskor::test::render(s));
    // This is row 210, whose centre at 210.5 lies 29.5 px above the surface; that is the height
    // used in kFlankSlant.
    const int y = s.baseRow - kFlankRowsAbove;
    const double lo = s.dropLevel + 0.1 * (s.backgroundLevel - s.dropLevel);
    const double hi = s.dropLevel + 0.9 * (s.backgroundLevel - s.dropLevel);
    // Finds where the grey falls through a level on the way from the left to the axis, so only the
    // left flank is seen. A pixel's value is taken at its centre, hence the 0.5: with 200 at
    // column 100 and 100 at column 101, level 150 is crossed at 101.0.
    auto crossing = [&](double level) {
        for (int x = 20; x < s.width / 2; ++x) {
            const double v0 = g.at<uchar>(y, x), v1 = g.at<uchar>(y, x + 1);
            if (v0 >= level && v1 < level) return x + 0.5 + (v0 - level) / (v0 - v1);
        }
        return -1.0;
    };
    // Coming from the left, the 90 % level is crossed before the 10 % level, so the difference in
    // this order is positive.
    return crossing(lo) - crossing(hi);
}

TEST(RenderDrop, BlurWidensTheEdgeLikeAGaussian) {
    // Sharp: one blended pixel at most, so the interpolated rise spans under two pixel spacings · 0.8.
    EXPECT_LE(edgeWidth(0.0), 1.6);
    // A blurred step rises from 10 % to 90 % over 2·1.2816·σ, σ widened a little by the pixel's own
    // width (variance 1/12) and the row cutting the outline obliquely.
    for (double sigma : {1.0, 2.0, 4.0}) {
        // Independent spreads add as variances, which is why 1/12 goes under the root. For sigma 1
        // this gives about 2.70 px and for sigma 4 about 10.39 px.
        const double expected = 2 * 1.2816 * std::sqrt(sigma * sigma + 1.0 / 12) * kFlankSlant;
        EXPECT_NEAR(edgeWidth(sigma), expected, 0.25) << "sigma " << sigma;
    }
}

TEST(RenderDrop, NoiseHasTheRequestedSpreadAndFollowsTheSeed) {
    DropScene s = sharpScene(90.0, 100.0);
    s.noiseSigma = 5.0;
    s.noiseSeed = 3;
    const cv::Mat a = toGrey(meniskor::test::render(s));
    // The apex is at row 140, so these 64000 pixels are pure background. The random error of their
    // mean is 5 / sqrt(64000), about 0.02, a tenth of the tolerance used below.
    const cv::Rect background(0, 0, s.width, 100);  // above the apex
    cv::Scalar mean, stddev;
    cv::meanStdDev(a(background), mean, stddev);
    EXPECT_NEAR(mean[0], s.backgroundLevel, 0.2);
    EXPECT_NEAR(stddev[0], 5.0, 0.25);

    // The same scene and seed must give the same picture to the last level.
    EXPECT_EQ(cv::norm(a, toGrey(meniskor::test::render(s)), cv::NORM_INF), 0.0);
    s.noiseSeed = 4;
    // The summed difference must exceed half a level per pixel, so another seed has to change the
    // picture as a whole and not just a few pixels.
    EXPECT_GT(cv::norm(a, toGrey(meniskor::test::render(s)), cv::NORM_L1), 0.5 * a.total());
}

TEST(RenderDrop, DropHeightMatchesClosedForms) {
    // The height of a cap is its half-width times tan(angle / 2), which is 1, 1 / sqrt(3) and
    // sqrt(3) times for these three angles.
    EXPECT_NEAR(dropHeight(sharpScene(90.0, 120.0)), 120.0, 1e-9);
    EXPECT_NEAR(dropHeight(sharpScene(60.0, 120.0)), 120.0 / std::sqrt(3.0), 1e-9);
    EXPECT_NEAR(dropHeight(sharpScene(120.0, 120.0)), 120.0 * std::sqrt(3.0), 1e-9);
    EXPECT_NEAR(dropRadius(sharpScene(30.0, 50.0)), 100.0, 1e-9);
    DropScene s;
    s.width = 500;
    EXPECT_EQ(dropAxisX(s), 250.0);
    s.centerX = 12.5;
    EXPECT_EQ(dropAxisX(s), 12.5);
}

using SceneEdit = void (*)(DropScene&);

// Each parameter is a function that spoils an otherwise default scene. Only the refusal is tested
// and not which rule caused it, so the default scene has to stay valid for these cases to mean
// anything.
class InvalidScene : public testing::TestWithParam<SceneEdit> {};

TEST_P(InvalidScene, IsRejected) {
    DropScene s;
    GetParam()(s);
    const meniskor::Status valid = checkScene(s);
    EXPECT_FALSE(valid);
    EXPECT_FALSE(valid.reason().empty());
    cv::Mat image;
    // Rendering must refuse the scene by itself, without relying on the caller to have run
    // checkScene, and must leave the output image empty.
    EXPECT_FALSE(renderDrop(s, image));
    EXPECT_TRUE(image.empty());
}

INSTANTIATE_TEST_SUITE_P(
    EachField, InvalidScene,
    testing::Values([](DropScene& s) { s.angleDeg = 0.0; }, [](DropScene& s) { s.angleDeg = 180.0; },
                    [](DropScene& s) { s.angleDeg = -10.0; }, [](DropScene& s) { s.angleDeg = std::nan(""); },
                    [](DropScene& s) { s.width = 15; }, [](DropScene& s) { s.height = 15; },
                    [](DropScene& s) { s.width = 9000; }, [](DropScene& s) { s.baseHalfWidth = 0.0; },
                    [](DropScene& s) { s.baseRow = 0; }, [](DropScene& s) { s.baseRow = 480; },
                    [](DropScene& s) { s.blurSigma = -0.5; }, [](DropScene& s) { s.noiseSigma = -1.0; },
                    [](DropScene& s) { s.centerX = INFINITY; }, [](DropScene& s) { s.dropLevel = 300.0; },
                    [](DropScene& s) {
                        s.reflection = true;
                        // One level is enough: a reflection lighter than the substrate it lies on
                        // is refused.
                        s.reflectionLevel = s.substrateLevel + 1;
                    },
                    [](DropScene& s) { s.substrateLevel = s.backgroundLevel + 1; },
                    [](DropScene& s) { s.substrateLevel = s.dropLevel; }, [](DropScene& s) { s.jpegQuality = -1; },
                    [](DropScene& s) { s.jpegQuality = 101; }, [](DropScene& s) { s.rimWidth = 0.0; },
                    [](DropScene& s) { s.needleGap = std::nan(""); },
                    [](DropScene& s) {
                        s.frontLit = true;
                        s.needle = Needle::Inside;
                    },
                    [](DropScene& s) { s.dropLevel = s.backgroundLevel; }, [](DropScene& s) { s.bond = -0.1; },
                    [](DropScene& s) { s.bond = 100.5; }, [](DropScene& s) { s.bond = std::nan(""); },
                    [](DropScene& s) { s.tiltDeg = 45.5; }, [](DropScene& s) { s.tiltDeg = -46.0; },
                    [](DropScene& s) { s.tiltDeg = std::nan(""); }, [](DropScene& s) { s.needleWidth = -1.0; },
                    [](DropScene& s) {
                        s.needle = Needle::Above;
                        // A needle exactly as wide as the footprint is already too wide.
                        s.needleWidth = 2 * s.baseHalfWidth;
                    },
                    [](DropScene& s) {
                        // The automatic width, 0.3 x half-width but at least 3 px, is too wide for a
                        // footprint of 2 px.
                        s.needle = Needle::Inside;
                        s.baseHalfWidth = 1.0;
                    },
                    [](DropScene& s) { s.lightGradient = -1.0; },
                    [](DropScene& s) { s.lightGradient = s.backgroundLevel; }));

TEST(RenderDrop, SmallestFrameAndExtremeAnglesRender) {
    DropScene s;
    s.width = s.height = 16;
    s.baseRow = 8;
    s.baseHalfWidth = 4.0;
    // The ends of the range strain the geometry: with half-width 4 the radius is about 458 px at
    // both 0.5 and 179.5 degrees, while the height goes from 0.02 px to about 917 px in a frame of
    // 16 rows.
    for (double angle : {0.5, 90.0, 179.5}) {
        s.angleDeg = angle;
        const cv::Mat image = meniskor::test::render(s);
        EXPECT_EQ(image.size(), cv::Size(16, 16));
    }
}

TEST(TrueAngle, IsLinearFromFirstToLastFrame) {
    DropVideo video;
    video.scene.angleDeg = 70.0;
    video.angleEnd = 110.0;
    video.frames = 60;
    EXPECT_DOUBLE_EQ(trueAngleForFrame(video, 0), 70.0);
    EXPECT_DOUBLE_EQ(trueAngleForFrame(video, 59), 110.0);
    // The first and last frames carry the end values, so the divisor is frames - 1: frame 30 of 60
    // has 70 + 40 * 30 / 59 = 90.34 degrees.
    EXPECT_DOUBLE_EQ(trueAngleForFrame(video, 30), 70.0 + 40.0 * 30 / 59);
    EXPECT_DOUBLE_EQ(sceneForFrame(video, 30).angleDeg, trueAngleForFrame(video, 30));
    video.scene.noiseSeed = 7;
    // The frame index is added to the seed, 7 + 5 = 12, so the noise differs from frame to frame
    // and can still be reproduced.
    EXPECT_EQ(sceneForFrame(video, 5).noiseSeed, 12u);

    // With one frame there is no interval to divide by, and the start angle has to be returned.
    video.frames = 1;
    EXPECT_DOUBLE_EQ(trueAngleForFrame(video, 0), 70.0);
    video.frames = 10;
    // NaN as an end value means that the quantity keeps its start value.
    video.angleEnd = std::nan("");
    EXPECT_DOUBLE_EQ(trueAngleForFrame(video, 9), 70.0);
}

TEST(FrameScenes, HalfWidthAndPositionChangeLinearlyAndTheTruthFollows) {
    DropVideo video;
    video.frames = 5;
    video.scene.angleDeg = 60.0;
    video.angleEnd = 100.0;
    video.scene.baseHalfWidth = 100.0;
    video.halfWidthEnd = 60.0;
    video.scene.centerX = 300.0;
    video.centerXEnd = 340.0;
    video.scene.tiltDeg = 2.0;
    // Index 2 of 0 to 4 is halfway, so each quantity must be the mean of its two ends, whether it
    // grows like the angle or shrinks like the half-width.
    const DropScene middle = sceneForFrame(video, 2);
    EXPECT_DOUBLE_EQ(middle.angleDeg, 80.0);
    EXPECT_DOUBLE_EQ(middle.baseHalfWidth, 80.0);
    EXPECT_DOUBLE_EQ(middle.centerX, 320.0);
    EXPECT_DOUBLE_EQ(sceneForFrame(video, 4).baseHalfWidth, 60.0);
    EXPECT_DOUBLE_EQ(sceneForFrame(video, 4).centerX, 340.0);

    FrameTruth truth;
    ASSERT_TRUE(truthOf(middle, 3, truth));
    EXPECT_EQ(truth.frame, 3);
    EXPECT_DOUBLE_EQ(truth.leftAngleDeg, 80.0);
    EXPECT_DOUBLE_EQ(truth.rightAngleDeg, 80.0);
    // The contact points are 160 px apart along the surface. Tilted by 2 degrees, their horizontal
    // distance is 159.90 px.
    EXPECT_NEAR(truth.rightContact.x - truth.leftContact.x, 160.0 * std::cos(2.0 * kPi / 180), 1e-9);
    // The surface point is where the axis meets the surface, and the tilt leaves it in place.
    EXPECT_NEAR(truth.surfacePoint.x, 320.0, 1e-9);
    EXPECT_NEAR(truth.surfacePoint.y, 240.0, 1e-9);
    EXPECT_EQ(truth.surfaceTiltDeg, 2.0);
    EXPECT_NEAR(truth.height, dropHeight(middle), 1e-9);

    // A negative (middle) first position moves from the frame's middle.
    video.scene.centerX = -1.0;
    // The start is taken as 640 / 2 = 320, so halfway to 340 is 330. Interpolating from the
    // literal -1 would give 169.5.
    EXPECT_DOUBLE_EQ(sceneForFrame(video, 2).centerX, 330.0);
    // Without end values, nothing moves.
    video.halfWidthEnd = video.centerXEnd = std::nan("");
    EXPECT_DOUBLE_EQ(sceneForFrame(video, 4).baseHalfWidth, 100.0);
    EXPECT_DOUBLE_EQ(dropAxisX(sceneForFrame(video, 4)), 320.0);
}

// Gives each test an empty directory that is removed afterwards, so a test can show that a failed
// write left nothing behind by finding the directory empty.
class TempDir : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's files.
        dir_ = fs::temp_directory_path() / ("meniskor_synth_" + std::to_string(::getpid()) + "_" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // The name of a parameterised test contains a slash, so the path can need more than one
        // new level; create_directory would fail there.
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

// A file that cannot be opened gives an empty list, so tests check the number of lines before they
// index, except where the write has already been asserted.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Five frames from 70 to 110 degrees, which is 10 degrees per frame, with reflection, blur and
// noise switched on. The literal rows expected below depend on these values.
DropVideo sampleVideo(const std::string& path, const std::string& truthPath) {
    DropVideo video;
    video.scene.angleDeg = 70.0;
    video.angleEnd = 110.0;
    video.scene.reflection = true;
    video.scene.blurSigma = 1.0;
    video.scene.noiseSigma = 2.0;
    video.frames = 5;
    video.path = path;
    video.truthPath = truthPath;
    return video;
}

using VideoWriting = TempDir;

TEST_F(VideoWriting, WritesReadableFramesWhoseOutlineIsTheTrueOne) {
    const DropVideo video = sampleVideo(file("drop.avi"), file("drop.angles.txt"));
    const meniskor::Status written = writeDropVideo(video);
    ASSERT_TRUE(written) << written.reason();

    cv::VideoCapture capture(video.path);
    ASSERT_TRUE(capture.isOpened());
    // This is the count the container reports; the loop below counts the frames that can really be
    // decoded.
    EXPECT_EQ(capture.get(cv::CAP_PROP_FRAME_COUNT), 5.0);
    int frames = 0;
    for (cv::Mat frame; capture.read(frame); ++frames) {
        ASSERT_EQ(frame.size(), cv::Size(640, 480));
        // Compression moves grey levels a little; the outline must survive it.
        const DropScene truth = sceneForFrame(video, frames);
        EXPECT_GE(expectOutlineMatches(darkMask(frame), truth, 1.0), 10) << "frame " << frames;
    }
    EXPECT_EQ(frames, 5);

    const std::vector<std::string> lines = readLines(video.truthPath);
    // A line of parameters, a line of column names and one row for each of the five frames.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].rfind("#", 0), 0u);
    EXPECT_NE(lines[0].find("angle=70"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("angle-end=110"), std::string::npos) << lines[0];
    // The reader looks columns up by name in this line, so a renamed column would break the
    // reading of existing truth files.
    EXPECT_EQ(lines[1],
              "# columns = frame left_angle right_angle left_x left_y right_x right_y surface_x surface_y "
              "surface_tilt bond half_width height base left_phase right_phase volume area needle_width needle_meet "
              "capillary_length");
    // A level cap of half-width 150 in the middle of 640x480: height h = 150 tan(angle / 2), radius
    // R = 150 / sin(angle), volume pi h^2 (3R - h) / 3, area 2 pi R h; pinned (the half-width stays), no
    // needle, no gravity.
    EXPECT_EQ(lines[2],
              "1 70.000000 70.000000 170.000000 240.000000 470.000000 240.000000 320.000000 240.000000 0.000000 "
              "0.000000 150.000000 105.031131 300.000000 pinned pinned 4318776.888306 105342.434772 0.000000 nan inf");
    EXPECT_EQ(lines[3],
              "2 80.000000 80.000000 170.000000 240.000000 470.000000 240.000000 320.000000 240.000000 0.000000 "
              "0.000000 150.000000 125.864945 300.000000 pinned pinned 5492464.365842 120454.896196 0.000000 nan inf");
    EXPECT_EQ(lines[6].substr(0, 13), "5 110.000000 ");
    EXPECT_NE(lines[6].find(" 150.000000 214.222201 300.000000 "), std::string::npos) << lines[6];
}

// Writes numbers as in 1.234.567,5: a decimal comma and groups of three digits divided by points.
// A stream that takes up the global locale would spoil both the angles and the large volumes.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
    char do_thousands_sep() const override { return '.'; }
};

TEST_F(VideoWriting, TruthFileUsesADecimalPointWhateverTheLocale) {
    // The locale takes ownership of the facet, so it is not deleted here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    DropVideo video = sampleVideo(file("drop.avi"), file("drop.angles.txt"));
    video.frames = 3;
    video.scene.angleDeg = 1000.5 / 20;  // 50.025
    video.angleEnd = 52.5;
    const meniskor::Status written = writeDropVideo(video);
    // Restored before the first assertion, because a failing ASSERT returns at once and would
    // leave the comma locale to the tests that follow.
    std::locale::global(previous);
    ASSERT_TRUE(written) << written.reason();
    const std::vector<std::string> lines = readLines(video.truthPath);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("angle=50.025 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("angle-end=52.5 "), std::string::npos) << lines[0];
    EXPECT_EQ(lines[2].substr(0, 21), "1 50.025000 50.025000");
    EXPECT_NE(lines[2].find(" 150.000000 69.985994 300.000000 "), std::string::npos) << lines[2];
    // The middle of three frames has (50.025 + 52.5) / 2 = 51.2625 degrees.
    EXPECT_EQ(lines[3].substr(0, 21), "2 51.262500 51.262500");
    EXPECT_EQ(lines[4].substr(0, 21), "3 52.500000 52.500000");
}

TEST_F(VideoWriting, TruthFileInAGermanLocaleHasDecimalPointsAndReadsBack) {
    meniskor::test::ScopedLocale german("de_DE.UTF-8");
    // This has to come before the std::locale below, whose constructor throws when the system does
    // not have the locale.
    if (!german.ok()) GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
    // Making a named locale global also sets the C library's locale, so C number formatting and
    // parsing are put to the test along with the streams.
    const std::locale previous = std::locale::global(std::locale("de_DE.UTF-8"));
    DropVideo video = sampleVideo(file("drop.avi"), file("drop.angles.txt"));
    video.frames = 3;
    video.scene.angleDeg = 62.5;
    video.scene.bond = 0.75;
    video.scene.tiltDeg = -2.5;
    video.scene.baseHalfWidth = 90.5;
    video.halfWidthEnd = 100.25;
    video.scene.centerX = 300.25;
    const meniskor::Status written = writeDropVideo(video);
    std::vector<FrameTruth> rows;
    // The file is read while the German locale is still active, so the parser as well as the
    // writer has to ignore it.
    const meniskor::Status read = readTruthFile(video.truthPath, rows);
    std::locale::global(previous);
    ASSERT_TRUE(written) << written.reason();
    ASSERT_TRUE(read) << read.reason();

    const std::vector<std::string> lines = readLines(video.truthPath);
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].find(','), std::string::npos) << lines[i];
    EXPECT_NE(lines[0].find(" bond=0.75 tilt=-2.5 "), std::string::npos) << lines[0];
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        FrameTruth expected;
        ASSERT_TRUE(truthOf(sceneForFrame(video, i), i + 1, expected));
        EXPECT_EQ(rows[i].frame, i + 1);
        for (const auto& [got, want] : {std::pair{rows[i].leftAngleDeg, expected.leftAngleDeg},
                                        {rows[i].rightAngleDeg, expected.rightAngleDeg},
                                        {rows[i].leftContact.x, expected.leftContact.x},
                                        {rows[i].leftContact.y, expected.leftContact.y},
                                        {rows[i].rightContact.x, expected.rightContact.x},
                                        {rows[i].rightContact.y, expected.rightContact.y},
                                        {rows[i].surfacePoint.x, expected.surfacePoint.x},
                                        {rows[i].surfacePoint.y, expected.surfacePoint.y},
                                        {rows[i].surfaceTiltDeg, -2.5},
                                        {rows[i].bond, 0.75},
                                        {rows[i].halfWidth, expected.halfWidth},
                                        {rows[i].height, expected.height}})
            EXPECT_NEAR(got, want, 5e-7) << "frame " << i + 1;
    }
    EXPECT_NEAR(rows[2].halfWidth, 100.25, 1e-9);
}

struct TruthText {
    const char* name;
    const char* content;
    const char* reason;  ///< part of the failure's reason; null for a file that reads
};

void PrintTo(const TruthText& t, std::ostream* os) { *os << t.name; }

// TempDir already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class TruthFileReading : public TempDir, public testing::WithParamInterface<TruthText> {};

TEST_P(TruthFileReading, ReadsWhatIsCompleteAndNamesTheFault) {
    const TruthText& t = GetParam();
    meniskor::test::writeFile(file("truth.txt"), t.content);
    // The list starts with one row, which shows whether the reader replaces old content: two rows
    // must remain after a success and none after a failure.
    std::vector<FrameTruth> rows{FrameTruth{}};
    const meniskor::Status read = readTruthFile(file("truth.txt"), rows);
    if (!t.reason) {
        ASSERT_TRUE(read) << read.reason();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].frame, 2);
        EXPECT_EQ(rows[1].leftAngleDeg, 30.5);
        EXPECT_EQ(rows[1].rightContact.y, 7.0);
        EXPECT_EQ(rows[1].height, 12.0);
        // Files from before the later columns: those are unknown.
        EXPECT_TRUE(std::isnan(rows[1].volume));
        EXPECT_TRUE(std::isnan(rows[1].capillaryLength));
        EXPECT_EQ(rows[1].leftPhase, ContactPhase::Unknown);
        return;
    }
    EXPECT_FALSE(read);
    EXPECT_NE(read.reason().find(t.reason), std::string::npos) << read.reason();
    EXPECT_TRUE(rows.empty());
}

#define TRUTH_COLUMNS                                                                                              \
    "frame left_angle right_angle left_x left_y right_x right_y surface_x surface_y surface_tilt bond half_width " \
    "height"
// The required columns are 13, which is the number in the message for the short row. The reordered
// case shows that values are assigned by column name and that unknown columns are passed over.
INSTANTIATE_TEST_SUITE_P(
    Table, TruthFileReading,
    testing::Values(
        TruthText{"complete",
                  "# make-drop-video\n# columns = " TRUTH_COLUMNS "\n1 30 31 1 2 3 4 5 6 0 1 1.5 10\n"
                  "2 30.5 31 1 2 3 7 5 6 0 1 1.5 12\n",
                  nullptr},
        TruthText{"reorderedWithAnExtraColumn",
                  "# columns = height frame extra left_angle right_angle left_x left_y right_x right_y surface_x "
                  "surface_y surface_tilt bond half_width\n10 1 x 30 31 1 2 3 4 5 6 0 1 1.5\n"
                  "12 2 y 30.5 31 1 2 3 7 5 6 0 1 1.5\n",
                  nullptr},
        TruthText{"noColumnsLine", "# make-drop-video\n", "no \"# columns = \" line"},
        TruthText{"rowBeforeColumns", "1 30 31 1 2 3 4 5 6 0 1 1.5 10\n# columns = " TRUTH_COLUMNS "\n", "line 1"},
        TruthText{"missingColumn", "# columns = frame left_angle right_angle\n1 30 31\n", "no column left_x"},
        TruthText{"commaDecimal", "# columns = " TRUTH_COLUMNS "\n1 30,5 31 1 2 3 4 5 6 0 1 1.5 10\n",
                  "left_angle \"30,5\" is not a number"},
        TruthText{"shortRow", "# columns = " TRUTH_COLUMNS "\n1 30 31 1 2 3 4 5 6 0 1 1.5\n",
                  "line 2: 12 fields instead of 13"},
        TruthText{"badFrame", "# columns = " TRUTH_COLUMNS "\n-1 30 31 1 2 3 4 5 6 0 1 1.5 10\n",
                  "is not a frame number"}),
    [](const testing::TestParamInfo<TruthText>& info) { return std::string(info.param.name); });
#undef TRUTH_COLUMNS

TEST_F(VideoWriting, TheLaterColumnsReadBackWithPhasesAndNumbersThatAreNotFinite) {
    FrameTruth truth;
    truth.frame = 3;
    truth.base = 250.5;
    truth.leftPhase = ContactPhase::Receding;
    truth.rightPhase = ContactPhase::Advancing;
    truth.volume = 1.25e7;
    truth.area = 3.5e5;
    truth.needleWidth = 12.0;
    truth.needleMeet = std::nan("");
    truth.capillaryLength = INFINITY;
    // The column line and the row come from separate functions, and this round trip fails if their
    // order or number drifts apart.
    meniskor::test::writeFile(file("truth.txt"), "# columns = " + truthColumns() + "\n" + formatTruthRow(truth) + "\n");
    std::vector<FrameTruth> rows;
    const meniskor::Status read = readTruthFile(file("truth.txt"), rows);
    ASSERT_TRUE(read) << read.reason();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].frame, 3);
    EXPECT_EQ(rows[0].base, 250.5);
    EXPECT_EQ(rows[0].leftPhase, ContactPhase::Receding);
    EXPECT_EQ(rows[0].rightPhase, ContactPhase::Advancing);
    EXPECT_EQ(rows[0].volume, 1.25e7);
    EXPECT_EQ(rows[0].area, 3.5e5);
    EXPECT_EQ(rows[0].needleWidth, 12.0);
    // NaN is unequal to itself, so an equality check could not succeed here.
    EXPECT_TRUE(std::isnan(rows[0].needleMeet));
    EXPECT_EQ(rows[0].capillaryLength, INFINITY);

    std::string row = formatTruthRow(truth);
    // Both words have 8 letters. The left phase is the only one that is receding, so the message
    // must name left_phase.
    row.replace(row.find("receding"), 8, "slipping");
    meniskor::test::writeFile(file("truth.txt"), "# columns = " + truthColumns() + "\n" + row + "\n");
    // The rows still hold the result of the successful read, so finding them empty afterwards
    // shows that the failure cleared them.
    const meniskor::Status bad = readTruthFile(file("truth.txt"), rows);
    EXPECT_FALSE(bad);
    EXPECT_NE(bad.reason().find("left_phase \"slipping\""), std::string::npos) << bad.reason();
    EXPECT_TRUE(rows.empty());
}

TEST_F(VideoWriting, ReadingATruthFileThatIsNotThereNamesIt) {
    std::vector<FrameTruth> rows;
    const meniskor::Status read = readTruthFile(file("none.txt"), rows);
    EXPECT_FALSE(read);
    EXPECT_NE(read.reason().find("none.txt"), std::string::npos) << read.reason();
}

TEST_F(VideoWriting, RefusesOddFrameSizesThatTheWriterWouldShrink) {
    for (const auto& [width, height, named] :
         {std::tuple{51, 40, "width 51 is odd"}, {640, 481, "height 481 is odd"}}) {
        // Half-width 10 and a surface at half the height fit both frames, which leaves the odd
        // size as the thing to refuse.
        DropVideo video = sampleVideo(file("odd.avi"), file("odd.txt"));
        video.scene.width = width;
        video.scene.height = height;
        video.scene.baseRow = height / 2;
        video.scene.baseHalfWidth = 10.0;
        const std::string error = writeDropVideo(video).reason();
        EXPECT_NE(error.find(named), std::string::npos) << error;
        // The message must also give the size that would have come out, one less than the odd one:
        // 50 for 51 and 480 for 481.
        EXPECT_NE(error.find("it would write " + std::to_string(width % 2 ? width - 1 : height - 1)), std::string::npos)
            << error;
        EXPECT_TRUE(fs::is_empty(dir_));
    }
    // An odd size still renders in memory, at the size asked for.
    DropScene s;
    s.width = 51;
    s.height = 41;
    s.baseRow = 20;
    s.baseHalfWidth = 10.0;
    EXPECT_EQ(meniskor::test::render(s).size(), cv::Size(51, 41));
}

TEST_F(VideoWriting, WritesTheSizeItsTruthSays) {
    DropVideo video = sampleVideo(file("drop.avi"), file("drop.txt"));
    // Both sizes are even but not multiples of four, so padding or cropping to larger blocks would
    // show in the decoded frame.
    video.scene.width = 322;
    video.scene.height = 242;
    video.scene.baseRow = 121;
    video.scene.baseHalfWidth = 60.0;
    video.frames = 2;
    const meniskor::Status written = writeDropVideo(video);
    ASSERT_TRUE(written) << written.reason();
    cv::VideoCapture capture(video.path);
    cv::Mat frame;
    ASSERT_TRUE(capture.read(frame));
    EXPECT_EQ(frame.size(), cv::Size(322, 242));
    EXPECT_NE(readLines(video.truthPath)[0].find(" width=322 height=242 "), std::string::npos);
}

TEST_F(VideoWriting, NoTruthFileWhenNoneIsAsked) {
    DropVideo video = sampleVideo(file("drop.avi"), "");
    video.frames = 2;
    ASSERT_TRUE(writeDropVideo(video));
    EXPECT_TRUE(fs::exists(video.path));
    // Counts the directory entries; the video must be the only one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(VideoWriting, ReportsPathsThatCannotBeWritten) {
    DropVideo video = sampleVideo(file("missing/drop.avi"), "");
    meniskor::Status written = writeDropVideo(video);
    EXPECT_FALSE(written);
    EXPECT_NE(written.reason().find("missing/drop.avi"), std::string::npos) << written.reason();

    // Here the video could be written and only the truth file cannot. The check for an empty
    // directory at the end covers this case too, so the failure must not leave the video behind.
    video = sampleVideo(file("drop.avi"), file("missing/drop.txt"));
    written = writeDropVideo(video);
    EXPECT_FALSE(written);
    EXPECT_NE(written.reason().find("missing/drop.txt"), std::string::npos) << written.reason();

    video = sampleVideo(file("missing/drop.avi"), file("drop.txt"));
    written = writeDropVideo(video);
    EXPECT_FALSE(written);
    EXPECT_NE(written.reason().find("missing"), std::string::npos) << written.reason();
    EXPECT_TRUE(fs::is_empty(dir_)) << "no truth file without its video";
}

TEST_F(VideoWriting, ReportsACodecTheContainerCannotTake) {
    DropVideo video = sampleVideo(file("drop.avi"), file("drop.txt"));
    video.fourcc = "ZZZZ";
    // Each backend that declines logs an error of its own; only the returned message matters here.
    const auto previous = cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    const meniskor::Status written = writeDropVideo(video);
    // The log level belongs to the whole process and is put back before anything is checked.
    cv::utils::logging::setLogLevel(previous);
    EXPECT_FALSE(written);
    EXPECT_NE(written.reason().find("drop.avi"), std::string::npos) << written.reason();
    EXPECT_FALSE(fs::exists(video.truthPath));
}

TEST_F(VideoWriting, RejectsInvalidParametersWithoutWritingAnything) {
    DropVideo video = sampleVideo(file("drop.avi"), file("drop.txt"));
    // Only the end of the sequence is out of range while the first frame, at 70 degrees, is valid.
    // The whole video therefore has to be checked before a file is created.
    video.angleEnd = 180.0;
    const meniskor::Status written = writeDropVideo(video);
    EXPECT_FALSE(written);
    EXPECT_FALSE(written.reason().empty());
    EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
