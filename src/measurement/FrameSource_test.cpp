/*
 * Tests the conversion of capture values, the slider ranges and the reading of frames from a small
 * generated video. The seek and decode counters show whether a frame came from the kept image,
 * from reading on or from a seek, and pixel comparisons show that these routes deliver the same
 * picture. Further tests cover indexes outside the video, files that do not open and a file cut
 * short.
 */
#include "measurement/FrameSource.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>

#include "support/TestSupport.h"

namespace {

using meniskor::FrameSource;
using meniskor::SliderSetup;
using meniskor::VideoInfo;
using meniskor::test::TempDir;

TEST(CaptureValueToInt, TruncatesAndClamps) {
    EXPECT_EQ(meniskor::captureValueToInt(480.0), 480);
    EXPECT_EQ(meniskor::captureValueToInt(479.9), 479);
    EXPECT_EQ(meniskor::captureValueToInt(0.5), 0);
    EXPECT_EQ(meniskor::captureValueToInt(-1.0), 0);
    // NaN needs a case of its own because it is neither below nor above any limit.
    EXPECT_EQ(meniskor::captureValueToInt(std::nan("")), 0);
    EXPECT_EQ(meniskor::captureValueToInt(1e300), INT_MAX);
}

TEST(SlidersForVideo, FollowTheVideoWithoutInvertedRanges) {
    // The expected numbers follow the field order of SliderSetup: frame range, fit-rows range and
    // start, base range and start. A height of 481 gives fit rows up to 481 starting at 80, and
    // base rows up to 480 starting at 481 / 2 = 240.
    struct Case {
        VideoInfo info;
        SliderSetup expected;
    } cases[] = {
        {{640, 480, 60}, {60, 480, 80, 479, 240}},
        {{640, 481, 10}, {10, 481, 80, 480, 240}},  // odd height
        {{200, 50, 1}, {1, 50, 50, 49, 25}},        // lower than 80 rows
        {{640, 480, 0}, {1, 480, 80, 479, 240}},    // no frame count
        {{640, 0, 5}, {5, 1, 1, 0, 0}},             // no height
        {{640, 1, 5}, {5, 1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        const SliderSetup s = meniskor::slidersForVideo(c.info);
        EXPECT_EQ(s.frameMax, c.expected.frameMax);
        EXPECT_EQ(s.fitRowsMax, c.expected.fitRowsMax);
        EXPECT_EQ(s.fitRowsValue, c.expected.fitRowsValue);
        EXPECT_EQ(s.baseMax, c.expected.baseMax);
        EXPECT_EQ(s.baseValue, c.expected.baseValue);
    }
}

// GoogleTest builds a new fixture object for each test, so every test gets a directory and a
// six-frame video of its own.
class FrameSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = meniskor::test::makeVideo(meniskor::test::smallDropVideo(dir.file("drop.avi"), 6, 320, 240, 60, 120));
    }
    TempDir dir;
    std::string path;
};

TEST_F(FrameSourceTest, ReportsTheVideo) {
    FrameSource source;
    ASSERT_TRUE(source.open(path));
    EXPECT_EQ(source.info().width, 320);
    EXPECT_EQ(source.info().height, 240);
    EXPECT_EQ(source.info().frameCount, 6);
}

/// Reads every frame of a video in order, then some of them again through a seek in a fresh source,
/// and expects the same pixels; the frames read in order are returned.
std::vector<cv::Mat> expectStepEqualsSeek(const std::string& video, int frameCount, std::initializer_list<int> sought) {
    FrameSource stepped;
    EXPECT_TRUE(stepped.open(video));
    EXPECT_EQ(stepped.info().frameCount, frameCount);
    std::vector<cv::Mat> frames;
    for (int i = 0; i < frameCount; ++i) {
        const cv::Mat* frame = stepped.frame(i);
        if (!frame) {
            ADD_FAILURE() << "frame " << i << " of " << video << " not read";
            return frames;
        }
        // The source reuses its buffer, and copying a cv::Mat only shares the pixels. Without
        // clone() the stored frames could all end up showing a later picture.
        frames.push_back(frame->clone());
    }
    // A fresh source stands at frame 0 and moves on by one with each read, so reading in order
    // never needs a seek.
    EXPECT_EQ(stepped.seekCount(), 0);
    EXPECT_EQ(stepped.decodeCount(), frameCount);
    for (int i : sought) {
        // A new source for each index makes the count predictable: frame 0 is already next and
        // needs no seek, any other index needs exactly one.
        FrameSource seeking;
        EXPECT_TRUE(seeking.open(video));
        const cv::Mat* frame = seeking.frame(i);
        if (!frame) {
            ADD_FAILURE() << "frame " << i << " of " << video << " not reached by a seek";
            continue;
        }
        EXPECT_EQ(seeking.seekCount(), i == 0 ? 0 : 1);
        // NORM_INF is the largest difference of any single value, so 0 means that the frames match
        // exactly.
        EXPECT_EQ(cv::norm(*frame, frames[i], cv::NORM_INF), 0.0) << "frame " << i;
    }
    return frames;
}

TEST_F(FrameSourceTest, ReadsInOrderWithoutSeekingAndGivesTheSameFramesAsASeek) {
    const std::vector<cv::Mat> frames = expectStepEqualsSeek(path, 6, {3, 0, 5, 1});
    // The helper returns early with fewer frames when one cannot be read, so the size must be
    // checked before frames[5] is used.
    ASSERT_EQ(frames.size(), 6u);
    // The frames differ: the angle changes from frame to frame.
    EXPECT_GT(cv::norm(frames[0], frames[5], cv::NORM_INF), 0.0);
}

TEST_F(FrameSourceTest, StepAndSeekAgreeInAVideoWithLongGroupsOfPictures) {
    // H.264 with one keyframe for the whole video: a seek decodes forward from it.
    const std::string h264 = dir.file("drop.mp4");
    // The option -g 250 allows a group far longer than the six frames, and -bf 2 allows B-frames,
    // whose decoding order differs from the display order. Both make landing on the exact frame
    // harder for a seek.
    if (!meniskor::test::runFfmpeg("-i " + meniskor::test::quoted(path) +
                                   " -c:v libx264 -g 250 -bf 2 -pix_fmt yuv420p " + meniskor::test::quoted(h264)))
        GTEST_SKIP() << "ffmpeg with libx264 is not available";
    expectStepEqualsSeek(h264, 6, {4, 2, 5});
}

TEST_F(FrameSourceTest, TheSameFrameAgainIsNotDecodedAgain) {
    FrameSource source;
    ASSERT_TRUE(source.open(path));
    ASSERT_NE(source.frame(2), nullptr);
    // Frame 2 is asked for a second time here, yet the counters below stay at one decode and one
    // seek, both from the first request.
    const cv::Mat copy = source.frame(2)->clone();
    EXPECT_EQ(source.decodeCount(), 1);
    EXPECT_EQ(source.seekCount(), 1);
    EXPECT_EQ(cv::norm(*source.frame(2), copy, cv::NORM_INF), 0.0);
    EXPECT_EQ(source.decodeCount(), 1);
    ASSERT_NE(source.frame(3), nullptr);  // the next one: read on
    EXPECT_EQ(source.seekCount(), 1);
    ASSERT_NE(source.frame(1), nullptr);  // back: seek
    EXPECT_EQ(source.seekCount(), 2);
}

TEST_F(FrameSourceTest, FramesThatDoNotExistAreNotDelivered) {
    FrameSource source;
    ASSERT_TRUE(source.open(path));
    // A negative index is turned away before the capture is touched. Indexes 6 and 1000 lie past
    // the last frame, 5, and fail only in the read, which leaves the position unknown.
    EXPECT_EQ(source.frame(-1), nullptr);
    EXPECT_EQ(source.frame(6), nullptr);
    EXPECT_EQ(source.frame(1000), nullptr);
    // The source recovers: a later frame is read with a seek.
    const cv::Mat* frame = source.frame(4);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->size(), cv::Size(320, 240));
}

TEST_F(FrameSourceTest, AFailedOpenKeepsTheOpenVideo) {
    FrameSource source;
    ASSERT_TRUE(source.open(path));
    meniskor::test::writeFile(dir.file("notes.txt"), "not a video\n");
    meniskor::test::writeFile(dir.file("empty.avi"), "");
    // The empty path is refused before a capture is even created; the other three fail when the
    // capture tries to open them.
    for (const std::string& bad : {dir.file("notes.txt"), dir.file("empty.avi"), dir.file("missing.avi"), std::string()}) {
        EXPECT_FALSE(source.open(bad)) << bad;
        EXPECT_TRUE(source.isOpened());
        EXPECT_EQ(source.info().frameCount, 6);
    }
    // Decoding a frame proves that the capture itself survived, not just the stored video
    // information.
    EXPECT_NE(source.frame(0), nullptr);
}

TEST_F(FrameSourceTest, ATruncatedVideoNeverDeliversABrokenFrame) {
    const std::string full = meniskor::test::readFile(path);
    const std::string cut = dir.file("cut.avi");
    // Keeps the first 60 percent of the bytes, so the file ends before all its frame data.
    meniskor::test::writeFile(cut, full.substr(0, full.size() * 6 / 10));
    FrameSource source;
    if (!source.open(cut)) return;  // refusing it is fine too
    // Two indexes beyond the reported count are tried as well. A null pointer is an accepted
    // answer for any index; only a pointer to an empty image fails the test.
    for (int i = 0; i < source.info().frameCount + 2; ++i) {
        const cv::Mat* frame = source.frame(i);
        if (frame) {
            EXPECT_FALSE(frame->empty());
        }
    }
}

}  // namespace
