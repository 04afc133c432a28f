#include "automatic/Levels.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

using meniskor::LevelModel;

TEST(Levels, ModelsAGradientBackgroundAndTheDrop) {
    // The light falls from 230 at the left to 130 at the right; a dark drop and a dark band below.
    cv::Mat image(300, 400, CV_32F);
    // Taken at the pixel's centre, x + 0.5, the coordinate convention the model's samples use.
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
    // The band (40) outnumbers the disc (20), so the dark class's median is 40; the darkest 0.05 %
    // of pixels give 20, and the lower is kept.
    EXPECT_LE(model.drop, 45.0);
    const cv::Mat background = model.backgroundImage();
    EXPECT_NEAR(background.at<float>(100, 50), model.backgroundAt(50.5, 100.5), 1e-3);
    cv::Mat third;
    model.levelInto(1.0 / 3.0, cv::Rect(40, 90, 30, 20), third);
    // Element (10, 10) of the rect at (40, 90) is pixel (50, 100), centre (50.5, 100.5); rounding
    // to 8 bits alone can cost 0.5.
    EXPECT_NEAR(third.at<uchar>(10, 10), model.drop + (model.backgroundAt(50.5, 100.5) - model.drop) / 3.0, 0.6);
    EXPECT_NEAR(model.halfAt(50.5, 100.5), 0.5 * (model.drop + model.backgroundAt(50.5, 100.5)), 1e-9);

    // Refitted on a part of the frame, where `usable` says.
    cv::Mat usable = grey > 100;
    // Starts as a copy because the refit keeps the drop's level it finds there.
    LevelModel local = model;
    ASSERT_TRUE(meniskor::fitBackground(grey, usable, cv::Rect(250, 0, 150, 200), local).ok());
    EXPECT_NEAR(local.backgroundAt(300.5, 50.5), 230.0 - 100.0 * 300.5 / 400, 1.0);
    EXPECT_EQ(local.drop, model.drop);
    LevelModel none = model;
    EXPECT_FALSE(meniskor::fitBackground(grey, cv::Mat::zeros(grey.size(), CV_8U), cv::Rect(0, 0, 50, 50), none).ok());
}

// The threshold image, computed several pixels at a time, is the model's level rounded pixel by pixel, to
// the grey level: across widths that end inside and outside a vector's stride, clamped at 20 above the drop
// and at 255, and halfway values rounded to even as saturate_cast does. Half the models are as gentle as a
// real backlight's (a few grey levels across a wide row, turning inside it or not), where whole blocks of
// a row share one level and are filled without computing each pixel.
TEST(Levels, TheLevelImageIsTheModelsLevelAtEveryPixel) {
    cv::RNG rng(5);
    for (int trial = 0; trial < 80; ++trial) {
        const bool gentle = trial % 2 == 1;
        LevelModel model;
        for (double& c : model.coefficients) c = gentle ? rng.uniform(-12.0, 12.0) : rng.uniform(-150.0, 150.0);
        model.coefficients[0] = rng.uniform(50.0, 250.0);
        model.area = cv::Rect(rng.uniform(0, 50), rng.uniform(0, 50), rng.uniform(50, 700), rng.uniform(50, 500));
        model.drop = rng.uniform(0.0, 120.0);
        const cv::Rect rect(rng.uniform(0, 100), rng.uniform(0, 100), gentle ? rng.uniform(1, 900) : rng.uniform(1, 70),
                            rng.uniform(1, 12));
        const double share = trial % 4 == 0 ? 0.5 : rng.uniform(0.0, 1.0);
        cv::Mat level;
        model.levelInto(share, rect, level);
        ASSERT_EQ(level.size(), rect.size());
        for (int y = 0; y < rect.height; ++y)
            for (int x = 0; x < rect.width; ++x) {
                // The background at the pixel's centre, as backgroundAt computes it up to its rounding.
                const double v = (rect.y + y + 0.5 - model.area.y) / model.area.height - 0.5;
                const double u = (rect.x + 0.5 - model.area.x) / model.area.width - 0.5 + x * (1.0 / model.area.width);
                const double* c = model.coefficients;
                const double background = std::clamp(c[0] + c[2] * v + c[5] * v * v + (c[1] + c[4] * v + c[3] * u) * u,
                                                     model.drop + 20.0, 255.0);
                ASSERT_EQ(level.at<uchar>(y, x),
                          cv::saturate_cast<uchar>(model.drop + share * (background - model.drop)))
                    << "trial " << trial << " at " << x << ", " << y;
            }
    }
}

TEST(Levels, FindsNoLevelsInAUniformFrame) {
    LevelModel model;
    // With one level the dark class stays empty, so its median is -1.
    EXPECT_FALSE(meniskor::estimateLevels(cv::Mat(100, 100, CV_8U, cv::Scalar(128)), cv::Mat(), model).ok());
}

}  // namespace
