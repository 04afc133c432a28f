#include "automatic/Needles.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "synthetic/SyntheticDrop.h"

namespace {

namespace sd = meniskor::synthetic;

TEST(RemoveNeedles, CutsANeedleWhereItWidensIntoTheDrop) {
    cv::Mat mask(200, 300, CV_8U, cv::Scalar(0));
    cv::circle(mask, {150, 150}, 40, cv::Scalar(255), cv::FILLED);
    mask(cv::Rect(140, 0, 12, 125)).setTo(255);  // into the drop
    mask(cv::Rect(40, 4, 8, 30)).setTo(255);     // a second one below a light margin of four rows
    mask(cv::Rect(0, 0, 300, 0)).setTo(255);
    const cv::Mat before = mask.clone();
    auto needles = meniskor::removeNeedles(mask);
    ASSERT_EQ(needles.size(), 2u);
    std::sort(needles.begin(), needles.end(), [](const auto& a, const auto& b) { return a.left < b.left; });
    EXPECT_EQ(needles[0].left, 40.0);
    EXPECT_EQ(needles[0].right, 48.0);
    EXPECT_EQ(needles[0].bottom, 34.0);
    EXPECT_EQ(needles[1].left, 140.0);
    EXPECT_GE(needles[1].right, 152.0);
    EXPECT_LE(needles[1].right, 162.0);
    // Removed down to where the drop is much wider than the needle, the drop below left as it was.
    EXPECT_GT(needles[1].bottom, 105.0);
    EXPECT_LT(needles[1].bottom, 125.0);
    EXPECT_EQ(cv::countNonZero(mask(cv::Rect(0, 0, 300, 100))), 0);
    EXPECT_EQ(cv::countNonZero(mask(cv::Rect(0, 125, 300, 75)) != before(cv::Rect(0, 125, 300, 75))), 0);
}

// Liquid drawn up a needle's side widens its last rows, more on one side than the other where the drop's
// ends differ: the removed part takes that in, the shaft (its middle and width) is the needle's own.
TEST(RemoveNeedles, TheShaftIsTheNeedlesOwnWhereLiquidWidensItsEnd) {
    cv::Mat mask(200, 300, CV_8U, cv::Scalar(0));
    cv::circle(mask, {150, 170}, 60, cv::Scalar(255), cv::FILLED);
    mask(cv::Rect(140, 0, 20, 125)).setTo(255);  // the needle, 140 to 160
    // A meniscus up its right side only: rows 95 to 124 a few pixels wider on the right.
    for (int y = 95; y < 125; ++y) mask(cv::Rect(160, y, (y - 95) / 4 + 1, 1)).setTo(255);
    const auto needles = meniskor::removeNeedles(mask);
    ASSERT_EQ(needles.size(), 1u);
    EXPECT_GT(needles[0].right, 163.0);  // the removed part takes the meniscus in
    EXPECT_EQ(needles[0].shaftLeft, 140.0);
    EXPECT_EQ(needles[0].shaftRight, 160.0);
    EXPECT_EQ(needles[0].middle(), 150.0);
    EXPECT_EQ(needles[0].halfWidth(), 10.0);
    // A needle made without its shaft measured stands for itself.
    const meniskor::Needle bare{10.0, 20.0, 5.0};
    EXPECT_EQ(bare.middle(), 15.0);
    EXPECT_EQ(bare.halfWidth(), 5.0);
}

// A needle seen tilted (the camera not quite level, here by 4 degrees): its middle where it ends, which gives
// a held drop's axis, lies where its slanted shaft meets the drop, not at the middle of its rows (4 px off
// over 125 rows, which put a held drop's angles 0.5 to 1 degree off on either side, outside their bars).
TEST(RemoveNeedles, ATiltedNeedlesMiddleIsWhereItEnds) {
    cv::Mat mask(200, 300, CV_8U, cv::Scalar(0));
    const double slope = std::tan(4.0 * CV_PI / 180.0);
    for (int y = 0; y < 125; ++y) {
        const int left = static_cast<int>(std::lround(140.0 + slope * (y + 0.5)));
        mask(cv::Rect(left, y, 20, 1)).setTo(255);
    }
    const auto needles = meniskor::removeNeedles(mask);
    ASSERT_EQ(needles.size(), 1u);
    EXPECT_EQ(needles[0].bottom, 125.0);
    EXPECT_NEAR(needles[0].middle(), 150.0 + slope * 125.0, 0.5);
    EXPECT_NEAR(needles[0].halfWidth(), 10.0, 0.5);
}

// A tall drop whose top lies within the rows where a needle below a light margin may start: its top
// widens at once and is not a needle, even where noise breaks its first rows into pieces (each piece
// was taken for a needle, and each row below them then looked open: the top 17 rows of a 170-degree
// drop went, and its angles came out 1.3 and 2.7 degrees off).
TEST(RemoveNeedles, LeavesTheTopOfADropThatReachesNearTheTop) {
    cv::Mat mask(1200, 1280, CV_8U, cv::Scalar(0));
    cv::ellipse(mask, {640, 580}, {560, 556}, 0, 0, 360, cv::Scalar(255), cv::FILLED);  // top at row 24
    for (int x = 560; x < 720; x += 7) mask.at<uchar>(24, x) = 0;                       // a broken first row
    const cv::Mat before = mask.clone();
    EXPECT_TRUE(meniskor::removeNeedles(mask).empty());
    EXPECT_EQ(cv::countNonZero(mask != before), 0);
}

TEST(RemoveNeedles, LeavesWideDarkRegionsAtTheTop) {
    cv::Mat mask(100, 200, CV_8U, cv::Scalar(0));
    mask(cv::Rect(0, 0, 120, 20)).setTo(255);  // wider than a quarter of the image
    const cv::Mat before = mask.clone();
    EXPECT_TRUE(meniskor::removeNeedles(mask).empty());
    EXPECT_EQ(cv::countNonZero(mask != before), 0);
}

// On a mirror a needle's reflection enters from the bottom: a straight bar, taken off up to the
// reflection of the drop; a reflection cut off by the border changes its width and stays.
TEST(RemoveNeedleReflections, TakesOffStraightBarsFromTheBottomOnly) {
    cv::Mat mask(300, 400, CV_8U, cv::Scalar(0));
    cv::circle(mask, {100, 150}, 40, cv::Scalar(255), cv::FILLED);  // a drop's reflection
    mask(cv::Rect(94, 185, 12, 115)).setTo(255);                    // the needle's reflection below it
    cv::circle(mask, {300, 290}, 45, cv::Scalar(255), cv::FILLED);  // a reflection cut off by the border
    const cv::Mat before = mask.clone();
    EXPECT_EQ(meniskor::removeNeedleReflections(mask, 2.0), 1);
    EXPECT_EQ(cv::countNonZero(mask(cv::Rect(0, 195, 200, 105))), 0);
    EXPECT_EQ(cv::countNonZero(mask(cv::Rect(0, 0, 400, 185)) != before(cv::Rect(0, 0, 400, 185))), 0);
    EXPECT_EQ(cv::countNonZero(mask(cv::Rect(200, 0, 200, 300)) != before(cv::Rect(200, 0, 200, 300))), 0);
}

}  // namespace
