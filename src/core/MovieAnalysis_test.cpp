/*
 * Runs the movie analysis on a small generated video in a temporary folder and checks its outcome,
 * the data file's text and what is left in the folder. Most cases loop over reading directly and
 * reading ahead, since both must end alike. The expected text is built by a separate source and
 * measurer, one frame at a time. The last two tests drive the read-ahead alone with made-up
 * readers, so that order, early stop and failures can be set exactly.
 */
#include "core/MovieAnalysis.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>

#include "core/DataFile.h"
#include "core/FrameReadAhead.h"
#include "core/Text.h"
#include "testing/support/TestSupport.h"

namespace {

using meniskor::AnalysisOutcome;
using meniskor::FrameSource;
using meniskor::MovieAnalysisRequest;
using meniskor::test::readFile;
using meniskor::test::TempDir;

// Counts what lies directly in the folder, so a temporary file left behind shows as one entry too
// many.
long entries(const std::string& folder) {
    return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
}

// Gives each test its own folder with drop.avi, a video of 6 frames of 320 x 240 pixels, an open
// source on it and settings that suit it. The folder's entry counts in the tests start from this
// one file.
class MovieAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = meniskor::test::makeVideo(meniskor::test::smallDropVideo(dir.file("drop.avi"), 6, 320, 240, 60, 120));
        ASSERT_TRUE(source.open(path));
        request.settings = meniskor::defaultSettingsFor(source.info());
        request.settings.fitRows = 30;
    }
    /// The data file that the settings give, frame by frame through the measurer: what the engine
    /// must write.
    std::string expected(int frames, const std::string& video = {}) {
        // A source of its own leaves the position and the counters of the source under test
        // untouched.
        FrameSource own;
        EXPECT_TRUE(own.open(video.empty() ? path : video));
        std::string text = meniskor::formatDataHeader(meniskor::fileNameOf(own.path()), request.settings);
        meniskor::FrameMeasurer measurer;
        for (int i = 1; i <= frames; ++i) {
            const cv::Mat* frame = own.frame(i - 1);
            // The null check comes first, so a frame that cannot be read fails the expectation
            // without being dereferenced at once as an argument.
            EXPECT_TRUE(frame && measurer.measure(*frame, own.frameId(), request.settings));
            text += meniskor::formatDataRow(i, measurer.result().left.angle, measurer.result().right.angle);
        }
        return text;
    }

    TempDir dir;
    std::string path;
    FrameSource source;
    MovieAnalysisRequest request;
};

TEST_F(MovieAnalysisTest, WritesTheHeaderAndEveryFramesRowTheSameWithAndWithoutReadAhead) {
    for (bool readAhead : {false, true}) {
        FrameSource fresh;
        // A new source for each pass: one left at the end of the video would have to seek back to
        // frame 0 and spoil the seek count.
        ASSERT_TRUE(fresh.open(path));
        request.readAhead = readAhead;
        std::vector<int> seen;
        const AnalysisOutcome outcome = meniskor::analyzeMovie(fresh, request, [&](meniskor::AnalysedFrame& f) {
            seen.push_back(f.number);
            EXPECT_EQ(f.frameCount, 6);
            EXPECT_EQ(f.frame.size(), cv::Size(320, 240));
            // Asked for inside the callback, while the frame is still held, as a window showing it
            // would do.
            EXPECT_FALSE(f.measurer.annotated().empty());
            return true;
        });
        EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::Complete);
        EXPECT_EQ(outcome.framesWritten, 6);
        EXPECT_EQ(outcome.dataPath, dir.file("drop.txt"));
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(readFile(dir.file("drop.txt")), expected(6)) << "read ahead: " << readAhead;
        // Read once, in order; the first frame is the one decoded when the video was opened.
        EXPECT_EQ(fresh.seekCount(), 0);
        EXPECT_EQ(fresh.decodeCount(), 6);
        // The video and its data file, with no temporary beside them.
        EXPECT_EQ(entries(dir.path()), 2);
    }
}

TEST_F(MovieAnalysisTest, ACancelLeavesAnEarlierDataFileAndNoTemporary) {
    // Stands in for the result of a former run, which a cancelled analysis must not touch.
    meniskor::test::writeFile(dir.file("drop.txt"), "earlier run\n");
    for (bool readAhead : {false, true}) {
        request.readAhead = readAhead;
        // The callback first returns false at frame 3, after that frame's row was written, so the
        // outcome counts 3 frames and not 2. The second pass uses the same source and so also
        // covers starting again from a source left in mid-video.
        const AnalysisOutcome outcome =
            meniskor::analyzeMovie(source, request, [](meniskor::AnalysedFrame& f) { return f.number < 3; });
        EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::Cancelled);
        EXPECT_EQ(outcome.framesWritten, 3);
        EXPECT_EQ(readFile(dir.file("drop.txt")), "earlier run\n");
        // The video and the earlier data file; the rows of the cancelled run are gone.
        EXPECT_EQ(entries(dir.path()), 2);
    }
}

TEST_F(MovieAnalysisTest, AnExceptionEndsTheAnalysisAsAFailureWithItsReason) {
    for (bool readAhead : {false, true}) {
        request.readAhead = readAhead;
        const AnalysisOutcome outcome = meniskor::analyzeMovie(source, request, [](meniskor::AnalysedFrame& f) -> bool {
            // Thrown from the callback, on the analysing thread, so the analysis loop itself has
            // to catch it, with the read-ahead running in the second pass.
            if (f.number == 2) throw std::runtime_error("the display broke");
            return true;
        });
        EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::Failed);
        EXPECT_EQ(outcome.status.reason(), "The analysis stopped at frame 2: the display broke");
        EXPECT_FALSE(meniskor::test::fileExists(dir.file("drop.txt")));
        // Only the video is left: neither a data file nor a temporary.
        EXPECT_EQ(entries(dir.path()), 1);
    }
}

TEST_F(MovieAnalysisTest, AWriteFailureIsReportedAndWritesNothing) {
    meniskor::test::writeFile(dir.file("drop.txt"), "earlier run\n");
    // Files of this process may not grow beyond the header and a row: the next write fails as on a
    // full disk.
    struct rlimit previous;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Exceeding the limit raises SIGXFSZ, which would end the test program; while it is ignored,
    // the write fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Only the soft limit is lowered, because a process without privileges could not raise its
    // hard limit again.
    small.rlim_cur = 150;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const AnalysisOutcome outcome = meniskor::analyzeMovie(source, request);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // Limit and handler are put back before the checks, so that a report written to a file is not
    // cut off as well.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::Failed);
    EXPECT_NE(outcome.status.reason().find("Cannot write to file '" + dir.file("drop.txt") + "'"), std::string::npos)
        << outcome.status.reason();
    EXPECT_EQ(readFile(dir.file("drop.txt")), "earlier run\n");
    EXPECT_EQ(entries(dir.path()), 2);
}

TEST_F(MovieAnalysisTest, AVideoThatEndsEarlyKeepsTheRowsOfTheFramesItHolds) {
    const std::string full = readFile(path);
    const std::string cut = dir.file("cut.avi");
    // Keeping the first 60 percent of the bytes leaves the start of the file and some frames
    // intact and loses the rest.
    meniskor::test::writeFile(cut, full.substr(0, full.size() * 6 / 10));
    FrameSource truncated;
    ASSERT_TRUE(truncated.open(cut));
    ASSERT_EQ(truncated.info().frameCount, 6);  // the container still says 6
    for (bool readAhead : {false, true}) {
        // Opened again in each pass, so that both start at frame 0 with fresh counters and no
        // trace of the failed read.
        ASSERT_TRUE(truncated.open(cut));
        request.readAhead = readAhead;
        const AnalysisOutcome outcome = meniskor::analyzeMovie(truncated, request);
        EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::FrameUnreadable);
        // Both bounds are needed: with no row or with all 6 the cut would not have tested a video
        // that breaks off midway.
        ASSERT_GT(outcome.framesWritten, 0);
        ASSERT_LT(outcome.framesWritten, 6);
        // The frame named is the one after the last row, so 3 rows go with "Frame 4 could not be
        // read".
        EXPECT_EQ(outcome.status.reason(), "Frame " + std::to_string(outcome.framesWritten + 1) + " could not be read");
        EXPECT_EQ(readFile(dir.file("cut.txt")), expected(outcome.framesWritten, cut));
    }
}

TEST_F(MovieAnalysisTest, AVideoNamedLikeItsDataFileIsRefused) {
    // The data file takes the video's name with the ending .txt, so a video already named
    // video.txt maps onto itself. It still opens, since it is recognised by its content.
    std::filesystem::copy_file(path, dir.file("video.txt"));
    FrameSource named;
    ASSERT_TRUE(named.open(dir.file("video.txt")));
    const AnalysisOutcome outcome = meniskor::analyzeMovie(named, request);
    EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::Failed);
    EXPECT_EQ(outcome.status.reason(), "The data file video.txt would replace the video itself");
    // The refusal has to come before anything is written, so the video must still match the
    // original byte for byte.
    EXPECT_EQ(readFile(dir.file("video.txt")), readFile(path));
}

TEST(FrameReadAhead, DeliversEveryFrameInOrderAndStopsEarlyOnRequest) {
    // More frames than its ring holds, abandoned after a few: the destructor stops the thread.
    int decoded = 0;
    {
        meniskor::FrameReadAhead frames(
            [&decoded](int index, cv::Mat& out) {
                // Each image is filled with its own index, so a frame that is skipped, repeated or
                // out of order shows in its pixels.
                out = cv::Mat(2, 2, CV_8UC1, cv::Scalar(index));
                ++decoded;
                return meniskor::Status();
            },
            1000);
        for (int i = 0; i < 3; ++i) {
            const cv::Mat* frame = frames.next(i);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->at<unsigned char>(0, 0), i);
            // Gives the frame's place back to the ring; the pointer from next() is not used after
            // this.
            frames.release();
        }
    }
    // Read only after the inner block has destroyed the read-ahead: its thread has ended by then,
    // so the plain int is no longer shared.
    EXPECT_LT(decoded, 1000);
}

TEST(FrameReadAhead, AFailureOrAnExceptionOnTheThreadBecomesItsStatus) {
    // The two ways a reader can fail: a returned failure keeps its reason as it is, while an
    // exception's text is put behind the number of the frame.
    const struct {
        bool throws;
        const char* reason;
    } cases[] = {{false, "Frame 3 could not be read"}, {true, "Frame 3 could not be decoded: decoder crashed"}};
    for (const auto& c : cases) {
        meniskor::FrameReadAhead frames(
            [&c](int index, cv::Mat& out) {
                // Index 2 is the third frame, hence "Frame 3" in both reasons.
                if (index == 2) {
                    if (c.throws) throw std::runtime_error("decoder crashed");
                    return meniskor::Status::failure("Frame 3 could not be read");
                }
                out = cv::Mat(2, 2, CV_8UC1, cv::Scalar(index));
                return meniskor::Status();
            },
            10);
        // The two frames before the failure must still be delivered, even if the thread has
        // already met the failure.
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(frames.next(i), nullptr);
            frames.release();
        }
        // The status is asked for only after next() has returned null, the same order that
        // analyzeMovie() follows.
        EXPECT_EQ(frames.next(2), nullptr);
        EXPECT_EQ(frames.status().reason(), c.reason);
    }
}

}  // namespace
