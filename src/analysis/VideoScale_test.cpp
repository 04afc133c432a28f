/*
 * Checks that scale requests survive the way from text to value and back, and that a video's
 * length scale is found from them. The table cases parse a text, compare the result with the
 * expected request and send it through the formatter and the parser again. The findScale tests
 * render a small video into a temporary directory, open it in the fixture's source and inspect the
 * fixture's scale, which keeps its content from one call to the next within a test.
 */
#include "analysis/VideoScale.h"

#include <gtest/gtest.h>

#include "testing/support/TestSupport.h"

namespace {

using meniskor::LengthScale;
using meniskor::ScaleRequest;
namespace sd = meniskor::synthetic;

// A request of nullopt means that the text must be refused, unlike a request of kind None, which
// is the valid reading of a blank text.
struct TextCase {
    const char* text;
    std::optional<ScaleRequest> request;
};

class ScaleText : public ::testing::TestWithParam<TextCase> {};

// What the window's Scale... field takes, and what it refuses.
TEST_P(ScaleText, ReadsAsThisRequest) {
    const TextCase& c = GetParam();
    const auto read = meniskor::parseScaleRequest(c.text);
    // Stops the case on a mismatch, so that below this line both optionals hold a value or neither
    // does.
    ASSERT_EQ(read.has_value(), c.request.has_value()) << c.text;
    if (!read) return;
    EXPECT_EQ(read->kind, c.request->kind) << c.text;
    // Compared exactly: 52.3 read from the text must be the same double as the literal 52.3.
    EXPECT_EQ(read->value, c.request->value) << c.text;
    // What is written reads back as the same request.
    const auto again = meniskor::parseScaleRequest(meniskor::formatScaleRequest(*read));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, read->kind);
    EXPECT_EQ(again->value, read->value);
}

constexpr auto kPx = ScaleRequest::Kind::PxPerMm;
constexpr auto kNeedle = ScaleRequest::Kind::NeedleDiameter;

// The cases are named by their index because texts such as "52.3 px/mm" hold characters that a
// test name may not have. A row inserted in the middle renumbers the ones after it.
INSTANTIATE_TEST_SUITE_P(
    Table, ScaleText,
    ::testing::Values(
        TextCase{"", ScaleRequest{}}, TextCase{"  ", ScaleRequest{}}, TextCase{"52.3", ScaleRequest{kPx, 52.3}},
        TextCase{" 52.3 px/mm ", ScaleRequest{kPx, 52.3}}, TextCase{"120px/mm", ScaleRequest{kPx, 120}},
        TextCase{"needle 0.51", ScaleRequest{kNeedle, 0.51}}, TextCase{"needle 0.51 mm", ScaleRequest{kNeedle, 0.51}},
        TextCase{"needle1.2mm", ScaleRequest{kNeedle, 1.2}}, TextCase{"0", std::nullopt}, TextCase{"-3", std::nullopt},
        TextCase{"52,3", std::nullopt}, TextCase{"needle", std::nullopt}, TextCase{"needle 0", std::nullopt},
        TextCase{"52.3 mm", std::nullopt}, TextCase{"2e7", std::nullopt}, TextCase{"px/mm", std::nullopt}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return "Case" + std::to_string(info.index); });

TEST(ScaleText, WritesTheRequestInWords) {
    EXPECT_EQ(meniskor::formatScaleRequest({}), "");
    EXPECT_EQ(meniskor::formatScaleRequest({kPx, 52.3}), "52.3 px/mm");
    EXPECT_EQ(meniskor::formatScaleRequest({kNeedle, 0.51}), "needle 0.51 mm");
}

class FindScaleTest : public ::testing::Test {
protected:
    /// A video of a drop held by a needle `needleWidth` pixels wide (none for 0).
    std::string video(double needleWidth) {
        sd::DropVideo v = meniskor::test::smallDropVideo(dir.file("needle.avi"), 3, 320, 240, 80, 80);
        v.scene.baseHalfWidth = 60;
        v.scene.centerX = 160.4;
        v.scene.needle = needleWidth > 0 ? sd::Needle::Inside : sd::Needle::None;
        v.scene.needleWidth = needleWidth;
        return meniskor::test::makeVideo(v);
    }
    // Declared before the source, so it is destroyed after it: the directory still exists while
    // the source goes away.
    meniskor::test::TempDir dir;
    meniskor::FrameSource source;
    LengthScale scale;
};

// The needle's width in the video's frames over its diameter, within 1 %.
TEST_F(FindScaleTest, FromTheNeedlesWidth) {
    ASSERT_TRUE(source.open(video(12.5)));
    ASSERT_TRUE(meniskor::findScale(source, {kNeedle, 0.25}, {}, scale).ok());
    EXPECT_EQ(scale.source, LengthScale::Source::Needle);
    EXPECT_NEAR(scale.needleWidthPx, 12.5, 0.125);
    // 12.5 px over 0.25 mm is 50 px/mm, and 1 % of that is 0.5.
    EXPECT_NEAR(scale.pxPerMm, 50.0, 0.5);
    EXPECT_EQ(scale.needleDiameterMm, 0.25);
}

// A scale given needs no frame; no request gives no scale; a video without a needle gives a reason and
// leaves the scale as it was.
TEST_F(FindScaleTest, GivenNoneOrNoNeedle) {
    ASSERT_TRUE(source.open(video(0)));
    // Fills the scale first, so that the failing search below has something it could overwrite;
    // the last call then shows that an empty request clears a known scale.
    ASSERT_TRUE(meniskor::findScale(source, {kPx, 52.3}, {}, scale).ok());
    EXPECT_EQ(scale.source, LengthScale::Source::Given);
    EXPECT_EQ(scale.pxPerMm, 52.3);
    const meniskor::Status none = meniskor::findScale(source, {kNeedle, 0.5}, {}, scale);
    EXPECT_EQ(none.reason(),
              "The needle's width cannot be measured in the video: No needle found: no narrow dark bar enters the "
              "frame from its top");
    EXPECT_EQ(scale.source, LengthScale::Source::Given);
    ASSERT_TRUE(meniskor::findScale(source, {}, {}, scale).ok());
    EXPECT_FALSE(scale.known());
}

}  // namespace
