#include "video/FrameSource.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <cmath>
#include <filesystem>

#include <sys/stat.h>

#include "testing/support/TestSupport.h"
#include "video/FrameReadAhead.h"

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
        {dir.file("folder.avi"), "it holds no images"},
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

// Folders of images and TIFF files.

/// Image `i` of a test sequence: every one different.
cv::Mat numbered(int i, cv::Size size = cv::Size(64, 48)) {
    cv::Mat m(size, CV_8UC3, cv::Scalar(40, 80, 120));
    cv::rectangle(m, cv::Rect(i % 60, 10, 4, 20), cv::Scalar(200, 10, static_cast<double>(i)), cv::FILLED);
    return m;
}

class ImageSourceTest : public ::testing::Test {
protected:
    /// A folder of `count` PNG images named img1.png, img2.png, ... (not zero-padded).
    std::string folder(const std::string& name, int count) {
        std::filesystem::create_directory(dir.file(name));
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(cv::imwrite(dir.file(name + "/img" + std::to_string(i + 1) + ".png"), numbered(i)));
        return dir.file(name);
    }
    /// Reads every frame in order and expects the images numbered 0, 1, 2, ...
    void expectInOrder(FrameSource& source, int count) {
        for (int i = 0; i < count; ++i) {
            const cv::Mat* frame = source.frame(i);
            ASSERT_NE(frame, nullptr) << i << ": " << source.readStatus().reason();
            EXPECT_EQ(cv::norm(*frame, numbered(i), cv::NORM_INF), 0.0) << i;
        }
        EXPECT_FALSE(source.endReached());
        EXPECT_EQ(source.frame(count), nullptr);
        EXPECT_TRUE(source.endReached());
        EXPECT_EQ(source.frameCountFound(), count);
        EXPECT_EQ(source.readStatus().reason(), "The images end after frame " + std::to_string(count));
    }
    TempDir dir;
};

TEST_F(ImageSourceTest, AFolderIsReadLikeAVideoInNaturalOrder) {
    const std::string path = folder("run.5", 12);
    FrameSource source;
    ASSERT_TRUE(source.open(path));
    EXPECT_TRUE(source.isImages());
    EXPECT_EQ(source.path(), path + "/");  // a folder's name has no extension: its data file is run.5.txt
    EXPECT_EQ(source.info().width, 64);
    EXPECT_EQ(source.info().height, 48);
    EXPECT_EQ(source.info().frameCount, 12);
    EXPECT_EQ(source.info().framesPerSecond, 0.0);
    expectInOrder(source, 12);
    EXPECT_EQ(source.seekCount(), 0);
    EXPECT_EQ(source.decodeCount(), 12);  // every image once; the end is known without a look past it
    // Back to an earlier frame, and the same frame again without reading it again.
    const long decodes = source.decodeCount();
    ASSERT_NE(source.frame(4), nullptr);
    const long id = source.frameId();
    ASSERT_NE(source.frame(4), nullptr);
    EXPECT_EQ(source.frameId(), id);
    EXPECT_EQ(source.decodeCount(), decodes + 1);
    EXPECT_EQ(source.seekCount(), 1);
    // Written with slashes at its end, it is the same folder.
    FrameSource again;
    ASSERT_TRUE(again.open(path + "//"));
    EXPECT_EQ(again.path(), path + "/");
    EXPECT_NE(again.frameId(), source.frameId());
}

TEST_F(ImageSourceTest, ATiffFilesPagesAreItsFrames) {
    std::vector<cv::Mat> pages;
    for (int i = 0; i < 9; ++i) pages.push_back(numbered(i));
    const std::string path = dir.file("stack.tif");
    ASSERT_TRUE(cv::imwritemulti(path, pages));
    FrameSource source;
    ASSERT_TRUE(source.open(path));
    EXPECT_TRUE(source.isImages());
    EXPECT_EQ(source.path(), path);
    EXPECT_EQ(source.info().frameCount, 9);
    EXPECT_EQ(source.info().width, 64);
    expectInOrder(source, 9);
    // Read ahead on a second thread, as an analysis reads: the same frames, then the end.
    FrameSource fresh;
    ASSERT_TRUE(fresh.open(path));
    {
        meniskor::FrameReadAhead ahead([&fresh](int index, cv::Mat& out) { return fresh.read(index, out); }, INT_MAX);
        for (int i = 0; i < 9; ++i) {
            const cv::Mat* frame = ahead.next(i);
            ASSERT_NE(frame, nullptr) << i;
            EXPECT_EQ(cv::norm(*frame, numbered(i), cv::NORM_INF), 0.0) << i;
            ahead.release();
        }
        EXPECT_EQ(ahead.next(9), nullptr);
    }
    EXPECT_TRUE(fresh.endReached());
    EXPECT_EQ(fresh.frameCountFound(), 9);
}

TEST_F(ImageSourceTest, AnImageOfAnotherSizeIsADamagedFrameNamedInTheFailure) {
    const std::string path = folder("frames", 5);
    ASSERT_TRUE(cv::imwrite(path + "/img3.png", numbered(2, cv::Size(32, 48))));
    FrameSource source;
    ASSERT_TRUE(source.open(path));
    ASSERT_NE(source.frame(1), nullptr);
    EXPECT_EQ(source.frame(2), nullptr);
    EXPECT_EQ(source.readStatus().reason(),
              "Frame 3 could not be read: img3.png is 32 x 48, not 64 x 48 like the first image");
    EXPECT_FALSE(source.endReached());  // frames follow it
    ASSERT_NE(source.frame(3), nullptr);
    EXPECT_TRUE(source.readStatus());
}

TEST_F(ImageSourceTest, CountingTheFramesOfImagesReadsNothing) {
    FrameSource source;
    ASSERT_TRUE(source.open(folder("frames", 4)));
    ASSERT_TRUE(source.countFrames());
    EXPECT_EQ(source.frameCountFound(), 4);
    EXPECT_EQ(source.decodeCount(), 1);
}

TEST_F(ImageSourceTest, InputPathsOfFoldersEndInOneSlash) {
    const std::string path = folder("frames", 1);
    meniskor::test::writeFile(dir.file("notes.txt"), "x");
    EXPECT_EQ(meniskor::inputPathFor(path), path + "/");
    EXPECT_EQ(meniskor::inputPathFor(path + "///"), path + "/");
    EXPECT_EQ(meniskor::inputPathFor(dir.file("notes.txt")), dir.file("notes.txt"));
    EXPECT_EQ(meniskor::inputPathFor(dir.file("missing")), dir.file("missing"));
    EXPECT_EQ(meniskor::inputPathFor(""), "");
}

}  // namespace
