#include "automatic/DropRegion.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <string>

namespace {

using meniskor::SurfaceLine;

// The boxes and areas gathered from the labels are the library's own statistics, on shapes with holes,
// touching the borders, and on noise of many small regions.
TEST(DropRegion, DarkComponentsHaveTheLibrarysBoxesAndAreas) {
    cv::Mat shapes = cv::Mat::zeros(120, 160, CV_8U);
    cv::circle(shapes, {60, 60}, 30, cv::Scalar(255), cv::FILLED);
    cv::circle(shapes, {60, 60}, 8, cv::Scalar(0), cv::FILLED);  // a hole
    cv::rectangle(shapes, cv::Rect(0, 100, 160, 20), cv::Scalar(255), cv::FILLED);
    cv::line(shapes, {120, 0}, {150, 40}, cv::Scalar(255), 1);  // 8-connected only
    cv::Mat noise(97, 131, CV_8U);
    cv::RNG(3).fill(noise, cv::RNG::UNIFORM, 0, 2);
    noise *= 255;
    // Light rows above and below (an odd and an even number), and components that begin on neighbouring
    // rows far apart: numbered in the order the library meets them in the whole mask.
    std::vector<cv::Mat> masks{shapes, noise, cv::Mat::zeros(30, 40, CV_8U)};
    for (const int above : {7, 8}) {
        cv::Mat apart = cv::Mat::zeros(above + 30, 140, CV_8U);
        cv::rectangle(apart, cv::Rect(120, above, 6, 5), cv::Scalar(255), cv::FILLED);
        cv::rectangle(apart, cv::Rect(3, above + 1, 6, 5), cv::Scalar(255), cv::FILLED);
        cv::rectangle(apart, cv::Rect(60, above + 2, 6, 5), cv::Scalar(255), cv::FILLED);
        noise(cv::Rect(0, 0, 131, 12)).copyTo(apart(cv::Rect(5, above + 12, 131, 12)));
        masks.push_back(apart);
    }
    for (const cv::Mat& mask : masks) {
        cv::Mat labels, expectedLabels, stats, centroids;
        const int count = cv::connectedComponentsWithStats(mask, expectedLabels, stats, centroids, 8, CV_32S);
        const auto components = meniskor::darkComponents(mask, labels);
        ASSERT_EQ(static_cast<int>(components.size()), count - 1);
        EXPECT_EQ(cv::norm(labels, expectedLabels, cv::NORM_INF), 0.0);
        for (int i = 1; i < count; ++i) {
            const meniskor::Component& c = components[static_cast<size_t>(i - 1)];
            EXPECT_EQ(c.label, i);
            EXPECT_EQ(c.box, cv::Rect(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                                      stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT)))
                << "component " << i;
            EXPECT_EQ(c.area, stats.at<int>(i, cv::CC_STAT_AREA)) << "component " << i;
        }
    }
}

// Opened by a column, the mask is the library's opening, pixel for pixel: on vertical bars of every height
// from 1 to 9 rows, inside the mask and cut by its top and bottom, on noise, on widths that end inside and
// outside a vector's stride, on masks a row or two high, and on a part of a larger mask.
TEST(DropRegion, OpenColumnsIsTheLibrarysOpeningByAColumn) {
    cv::Mat bars = cv::Mat::zeros(40, 75, CV_8U);
    for (int h = 1; h <= 9; ++h) {
        cv::rectangle(bars, cv::Rect(3 * h, 10, 2, h), cv::Scalar(255), cv::FILLED);
        cv::rectangle(bars, cv::Rect(3 * h + 30, 0, 1, h), cv::Scalar(255), cv::FILLED);
        cv::rectangle(bars, cv::Rect(3 * h + 45, 40 - h, 2, h), cv::Scalar(255), cv::FILLED);
    }
    cv::Mat noise(97, 131, CV_8U), sparse(64, 48, CV_8U);
    cv::RNG rng(7);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 2);
    noise *= 255;
    rng.fill(sparse, cv::RNG::UNIFORM, 0, 5);
    sparse = (sparse > 0) / 255 * 255;
    const cv::Mat part = noise(cv::Rect(5, 7, 70, 50));
    const cv::Mat oneRow = noise.rowRange(0, 1), twoRows = noise.rowRange(3, 5);
    for (const cv::Mat& mask : {bars, noise, sparse, part, oneRow, twoRows})
        for (const int length : {1, 3, 5, 7}) {
            cv::Mat expected, opened;
            // A part of a larger mask is opened on its own (the library would read its surroundings).
            cv::morphologyEx(mask, expected, cv::MORPH_OPEN,
                             cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, length)), cv::Point(-1, -1), 1,
                             cv::BORDER_CONSTANT | cv::BORDER_ISOLATED);
            meniskor::openColumns(mask, opened, length);
            ASSERT_EQ(opened.size(), mask.size());
            EXPECT_EQ(cv::norm(opened, expected, cv::NORM_INF), 0.0)
                << mask.cols << " x " << mask.rows << ", length " << length;
        }
}

// Cleared: every pixel whose centre lies less than `cut` above the line (or below it); kept: the rest.
TEST(DropRegion, ClearBelowClearsWhatLiesLessThanTheCutAboveTheLine) {
    const struct {
        const char* what;
        SurfaceLine line;
        double cut;
    } cases[] = {
        {"level", {{0, 40.5}, {100, 40.5}}, 2.0},
        {"tilted up to the right", {{0, 50}, {100, 38}}, 1.5},
        {"tilted down to the right", {{10, 20}, {90, 31}}, 0.0},
        {"above the mask", {{0, -5}, {100, -3}}, 1.0},
        {"below the mask", {{0, 90}, {100, 95}}, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat mask(64, 96, CV_8U, cv::Scalar(255));
        meniskor::clearBelow(mask, c.line, c.cut);
        for (int y = 0; y < mask.rows; ++y)
            for (int x = 0; x < mask.cols; ++x) {
                const bool kept = meniskor::heightAboveSurface(c.line, {x + 0.5, y + 0.5}) > c.cut;
                ASSERT_EQ(mask.at<uchar>(y, x) != 0, kept) << "at " << x << ", " << y;
            }
    }
}

}  // namespace
