/*
 * Compares scaleLikeToolkit with a slow reference, plainScale, on images of random pixels. The
 * reference follows the same integer rules by another route: it sums each block directly instead
 * of through column sums, and multiplies the step by the index instead of adding it up. Because
 * neither side uses floating point for the pixels, the results have to be identical, with no
 * tolerance.
 */
#include "core/ViewScaling.h"

#include <gtest/gtest.h>

namespace {

/// The toolkit's normal-quality scaling written out pixel by pixel, as plainly as possible.
cv::Mat plainScale(const cv::Mat& source, cv::Size size) {
    cv::Mat target(size, CV_8UC3);
    const int w = source.cols, h = source.rows;
    if (w % size.width == 0 && h % size.height == 0 && w >= size.width && h >= size.height) {
        const int fx = w / size.width, fy = h / size.height;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    unsigned long sum = 0;
                    for (int y1 = 0; y1 < fy; ++y1)
                        for (int x1 = 0; x1 < fx; ++x1) sum += source.at<cv::Vec3b>(y * fy + y1, x * fx + x1)[c];
                    target.at<cv::Vec3b>(y, x)[c] = static_cast<unsigned char>(sum / (fx * fy));
                }
        return target;
    }
    // The step has to be truncated before it is multiplied, as in the tested code: 3 to 7 columns
    // gives 196608 / 7 = 28086, so column 3 reads 84258 >> 16 = 1.
    const unsigned long dx = (static_cast<unsigned long>(w) << 16) / size.width;
    const unsigned long dy = (static_cast<unsigned long>(h) << 16) / size.height;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            target.at<cv::Vec3b>(y, x) =
                source.at<cv::Vec3b>(static_cast<int>((y * dy) >> 16), static_cast<int>((x * dx) >> 16));
    return target;
}

TEST(ScaleLikeToolkit, MatchesTheToolkitsRulesPixelForPixel) {
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    cv::RNG rng(99);
    const struct {
        cv::Size from, to;
    } cases[] = {
        {{640, 480}, {320, 240}},    // halved: blocks of 2x2
        {{1280, 720}, {320, 240}},   // 4x3 blocks
        {{640, 480}, {640, 240}},    // 1x2 blocks
        {{640, 480}, {400, 300}},    // nearest
        {{640, 480}, {960, 720}},    // enlarged: nearest
        {{1920, 1080}, {333, 251}},  // nearest, odd
        {{7, 5}, {1, 1}},            // one block of everything
        {{3, 3}, {7, 2}},
    };
    for (const auto& c : cases) {
        cv::Mat source(c.from, CV_8UC3), target;
        // The upper bound is exclusive: values run from 0 to 255.
        rng.fill(source, cv::RNG::UNIFORM, 0, 256);
        meniskor::scaleLikeToolkit(source, c.to, target);
        // Stops here on a wrong size, since norm needs two images of equal size.
        ASSERT_EQ(target.size(), c.to);
        // NORM_INF is the largest difference in any channel of any pixel, so 0 means that every
        // byte agrees.
        EXPECT_EQ(cv::norm(target, plainScale(source, c.to), cv::NORM_INF), 0.0) << c.from << " to " << c.to;
    }
    // The same size is a copy.
    cv::Mat source(10, 12, CV_8UC3, cv::Scalar(1, 2, 3)), target;
    meniskor::scaleLikeToolkit(source, source.size(), target);
    EXPECT_EQ(cv::norm(target, source, cv::NORM_INF), 0.0);
}

}  // namespace
