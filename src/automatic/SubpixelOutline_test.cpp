#include "automatic/SubpixelOutline.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

using meniskor::EdgePoint;
using meniskor::LevelModel;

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

TEST(SubpixelOutline, ModelsAGradientBackgroundAndTheDrop) {
    // The light falls from 230 at the left to 130 at the right; a dark drop and a dark band below.
    cv::Mat image(300, 400, CV_32F);
    for (int x = 0; x < image.cols; ++x) image.col(x).setTo(230.0 - 100.0 * (x + 0.5) / image.cols);
    cv::circle(image, {200, 150}, 60, cv::Scalar(20), cv::FILLED);
    image(cv::Rect(0, 240, 400, 60)).setTo(40.0);
    cv::Mat grey;
    image.convertTo(grey, CV_8U);
    LevelModel model;
    ASSERT_TRUE(meniskor::estimateLevels(grey, cv::Mat(), model).ok());
    EXPECT_TRUE(model.usable());
    for (const cv::Point2d p :
         {cv::Point2d(10, 10), cv::Point2d(390, 20), cv::Point2d(120, 150), cv::Point2d(300, 200)})
        EXPECT_NEAR(model.backgroundAt(p.x, p.y), 230.0 - 100.0 * p.x / 400, 4.0) << p;
    EXPECT_LE(model.drop, 45.0);
    const cv::Mat background = model.backgroundImage();
    EXPECT_NEAR(background.at<float>(100, 50), model.backgroundAt(50.5, 100.5), 1e-3);
    cv::Mat third;
    model.levelInto(1.0 / 3.0, cv::Rect(40, 90, 30, 20), third);
    EXPECT_NEAR(third.at<uchar>(10, 10), model.drop + (model.backgroundAt(50.5, 100.5) - model.drop) / 3.0, 0.6);
    EXPECT_NEAR(model.halfAt(50.5, 100.5), 0.5 * (model.drop + model.backgroundAt(50.5, 100.5)), 1e-9);

    // Refitted on a part of the frame, where `usable` says.
    cv::Mat usable = grey > 100;
    LevelModel local = model;
    ASSERT_TRUE(meniskor::fitBackground(grey, usable, cv::Rect(250, 0, 150, 200), local).ok());
    EXPECT_NEAR(local.backgroundAt(300.5, 50.5), 230.0 - 100.0 * 300.5 / 400, 1.0);
    EXPECT_EQ(local.drop, model.drop);
    LevelModel none = model;
    EXPECT_FALSE(meniskor::fitBackground(grey, cv::Mat::zeros(grey.size(), CV_8U), cv::Rect(0, 0, 50, 50), none).ok());
}

TEST(SubpixelOutline, FindsNoLevelsInAUniformFrame) {
    LevelModel model;
    EXPECT_FALSE(meniskor::estimateLevels(cv::Mat(100, 100, CV_8U, cv::Scalar(128)), cv::Mat(), model).ok());
}

}  // namespace
