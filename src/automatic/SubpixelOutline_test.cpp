#include "automatic/SubpixelOutline.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

using meniskor::EdgePoint;

/// A dark disc on a bright background, each pixel the share of its 16 x 16 sample points inside the disc,
/// blurred.
cv::Mat disc(cv::Size size, cv::Point2d centre, double radius, double dark, double bright, double blur) {
    constexpr int kSamples = 16;
    cv::Mat image(size, CV_32F);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            int inside = 0;
            for (int j = 0; j < kSamples; ++j)
                for (int i = 0; i < kSamples; ++i) {
                    const double dx = x + (i + 0.5) / kSamples - centre.x, dy = y + (j + 0.5) / kSamples - centre.y;
                    inside += dx * dx + dy * dy < radius * radius;
                }
            image.at<float>(y, x) = static_cast<float>(bright + (dark - bright) * inside / (kSamples * kSamples));
        }
    if (blur > 0) cv::GaussianBlur(image, image, cv::Size(), blur);
    cv::Mat grey;
    image.convertTo(grey, CV_8U);
    return grey;
}

TEST(SubpixelOutline, FindsABlurredCircleWithinHundredthsOfAPixel) {
    const cv::Point2d centre(100.37, 90.81);
    const double radius = 60.3;
    for (double blur : {0.7, 1.0, 2.0}) {
        const cv::Mat grey = disc({200, 180}, centre, radius, 30, 210, blur);
        cv::Mat mask = grey < 120;
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        ASSERT_EQ(contours.size(), 1u);
        std::vector<EdgePoint> edge;
        meniskor::refineContour(
            grey, contours[0], [](double, double) { return 120.0; }, 3.0 + 3.0 * blur, 1, edge);
        ASSERT_GT(edge.size(), 300u);
        double sum = 0, largest = 0;
        for (const EdgePoint& e : edge) {
            const double error = cv::norm(e.point - centre) - radius;
            sum += error;
            largest = std::max(largest, std::abs(error));
            // The normal points out of the dark disc.
            EXPECT_GT(e.normal.dot(e.point - centre), 0.9 * radius);
            EXPECT_GT(e.slope, 0.0);
        }
        // Blur moves the halfway level of a curved edge inwards by blur² / (2 radius), as it should.
        EXPECT_NEAR(sum / edge.size(), -blur * blur / (2 * radius), 0.012) << blur;
        EXPECT_LT(largest, 0.08 + blur * blur / (2 * radius)) << blur;
    }
}

TEST(SubpixelOutline, LeavesOutPointsWithoutACrossing) {
    // A contour drawn where the image is uniform has no edge to refine to.
    const cv::Mat grey(60, 60, CV_8U, cv::Scalar(200));
    const std::vector<cv::Point> contour = {{20, 20}, {40, 20}, {40, 40}, {20, 40},
                                            {21, 30}, {22, 25}, {23, 22}, {20, 21}};
    std::vector<EdgePoint> edge;
    meniskor::refineContour(
        grey, contour, [](double, double) { return 120.0; }, 4.0, 1, edge);
    EXPECT_TRUE(edge.empty());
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

}  // namespace
