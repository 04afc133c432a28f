#include "automatic/AutomaticMeasurer.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "synthetic/SyntheticDrop.h"

namespace {

using meniskor::AutomaticMeasurement;
using meniskor::AutomaticMeasurer;
using meniskor::AutomaticSettings;
using meniskor::SurfaceLine;
namespace sd = meniskor::synthetic;

using Substrate = sd::Backdrop;

/// A 640x480 scene of a drop of `angle` degrees and Bond number `bond`, 120 pixels at its widest, dark (25)
/// before a background of 215.
sd::DropScene scene(double angle, double bond, Substrate substrate = Substrate::DarkBlock) {
    sd::DropScene s;
    s.width = 640;
    s.height = 480;
    s.angleDeg = angle;
    s.bond = bond;
    s.centerX = 323.3;
    s.baseRow = 330;
    sd::setBackdrop(s, substrate);
    s.baseHalfWidth = sd::baseHalfWidthForWidest(s, 120);
    return s;
}

sd::DropScene degraded(sd::DropScene s, unsigned noisePattern = 1) {
    s.blurSigma = 1.0;
    s.noiseSigma = 3.0;
    s.jpegQuality = 90;
    s.noiseSeed = noisePattern;
    return s;
}

/// The scene's frame, and where its drop lies in `truth` when given.
cv::Mat render(const sd::DropScene& s, sd::DropGeometry* truth = nullptr) {
    cv::Mat image;
    const meniskor::Status status = sd::renderDrop(s, image);
    EXPECT_TRUE(status.ok()) << status.reason();
    if (truth) {
        EXPECT_TRUE(sd::dropGeometry(s, *truth).ok());
    }
    return image;
}

AutomaticMeasurement measure(const cv::Mat& frame, const AutomaticSettings& settings = {}) {
    AutomaticMeasurer measurer;
    AutomaticMeasurement m;
    const meniskor::Status status = measurer.measure(frame, settings, m);
    EXPECT_TRUE(status.ok()) << status.reason();
    return m;
}

/// `s` in the benchmark's frame: 1280 x 720, the surface on row 504, the axis a little off the middle.
sd::DropScene inWideFrame(sd::DropScene s) {
    s.width = 1280;
    s.height = 720;
    s.centerX = 647.3;
    s.baseRow = 504;
    return s;
}

/// A frame judged ok holds the true angle within each end's bar; any other is flagged as uncertain (keeping
/// its angles), or with `orTooSmall` as too small to measure.
void expectWithinBarsOrFlagged(const AutomaticMeasurement& m, double angle, bool orTooSmall = false) {
    if (m.ok) {
        EXPECT_NEAR(m.leftAngle, angle, m.leftError);
        EXPECT_NEAR(m.rightAngle, angle, m.rightError);
    } else {
        EXPECT_TRUE(m.reason.find("uncertain") != std::string::npos ||
                    (orTooSmall && m.reason.rfind("the drop is too small to measure", 0) == 0))
            << m.reason;
    }
}

struct DropCase {
    const char* what;
    sd::DropScene scene;
};

sd::DropScene tilted(sd::DropScene s, double degrees) {
    s.tiltDeg = degrees;
    return s;
}

/// Uneven light, ±25 % about the middle: the background falls from 255 at the left border to 153 at the
/// right, and every other level with it.
sd::DropScene unevenlyLit(sd::DropScene s) {
    const bool brightMirror = s.substrateLevel == s.backgroundLevel;
    s.backgroundLevel = 255;
    if (brightMirror) s.substrateLevel = s.backgroundLevel;
    s.lightGradient = 102;
    return s;
}

/// A needle 16 pixels wide whose tip is `gap` pixels above the apex, or inside the drop when `gap` is
/// negative.
sd::DropScene withNeedle(sd::DropScene s, double gap) {
    s.needle = gap < 0 ? sd::Needle::Inside : sd::Needle::Above;
    s.needleGap = gap;
    s.needleWidth = 16;
    return s;
}

sd::DropScene blurred(sd::DropScene s, double sigma) {
    s.blurSigma = sigma;
    return s;
}

class RenderedDrop : public ::testing::TestWithParam<DropCase> {};

// Nothing but the frame is given: the surface is found, the profile fitted, and angles, Bond number and
// surface come out as rendered.
TEST_P(RenderedDrop, IsMeasuredAsRendered) {
    const DropCase& c = GetParam();
    sd::DropGeometry truth;
    const cv::Mat frame = render(c.scene, &truth);
    const AutomaticMeasurement m = measure(frame);
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(m.ok) << m.reason;
    EXPECT_NEAR(m.leftAngle, c.scene.angleDeg, 0.5);
    EXPECT_NEAR(m.rightAngle, c.scene.angleDeg, 0.5);
    EXPECT_NEAR(m.bond, c.scene.bond, 0.15);
    EXPECT_NEAR(m.r0Px, truth.apexRadius, 0.02 * truth.apexRadius);
    ASSERT_TRUE(m.surfaceFound);
    EXPECT_NEAR(m.tiltDeg, c.scene.tiltDeg, 0.15);
    // The true contact points lie on the surface line found, and the contacts found next to them.
    EXPECT_NEAR(meniskor::heightAboveSurface(m.surface, truth.leftContact), 0.0, 0.3);
    EXPECT_NEAR(meniskor::heightAboveSurface(m.surface, truth.rightContact), 0.0, 0.3);
    EXPECT_NEAR(cv::norm(m.leftContact - truth.leftContact), 0.0, 1.0);
    EXPECT_NEAR(cv::norm(m.rightContact - truth.rightContact), 0.0, 1.0);
    EXPECT_LT(m.rmsPx, 0.3);
    EXPECT_GT(m.outlinePoints, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RenderedDrop,
    ::testing::Values(
        // A lens blurs a little: on a perfectly sharp frame whose surface lies exactly on a pixel border,
        // this flat drop's Bond number comes out 0.29 (its angles within 0.2 degrees); with blur 0.7 and on
        // larger drops it is within 0.05.
        DropCase{"dark, 30 degrees, Bo 0.5, blur 0.7", blurred(scene(30, 0.5), 0.7)},
        DropCase{"dark, 90 degrees, Bo 0", degraded(scene(90, 0.0))},
        DropCase{"dark, 120 degrees, Bo 1, tilted 3 degrees", degraded(tilted(scene(120, 1.0), 3.0))},
        DropCase{"dark, 160 degrees, Bo 2", degraded(scene(160, 2.0))},
        DropCase{"dark, 60 degrees, Bo 1, light gradient", degraded(unevenlyLit(scene(60, 1.0)))},
        DropCase{"dark, 100 degrees, Bo 0.5, needle in the drop", degraded(withNeedle(scene(100, 0.5), -10))},
        DropCase{"mirror, 45 degrees, Bo 1", degraded(scene(45, 1.0, Substrate::Mirror))},
        DropCase{"mirror, 95 degrees, Bo 0.5, tilted -3 degrees",
                 degraded(tilted(scene(95, 0.5, Substrate::Mirror), -3.0))},
        DropCase{"mirror, 150 degrees, Bo 2, tilted 3 degrees",
                 degraded(tilted(scene(150, 2.0, Substrate::Mirror), 3.0))},
        DropCase{"mirror, 75 degrees, Bo 0, needle above", degraded(withNeedle(scene(75, 0.0, Substrate::Mirror), 20))},
        DropCase{"mirror, 110 degrees, Bo 0.5, needle in the drop, its reflection to the bottom",
                 degraded(withNeedle(scene(110, 0.5, Substrate::Mirror), -10))},
        DropCase{"bright mirror, 40 degrees, Bo 0.5", degraded(scene(40, 0.5, Substrate::BrightMirror))},
        DropCase{"bright mirror, 130 degrees, Bo 1, tilted 2 degrees",
                 degraded(tilted(scene(130, 1.0, Substrate::BrightMirror), 2.0))}));

// The drops that make-drop-video writes stand on a substrate lighter than the drop and darker than the
// background, without a reflection. Above 90 degrees the drop's equator is mirror-symmetric like a drop
// on a mirror; the surface is still the substrate's edge, level or tilted.
struct SubstrateCase {
    double angle;
    double tilt;
};

class LighterSubstrate : public ::testing::TestWithParam<SubstrateCase> {};

/// A drop 220 pixels across its contact line on the renderer's lighter substrate, blurred and noisy.
sd::DropScene onLighterSubstrate(double angle, double bond) {
    sd::DropScene scene;
    scene.angleDeg = angle;
    scene.bond = bond;
    scene.baseHalfWidth = 110;
    scene.baseRow = 300;
    scene.blurSigma = 1.0;
    scene.noiseSigma = 3.0;
    return scene;
}

TEST_P(LighterSubstrate, SurfaceIsTheSubstratesEdge) {
    sd::DropScene scene = onLighterSubstrate(GetParam().angle, 1.0);
    scene.tiltDeg = GetParam().tilt;
    cv::Mat frame;
    ASSERT_TRUE(sd::renderDrop(scene, frame).ok());
    sd::DropGeometry truth;
    ASSERT_TRUE(sd::dropGeometry(scene, truth).ok());
    const AutomaticMeasurement m = measure(frame);
    EXPECT_TRUE(m.ok) << m.reason;
    EXPECT_EQ(m.surfaceMethod, "substrate edge");
    EXPECT_NEAR(m.leftAngle, scene.angleDeg, 0.5);
    EXPECT_NEAR(m.rightAngle, scene.angleDeg, 0.5);
    EXPECT_NEAR(m.tiltDeg, scene.tiltDeg, 0.15);
    EXPECT_NEAR(meniskor::heightAboveSurface(m.surface, truth.leftContact), 0.0, 0.3);
    EXPECT_NEAR(meniskor::heightAboveSurface(m.surface, truth.rightContact), 0.0, 0.3);
}

INSTANTIATE_TEST_SUITE_P(Table, LighterSubstrate,
                         ::testing::Values(SubstrateCase{60, 0}, SubstrateCase{90, 0}, SubstrateCase{120, 0},
                                           SubstrateCase{90, 2}, SubstrateCase{120, 2}, SubstrateCase{150, -2}));

// A steep drop on a lighter substrate whose foot stays out of the mask for a few rows above the substrate's
// edge (here its image in a band of reflection 3 rows high, lighter than the mask's level): the edge beside
// it is still the surface it stands on, and the bars reach the angles at the drop's lowest dark row too.
// Before, the edge was refused for lying 3 rows below the drop, and the mirror-symmetric equator was taken
// for the surface: about 90 degrees, judged ok, for a drop of 135. Where the step from the drop's level to
// its image's shows in the grey inside the drop (fitted with the blur measured beside it), the band's top is
// found instead, at the contacts.
TEST(AutomaticMeasurer, ASteepDropEndingAFewRowsAboveALighterSubstratesEdgeStandsOnIt) {
    for (const double angle : {120.0, 135.0, 150.0}) {
        SCOPED_TRACE("angle " + std::to_string(angle));
        sd::DropScene scene = onLighterSubstrate(angle, 0.5);
        scene.reflectionBand = 3.0;
        scene.reflectionLevel = 160.0;
        sd::DropGeometry truth;
        const cv::Mat frame = render(scene, &truth);
        const AutomaticMeasurement m = measure(frame);
        if (m.surfaceMethod == "reflection band") {
            EXPECT_NEAR(meniskor::heightAboveSurface(m.surface, truth.leftContact), 0.0, 0.5);
            EXPECT_NEAR(meniskor::heightAboveSurface(m.surface, truth.rightContact), 0.0, 0.5);
        } else {
            EXPECT_EQ(m.surfaceMethod, "substrate edge");
            EXPECT_NEAR(meniskor::heightAboveSurface(m.surface, truth.leftContact), 0.0, 3.5);
        }
        // The contacts may stand anywhere between the drop's lowest dark row and the edge: the bars hold both.
        EXPECT_NEAR(m.leftAngle, angle, m.leftError);
        EXPECT_NEAR(m.rightAngle, angle, m.rightError);
        if (!m.ok) {
            EXPECT_NE(m.reason.find("uncertain by"), std::string::npos) << m.reason;
        }
    }
}

// Pictures without a silhouette give no angle and say why, instead of a confident number.
TEST(AutomaticMeasurer, FlagsPicturesWithoutADrop) {
    sd::DropScene transparent = degraded(scene(90, 0.5));
    transparent.frontLit = true;
    transparent.rimWidth = 3.0;
    sd::DropScene empty = degraded(scene(90, 0.5));
    empty.noDrop = true;
    sd::DropScene needleOnly = withNeedle(empty, 20);
    sd::DropScene emptyMirror = degraded(scene(90, 0.5, Substrate::Mirror));
    emptyMirror.noDrop = true;
    const cv::Mat uniform(480, 640, CV_8UC3, cv::Scalar(200, 200, 200));
    const struct {
        const char* what;
        cv::Mat frame;
    } cases[] = {{"front-lit transparent drop", render(transparent)},
                 {"empty frame on a dark substrate", render(empty)},
                 {"needle only", render(needleOnly)},
                 {"empty frame on a mirror", render(emptyMirror)},
                 {"uniform grey", uniform}};
    for (const auto& c : cases) {
        const AutomaticMeasurement m = measure(c.frame);
        EXPECT_FALSE(m.ok) << c.what;
        EXPECT_TRUE(std::isnan(m.leftAngle)) << c.what << ": " << m.leftAngle;
        EXPECT_TRUE(std::isnan(m.rightAngle)) << c.what << ": " << m.rightAngle;
        EXPECT_FALSE(m.reason.empty()) << c.what;
        EXPECT_EQ(m.reason.find('\n'), std::string::npos) << c.what;
    }
}

// A drop too tall for the frame, cut by its top border, is measured by its ends or says that it touches the
// border (it was "no drop found" where the substrate is lighter than the drop); a frame holding only a
// needle from the top is no such drop.
TEST(AutomaticMeasurer, ADropCutByTheTopBorderIsMeasuredByItsEndsOrSaysItTouchesTheBorder) {
    sd::DropScene lighter = onLighterSubstrate(150, 0.5);
    lighter.baseRow = 200;
    const AutomaticMeasurement cut = measure(render(lighter));
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.reason, "the drop touches the border of the searched area");
    EXPECT_TRUE(std::isnan(cut.leftAngle));
    // On a mirror the ends and their reflections are there: measured.
    sd::DropScene mirror = degraded(scene(150, 0.5, Substrate::Mirror));
    mirror.baseRow = 200;
    const AutomaticMeasurement m = measure(render(mirror));
    if (m.ok) {
        EXPECT_NEAR(m.leftAngle, 150.0, std::max(0.6, m.leftError));
        EXPECT_NEAR(m.rightAngle, 150.0, std::max(0.6, m.rightError));
    } else {
        EXPECT_EQ(m.reason, "the drop touches the border of the searched area");
    }
    sd::DropScene empty = onLighterSubstrate(90, 0.5);
    empty.noDrop = true;
    const AutomaticMeasurement needleOnly = measure(render(withNeedle(empty, 20)));
    EXPECT_FALSE(needleOnly.ok);
    EXPECT_EQ(needleOnly.reason.find("touches the border"), std::string::npos) << needleOnly.reason;
}

// A larger dark object beside the drop hides it from the search; a region of interest around the drop
// finds it, in the frame's coordinates.
TEST(AutomaticMeasurer, SearchesOnlyTheRegionOfInterest) {
    sd::DropScene s = degraded(scene(70, 0.5));
    s.centerX = 420;
    sd::DropGeometry truth;
    cv::Mat frame = render(s, &truth);
    cv::rectangle(frame, cv::Rect(20, 60, 200, 230), cv::Scalar(25, 25, 25), cv::FILLED);
    const AutomaticMeasurement without = measure(frame);
    EXPECT_FALSE(without.ok && std::abs(without.leftAngle - 70.0) < 1.0) << without.reason;

    AutomaticSettings settings;
    settings.roi = cv::Rect(260, 120, 380, 300);
    const AutomaticMeasurement with = measure(frame, settings);
    EXPECT_TRUE(with.ok) << with.reason;
    EXPECT_NEAR(with.leftAngle, 70.0, 0.5);
    EXPECT_NEAR(with.rightAngle, 70.0, 0.5);
    EXPECT_NEAR(cv::norm(with.leftContact - truth.leftContact), 0.0, 1.0);
    EXPECT_NEAR(meniskor::heightAboveSurface(with.surface, truth.rightContact), 0.0, 0.3);
    for (const cv::Point2d& p : with.outline) EXPECT_TRUE(settings.roi->contains(p)) << p;
}

// A given surface line is used as it is: the contact points lie on it, and a line two pixels higher gives
// the angles of the outline two pixels higher.
TEST(AutomaticMeasurer, UsesAGivenSurfaceLine) {
    sd::DropGeometry truth;
    const cv::Mat frame = render(degraded(tilted(scene(110, 1.0, Substrate::Mirror), 2.0)), &truth);
    AutomaticSettings settings;
    settings.surface = SurfaceLine{truth.leftContact, truth.rightContact};
    const AutomaticMeasurement exact = measure(frame, settings);
    EXPECT_TRUE(exact.ok) << exact.reason;
    EXPECT_EQ(exact.surfaceMethod, "given");
    EXPECT_NEAR(exact.leftAngle, 110.0, 0.5);
    EXPECT_NEAR(exact.rightAngle, 110.0, 0.5);
    EXPECT_NEAR(exact.tiltDeg, 2.0, 1e-9);

    const cv::Point2d up = 2.0 * meniskor::surfaceUp(*settings.surface);
    settings.surface = SurfaceLine{truth.leftContact + up, truth.rightContact + up};
    const AutomaticMeasurement higher = measure(frame, settings);
    EXPECT_NEAR(meniskor::heightAboveSurface(*settings.surface, higher.leftContact), 0.0, 1e-6);
    EXPECT_NEAR(meniskor::heightAboveSurface(*settings.surface, higher.rightContact), 0.0, 1e-6);
    // Above 90 degrees the outline leans outwards going up: the angle there is smaller.
    EXPECT_LT(higher.leftAngle, exact.leftAngle - 0.3);
    EXPECT_LT(higher.rightAngle, exact.rightAngle - 0.3);
}

// The frames of a video are measured from what the earlier frames left (a window around the drop, the
// surface, the levels, the last fit): with the results of frames measured each on their own, but for the
// noise of the surface and the levels, which a video takes from its first frame.
// A frame's result is the frame's own: measured after other frames, in another order, again under
// another frame number or by a fresh measurer, it gives the same angles, bars and verdict to the last bit.
TEST(AutomaticMeasurer, AFramesResultDoesNotDependOnWhatWasMeasuredBefore) {
    for (const Substrate substrate : {Substrate::DarkBlock, Substrate::Mirror, Substrate::BrightMirror}) {
        std::vector<cv::Mat> frames;
        for (int frame = 0; frame < 3; ++frame)
            frames.push_back(render(degraded(scene(80 + 15 * frame, 0.8, substrate), 10 + frame)));
        AutomaticMeasurer video;
        std::vector<AutomaticMeasurement> first;
        for (size_t i = 0; i < frames.size(); ++i) {
            AutomaticMeasurement m;
            ASSERT_TRUE(video.measure(frames[i], {}, m, static_cast<long>(i + 1)).ok());
            first.push_back(m);
        }
        for (size_t k = 0; k < 2 * frames.size(); ++k) {
            const size_t i = frames.size() - 1 - k % frames.size();
            AutomaticMeasurement again;
            ASSERT_TRUE(video.measure(frames[i], {}, again, static_cast<long>(100 + k)).ok());
            const AutomaticMeasurement fresh = measure(frames[i]);
            SCOPED_TRACE(std::to_string(static_cast<int>(substrate)) + " frame " + std::to_string(i));
            for (const AutomaticMeasurement* m : {static_cast<const AutomaticMeasurement*>(&again), &fresh}) {
                EXPECT_EQ(m->leftAngle, first[i].leftAngle);
                EXPECT_EQ(m->rightAngle, first[i].rightAngle);
                EXPECT_EQ(m->leftError, first[i].leftError);
                EXPECT_EQ(m->rightError, first[i].rightError);
                EXPECT_EQ(m->ok, first[i].ok);
                EXPECT_EQ(m->reason, first[i].reason);
            }
        }
        EXPECT_TRUE(first[0].ok) << first[0].reason;
    }
}

// Where the drop meets its substrate decides the angle, not the substrate further away: the drop's mirror
// image in a band of a glossy substrate above its dark face, a substrate that rises beyond the drop on one
// side or both (a trench the drop sits in), blocks standing beside it (a wide one next to the drop hid the
// substrate's edge on that side, and the frame was "no drop found").
TEST(AutomaticMeasurer, FindsTheContactWhereTheDropMeetsItsSubstrate) {
    auto withBand = [](sd::DropScene s, double rows) {
        s.reflectionBand = rows;
        return s;
    };
    auto withSteps = [](sd::DropScene s, sd::Sides sides) {
        s.steps = sides;
        s.stepHeight = 15.0;
        return s;
    };
    auto withBlocks = [](sd::DropScene s) {
        s.blocks = sd::Sides::Both;
        s.blockGap = 15.0;
        return s;
    };
    auto withWideBlock = [](sd::DropScene s) {
        s.blocks = sd::Sides::Left;
        s.blockGap = 15.0;
        s.blockWidth = 90.0;
        s.blockHeight = 40.0;
        return s;
    };
    const DropCase cases[] = {
        {"60 degrees, band of 8 rows", degraded(withBand(scene(60, 0.3), 8))},
        {"60 degrees, band of 20 rows", degraded(withBand(scene(60, 0.3), 20))},
        {"120 degrees, band of 12 rows", degraded(withBand(scene(120, 0.3), 12))},
        {"90 degrees, band of 20 rows (no corner)", degraded(withBand(scene(90, 1.0), 20))},
        {"70 degrees, higher on both sides", degraded(withSteps(scene(70, 1.0), sd::Sides::Both))},
        {"100 degrees, higher on the right", degraded(withSteps(scene(100, 1.0), sd::Sides::Right))},
        {"50 degrees, blocks beside", degraded(withBlocks(scene(50, 0.5)))},
        {"90 degrees, a wide block beside", degraded(withWideBlock(scene(90, 0.5)))}};
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        sd::DropGeometry truth;
        const AutomaticMeasurement m = measure(render(c.scene, &truth));
        ASSERT_TRUE(m.ok) << m.reason;
        EXPECT_NEAR(m.leftAngle, c.scene.angleDeg, std::max(0.5, m.leftError));
        EXPECT_NEAR(m.rightAngle, c.scene.angleDeg, std::max(0.5, m.rightError));
        EXPECT_NEAR(m.leftContact.y, truth.leftContact.y, 1.0);
        EXPECT_NEAR(m.rightContact.y, truth.rightContact.y, 1.0);
    }
}

/// The scene's frame is judged ok, each angle within its error bar of the scene's and each contact within half
/// a pixel of the truth's height.
void expectOkOnTheTruth(const sd::DropScene& s) {
    sd::DropGeometry truth;
    const AutomaticMeasurement m = measure(render(s, &truth));
    ASSERT_TRUE(m.ok) << m.reason;
    EXPECT_NEAR(m.leftAngle, s.angleDeg, m.leftError);
    EXPECT_NEAR(m.rightAngle, s.angleDeg, m.rightError);
    EXPECT_NEAR(m.leftContact.y, truth.leftContact.y, 0.5);
    EXPECT_NEAR(m.rightContact.y, truth.rightContact.y, 0.5);
}

// A drop on a piece of substrate tilted by 4 degrees against the rest (ending 20 pixels beyond each
// contact): the surface runs through the piece's edge next to each contact. Where one side's edge lay level
// with the line found first (its noise a fraction of a pixel above it) it counted as higher, like the other,
// and the line was left 1.3 to 2.1 pixels below one contact (angles 0.5 to 0.7 degrees high, outside bars
// of 0.4).
TEST(AutomaticMeasurer, ADropOnATiltedPieceOfSubstrateStandsOnThatPiece) {
    for (const auto& [angle, bond, tilt] : {std::tuple{30.0, 1.0, 4.0}, {50.0, 0.3, -4.0}}) {
        sd::DropScene s = degraded(scene(angle, bond));
        s.baseHalfWidth = sd::baseHalfWidthForWidest(s, 100);
        s.localTiltDeg = tilt;
        SCOPED_TRACE(std::to_string(static_cast<int>(angle)) + " degrees on a piece tilted by " +
                     std::to_string(static_cast<int>(tilt)));
        expectOkOnTheTruth(s);
    }
}

// A drop on a light face without reflection, a little darker than the background (a grey, translucent or
// textured substrate) or as light as it: no darker edge lies beside it, and it stands on the face's top edge
// or on its own straight base. A steep drop's widest point, mirror-symmetric like a drop meeting its
// reflection, was taken for the surface there: 110 to 150 degrees were judged ok at 90.
TEST(AutomaticMeasurer, ADropOnALightFaceStandsOnItsTopEdge) {
    for (const auto& [angle, face] :
         {std::tuple{40.0, 180.0}, {90.0, 180.0}, {120.0, 180.0}, {60.0, 195.0}, {110.0, 205.0}, {130.0, 215.0}}) {
        sd::DropScene s = degraded(scene(angle, 0.5));
        s.substrateLevel = face;
        SCOPED_TRACE(std::to_string(static_cast<int>(angle)) + " degrees on a face at " +
                     std::to_string(static_cast<int>(face)));
        expectOkOnTheTruth(s);
    }
}

// A drop of 90 to 110 degrees on a dark face, blurred by 2 to 3 pixels: the blurred corner where it stands on
// the face mirrors the outline next to it like the neck of a drop and its image in a band of reflection, but
// the grey under the drop shows no image. The angles' bars reach the face's edge (to first order in the
// height, within half a degree here): 2 to 5.9 degrees below the truth, the frames were judged ok with bars
// of 0.3 to 1.1.
TEST(AutomaticMeasurer, ABlurredCornerIsNoBandOfReflection) {
    for (const auto& [angle, widest, blur] :
         {std::tuple{110.0, 100.0, 3.0}, {100.0, 60.0, 3.0}, {90.0, 200.0, 2.0}, {100.0, 60.0, 2.0}}) {
        sd::DropScene s = inWideFrame(degraded(scene(angle, 0.5)));
        s.baseHalfWidth = sd::baseHalfWidthForWidest(s, widest);
        s.blurSigma = blur;
        SCOPED_TRACE(std::to_string(static_cast<int>(angle)) + " degrees, blur " + std::to_string(blur));
        const AutomaticMeasurement m = measure(render(s));
        ASSERT_TRUE(m.ok || m.reason.find("uncertain") != std::string::npos) << m.reason;
        EXPECT_NEAR(m.leftAngle, angle, m.leftError + 0.5);
        EXPECT_NEAR(m.rightAngle, angle, m.rightError + 0.5);
    }
}

// Blurred by 3 to 4 pixels, drop, reflection and substrate mix at the contact and the surface line is placed
// 1 to 10 pixels off. The symmetry of drop and reflection next to each end and a second way of finding the
// line there (the whole reflection matched with the drop's profile, the substrate's edge, the band's image
// in the grey) then part, and the bars reach as far; a band of reflection less than one and a half blur widths
// high shows its top nowhere sharper than the blur, and its bars reach the face's edge below it. Each frame
// is judged ok within its bars or flagged as uncertain. Before, all six were judged ok 0.5 to 3.2 degrees
// off with bars of 0.2 to 0.5.
TEST(AutomaticMeasurer, HeavyBlurAtAMirrorWidensTheBars) {
    struct Blurred {
        const char* what;
        Substrate substrate;
        double angle, blur, band;
    };
    for (const Blurred& b : {Blurred{"bright mirror", Substrate::BrightMirror, 90.0, 3.0, 0.0},
                             {"bright mirror", Substrate::BrightMirror, 90.0, 4.0, 0.0},
                             {"mirror", Substrate::Mirror, 90.0, 3.0, 0.0},
                             {"mirror", Substrate::Mirror, 60.0, 3.0, 0.0},
                             {"band of 5 px", Substrate::DarkBlock, 90.0, 4.0, 5.0},
                             {"band of 3 px", Substrate::DarkBlock, 110.0, 4.0, 3.0},
                             {"band of 12 px", Substrate::DarkBlock, 95.0, 2.0, 12.0}}) {
        sd::DropScene s = inWideFrame(degraded(scene(b.angle, 0.5, b.substrate)));
        s.baseHalfWidth = sd::baseHalfWidthForWidest(s, 150.0);
        s.blurSigma = b.blur;
        s.reflectionBand = b.band;
        SCOPED_TRACE(std::string(b.what) + ", " + std::to_string(static_cast<int>(b.angle)) + " degrees, blur " +
                     std::to_string(static_cast<int>(b.blur)));
        expectWithinBarsOrFlagged(measure(render(s)), b.angle);
    }
}

// A band of reflection a few pixels high, blurred by 2 or 3 pixels: its mirror image shows no level of its
// own, and the step from the drop's level to the face's (the image as dark as the face) is its top, where
// the contacts lie. Two steps of the first guess's blur imitate that one blurred step a pixel or two too
// high, and so does halfway to the lightest grey of a run hardly taller than the blur: such frames were
// judged ok 0.6 to 2.5 degrees off, with bars of 0.4 to 1. The steps are looked for as high as a band may
// reach without showing a level of its own, as far as a flat drop stands above them (a flat drop over a band
// of 5 px was measured on the face's edge below it, 2 degrees off).
TEST(AutomaticMeasurer, ABlurredThinBandIsPlacedAtItsTop) {
    struct Band {
        double angle, blur, band;
    };
    for (const Band& b : {Band{110.0, 2.0, 3.0}, Band{150.0, 2.0, 2.0}, Band{150.0, 3.0, 3.0}, Band{110.0, 3.0, 4.0},
                          Band{50.0, 2.0, 6.0}, Band{50.0, 3.0, 8.0}, Band{20.0, 2.0, 5.0}}) {
        sd::DropScene s = inWideFrame(degraded(scene(b.angle, 0.5)));
        s.baseHalfWidth = sd::baseHalfWidthForWidest(s, 150.0);
        s.blurSigma = b.blur;
        s.reflectionBand = b.band;
        SCOPED_TRACE(std::to_string(static_cast<int>(b.angle)) + " degrees, blur " +
                     std::to_string(static_cast<int>(b.blur)) + ", band " + std::to_string(static_cast<int>(b.band)));
        const AutomaticMeasurement m = measure(render(s));
        ASSERT_TRUE(m.surfaceFound) << m.reason;
        EXPECT_NEAR(surfaceRowAt(m.surface, s.centerX), s.baseRow, 0.4) << m.surfaceMethod;
        expectWithinBarsOrFlagged(m, b.angle);
    }
}

// A small drop blurred by 2 or 2.5 px (80 to 120 px wide, 20 to 45 degrees): the blur reshapes all of its
// short ends, and the profile fitted to them took Bond numbers ten times too large, 2 to 3.4 degrees off
// with bars under 1. Each such frame is judged ok within its bars, or flagged.
TEST(AutomaticMeasurer, ASmallDropUnderAHeavyBlurKeepsHonestBars) {
    struct Small {
        Substrate substrate;
        double angle, halfWidth, blur;
    };
    for (const Small& c : {Small{Substrate::DarkBlock, 30.0, 40.0, 2.0}, Small{Substrate::DarkBlock, 30.0, 40.0, 2.5},
                           Small{Substrate::BrightMirror, 30.0, 40.0, 2.5},
                           Small{Substrate::DarkBlock, 20.0, 60.0, 2.0}, Small{Substrate::Mirror, 45.0, 40.0, 2.5}}) {
        sd::DropScene s = inWideFrame(degraded(scene(c.angle, 0.5, c.substrate)));
        s.baseHalfWidth = c.halfWidth;
        s.blurSigma = c.blur;
        SCOPED_TRACE(std::to_string(static_cast<int>(c.angle)) + " degrees, half-width " +
                     std::to_string(static_cast<int>(c.halfWidth)) + ", blur " + std::to_string(c.blur));
        expectWithinBarsOrFlagged(measure(render(s)), c.angle, true);
    }
}

// A frame whose fit does not follow the outline (a drop on a raised block, cut by the substrate's edge
// further away) writes no angle, whatever number the wrong fit gave; measured, it is right.
TEST(AutomaticMeasurer, AFailedFitGivesNoAngle) {
    sd::DropScene onBlock = degraded(scene(70, 1.0));
    onBlock.steps = sd::Sides::Both;
    onBlock.stepHeight = -15.0;
    const AutomaticMeasurement m = measure(render(onBlock));
    if (m.ok) {
        EXPECT_NEAR(m.leftAngle, 70.0, std::max(0.5, m.leftError));
        EXPECT_NEAR(m.rightAngle, 70.0, std::max(0.5, m.rightError));
    } else if (m.reason.find("uncertain") == std::string::npos) {
        // Only an end that is merely uncertain keeps its angle, beside its error bar.
        EXPECT_TRUE(std::isnan(m.leftAngle)) << m.reason << ": " << m.leftAngle;
        EXPECT_TRUE(std::isnan(m.rightAngle)) << m.rightAngle;
    }
}

// A drop in a trench whose top rises only a few pixels above the edges of the steps beside it: those edges
// are no surface for it (its contacts lie lower, in the trench). The frame is either measured right or
// flagged without angles, never judged ok with the angle of the part above the edges.
TEST(AutomaticMeasurer, ADropInATrenchIsNotMeasuredOnTheEdgesBesideIt) {
    sd::DropScene s = inWideFrame(degraded(scene(30, 1.0)));
    s.baseHalfWidth = 100.0;
    s.steps = sd::Sides::Both;
    s.stepHeight = 15.0;
    s.stepGap = 30.0;
    const AutomaticMeasurement m = measure(render(s));
    if (m.ok) {
        EXPECT_NEAR(m.leftAngle, 30.0, std::max(0.5, m.leftError));
        EXPECT_NEAR(m.rightAngle, 30.0, std::max(0.5, m.rightError));
    } else if (m.reason.find("uncertain") == std::string::npos) {
        EXPECT_TRUE(std::isnan(m.leftAngle) && std::isnan(m.rightAngle)) << m.reason;
    }
}

// A drop that is not symmetric (pinned on one side, advancing on the other): two halves of different angles
// that reach the same height. Each end's meridian is fitted on its own, so each end gets its own angle, and
// the ends are told apart where they meet, which on a flat top is not under its highest pixel: each true
// angle lies within its error bar.
TEST(AutomaticMeasurer, FollowsEachEndOfAnAsymmetricDrop) {
    struct Case {
        double left, right, bond, halfWidth;
    };
    for (const Case& c : {Case{80.0, 90.0, 0.5, 90.0}, Case{70.0, 95.0, 0.5, 90.0}, Case{100.0, 125.0, 0.5, 90.0},
                          Case{40.0, 50.0, 1.0, 100.0}, Case{80.0, 95.0, 1.0, 100.0}}) {
        sd::DropScene s = degraded(scene(c.left, c.bond));
        s.rightAngleDeg = c.right;
        s.baseHalfWidth = c.halfWidth;
        const AutomaticMeasurement m = measure(render(s));
        SCOPED_TRACE(std::to_string(c.left) + " / " + std::to_string(c.right));
        ASSERT_TRUE(m.ok) << m.reason;
        EXPECT_NEAR(m.leftAngle, c.left, m.leftError);
        EXPECT_NEAR(m.rightAngle, c.right, m.rightError);
    }
}

// A drop held by a needle whose ends differ (receding on the left, advancing on the right) with the liquid
// drawn up the needle in a neck: the meniscus widens the needle's last rows more on one side, and the
// axis is the needle's own middle, not that of its widened end; each true angle lies within its bar.
TEST(AutomaticMeasurer, MeasuresEachEndOfADropHeldByANeedleWhoseEndsDiffer) {
    for (const auto& [leftAngle, rightAngle] : {std::pair{40.0, 55.0}, std::pair{95.0, 115.0}}) {
        sd::DropScene s = degraded(scene(leftAngle, 0.2));
        s.rightAngleDeg = rightAngle;
        s.baseHalfWidth = 110.0;
        s.needle = sd::Needle::Holding;
        s.needleWidth = 0.3 * s.baseHalfWidth;
        s.needleMeet = 1.2;
        const AutomaticMeasurement m = measure(render(s));
        SCOPED_TRACE(std::to_string(leftAngle) + " / " + std::to_string(rightAngle));
        ASSERT_TRUE(m.ok) << m.reason;
        EXPECT_NEAR(m.leftAngle, leftAngle, m.leftError);
        EXPECT_NEAR(m.rightAngle, rightAngle, m.rightError);
    }
}

// A held drop seen by a camera not quite level (the frame turned by 4 degrees, the needle with it): its axis
// is where the slanted needle meets the drop. Taken at the middle of the needle's rows, it lay 4 px to one
// side, and the ends came out 0.5 to 1 degree off either way, outside their bars.
TEST(AutomaticMeasurer, MeasuresAHeldDropSeenTilted) {
    for (const double tilt : {4.0, -4.0}) {
        sd::DropScene s = inWideFrame(degraded(scene(70.0, 0.5)));
        s.baseHalfWidth = sd::baseHalfWidthForWidest(s, 150.0);
        s.needle = sd::Needle::Holding;
        s.needleWidth = 30.0;
        s.tiltDeg = tilt;
        const AutomaticMeasurement m = measure(render(s));
        SCOPED_TRACE("tilt " + std::to_string(tilt));
        ASSERT_TRUE(m.ok) << m.reason;
        EXPECT_NEAR(m.leftAngle, 70.0, std::min(0.3, m.leftError));
        EXPECT_NEAR(m.rightAngle, 70.0, std::min(0.3, m.rightError));
    }
}

// A drop dragged by its needle (the substrate moves, the needle holds the drop near one end) is not
// axisymmetric: no meridian follows it, and the needle stands over one end of its base. Each end's angle
// then comes from the end's own pixels next to its contact.
TEST(AutomaticMeasurer, MeasuresADropHeldByItsNeedleOverOneEnd) {
    for (const auto& [leftAngle, rightAngle] : {std::pair{80.0, 110.0}, std::pair{110.0, 80.0}}) {
        sd::DropScene s = degraded(scene(leftAngle, 0.5));
        s.rightAngleDeg = rightAngle;
        s.baseHalfWidth = 90.0;
        sd::DropGeometry truth;
        cv::Mat frame = render(s, &truth);
        // A needle from the top of the frame into the drop, 12 pixels wide, 20 pixels in from the end of the
        // base whose angle is above 90 degrees.
        const bool overRight = rightAngle > leftAngle;
        const double x = overRight ? truth.rightContact.x - 32.0 : truth.leftContact.x + 20.0;
        cv::rectangle(frame, cv::Rect(static_cast<int>(x), 0, 12, static_cast<int>(truth.apex.y) + 30),
                      cv::Scalar::all(25), cv::FILLED);
        const AutomaticMeasurement m = measure(frame);
        SCOPED_TRACE(std::to_string(leftAngle) + " / " + std::to_string(rightAngle));
        ASSERT_TRUE(m.ok) << m.reason;
        EXPECT_EQ(m.leftModel, "local");
        EXPECT_NEAR(m.leftAngle, leftAngle, std::max(0.5, m.leftError));
        EXPECT_NEAR(m.rightAngle, rightAngle, std::max(0.5, m.rightError));
    }
}

// A glossy substrate lighter than the drop, seen slightly from above: a band two or three rows high, as
// light as the background beside the drop, with the drop's darker image in it under the drop. Beside the drop
// only the face's edge shows, rows below the contact line; inside it the grey steps from the drop's level to
// its image's at the band's top, where the contacts are found, level or tilted, from flat to steep, also where
// the image is nearly as dark as the drop. Before, the face's edge was taken: about 1.2 degrees too high at
// every angle, judged ok outside its bar (2.6 for a flat drop over a band of three rows).
TEST(AutomaticMeasurer, FindsTheTopOfAThinBandAboveALighterSubstrate) {
    struct Band {
        double rows, imageLevel;
    };
    for (const double tilt : {0.0, 3.0})
        for (const double angle : {30.0, 60.0, 90.0, 120.0})
            for (const Band band : {Band{2.0, 122.0}, Band{3.0, 122.0}, Band{3.0, 55.0}}) {
                SCOPED_TRACE("angle " + std::to_string(angle) + ", tilt " + std::to_string(tilt) + ", band of " +
                             std::to_string(band.rows) + " rows, image at " + std::to_string(band.imageLevel));
                sd::DropScene s = onLighterSubstrate(angle, 0.5);
                s.tiltDeg = tilt;
                s.reflectionBand = band.rows;
                s.reflectionLevel = band.imageLevel;
                sd::DropGeometry truth;
                const cv::Mat frame = render(s, &truth);
                const AutomaticMeasurement m = measure(frame);
                EXPECT_TRUE(m.ok) << m.reason;
                EXPECT_EQ(m.surfaceMethod, "reflection band");
                EXPECT_NEAR(meniskor::heightAboveSurface(m.surface, truth.leftContact), 0.0, 0.5);
                EXPECT_NEAR(meniskor::heightAboveSurface(m.surface, truth.rightContact), 0.0, 0.5);
                EXPECT_NEAR(m.leftAngle, angle, std::max(0.6, m.leftError));
                EXPECT_NEAR(m.rightAngle, angle, std::max(0.6, m.rightError));
            }
    // The same drops standing on the face itself show no such step: measured on the face's edge, also where
    // the edge is blurred more than the fit's first guess (a wider ramp, which two steps could fake).
    for (const double angle : {30.0, 90.0, 150.0})
        for (const double blur : {1.0, 2.0}) {
            SCOPED_TRACE("no band, angle " + std::to_string(angle) + ", blur " + std::to_string(blur));
            sd::DropScene s = onLighterSubstrate(angle, 0.5);
            s.blurSigma = blur;
            sd::DropGeometry truth;
            const AutomaticMeasurement m = measure(render(s, &truth));
            EXPECT_TRUE(m.ok) << m.reason;
            EXPECT_EQ(m.surfaceMethod, "substrate edge");
            EXPECT_NEAR(meniskor::heightAboveSurface(m.surface, truth.leftContact), 0.0, 0.3);
        }
}

// A band of reflection two or three rows high above the dark face: the drop's image in it is as short, too
// short to tell the band by the image's shape or to show the image's own level. Inside the drop the grey
// steps from the drop's level to the lighter one below at the band's top, not at the face's edge: the
// contacts are found there, at every angle, also where light through the drop reaches down to the middle of
// its base. The same drop standing on the face itself shows that step at the edge and is measured on the edge.
TEST(AutomaticMeasurer, FindsTheTopOfABandOfReflectionAFewRowsHighInTheGreyInsideTheDrop) {
    for (const bool lit : {false, true})
        for (const double angle : {50.0, 90.0, 110.0, 130.0})
            for (const double band : {0.0, 2.0, 2.5, 3.0}) {
                SCOPED_TRACE("angle " + std::to_string(angle) + ", band of " + std::to_string(band) + " rows" +
                             (lit ? ", light through the middle" : ""));
                sd::DropScene s = degraded(scene(angle, 0.3));
                s.reflectionBand = band;
                sd::DropGeometry truth;
                cv::Mat frame = render(s, &truth);
                if (lit) {
                    // From 4 rows above the contacts up a third of the drop's height, a fifth of its base wide.
                    const int width = static_cast<int>(0.2 * (truth.rightContact.x - truth.leftContact.x));
                    const int bottom = static_cast<int>(truth.leftContact.y) - 4;
                    const int height = static_cast<int>((truth.leftContact.y - truth.apex.y) / 3.0);
                    cv::rectangle(frame,
                                  cv::Rect(static_cast<int>(truth.apex.x) - width / 2, bottom - height, width, height),
                                  cv::Scalar::all(200), cv::FILLED);
                    cv::GaussianBlur(frame, frame, cv::Size(5, 5), 1.0);
                }
                const AutomaticMeasurement m = measure(frame);
                EXPECT_TRUE(m.ok) << m.reason;
                EXPECT_EQ(m.surfaceMethod, band > 0.0 ? "reflection band" : "dark substrate edge");
                EXPECT_NEAR(meniskor::heightAboveSurface(m.surface, truth.leftContact), 0.0, 0.5);
                EXPECT_NEAR(meniskor::heightAboveSurface(m.surface, truth.rightContact), 0.0, 0.5);
                EXPECT_NEAR(m.leftAngle, angle, std::max(0.6, m.leftError));
                EXPECT_NEAR(m.rightAngle, angle, std::max(0.6, m.rightError));
            }
}

// A foot at one contact (the outline's lowest pixels lean out from the meridian over a few pixels, as a pinned
// contact line or the substrate's blurred edge behind them would make it): the angle follows those pixels,
// and its bar reaches the meridian's angle too, since the outline cannot say which of the two is the
// contact's; the other end is measured as before.
TEST(AutomaticMeasurer, AnEndWhoseLowestPixelsTurnAwayFromTheMeridianHasABarThatHoldsBoth) {
    const sd::DropScene s = degraded(scene(100, 0.5));
    sd::DropGeometry truth;
    cv::Mat frame = render(s, &truth);
    const cv::Point2d c = truth.leftContact;
    const double dark = frame.at<uchar>(static_cast<int>(truth.apex.y) + 20, static_cast<int>(truth.apex.x));
    const std::vector<cv::Point> foot{cv::Point(static_cast<int>(c.x) + 2, static_cast<int>(c.y)),
                                      cv::Point(static_cast<int>(c.x) - 3, static_cast<int>(c.y)),
                                      cv::Point(static_cast<int>(c.x) + 2, static_cast<int>(c.y) - 8)};
    cv::fillConvexPoly(frame, foot, cv::Scalar::all(dark));
    cv::GaussianBlur(frame, frame, cv::Size(5, 5), 1.0);
    const AutomaticMeasurement m = measure(frame);
    ASSERT_EQ(m.leftModel, "local") << m.reason;
    ASSERT_TRUE(std::isfinite(m.leftProfileAngle));
    const double turn = std::abs(m.leftAngle - m.leftProfileAngle);
    EXPECT_GT(turn, 1.5);
    EXPECT_GE(m.leftError, turn);
    EXPECT_NEAR(m.rightAngle, 100.0, m.rightError);
    if (m.leftError > 2.0) {
        EXPECT_FALSE(m.ok);
        EXPECT_EQ(m.reason.rfind("left end: uncertain by", 0), 0u) << m.reason;
    }
}

// A light spot seen through the drop that reaches down to its base is inside the drop: the outline is the
// drop's own (it does not climb the spot's sides), and its ends are measured.
TEST(AutomaticMeasurer, LightThroughTheDropDoesNotOpenItsOutline) {
    const sd::DropScene s = degraded(scene(90, 0.5));
    sd::DropGeometry truth;
    cv::Mat frame = render(s, &truth);
    const int middle = static_cast<int>(truth.apex.x);
    cv::rectangle(frame,
                  cv::Rect(middle - 15, static_cast<int>(truth.apex.y) + 25, 30,
                           static_cast<int>(truth.leftContact.y - truth.apex.y) - 24),
                  cv::Scalar::all(200), cv::FILLED);
    const AutomaticMeasurement m = measure(frame);
    ASSERT_TRUE(m.ok) << m.reason;
    EXPECT_NEAR(m.leftAngle, 90.0, std::max(0.5, m.leftError));
    EXPECT_NEAR(m.rightAngle, 90.0, std::max(0.5, m.rightError));
    for (const cv::Point2d& p : m.outline) {
        if (p.y > truth.apex.y + 20.0 && p.y < truth.leftContact.y - 6.0) {
            EXPECT_GT(std::abs(p.x - middle), 20.0) << p;
        }
    }
}

// A flat drop of a few microlitres (5 degrees, Bond number 20 on its apex radius) is thinner than the band
// next to the surface over tens of pixels at each end: its ends reach their contacts far along, and on a
// mirror, where its thin ends are lost to the mask, the drop and its reflection meet at the substrate's
// edge beside them.
TEST(AutomaticMeasurer, MeasuresAFlatDrop) {
    for (const Substrate substrate : {Substrate::DarkBlock, Substrate::Mirror}) {
        sd::DropScene s = degraded(scene(5.0, 20.0, substrate));
        s.width = 1000;
        s.centerX = 500.3;
        s.baseHalfWidth = 300.0;
        const AutomaticMeasurement m = measure(render(s));
        SCOPED_TRACE(substrate == Substrate::Mirror ? "mirror" : "dark block");
        ASSERT_TRUE(m.ok) << m.reason;
        EXPECT_NEAR(m.leftAngle, 5.0, std::max(0.3, m.leftError));
        EXPECT_NEAR(m.rightAngle, 5.0, std::max(0.3, m.rightError));
    }
}

// A drop only a few rows taller than the band next to the surface (whose points are not used) leaves its
// ends' fits nothing but its top to rest on: this 10-degree drop, 5.8 pixels tall, was judged ok at 19.3
// degrees. It is too small to measure, and says so without an angle; the same drop a little larger is
// measured.
TEST(AutomaticMeasurer, SaysADropIsTooSmallWhereFewRowsStandAboveTheSurfaceBand) {
    sd::DropScene s = scene(10.0, 1.0, Substrate::Mirror);
    s.centerX = 329.31;
    s.baseRow = 242;
    s.baseHalfWidth = 66.23;
    const AutomaticMeasurement thin = measure(render(s));
    EXPECT_FALSE(thin.ok);
    EXPECT_EQ(thin.reason.rfind("the drop is too small to measure: ", 0), 0u) << thin.reason;
    EXPECT_TRUE(std::isnan(thin.leftAngle)) << thin.leftAngle;
    EXPECT_TRUE(std::isnan(thin.rightAngle)) << thin.rightAngle;

    s.baseHalfWidth = 140.0;  // 12 pixels tall
    const AutomaticMeasurement larger = measure(render(s));
    ASSERT_TRUE(larger.ok) << larger.reason;
    EXPECT_NEAR(larger.leftAngle, 10.0, std::max(0.5, larger.leftError));
    EXPECT_NEAR(larger.rightAngle, 10.0, std::max(0.5, larger.rightError));
}

// A steep drop's equator is mirror-symmetric like a contact on a mirror. Where the thin neck between drop
// and reflection is lost, the frame is flagged rather than measured at the equator (90 degrees). So in
// every frame either the surface found is the true one, through the contact points, and the angles are
// right, or the frame is flagged; and no surface found, flagged or not, lies at the equator, about 80
// pixels above the contact points. Level, the neck holds in these frames, and they are measured.
TEST(AutomaticMeasurer, NeverTakesASteepDropsEquatorForTheSurface) {
    for (unsigned pattern = 1; pattern <= 6; ++pattern) {
        for (double tilt : {0.0, 3.0}) {
            sd::DropScene s = degraded(tilted(scene(170, 0.0, Substrate::BrightMirror), tilt), pattern);
            s.baseRow = 400;
            s.height = 600;
            s.width = 800;
            s.centerX = 400.3;
            s.baseHalfWidth = sd::baseHalfWidthForWidest(s, 160);
            sd::DropGeometry truth;
            const AutomaticMeasurement m = measure(render(s, &truth));
            SCOPED_TRACE("noise pattern " + std::to_string(pattern) + ", tilt " + std::to_string(tilt) + ": " +
                         (m.ok ? "measured" : m.reason));
            if (m.surfaceFound) {
                EXPECT_GT(meniskor::heightAboveSurface(m.surface, truth.leftContact), -2.0);
                EXPECT_GT(meniskor::heightAboveSurface(m.surface, truth.rightContact), -2.0);
            }
            if (m.ok) {
                ASSERT_TRUE(m.surfaceFound);
                EXPECT_NEAR(meniskor::heightAboveSurface(m.surface, truth.leftContact), 0.0, 0.5);
                EXPECT_NEAR(meniskor::heightAboveSurface(m.surface, truth.rightContact), 0.0, 0.5);
                EXPECT_NEAR(m.leftAngle, 170.0, 2.0);
                EXPECT_NEAR(m.rightAngle, 170.0, 2.0);
            } else {
                EXPECT_FALSE(m.reason.empty());
                EXPECT_NE(tilt, 0.0) << "a level drop is flagged";
            }
        }
    }
}

// Under a steep drop on a mirror, the light between its overhang and the substrate and that light's mirror
// image make one slit across the surface, with the drop's foot's light mirror image under the drop: the
// slit's lower edge beside each contact is no substrate that the surface should move to (it put the line 5
// pixels low, and the angles 3.3 degrees high, judged ok).
TEST(AutomaticMeasurer, TheSlitUnderASteepDropOnAMirrorDoesNotLowerTheSurface) {
    sd::DropScene s;
    s.width = 1616;
    s.height = 2448;
    s.angleDeg = 170.0;
    s.baseHalfWidth = 104.986;
    s.centerX = 808.743;
    s.baseRow = 1231;
    s.reflection = true;
    s.needle = sd::Needle::Inside;
    s = degraded(s, 1536192956u);
    s.jpegQuality = 80;
    sd::DropGeometry truth;
    const AutomaticMeasurement m = measure(render(s, &truth));
    ASSERT_TRUE(m.surfaceFound) << m.reason;
    EXPECT_NEAR(meniskor::heightAboveSurface(m.surface, truth.leftContact), 0.0, 0.5);
    EXPECT_NEAR(meniskor::heightAboveSurface(m.surface, truth.rightContact), 0.0, 0.5);
    if (m.ok) {
        EXPECT_NEAR(m.leftAngle, 170.0, std::max(0.5, m.leftError));
        EXPECT_NEAR(m.rightAngle, 170.0, std::max(0.5, m.rightError));
    }
}

// After reset() a measurer forgets the last video: a frame of another scene is measured afresh.
TEST(AutomaticMeasurer, ResetForgetsTheLastVideo) {
    AutomaticMeasurer measurer;
    AutomaticMeasurement m;
    ASSERT_TRUE(measurer.measure(render(degraded(scene(60, 0.5))), {}, m).ok());
    measurer.reset();
    const cv::Mat other = render(degraded(scene(140, 1.5, Substrate::Mirror)));
    ASSERT_TRUE(measurer.measure(other, {}, m).ok());
    EXPECT_TRUE(m.ok) << m.reason;
    EXPECT_NEAR(m.leftAngle, 140.0, 0.5);
}

TEST(AutomaticMeasurer, RefusesFramesItCannotProcess) {
    AutomaticMeasurer measurer;
    AutomaticMeasurement m;
    m.leftAngle = 1.0;
    EXPECT_FALSE(measurer.measure(cv::Mat(), {}, m).ok());
    EXPECT_TRUE(std::isnan(m.leftAngle));
    EXPECT_FALSE(measurer.measure(cv::Mat(100, 100, CV_16UC1, cv::Scalar(0)), {}, m).ok());
    const cv::Mat frame(100, 100, CV_8UC3, cv::Scalar(200, 200, 200));
    AutomaticSettings outside;
    outside.roi = cv::Rect(200, 200, 50, 50);
    const meniskor::Status status = measurer.measure(frame, outside, m);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.reason().find("region of interest"), std::string::npos) << status.reason();
    AutomaticSettings point;
    point.surface = SurfaceLine{{10, 10}, {10, 10}};
    EXPECT_FALSE(measurer.measure(frame, point, m).ok());
    AutomaticSettings vertical;
    vertical.surface = SurfaceLine{{10, 10}, {11, 90}};
    EXPECT_FALSE(measurer.measure(frame, vertical, m).ok());
}

TEST(AutomaticSettingsCheck, SaysWhichSettingMissesTheFrame) {
    const cv::Size frame(320, 240);
    const auto region = [](int x, int y, int w, int h) { return std::optional<cv::Rect>(cv::Rect(x, y, w, h)); };
    const auto line = [](double x1, double y1, double x2, double y2) {
        return std::optional<SurfaceLine>(SurfaceLine{{x1, y1}, {x2, y2}});
    };
    const struct {
        std::optional<cv::Rect> roi;
        std::optional<SurfaceLine> surface;
        const char* reason;  // empty: the settings fit
    } cases[] = {
        {std::nullopt, std::nullopt, ""},
        {region(0, 0, 320, 240), std::nullopt, ""},
        {region(300, 220, 100, 100), std::nullopt, ""},  // 20 x 20 of it lie in the frame
        {region(400, 300, 100, 100), std::nullopt,
         "the region of interest 400,300,100,100 lies outside the 320 x 240 frame"},
        {region(320, 0, 10, 240), std::nullopt, "the region of interest 320,0,10,240 lies outside the 320 x 240 frame"},
        {region(310, 0, 100, 240), std::nullopt,
         "the region of interest 310,0,100,240 overlaps the 320 x 240 frame by only 10 x 240 pixels; at least 16 x 16 "
         "are needed"},
        {std::nullopt, line(0, 200, 320, 190), ""},
        {std::nullopt, line(-100, 250, 0, 239), ""},  // it enters the frame at its left edge
        {std::nullopt, line(0, 500, 320, 500), "the surface line 0,500,320,500 runs outside the 320 x 240 frame"},
        {std::nullopt, line(0, -5, 10, -6), "the surface line 0,-5,10,-6 runs outside the 320 x 240 frame"},
        {region(0, 0, 320, 100), line(0, 150, 320, 150),
         "the surface line 0,150,320,150 runs outside the region of interest 0,0,320,100"},
        {region(0, 0, 320, 100), line(0, 90, 320, 90), ""},
        {std::nullopt, line(10, 10, 10, 10),
         "the surface line needs two points at least a pixel apart, within 60 degrees of horizontal"},
    };
    for (const auto& c : cases) {
        AutomaticSettings settings;
        settings.roi = c.roi;
        settings.surface = c.surface;
        const meniskor::Status fits = meniskor::checkAutomaticSettings(settings, frame);
        EXPECT_EQ(fits.reason(), c.reason);
        EXPECT_EQ(fits.ok(), std::string(c.reason).empty()) << c.reason;
        // A frame of that size is refused with the same reason.
        AutomaticMeasurer measurer;
        AutomaticMeasurement m;
        EXPECT_EQ(measurer.measure(cv::Mat(frame, CV_8UC1, cv::Scalar(200)), settings, m).reason(), c.reason);
    }
}

}  // namespace
