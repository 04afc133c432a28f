/*
 * Checks prepareFrame on tiny synthetic frames whose results can be worked out by hand. The cases
 * cover the threshold as applied after equalisation, the weights of the colour channels, the
 * accepted and refused frame types, and outputs that start with another size. Several tests share
 * one three-level frame, so its equalised values 0, 128 and 255 decide what they expect.
 */
#include "measurement/FramePreparation.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

using meniskor::prepareFrame;

/// A 3x4 BGR frame with four pixels each of the grey levels 10, 100 and 200. Equalised, they become
/// 0, 128 and 255.
cv::Mat threeLevelFrame() {
    // Equalising sends the lowest level present to 0 and scales the pixel count above it to 255.
    // With 12 pixels, 4 of them at the lowest level, level 100 gives 4 * 255 / (12 - 4) = 127.5,
    // rounded to 128, and level 200 gives 8 * 255 / 8 = 255.
    cv::Mat grey = (cv::Mat_<unsigned char>(3, 4) << 10, 10, 10, 10, 100, 100, 100, 100, 200, 200, 200, 200);
    cv::Mat bgr;
    // Three equal channels convert back to the same grey value, so the levels survive the round
    // trip through BGR.
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

struct ThresholdCase {
    int threshold;
    unsigned char level10, level100, level200;  // thresholded value of each raw grey level
};

class PrepareFrameThreshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(PrepareFrameThreshold, ComparesTheEqualisedValues) {
    const ThresholdCase& c = GetParam();
    cv::Mat thresholded, annotated;
    ASSERT_TRUE(prepareFrame(threeLevelFrame(), c.threshold, thresholded, annotated));
    ASSERT_EQ(thresholded.type(), CV_8UC1);
    // cv::Size takes the width first, so 3 rows of 4 columns read as (4, 3).
    ASSERT_EQ(thresholded.size(), cv::Size(4, 3));
    // Each row holds a single raw level, so row 0 checks level 10, row 1 level 100 and row 2 level
    // 200.
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(thresholded.at<unsigned char>(0, x), c.level10);
        EXPECT_EQ(thresholded.at<unsigned char>(1, x), c.level100);
        EXPECT_EQ(thresholded.at<unsigned char>(2, x), c.level200);
    }
}

// The pair 127 and 128 pins down the strict comparison: an equalised 128 is greater than 127 and
// turns bright, but is not greater than 128 and turns dark.
INSTANTIATE_TEST_SUITE_P(Table, PrepareFrameThreshold,
                         ::testing::Values(
                             // Raw 100 is below 110, but equalised it is 128: it stays bright.
                             ThresholdCase{110, 0, 255, 255}, ThresholdCase{127, 0, 255, 255},
                             ThresholdCase{128, 0, 0, 255}, ThresholdCase{254, 0, 0, 255},
                             // Nothing is greater than 255: all black.
                             ThresholdCase{255, 0, 0, 0},
                             // Only what equalises to 0 stays black.
                             ThresholdCase{0, 0, 255, 255}));

TEST(PrepareFrame, AnnotatedImageIsAContinuousThreeChannelCopy) {
    cv::Mat thresholded, annotated;
    ASSERT_TRUE(prepareFrame(threeLevelFrame(), 110, thresholded, annotated));
    ASSERT_EQ(annotated.type(), CV_8UC3);
    EXPECT_TRUE(annotated.isContinuous());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const cv::Vec3b pixel = annotated.at<cv::Vec3b>(y, x);
            const unsigned char value = thresholded.at<unsigned char>(y, x);
            EXPECT_EQ(pixel, cv::Vec3b(value, value, value));
        }
}

TEST(PrepareFrame, UsesTheColourWeightsOfABgrFrame) {
    // Pure blue weighs 0.114, pure red 0.299: blue is the darker grey and ends black.
    cv::Mat frame(2, 2, CV_8UC3);
    // The blue row becomes grey 29 and the red row grey 76. With two pixels each, equalising
    // stretches them to 0 and 255, on either side of 110. If the channels were read in the order
    // R, G, B, the two rows would change places.
    frame.at<cv::Vec3b>(0, 0) = frame.at<cv::Vec3b>(0, 1) = cv::Vec3b(255, 0, 0);
    frame.at<cv::Vec3b>(1, 0) = frame.at<cv::Vec3b>(1, 1) = cv::Vec3b(0, 0, 255);
    cv::Mat thresholded, annotated;
    ASSERT_TRUE(prepareFrame(frame, 110, thresholded, annotated));
    EXPECT_EQ(thresholded.at<unsigned char>(0, 0), 0);
    EXPECT_EQ(thresholded.at<unsigned char>(1, 0), 255);
}

TEST(PrepareFrame, AcceptsGreyAndFourChannelFrames) {
    cv::Mat grey;
    cv::cvtColor(threeLevelFrame(), grey, cv::COLOR_BGR2GRAY);
    cv::Mat bgra;
    cv::cvtColor(threeLevelFrame(), bgra, cv::COLOR_BGR2BGRA);
    cv::Mat expected, ignored;
    ASSERT_TRUE(prepareFrame(threeLevelFrame(), 110, expected, ignored));
    for (const cv::Mat& frame : {grey, bgra}) {
        cv::Mat thresholded, annotated;
        ASSERT_TRUE(prepareFrame(frame, 110, thresholded, annotated));
        // The comparison yields a mask that is non-zero where pixels differ, so a count of 0 means
        // identical images.
        EXPECT_EQ(cv::countNonZero(thresholded != expected), 0);
        EXPECT_EQ(annotated.type(), CV_8UC3);
    }
}

TEST(PrepareFrame, RefusesFramesItCannotMeasureAndKeepsItsOutputs) {
    // Thresholding produces only 0 and 255, so the values 7 and 9 would reveal a write to either
    // output.
    cv::Mat thresholded(1, 1, CV_8UC1, cv::Scalar(7)), annotated(1, 1, CV_8UC3, cv::Scalar(9, 9, 9));
    // One frame for each ground of refusal: no pixels, a depth other than 8 bits, and a channel
    // count without a conversion.
    const cv::Mat refused[] = {cv::Mat(), cv::Mat(4, 4, CV_16UC3, cv::Scalar(1000, 1000, 1000)),
                               cv::Mat(4, 4, CV_8UC2, cv::Scalar(1, 1))};
    for (const cv::Mat& frame : refused) {
        EXPECT_FALSE(prepareFrame(frame, 110, thresholded, annotated));
        EXPECT_EQ(thresholded.at<unsigned char>(0, 0), 7);
        EXPECT_EQ(annotated.at<cv::Vec3b>(0, 0), cv::Vec3b(9, 9, 9));
    }
}

TEST(PrepareFrame, FollowsAFrameOfAnotherSize) {
    // The outputs start larger than the frame, so a size left over from an earlier call would
    // show.
    cv::Mat thresholded(100, 100, CV_8UC1), annotated(100, 100, CV_8UC3);
    ASSERT_TRUE(prepareFrame(threeLevelFrame(), 110, thresholded, annotated));
    EXPECT_EQ(thresholded.size(), cv::Size(4, 3));
    EXPECT_EQ(annotated.size(), cv::Size(4, 3));
}

}  // namespace
