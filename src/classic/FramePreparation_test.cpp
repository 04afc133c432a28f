/*
 * Tests frame preparation in two steps. The plain route, prepareFrame, is held against values
 * worked out by hand from a tiny frame; the GreyFrame route is then held against cv::equalizeHist
 * and cv::threshold over many generated images, and its rows-only form against the whole-frame
 * form. The comparisons are exact, so a table entry that rounds differently from the library shows
 * up as a failure wherever a pixel uses that level.
 */
#include "classic/FramePreparation.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

using meniskor::prepareFrame;

/// A 3x4 BGR frame with four pixels each of the grey levels 10, 100 and 200. Equalised, they become
/// 0, 128 and 255.
cv::Mat threeLevelFrame() {
    // The darkest level is left out of the scale: 255 / (12 - 4) = 31.875. Level 100 then maps to
    // 4 * 31.875 = 127.5, rounded to 128, and level 200 to 8 * 31.875 = 255.
    cv::Mat grey = (cv::Mat_<unsigned char>(3, 4) << 10, 10, 10, 10, 100, 100, 100, 100, 200, 200, 200, 200);
    cv::Mat bgr;
    // Equal B, G and R values convert back to the same grey level, so the counts above survive the
    // round trip.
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
    // cv::Size takes the width first: 4 columns, 3 rows.
    ASSERT_EQ(thresholded.size(), cv::Size(4, 3));
    // Each image row holds one raw level, so the row index selects the expected value.
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(thresholded.at<unsigned char>(0, x), c.level10);
        EXPECT_EQ(thresholded.at<unsigned char>(1, x), c.level100);
        EXPECT_EQ(thresholded.at<unsigned char>(2, x), c.level200);
    }
}

// The thresholds 127 and 128 sit on either side of the equalised level 128 and pin the comparison
// as strictly greater: a pixel equal to the threshold turns dark.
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
    // The greys are about 29 for blue and 76 for red. With two pixels of each, equalisation
    // spreads them to 0 and 255; weights applied in R, G, B order would swap the two results.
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
        // The comparison gives a mask that is 255 where pixels differ, so a count of 0 means
        // identical images.
        EXPECT_EQ(cv::countNonZero(thresholded != expected), 0);
        EXPECT_EQ(annotated.type(), CV_8UC3);
    }
}

TEST(PrepareFrame, RefusesFramesItCannotMeasureAndKeepsItsOutputs) {
    // Marker values: a refused frame must leave both the 7 and the 9s in place.
    cv::Mat thresholded(1, 1, CV_8UC1, cv::Scalar(7)), annotated(1, 1, CV_8UC3, cv::Scalar(9, 9, 9));
    // One frame for each ground of refusal: empty, 16 bits per channel, and two channels.
    const cv::Mat refused[] = {cv::Mat(), cv::Mat(4, 4, CV_16UC3, cv::Scalar(1000, 1000, 1000)),
                               cv::Mat(4, 4, CV_8UC2, cv::Scalar(1, 1))};
    for (const cv::Mat& frame : refused) {
        EXPECT_FALSE(prepareFrame(frame, 110, thresholded, annotated));
        EXPECT_EQ(thresholded.at<unsigned char>(0, 0), 7);
        EXPECT_EQ(annotated.at<cv::Vec3b>(0, 0), cv::Vec3b(9, 9, 9));
    }
}

TEST(PrepareFrame, FollowsAFrameOfAnotherSize) {
    // The outputs start larger than the frame, so they have to be given its size rather than be
    // filled in one corner.
    cv::Mat thresholded(100, 100, CV_8UC1), annotated(100, 100, CV_8UC3);
    ASSERT_TRUE(prepareFrame(threeLevelFrame(), 110, thresholded, annotated));
    EXPECT_EQ(thresholded.size(), cv::Size(4, 3));
    EXPECT_EQ(annotated.size(), cv::Size(4, 3));
}

}  // namespace

namespace {

/// Images whose equalisation has something to get wrong: noise, few levels, one level, levels at both
/// ends, a huge majority of one level, odd widths.
std::vector<cv::Mat> equalisationImages() {
    std::vector<cv::Mat> images;
    // The fixed seed gives the same images on each run, so a failure can be repeated.
    cv::RNG rng(12345);
    for (int i = 0; i < 40; ++i) {
        // The widths 53, 56, 59, 62 and so on leave 1, 0, 3 and 2 pixels after the groups of four,
        // which exercises the leftover loop of the level count.
        cv::Mat noise(37 + i, 53 + 3 * i, CV_8UC1);
        // Upper bounds are exclusive here and in the uniform fill: high is at least low + 1, and
        // in that case the image has a single level.
        const int low = rng.uniform(0, 200), high = rng.uniform(low + 1, 256);
        rng.fill(noise, cv::RNG::UNIFORM, low, high);
        images.push_back(noise);
        cv::Mat normal(64, 61, CV_8UC1);
        rng.fill(normal, cv::RNG::NORMAL, rng.uniform(20, 230), rng.uniform(1, 40));
        images.push_back(normal);
    }
    // Images of one level have no spread to scale, so the table must keep the level instead of
    // dividing by total - count = 0.
    images.push_back(cv::Mat(9, 9, CV_8UC1, cv::Scalar(0)));
    images.push_back(cv::Mat(9, 9, CV_8UC1, cv::Scalar(255)));
    images.push_back(cv::Mat(9, 9, CV_8UC1, cv::Scalar(117)));
    cv::Mat ends(10, 10, CV_8UC1, cv::Scalar(0));
    // The left half becomes 255, leaving 50 pixels at each end of the scale.
    ends(cv::Rect(0, 0, 5, 10)).setTo(255);
    images.push_back(ends);
    // Of 90000 pixels one is 3 and one is 254. Level 200 maps to 89998 * 255 / 89999, which rounds
    // to 255, so it ends up equal to level 254.
    cv::Mat majority(300, 300, CV_8UC1, cv::Scalar(200));
    majority.at<unsigned char>(7, 7) = 3;
    majority.at<unsigned char>(8, 8) = 254;
    images.push_back(majority);
    images.push_back(cv::Mat(1, 1, CV_8UC1, cv::Scalar(42)));
    return images;
}

TEST(GreyFrame, ThresholdsEveryImageAsEqualiseAndThresholdDo) {
    for (const cv::Mat& image : equalisationImages()) {
        meniskor::GreyFrame grey;
        ASSERT_TRUE(meniskor::makeGreyFrame(image, grey));
        cv::Mat equalised;
        cv::equalizeHist(image, equalised);
        // The full range reaches the special cases of the fast route: at 255 no level is bright,
        // and for the image of level 117 every threshold below 117 makes all pixels bright.
        for (int threshold = 0; threshold <= 255; ++threshold) {
            cv::Mat expected, fast;
            cv::threshold(equalised, expected, threshold, 255.0, cv::THRESH_BINARY);
            meniskor::thresholdGreyFrame(grey, threshold, fast);
            ASSERT_EQ(cv::countNonZero(expected != fast), 0) << image.size() << " at threshold " << threshold;
        }
    }
}

TEST(GreyFrame, TableMatchesTheLibrarysEqualisation) {
    for (const cv::Mat& image : equalisationImages()) {
        meniskor::GreyFrame grey;
        ASSERT_TRUE(meniskor::makeGreyFrame(image, grey));
        cv::Mat equalised, mapped;
        cv::equalizeHist(image, equalised);
        // The cv::Mat header wraps the table without copying it. Only levels that occur in the
        // image are compared this way.
        cv::LUT(image, cv::Mat(1, 256, CV_8UC1, grey.equalised), mapped);
        EXPECT_EQ(cv::countNonZero(equalised != mapped), 0) << image.size();
    }
}

TEST(GreyFrame, LargeFramesCountedInParallelStripesGiveTheLibrarysTable) {
    // From 2^19 pixels on, the grey levels are counted in stripes on several threads.
    cv::RNG rng(777);
    // The smallest size has 921600 pixels, above the limit of 524288. The width 1921 leaves one
    // pixel over in each row.
    for (const cv::Size size : {cv::Size(1280, 720), cv::Size(1920, 1080), cv::Size(1921, 1079)}) {
        cv::Mat normal(size, CV_8UC1), skewed(size, CV_8UC1, cv::Scalar(250));
        rng.fill(normal, cv::RNG::NORMAL, 120, 35);
        // Most pixels on one level, a band of others: every stripe counts differently.
        cv::Mat band = skewed(cv::Rect(0, size.height / 3, size.width, size.height / 7));
        // band is a view into skewed, so this fill writes into that image.
        rng.fill(band, cv::RNG::UNIFORM, 0, 40);
        for (const cv::Mat& image : {normal, skewed}) {
            meniskor::GreyFrame grey;
            ASSERT_TRUE(meniskor::makeGreyFrame(image, grey));
            cv::Mat equalised, mapped;
            cv::equalizeHist(image, equalised);
            cv::LUT(image, cv::Mat(1, 256, CV_8UC1, grey.equalised), mapped);
            EXPECT_EQ(cv::countNonZero(equalised != mapped), 0) << size;
            for (int threshold : {0, 60, 110, 200, 255}) {
                cv::Mat expected, fast;
                cv::threshold(equalised, expected, threshold, 255.0, cv::THRESH_BINARY);
                meniskor::thresholdGreyFrame(grey, threshold, fast);
                ASSERT_EQ(cv::countNonZero(expected != fast), 0) << size << " at threshold " << threshold;
            }
        }
    }
}

TEST(GreyFrame, RowsOnlyGiveTheSameTableAndTheSameRows) {
    cv::RNG rng(4242);
    // The heights 721 and 5 do not divide into chunks of 8 rows: the first ends with a chunk of
    // one row, the second is a single short chunk.
    for (const cv::Size size : {cv::Size(640, 480), cv::Size(1280, 721), cv::Size(33, 5)}) {
        for (int channels : {3, 4, 1}) {
            cv::Mat frame(size, CV_8UC(channels));
            rng.fill(frame, cv::RNG::NORMAL, 110, 50);
            meniskor::GreyFrame whole, rows;
            ASSERT_TRUE(meniskor::makeGreyFrame(frame, whole));
            // Two of the bands reach beyond the top or the bottom of the frame and must be clipped
            // there.
            for (const cv::Range band : {cv::Range(size.height / 3, size.height / 2), cv::Range(-20, 3),
                                         cv::Range(size.height - 2, size.height + 40), cv::Range(0, size.height)}) {
                ASSERT_TRUE(meniskor::makeGreyFrameRows(frame, band, rows));
                // All 256 entries are compared, including levels that the frame does not contain.
                EXPECT_EQ(memcmp(whole.equalised, rows.equalised, 256), 0) << size << " " << channels;
                const cv::Range kept(std::max(band.start, 0), std::min(band.end, size.height));
                for (int threshold : {0, 37, 110, 254, 255}) {
                    cv::Mat all, some;
                    meniskor::thresholdGreyFrame(whole, threshold, all);
                    meniskor::thresholdGreyFrameRows(rows, threshold, band, some);
                    // The image has the full frame size although only the band is written; the
                    // rows outside it are undefined and stay out of the comparison below.
                    ASSERT_EQ(some.size(), size);
                    if (kept.start < kept.end) {
                        // NORM_INF is the largest absolute difference, so 0 means that every pixel
                        // agrees.
                        EXPECT_EQ(cv::norm(all.rowRange(kept), some.rowRange(kept), cv::NORM_INF), 0.0)
                            << size << " " << channels << " at " << threshold;
                    }
                }
            }
        }
    }
    meniskor::GreyFrame rows;
    // An empty frame has no first row to try the conversion on, so it must be refused before a row
    // is taken from it.
    EXPECT_FALSE(meniskor::makeGreyFrameRows(cv::Mat(), cv::Range(0, 1), rows));
    EXPECT_FALSE(meniskor::makeGreyFrameRows(cv::Mat(4, 4, CV_16UC3), cv::Range(0, 1), rows));
}

TEST(GreyFrame, RefusesWhatPrepareFrameRefuses) {
    meniskor::GreyFrame grey;
    EXPECT_FALSE(meniskor::makeGreyFrame(cv::Mat(), grey));
    EXPECT_FALSE(meniskor::makeGreyFrame(cv::Mat(4, 4, CV_16UC3), grey));
    // The same object takes a valid frame after two refusals.
    EXPECT_TRUE(meniskor::makeGreyFrame(threeLevelFrame(), grey));
}

}  // namespace
