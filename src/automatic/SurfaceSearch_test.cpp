#include "automatic/SurfaceSearch.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "synthetic/SyntheticDrop.h"

namespace {

using meniskor::SurfaceLine;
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

TEST(EdgeAlongRay, FindsABlurredStepBetweenItsOwnLevels) {
    // A dark-to-bright step at x = 40.3 along each row, blurred; levels 50 and 170.
    cv::Mat image(20, 100, CV_32F);
    for (int x = 0; x < image.cols; ++x) {
        const double cover = std::clamp(x + 1 - 40.3, 0.0, 1.0);  // share of the pixel beyond the step
        image.col(x).setTo(50 + 120 * cover);
    }
    cv::GaussianBlur(image, image, cv::Size(), 1.2);
    cv::Mat grey;
    image.convertTo(grey, CV_8U);
    for (double threshold : {70.0, 110.0, 150.0}) {
        const auto t = meniskor::edgeAlongRay(grey, {10.5, 10.5}, {1.0, 0.0}, 80.0, threshold, 4.0, 20.0);
        ASSERT_TRUE(t.has_value()) << threshold;
        EXPECT_NEAR(10.5 + *t, 40.3, 0.06) << threshold;
    }
    // Starting beyond the step, or without contrast, there is none.
    EXPECT_FALSE(meniskor::edgeAlongRay(grey, {60.5, 10.5}, {1.0, 0.0}, 30.0, 110.0, 4.0, 20.0).has_value());
    EXPECT_FALSE(meniskor::edgeAlongRay(grey, {10.5, 10.5}, {1.0, 0.0}, 80.0, 110.0, 4.0, 200.0).has_value());
}

TEST(FitSurfaceLine, IgnoresAFewOutliers) {
    std::vector<cv::Point2d> points;
    for (int i = 0; i < 60; ++i) points.emplace_back(10.0 + 5 * i, 200.0 - 0.02 * 5 * i + (i % 2 ? 0.05 : -0.05));
    points.emplace_back(100, 180);
    points.emplace_back(200, 230);
    points.emplace_back(250, 150);
    const auto line = meniskor::fitSurfaceLine(points);
    ASSERT_TRUE(line.has_value());
    EXPECT_NEAR(meniskor::surfaceRowAt(*line, 10.0), 200.0, 0.2);
    EXPECT_NEAR(meniskor::surfaceRowAt(*line, 300.0), 200.0 - 0.02 * 290, 0.2);
    EXPECT_NEAR(line->p1.x, 10.0, 1e-9);
    EXPECT_NEAR(line->p2.x, 305.0, 1e-9);
    EXPECT_FALSE(meniskor::fitSurfaceLine({{1, 1}}).has_value());
}

// On a mirror that shows the backlight as bright as it is, only the symmetry of drop and reflection marks
// the surface: found at each end, tilted, below and above 90 degrees (well above it drop and reflection
// meet at a neck).
TEST(FindMirrorPoint, FindsWhereDropAndReflectionMeet) {
    for (const double angle : {60.0, 95.0, 140.0}) {
        sd::DropScene s;
        s.width = 640;
        s.height = 480;
        s.angleDeg = angle;
        s.bond = 0.5;
        s.centerX = 320.4;
        s.baseRow = 250;
        s.tiltDeg = 2.5;
        sd::setBackdrop(s, sd::Backdrop::BrightMirror);
        s.blurSigma = 1.0;
        s.noiseSigma = 2.0;
        s.baseHalfWidth = sd::baseHalfWidthForWidest(s, 110);  // 110 pixels at its widest
        cv::Mat bgr, grey;
        sd::DropGeometry truth;
        ASSERT_TRUE(sd::renderDrop(s, bgr).ok());
        ASSERT_TRUE(sd::dropGeometry(s, truth).ok());
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        // Guessed level, three pixels off; searched from the middle of the drop's base.
        const SurfaceLine guess{truth.leftContact + cv::Point2d(0, -3), truth.rightContact + cv::Point2d(0, -3)};
        const cv::Point2d inside = 0.5 * (truth.leftContact + truth.rightContact);
        for (bool left : {true, false}) {
            const auto found =
                meniskor::findMirrorPoint(grey, guess, inside, left, 10.0, 2.5, 15.0, 100.0, 3.0, 300.0, 0.6);
            ASSERT_TRUE(found.has_value()) << angle << " " << left;
            const cv::Point2d truthPoint = left ? truth.leftContact : truth.rightContact;
            EXPECT_NEAR(meniskor::heightAboveSurface(SurfaceLine{truth.leftContact, truth.rightContact}, found->point),
                        0.0, 0.4)
                << angle << " " << left;
            EXPECT_NEAR(cv::norm(found->point - truthPoint), 0.0, 2.0) << angle << " " << left;
            if (angle > 120.0) {
                EXPECT_TRUE(found->neck) << angle;
            } else if (angle < 90.0) {
                EXPECT_FALSE(found->neck) << angle;
            }
            EXPECT_LT(found->cost, 0.3) << angle;
        }
    }
}

}  // namespace
