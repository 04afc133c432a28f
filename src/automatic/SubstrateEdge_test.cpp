#include "automatic/SubstrateEdge.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "synthetic/SyntheticDrop.h"

namespace {

using meniskor::SurfaceLine;
namespace sd = meniskor::synthetic;

TEST(FindDarkTopEdge, FindsATiltedSubstrateEdgeDespiteTheDropAndSpecks) {
    // A dark substrate whose edge rises by 0.05 per column, a drop on it and dark specks above.
    cv::Mat mask(240, 400, CV_8U, cv::Scalar(0));
    for (int x = 0; x < mask.cols; ++x)
        mask(cv::Rect(x, static_cast<int>(std::lround(180 - 0.05 * x)), 1, 60)).setTo(255);
    cv::ellipse(mask, {200, 170}, {60, 50}, 0, 180, 360, cv::Scalar(255), cv::FILLED);
    mask(cv::Rect(330, 40, 6, 6)).setTo(255);
    mask(cv::Rect(380, 0, 20, 120)).setTo(255);
    std::vector<int> columns;
    const auto edge = meniskor::findDarkTopEdge(mask, 2, &columns);
    ASSERT_TRUE(edge.has_value());
    for (double x : {0.0, 150.0, 390.0}) EXPECT_NEAR(meniskor::surfaceRowAt(*edge, x), 180 - 0.05 * x, 0.7) << x;
    for (int x : columns) EXPECT_FALSE(x > 145 && x < 255) << x;  // not the drop's columns
    EXPECT_GT(columns.size(), 120u);
}

// A flat drop (a puddle) whose top is flat over most of the frame stands on a substrate seen only at the
// frame's sides: the substrate is the line further down on both sides of the puddle's top, not its top.
TEST(FindDarkTopEdge, TakesTheSubstrateBesideAPuddleNotItsFlatTop) {
    cv::Mat mask(120, 400, CV_8U, cv::Scalar(0));
    mask(cv::Rect(0, 80, 400, 40)).setTo(255);
    std::vector<cv::Point> puddle = {{40, 80}, {70, 62}, {330, 62}, {360, 80}};
    cv::fillConvexPoly(mask, puddle, cv::Scalar(255));
    std::vector<int> columns;
    const auto edge = meniskor::findDarkTopEdge(mask, 2, &columns);
    ASSERT_TRUE(edge.has_value());
    for (double x : {0.0, 200.0, 400.0}) EXPECT_NEAR(meniskor::surfaceRowAt(*edge, x), 80.0, 0.7) << x;
    for (int x : columns) EXPECT_FALSE(x > 45 && x < 355) << x;
}

// A flat drop that covers most of the width rises at a small angle from each contact: a line along either
// flank, through the substrate at the frame's side, holds more columns than the substrate seen beside it.
// The lowest straight edge, which nothing of the mask's top lies below, is the substrate.
TEST(FindDarkTopEdge, TheLowestEdgeIsTheSubstrateBesideAWideFlatDrop) {
    cv::Mat mask(120, 400, CV_8U, cv::Scalar(0));
    mask(cv::Rect(0, 80, 400, 40)).setTo(255);
    std::vector<cv::Point> drop;
    for (int x = 45; x <= 355; ++x) {
        // A flank of 10 degrees that flattens into the top, 12 rows high.
        const double d = std::min(x - 45, 355 - x);
        drop.emplace_back(x, static_cast<int>(std::lround(80.0 - 12.0 * std::tanh(d * std::tan(0.1745) / 12.0))));
    }
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{drop}, cv::Scalar(255));
    std::vector<int> columns;
    const auto edge = meniskor::findDarkTopEdge(mask, 2, &columns, true);
    ASSERT_TRUE(edge.has_value());
    for (double x : {0.0, 200.0, 400.0}) EXPECT_NEAR(meniskor::surfaceRowAt(*edge, x), 80.0, 0.7) << x;
    for (int x : columns) EXPECT_FALSE(x > 60 && x < 340) << x;
    // The edge that most columns share is a flank.
    const auto shared = meniskor::findDarkTopEdge(mask, 2, nullptr);
    EXPECT_FALSE(shared && std::abs(meniskor::surfaceRowAt(*shared, 200.0) - 80.0) < 0.7);
}

// Near a line found on a coarse copy, within its tolerance: the edge at full precision, the drop's
// columns left out.
TEST(DarkTopEdgeNear, RefinesACoarseLine) {
    cv::Mat mask(240, 400, CV_8U, cv::Scalar(0));
    for (int x = 0; x < mask.cols; ++x)
        mask(cv::Rect(x, static_cast<int>(std::lround(180 - 0.05 * x)), 1, 60)).setTo(255);
    cv::ellipse(mask, {200, 170}, {60, 50}, 0, 180, 360, cv::Scalar(255), cv::FILLED);
    const SurfaceLine coarse{{0.0, 183.0}, {400.0, 163.0}};
    std::vector<int> columns;
    const auto edge = meniskor::darkTopEdgeNear(mask, coarse, 6.0, 2, &columns);
    ASSERT_TRUE(edge.has_value());
    for (double x : {0.0, 150.0, 390.0}) EXPECT_NEAR(meniskor::surfaceRowAt(*edge, x), 180 - 0.05 * x, 0.7) << x;
    for (int x : columns) EXPECT_FALSE(x > 145 && x < 255) << x;
    EXPECT_FALSE(meniskor::darkTopEdgeNear(mask, SurfaceLine{{0.0, 40.0}, {400.0, 40.0}}, 6.0, 2, nullptr));
}

TEST(FindDarkTopEdge, FindsNoneWhenNothingIsDarkBelow) {
    cv::Mat mask(200, 300, CV_8U, cv::Scalar(0));
    cv::circle(mask, {150, 100}, 40, cv::Scalar(255), cv::FILLED);
    EXPECT_FALSE(meniskor::findDarkTopEdge(mask, 2, nullptr).has_value());
}

}  // namespace
