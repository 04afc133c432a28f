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

TEST(FindDarkTopEdge, FindsNoneWhenNothingIsDarkBelow) {
    cv::Mat mask(200, 300, CV_8U, cv::Scalar(0));
    cv::circle(mask, {150, 100}, 40, cv::Scalar(255), cv::FILLED);
    EXPECT_FALSE(meniskor::findDarkTopEdge(mask, 2, nullptr).has_value());
}

}  // namespace
