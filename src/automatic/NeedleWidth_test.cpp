#include "automatic/NeedleWidth.h"

#include <gtest/gtest.h>

#include <string>

#include "synthetic/SyntheticDrop.h"
#include "testing/support/TestSupport.h"

namespace {

using meniskor::NeedleWidth;
namespace sd = meniskor::synthetic;

struct NeedleCase {
    const char* what;
    double width;  ///< the needle's true width, pixels
    sd::Needle needle;
    double tilt;
    sd::Backdrop backdrop;
    bool degraded = false;
};

sd::DropScene sceneOf(const NeedleCase& c) {
    sd::DropScene s;
    s.width = 640;
    s.height = 480;
    s.angleDeg = 85;
    s.bond = 0.3;
    s.baseRow = 320;
    s.centerX = 321.37;  // the needle's edges fall anywhere in their pixels
    s.baseHalfWidth = 110;
    s.tiltDeg = c.tilt;
    sd::setBackdrop(s, c.backdrop);
    s.needle = c.needle;
    s.needleWidth = c.width;
    if (c.degraded) {
        s.blurSigma = 1.2;
        s.noiseSigma = 3.0;
        s.jpegQuality = 90;
    }
    return s;
}

class RenderedNeedle : public ::testing::TestWithParam<NeedleCase> {};

// The width within 1 % (the scale it gives, likewise), thin and thick, in the drop and above it, on a
// rolled camera and through blur, noise and compression.
TEST_P(RenderedNeedle, WidthIsAsRendered) {
    const NeedleCase& c = GetParam();
    SCOPED_TRACE(c.what);
    NeedleWidth found;
    const meniskor::Status status = meniskor::measureNeedleWidth(meniskor::test::render(sceneOf(c)), {}, found);
    ASSERT_TRUE(status.ok()) << status.reason();
    EXPECT_NEAR(found.widthPx, c.width, 0.01 * c.width);
    EXPECT_NEAR(found.axisTiltDeg, c.tilt, 0.5);
    EXPECT_GE(found.rows, meniskor::kMinNeedleRows);
}

INSTANTIATE_TEST_SUITE_P(
    Needles, RenderedNeedle,
    ::testing::Values(NeedleCase{"thin, in the drop", 8.4, sd::Needle::Inside, 0, sd::Backdrop::DarkBlock},
                      NeedleCase{"thick, in the drop", 31.7, sd::Needle::Inside, 0, sd::Backdrop::Mirror},
                      NeedleCase{"above the drop", 16.25, sd::Needle::Above, 0, sd::Backdrop::BrightMirror},
                      NeedleCase{"rolled camera", 20.0, sd::Needle::Inside, 6, sd::Backdrop::DarkBlock},
                      NeedleCase{"blur, noise, compression", 14.6, sd::Needle::Inside, 0, sd::Backdrop::Mirror, true}),
    [](const ::testing::TestParamInfo<NeedleCase>& info) { return "Case" + std::to_string(info.index); });

// The region of interest is searched alone: a needle outside it is not found, one inside it is, from the
// region's top.
TEST(NeedleWidth, SearchesTheRegionOfInterest) {
    NeedleCase c{"region", 16.0, sd::Needle::Inside, 0, sd::Backdrop::DarkBlock};
    const cv::Mat frame = meniskor::test::render(sceneOf(c));
    NeedleWidth found;
    EXPECT_TRUE(meniskor::measureNeedleWidth(frame, cv::Rect(200, 40, 240, 400), found).ok());
    EXPECT_NEAR(found.widthPx, 16.0, 0.16);
    found = NeedleWidth{};
    const meniskor::Status beside = meniskor::measureNeedleWidth(frame, cv::Rect(0, 0, 200, 480), found);
    EXPECT_FALSE(beside.ok());
    EXPECT_EQ(found.widthPx, 0.0);
}

// Without a needle, with too short a needle, with a drop's top at the frame's top and for a frame that is
// no frame, a reason.
TEST(NeedleWidth, SaysWhyItFindsNone) {
    NeedleWidth found;
    meniskor::Status status = meniskor::measureNeedleWidth(
        meniskor::test::render(sceneOf({"none", 16.0, sd::Needle::None, 0, sd::Backdrop::DarkBlock})), {}, found);
    EXPECT_EQ(status.reason(), "No needle found: no narrow dark bar enters the frame from its top");

    // A drop whose apex lies on row 8, alone and under a needle that ends 6 rows below the frame's top.
    sd::DropScene nearTop = sceneOf({"near the top", 16.0, sd::Needle::None, 0, sd::Backdrop::DarkBlock});
    nearTop.angleDeg = 90;
    nearTop.bond = 0;
    nearTop.baseRow = 58;
    nearTop.baseHalfWidth = 50;
    // Its top widens at once: no bar, so no needle.
    status = meniskor::measureNeedleWidth(meniskor::test::render(nearTop), {}, found);
    EXPECT_EQ(status.reason(), "No needle found: no narrow dark bar enters the frame from its top");
    // Cut by the frame's top (its apex 10 rows above it), it enters from there, and widens.
    sd::DropScene cut = nearTop;
    cut.baseRow = 40;
    status = meniskor::measureNeedleWidth(meniskor::test::render(cut), {}, found);
    EXPECT_EQ(status.reason(), "No needle found: the dark bar at the frame's top changes its width from row to row");
    nearTop.needle = sd::Needle::Above;
    nearTop.needleGap = 2;
    nearTop.noDrop = true;
    status = meniskor::measureNeedleWidth(meniskor::test::render(nearTop), {}, found);
    EXPECT_EQ(status.reason().rfind("The needle is too short to measure: ", 0), 0u) << status.reason();
    EXPECT_EQ(found.widthPx, 0.0);

    status = meniskor::measureNeedleWidth(cv::Mat(), {}, found);
    EXPECT_EQ(status.reason(), "The frame is empty or not 8-bit grey or colour");
}

}  // namespace
