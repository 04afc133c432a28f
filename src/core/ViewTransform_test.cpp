/*
 * Checks where frames land in a view, first by arithmetic and then in drawn pixels. The first
 * tests compare the transforms from letterbox and magnifiedAround with positions worked out by
 * hand. The rendering tests draw a frame with one bright pixel or a bright half, find the bright
 * area in the view, and compare it with what toView predicts. Between them they reach the
 * whole-pixel resize, the warp for fractional offsets, the block averaging for strong shrinking
 * and the empty frame.
 */
#include "core/ViewTransform.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

using meniskor::Enlarging;
using meniskor::ViewTransform;

TEST(Letterbox, KeepsTheAspectRatioAndCentresTheFrame) {
    // The scale is the smaller of the two ratios: 320x240 in 1000x300 gives min(3.125, 1.25) =
    // 1.25, so 400 columns are shown and (1000 - 400) / 2 = 300 stay free on each side.
    const struct {
        cv::Size frame, view;
        double scale;
        cv::Point2d offset;
    } cases[] = {
        {{1280, 720}, {600, 500}, 600.0 / 1280, {0, 81}},   // 337.5 rows shown as 338: bars of 81 and 81
        {{640, 480}, {640, 480}, 1.0, {0, 0}},              // fits exactly
        {{320, 240}, {1000, 300}, 1.25, {300, 0}},          // enlarged, bars at the sides
        {{100, 400}, {400, 400}, 1.0, {150, 0}},            // a tall frame
        {{1920, 1080}, {321, 241}, 321.0 / 1920, {0, 30}},  // 180.6 rows shown as 181: 30 above
        {{0, 10}, {100, 100}, 1.0, {0, 0}},                 // no frame: the identity
    };
    for (const auto& c : cases) {
        const ViewTransform t = meniskor::letterbox(c.frame, c.view);
        EXPECT_DOUBLE_EQ(t.scale, c.scale) << c.frame << " in " << c.view;
        EXPECT_EQ(t.offset, c.offset) << c.frame << " in " << c.view;
    }
}

TEST(ViewTransform, MapsBothWaysAndPlacesTheFramesCorners) {
    const ViewTransform t = meniskor::letterbox({1280, 720}, {600, 500});
    for (const cv::Point2d p : {cv::Point2d(0, 0), cv::Point2d(640.25, 360.5), cv::Point2d(1280, 720)}) {
        // Multiplying and dividing by the scale may round, hence the small tolerance.
        const cv::Point2d back = t.toFrame(t.toView(p));
        EXPECT_NEAR(back.x, p.x, 1e-9);
        EXPECT_NEAR(back.y, p.y, 1e-9);
    }
    EXPECT_EQ(t.toView({0, 0}), cv::Point2d(0, 81));
    EXPECT_NEAR(t.toView({1280, 720}).x, 600, 1e-9);
    EXPECT_NEAR(t.toView({1280, 720}).y, 81 + 337.5, 1e-9);
    // frameArea keeps the unrounded height of 337.5, although the offset of 81 comes from the
    // rounded 338. Exact comparison works because the scale, 0.46875 = 15/32, is exact in binary.
    EXPECT_EQ(t.frameArea({1280, 720}), cv::Rect2d(0, 81, 600, 337.5));
    // A slope in the frame is the same slope in the view.
    const cv::Point2d a = t.toView({100, 200}), b = t.toView({400, 500});
    EXPECT_NEAR((b.y - a.y) / (b.x - a.x), 1.0, 1e-12);
}

TEST(MagnifiedAround, PutsTheCentreInTheMiddleOfTheViewAndPixelsOnWholeViewPixels) {
    // The offset before rounding is (120 - 964, 80.5 - 642) = (-844, -561.5). std::round takes
    // halves away from zero, giving -562, so the centre lands at y = 80, half a pixel above the
    // middle.
    const ViewTransform t = meniskor::magnifiedAround({120.5, 80.25}, 8, {240, 161});
    EXPECT_EQ(t.toView({120.5, 80.25}), cv::Point2d(120, 80));  // 80.5 is the middle
    EXPECT_EQ(t.toView({121.5, 80.25}), cv::Point2d(128, 80));
    EXPECT_EQ(t.toView({121, 80}), cv::Point2d(124, 78));
}

/// The bounding box of the pixels brighter than 128 in channel 0.
cv::Rect brightBox(const cv::Mat& view) {
    cv::Mat channel, mask;
    // renderFrameInView writes three equal channels, so one of them is enough.
    cv::extractChannel(view, channel, 0);
    cv::compare(channel, 128, mask, cv::CMP_GT);
    return cv::boundingRect(mask);
}

TEST(RenderFrameInView, EnlargedPixelsAreBlocksWhereTheTransformPutsThem) {
    cv::Mat frame(30, 40, CV_8UC1, cv::Scalar(20));
    // at() takes the row first, then the column.
    frame.at<uchar>(12, 17) = 250;  // pixel (17, 12): the points from (17, 12) to (18, 13)
    for (const double zoom : {3.0, 5.0, 8.0}) {
        // Zoom 3 gives the offset (-2, 3), so the bright pixel fills columns 49 to 51 and rows 39
        // to 41. With whole zooms and whole offsets the drawing goes through the resize, not the
        // warp.
        const ViewTransform t = meniskor::magnifiedAround({17.5, 12.5}, zoom, {101, 81});
        cv::Mat view;
        meniskor::renderFrameInView(frame, t, {101, 81}, Enlarging::Blocks, 0, view);
        ASSERT_EQ(view.type(), CV_8UC3);
        ASSERT_EQ(view.size(), cv::Size(101, 81));
        const cv::Point2d from = t.toView({17, 12}), to = t.toView({18, 13});
        // The rectangle excludes its lower right corner, just as the pixel ends where the next one
        // begins, so both corners can come straight from toView.
        EXPECT_EQ(brightBox(view), cv::Rect(cv::Point(std::lround(from.x), std::lround(from.y)),
                                            cv::Point(std::lround(to.x), std::lround(to.y))))
            << "zoom " << zoom;
    }
}

TEST(RenderFrameInView, ASmoothZoomThatIsNoWholeNumberPutsAPixelWhereTheTransformDoes) {
    cv::Mat frame(30, 40, CV_8UC1, cv::Scalar(20));
    frame.at<uchar>(12, 17) = 250;
    ViewTransform t;
    t.scale = 2.5;
    // The fractional offset is what sends the drawing through the warp.
    t.offset = {10.25, 3.5};
    cv::Mat view, channel;
    meniskor::renderFrameInView(frame, t, {120, 90}, Enlarging::Smooth, 0, view);
    cv::extractChannel(view, channel, 0);
    cv::Point brightest;
    cv::minMaxLoc(channel, nullptr, nullptr, nullptr, &brightest);
    const cv::Point2d centre = t.toView({17.5, 12.5});  // the pixel's centre: (54, 34.75)
    // minMaxLoc returns a pixel index, whose centre lies 0.5 further on. The tolerance of one
    // pixel is needed because 54 falls on the border between view pixels 53 and 54.
    EXPECT_LE(std::abs(brightest.x + 0.5 - centre.x), 1.0);
    EXPECT_LE(std::abs(brightest.y + 0.5 - centre.y), 1.0);
}

TEST(RenderFrameInView, ShrinksWithTheLetterboxAndFillsTheBars) {
    // The right half bright, in colour: the view is grey, the edge where the transform puts column 640.
    cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar(10, 20, 30));
    frame.colRange(640, 1280).setTo(cv::Scalar(200, 220, 240));
    // The scale 0.46875 is below one half, so pixels are first averaged in 2x2 blocks and then
    // shrunk by the remaining 0.9375.
    const ViewTransform t = meniskor::letterbox(frame.size(), {600, 500});
    cv::Mat view;
    // The background of 77 stays below brightBox's threshold of 128, so the bars do not count as
    // bright.
    meniskor::renderFrameInView(frame, t, {600, 500}, Enlarging::Smooth, 77, view);
    // Column 640 lands at 640 * 0.46875 = 300, and the 337.5 rows are drawn as 338.
    EXPECT_EQ(brightBox(view), cv::Rect(300, 81, 300, 338));
    const cv::Vec3b bar = view.at<cv::Vec3b>(40, 300), inside = view.at<cv::Vec3b>(250, 450);
    EXPECT_EQ(bar, cv::Vec3b(77, 77, 77));
    EXPECT_EQ(inside[0], inside[1]);
    EXPECT_EQ(inside[1], inside[2]);
    EXPECT_GT(inside[0], 200);
    // Nothing to show: the background alone.
    meniskor::renderFrameInView(cv::Mat(), t, {60, 50}, Enlarging::Smooth, 77, view);
    // The view still held the 600x500 image, so this also shows that it takes on the new size.
    EXPECT_EQ(view.size(), cv::Size(60, 50));
    // countNonZero needs a single channel, so reshape(1) lays the three channels side by side as
    // columns.
    EXPECT_EQ(cv::countNonZero(view.reshape(1) != 77), 0);
}

}  // namespace
