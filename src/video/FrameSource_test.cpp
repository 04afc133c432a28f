#include "video/FrameSource.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>

#include <sys/stat.h>

#include "testing/support/TestSupport.h"

namespace {

using meniskor::FrameSource;
using meniskor::test::TempDir;

TEST(CaptureValueToInt, TruncatesAndClamps) {
    EXPECT_EQ(meniskor::captureValueToInt(480.0), 480);
    EXPECT_EQ(meniskor::captureValueToInt(479.9), 479);
    EXPECT_EQ(meniskor::captureValueToInt(0.5), 0);
    EXPECT_EQ(meniskor::captureValueToInt(-1.0), 0);
    EXPECT_EQ(meniskor::captureValueToInt(std::nan("")), 0);
    EXPECT_EQ(meniskor::captureValueToInt(1e300), INT_MAX);
}

class FrameSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        static meniskor::test::SharedVideo video(meniskor::test::smallDropVideo("drop.avi", 6, 320, 240, 60, 120));
        path = video.copyTo(dir.file("drop.avi"));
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
        frames.push_back(frame->clone());
    }
    EXPECT_EQ(stepped.seekCount(), 0);
    EXPECT_EQ(stepped.decodeCount(), frameCount);
    for (int i : sought) {
        FrameSource seeking;
        EXPECT_TRUE(seeking.open(video));
        const cv::Mat* frame = seeking.frame(i);
        if (!frame) {
            ADD_FAILURE() << "frame " << i << " of " << video << " not reached by a seek";
            continue;
        }
        // Frame 0 is decoded by the open, and frame 1 follows it.
        EXPECT_EQ(seeking.seekCount(), i <= 1 ? 0 : 1);
        EXPECT_EQ(cv::norm(*frame, frames[i], cv::NORM_INF), 0.0) << "frame " << i;
    }
    return frames;
}

TEST_F(FrameSourceTest, ReadsInOrderWithoutSeekingAndGivesTheSameFramesAsASeek) {
    const std::vector<cv::Mat> frames = expectStepEqualsSeek(path, 6, {3, 0, 5, 1});
    ASSERT_EQ(frames.size(), 6u);
    // The frames differ: the angle changes from frame to frame.
    EXPECT_GT(cv::norm(frames[0], frames[5], cv::NORM_INF), 0.0);
}

TEST_F(FrameSourceTest, StepAndSeekAgreeInAVideoWithLongGroupsOfPictures) {
    // H.264 with one keyframe for the whole video: a seek decodes forward from it.
    const std::string h264 = dir.file("drop.mp4");
    if (!meniskor::test::runFfmpeg("-i " + meniskor::test::quoted(path) +
                                   " -c:v libx264 -g 250 -bf 2 -pix_fmt yuv420p " + meniskor::test::quoted(h264)))
        GTEST_SKIP() << "ffmpeg with libx264 is not available";
    expectStepEqualsSeek(h264, 6, {4, 2, 5});
}

TEST_F(FrameSourceTest, TheSameFrameAgainIsNotDecodedAgain) {
    FrameSource source;
    ASSERT_TRUE(source.open(path));
    EXPECT_EQ(source.decodeCount(), 1);  // the first frame, kept from the open
    ASSERT_NE(source.frame(0), nullptr);
    EXPECT_EQ(source.decodeCount(), 1);
    ASSERT_NE(source.frame(2), nullptr);
    const cv::Mat copy = source.frame(2)->clone();
    const long id = source.frameId();
    EXPECT_EQ(source.decodeCount(), 2);
    EXPECT_EQ(source.seekCount(), 1);
    EXPECT_EQ(cv::norm(*source.frame(2), copy, cv::NORM_INF), 0.0);
    EXPECT_EQ(source.decodeCount(), 2);
    EXPECT_EQ(source.frameId(), id);
    ASSERT_NE(source.frame(3), nullptr);  // the next one: read on
    EXPECT_EQ(source.seekCount(), 1);
    ASSERT_NE(source.frame(1), nullptr);  // back: seek
    EXPECT_EQ(source.seekCount(), 2);
}

TEST_F(FrameSourceTest, FramesThatDoNotExistAreNotDelivered) {
    FrameSource source;
    ASSERT_TRUE(source.open(path));
    EXPECT_EQ(source.frame(-1), nullptr);
    EXPECT_EQ(source.frame(6), nullptr);
    EXPECT_EQ(source.frame(1000), nullptr);
    // The source recovers: a later frame is read with a seek.
    const cv::Mat* frame = source.frame(4);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->size(), cv::Size(320, 240));
}

TEST_F(FrameSourceTest, EveryFrameHasAnIdentityOfItsOwn) {
    FrameSource first, second;
    ASSERT_TRUE(first.open(path));
    ASSERT_TRUE(second.open(path));
    // The same frame of the same video, opened twice: two decodes, two identities.
    EXPECT_NE(first.frameId(), second.frameId());
    const long before = first.frameId();
    ASSERT_NE(first.frame(1), nullptr);
    EXPECT_GT(first.frameId(), before);
    ASSERT_TRUE(first.open(path));  // opened again: its frame 0 is a new frame
    EXPECT_GT(first.frameId(), second.frameId());
}

TEST_F(FrameSourceTest, AFailedOpenSaysWhyAndKeepsTheOpenVideo) {
    FrameSource source;
    ASSERT_TRUE(source.open(path));
    meniskor::test::writeFile(dir.file("notes.txt"), "not a video\n");
    meniskor::test::writeFile(dir.file("empty.avi"), "");
    std::filesystem::create_directory(dir.file("folder.avi"));
    ASSERT_EQ(::mkfifo(dir.file("pipe.avi").c_str(), 0600), 0);
    const std::pair<std::string, const char*> cases[] = {
        {dir.file("missing.avi"), "No such file or directory"},
        {dir.file("folder.avi"), "it is a folder"},
        {dir.file("pipe.avi"), "it is not a regular file"},  // refused at once, never opened
        {dir.file("notes.txt"), "it is not a video"},
        {dir.file("empty.avi"), "it is not a video"},
        {std::string(), "no file named"},
    };
    for (const auto& [bad, reason] : cases) {
        const meniskor::Status opened = source.open(bad);
        EXPECT_FALSE(opened) << bad;
        EXPECT_NE(opened.reason().find(reason), std::string::npos) << opened.reason();
        EXPECT_NE(opened.reason().find("'" + bad + "'"), std::string::npos) << opened.reason();
        EXPECT_TRUE(source.isOpened());
        EXPECT_EQ(source.info().frameCount, 6);
    }
    EXPECT_NE(source.frame(0), nullptr);
}

TEST_F(FrameSourceTest, ATruncatedVideoNeverDeliversABrokenFrame) {
    const std::string full = meniskor::test::readFile(path);
    const std::string cut = dir.file("cut.avi");
    meniskor::test::writeFile(cut, full.substr(0, full.size() * 6 / 10));
    FrameSource source;
    if (!source.open(cut)) return;  // refusing it is as good an answer as reading what is there
    for (int i = 0; i < source.info().frameCount + 2; ++i) {
        const cv::Mat* frame = source.frame(i);
        if (frame) {
            EXPECT_FALSE(frame->empty());
        }
    }
}

}  // namespace
