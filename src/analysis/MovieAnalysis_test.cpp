/*
 * Runs the movie analysis on a generated six-frame video and on copies of it that are cut short,
 * damaged or re-encoded, and compares the data file, the outcome and the folder's contents with
 * what must come out. The fixture gives each test a folder and an opened video of its own. The
 * reference text comes from measuring the frames one after the other outside the engine, so the
 * engine's reading, ordering and writing are checked against a plain loop. Many tests repeat their
 * run with and without read-ahead, because both ways must give the same result. The FrameReadAhead
 * tests at the end need no video: their decoder is a lambda that makes tiny frames.
 */
#include "analysis/MovieAnalysis.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <numeric>
#include <stdexcept>

#include "classic/ClassicDataFile.h"
#include "classic/ClassicMeasurer.h"
#include "core/Text.h"
#include "datafile/DataFile.h"
#include "testing/support/TestSupport.h"
#include "video/FrameReadAhead.h"

namespace {

using meniskor::AnalysisOutcome;
using meniskor::FrameSource;
using meniskor::test::readFile;
using meniskor::test::TempDir;

// Counts what lies directly in the folder, whatever its name, so a temporary file left behind
// shows up as one entry more than the test expects.
long entries(const std::string& folder) {
    return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
}

// GoogleTest makes a new fixture object for each test, so changed options, choices and files do
// not reach the next one. Only the generated video inside SetUp is shared.
class MovieAnalysisTest : public ::testing::Test {
protected:
    // The video is made once, on the first call, and kept in a static; each test then works on a
    // copy in its own folder, where it may put data files beside it.
    void SetUp() override {
        static meniskor::test::SharedVideo video(meniskor::test::smallDropVideo("drop.avi", 6, 320, 240, 60, 120));
        path = video.copyTo(dir.file("drop.avi"));
        ASSERT_TRUE(source.open(path));
        // The defaults depend on the opened video's properties, so the source has to be open
        // first.
        choice.classic = meniskor::defaultSettingsFor(source.info());
        choice.classic.fitRows = 30;
    }
    /// The data file that the settings give, frame by frame through the measurer: what the engine
    /// must write.
    std::string expected(int frames, const std::string& video = {}) {
        // A source of its own leaves the position and the decode counts of the fixture's source as
        // they were.
        FrameSource own;
        EXPECT_TRUE(own.open(video.empty() ? path : video));
        // The header holds the file's name, not its path, and so differs between copies: the
        // expected text for cut.avi has to be made from cut.avi, even where its frames equal those
        // of drop.avi.
        std::string text = meniskor::formatDataHeader(meniskor::fileNameOf(own.path()), choice.classic);
        meniskor::ClassicMeasurer measurer;
        for (int i = 1; i <= frames; ++i) {
            // Frames are asked for by index from 0 while rows are numbered from 1, so row 1 is
            // made from frame(0). The frame is fetched before frameId() is called, so that the
            // identity is that of the frame being measured.
            const cv::Mat* frame = own.frame(i - 1);
            EXPECT_TRUE(frame && measurer.measure(*frame, own.frameId(), choice.classic));
            text += meniskor::formatDataRow(i, measurer.result().left.angle, measurer.result().right.angle);
        }
        return text;
    }

    // Declared before the source and therefore destroyed after it: the source is gone before the
    // folder object's destructor runs.
    TempDir dir;
    std::string path;
    FrameSource source;
    meniskor::MethodChoice choice;
    meniskor::AnalysisOptions options;
};

TEST_F(MovieAnalysisTest, WritesTheHeaderAndEveryFramesRowTheSameWithAndWithoutReadAhead) {
    for (bool readAhead : {false, true}) {
        // The read-ahead setting changes per pass, and the counts checked below must cover one
        // analysis only, so each pass opens a new source.
        FrameSource fresh;
        ASSERT_TRUE(fresh.open(path));
        options.readAhead = readAhead;
        std::vector<int> seen;
        // The callback collects the numbers in the order in which it is called; comparing the
        // whole list afterwards finds a skipped, a repeated and a misplaced frame alike.
        const AnalysisOutcome outcome = meniskor::analyzeMovie(fresh, choice, options, [&](meniskor::AnalysedFrame& f) {
            seen.push_back(f.number);
            EXPECT_EQ(f.frameCount, 6);
            EXPECT_EQ(f.frame.size(), cv::Size(320, 240));
            // The method was made for an analysis, which prepares only what the rows need, so
            // asking for the picture here also checks that it can still be completed during the
            // callback.
            EXPECT_FALSE(f.method.annotated().empty());
            return true;
        });
        EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::Complete);
        EXPECT_EQ(outcome.framesWritten, 6);
        EXPECT_EQ(outcome.dataPath, dir.file("drop.txt"));
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
        // The second pass finds the first pass's file in place and replaces it, which the default
        // of mayReplace allows.
        EXPECT_EQ(readFile(dir.file("drop.txt")), expected(6)) << "read ahead: " << readAhead;
        // Read once, in order (the first frame is the one decoded when the video was opened), and a
        // last read that finds the end.
        EXPECT_EQ(fresh.seekCount(), 0);
        // Six frames and the read that finds the end: 6 + 1 = 7. A higher number would mean that a
        // frame was decoded twice.
        EXPECT_EQ(fresh.decodeCount(), 7);
        EXPECT_EQ(fresh.frameCountFound(), 6);
        // The video and its data file; a temporary that was not renamed or removed would make
        // three.
        EXPECT_EQ(entries(dir.path()), 2);
    }
}

TEST_F(MovieAnalysisTest, ACancelLeavesAnEarlierDataFileAndNoTemporary) {
    meniskor::test::writeFile(dir.file("drop.txt"), "earlier run\n");
    for (bool readAhead : {false, true}) {
        // Both passes use the fixture's source, so the second also checks that an analysis begins
        // at frame 1 when the source stands further on.
        options.readAhead = readAhead;
        const AnalysisOutcome outcome =
            meniskor::analyzeMovie(source, choice, options, [](meniskor::AnalysedFrame& f) { return f.number < 3; });
        EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::Cancelled);
        // The row of the frame at which the callback says stop is counted already: false comes
        // back for frame 3, so the count is 3 and not 2, although no file is left of these rows.
        EXPECT_EQ(outcome.framesWritten, 3);
        EXPECT_EQ(readFile(dir.file("drop.txt")), "earlier run\n");
        EXPECT_EQ(entries(dir.path()), 2);
    }
}

TEST_F(MovieAnalysisTest, AnExceptionEndsTheAnalysisAsAFailureWithItsReason) {
    for (bool readAhead : {false, true}) {
        options.readAhead = readAhead;
        const AnalysisOutcome outcome =
            meniskor::analyzeMovie(source, choice, options, [](meniskor::AnalysedFrame& f) -> bool {
                // Thrown after frame 1 was accepted, so there is a row already when the run breaks
                // off. The message must come back behind the number of the frame whose callback
                // threw.
                if (f.number == 2) throw std::runtime_error("the display broke");
                return true;
            });
        EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::Failed);
        EXPECT_EQ(outcome.status.reason(), "The analysis stopped at frame 2: the display broke");
        EXPECT_FALSE(meniskor::test::fileExists(dir.file("drop.txt")));
        // Only the video: neither a data file nor a partial one is kept after an exception, unlike
        // after an unreadable frame.
        EXPECT_EQ(entries(dir.path()), 1);
    }
}

TEST_F(MovieAnalysisTest, AWriteFailureIsReportedAndWritesNothing) {
    meniskor::test::writeFile(dir.file("drop.txt"), "earlier run\n");
    // Files of this process may not grow beyond the header and a row: the next write fails as on a
    // full disk.
    struct rlimit previous;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // A write beyond the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write returns an error instead, and that error is what the test is about.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Only the soft limit goes down. The hard limit stays, so that the process may raise the soft
    // one again afterwards without privileges.
    small.rlim_cur = 150;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const AnalysisOutcome outcome = meniskor::analyzeMovie(source, choice, options);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // The limit and the handler belong to the whole process, so both are put back before the
    // checks; a failing check then cannot leave them changed for later tests.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::Failed);
    // The message has to name the data file the user knows, whatever file the bytes were going to
    // when the write failed.
    EXPECT_NE(outcome.status.reason().find("Cannot write to file '" + dir.file("drop.txt") + "'"), std::string::npos)
        << outcome.status.reason();
    EXPECT_EQ(readFile(dir.file("drop.txt")), "earlier run\n");
    EXPECT_EQ(entries(dir.path()), 2);
}

TEST_F(MovieAnalysisTest, AVideoThatHoldsFewerFramesThanItReportsIsMeasuredToItsEnd) {
    // How many frames survive the cut is not fixed here; the test only requires at least one and
    // fewer than six, and takes the exact number from the outcome.
    const std::string cut = meniskor::test::truncatedCopy(path, dir.file("cut.avi"), 0.6);
    for (bool readAhead : {false, true}) {
        FrameSource truncated;
        ASSERT_TRUE(truncated.open(cut));
        ASSERT_EQ(truncated.info().frameCount, 6);  // the container still says 6
        options.readAhead = readAhead;
        const AnalysisOutcome outcome = meniskor::analyzeMovie(truncated, choice, options);
        EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::Complete);
        EXPECT_EQ(outcome.framesReported, 6);
        ASSERT_GT(outcome.framesWritten, 0);
        ASSERT_LT(outcome.framesWritten, 6);
        // Having read to the end, the source knows the true count, which must be the number of
        // rows and not the six that were reported.
        EXPECT_EQ(truncated.frameCountFound(), outcome.framesWritten);
        EXPECT_EQ(readFile(dir.file("cut.txt")), expected(outcome.framesWritten, cut));
    }
}

TEST_F(MovieAnalysisTest, ADamagedFrameInTheMiddleKeepsTheDataFileAndPutsTheRowsBesideIt) {
    // The 3 is an index from 0: frames 1 to 3 stay readable and frame 4 is the damaged one, as the
    // outcome checked below shows.
    const std::string damaged = meniskor::test::damagedCopy(path, dir.file("damaged.avi"), 3);
    meniskor::test::writeFile(dir.file("damaged.txt"), "earlier run\n");
    // Also after the frames were counted (a video that reports no count, --skip-existing's check): the
    // count's end is not where the damaged frame is.
    for (const auto& [readAhead, counted] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        // Hides the fixture's source on purpose of a clean start: each of the four combinations
        // needs one whose frames have not been counted yet.
        FrameSource source;
        ASSERT_TRUE(source.open(damaged));
        if (counted) {
            ASSERT_TRUE(source.countFrames());
            EXPECT_EQ(source.frameCountFound(), 6);  // the damaged frame is one of the video's
        }
        options.readAhead = readAhead;
        const AnalysisOutcome outcome = meniskor::analyzeMovie(source, choice, options);
        EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::FrameUnreadable);
        EXPECT_EQ(outcome.framesWritten, 3);
        EXPECT_EQ(outcome.status.reason(), "Frame 4 could not be read");
        // Stopping at a damaged frame must not be taken for the video's end: without an earlier
        // count the number stays unknown (-1), and with one it stays 6 rather than shrinking to 3.
        EXPECT_EQ(source.frameCountFound(), counted ? 6 : -1);
        EXPECT_EQ(readFile(dir.file("damaged.txt")), "earlier run\n");
        EXPECT_EQ(outcome.partialPath, dir.file("damaged.partial.txt"));
        // The rows kept beside the data file carry the full header as well, so the text equals
        // that of a three-frame data file of this video.
        EXPECT_EQ(readFile(outcome.partialPath), expected(3, damaged));
    }
}

/// The frame numbers of a data file's rows, in the file's order.
std::vector<int> rowNumbers(const std::string& text) {
    std::vector<int> numbers;
    // Relies on every line ending in a newline: each search then lands on the start of the next
    // line or on text.size(), which ends the loop. Header lines begin with '#' and are skipped;
    // for a row, stoi stops at the comma, so "4, 61.2" gives 4.
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
        if (text[at] != '#') numbers.push_back(std::stoi(text.substr(at)));
    return numbers;
}

// The automatic method gives its rows late (their motion needs the frames after them): every row is
// written all the same, once and in order, when the video ends and when a damaged frame ends the analysis
// early, and the file is what the method gives frame by frame; also where frames read ahead are measured
// several at once, and each frame's callback sees that frame's own result.
TEST_F(MovieAnalysisTest, RowsThatAMethodHoldsBackAreAllWrittenInOrder) {
    choice.method = meniskor::Method::Automatic;
    const std::string damaged = meniskor::test::damagedCopy(path, dir.file("damaged.avi"), 3);
    for (const auto& [video, frames] : {std::pair{path, 6}, std::pair{damaged, 3}}) {
        FrameSource own;
        ASSERT_TRUE(own.open(video));
        // One method object measures all the frames in order, since its rows depend on more than
        // one frame. It makes the reference for every combination of read-ahead and threads below.
        const auto method = meniskor::makeFrameMethod(choice, meniskor::MethodUse::Analysis);
        std::string text = meniskor::dataFileHeaderFor(video, *method);
        std::vector<std::pair<double, double>> angles;
        for (int i = 1; i <= frames; ++i) {
            const cv::Mat* frame = own.frame(i - 1);  // before its identity is asked for
            ASSERT_TRUE(frame && method->measure(*frame, own.frameId()));
            // The angles are there right after the measurement, while the frame's row may come
            // later, so they are kept apart for the comparison inside the callback.
            angles.emplace_back(method->result().leftAngle, method->result().rightAngle);
            // May give no row, or rows of earlier frames; what is still held back after the last
            // frame comes from finishRows. Without that call the last rows would be missing from
            // the reference.
            text += method->takeRows(i);
        }
        text += method->finishRows();

        for (const auto& [readAhead, threads] :
             {std::pair{false, 0u}, {true, 1u}, {true, 2u}, {true, 3u}, {true, 7u}, {true, 12u}}) {
            const std::string how = video + (readAhead ? ", " + std::to_string(threads) + " at once" : "");
            // The thread count matters only with read-ahead, hence the single pass without it. The
            // counts reach from one frame at a time to 7 and 12, more than the six frames there
            // are.
            options.readAhead = readAhead;
            options.threads = threads;
            FrameSource fresh;
            ASSERT_TRUE(fresh.open(video));
            std::vector<int> seen;
            const AnalysisOutcome outcome =
                meniskor::analyzeMovie(fresh, choice, options, [&](meniskor::AnalysedFrame& f) {
                    seen.push_back(f.number);
                    // Frame numbers start at 1 and the vector at 0, so frame 4 is compared with
                    // angles[3]. A result handed over with the wrong frame would show here even if
                    // the file were right.
                    const auto& [left, right] = angles.at(static_cast<size_t>(f.number - 1));
                    // Compared exactly, since the same calculation on the same pixels must give
                    // the same bits. NaN is not equal to itself, so two missing angles need the
                    // second condition.
                    EXPECT_TRUE(f.result.leftAngle == left || (std::isnan(f.result.leftAngle) && std::isnan(left)))
                        << how;
                    EXPECT_TRUE(f.result.rightAngle == right || (std::isnan(f.result.rightAngle) && std::isnan(right)))
                        << how;
                    EXPECT_FALSE(f.method.annotated().empty()) << how;
                    return true;
                });
            EXPECT_EQ(outcome.framesWritten, frames) << how;
            // The whole video ends in the data file, the damaged one in the partial file; both
            // must hold the same text as the plain loop gave.
            const std::string written = readFile(frames == 6 ? outcome.dataPath : outcome.partialPath);
            std::vector<int> expectedNumbers(static_cast<size_t>(frames));
            std::iota(expectedNumbers.begin(), expectedNumbers.end(), 1);
            EXPECT_EQ(rowNumbers(written), expectedNumbers) << how;
            EXPECT_EQ(seen, expectedNumbers) << how;
            EXPECT_EQ(written, text) << how;
            if (frames < 6) {
                EXPECT_EQ(outcome.status.reason(), "Frame 4 could not be read") << how;
            }
        }
    }
}

// Frames measured several at once end as one at a time does: a cancel or an exception at a frame
// leaves nothing written, whatever frames after it were being measured.
TEST_F(MovieAnalysisTest, FramesMeasuredAtOnceStopWhereTheCallbackSays) {
    choice.method = meniskor::Method::Automatic;
    options.readAhead = true;
    // With three at once, frames after the second may be under measurement when the callback stops
    // the run; neither their rows nor their callbacks may appear.
    options.threads = 3;
    meniskor::test::writeFile(dir.file("drop.auto.txt"), "earlier run\n");
    std::vector<int> seen;
    AnalysisOutcome outcome = meniskor::analyzeMovie(source, choice, options, [&](meniskor::AnalysedFrame& f) {
        seen.push_back(f.number);
        return f.number < 2;
    });
    EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::Cancelled);
    EXPECT_EQ(outcome.framesWritten, 2);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(readFile(dir.file("drop.auto.txt")), "earlier run\n");

    // The cancelled run has moved the fixture's source on, so the exception case starts from a
    // newly opened one.
    FrameSource fresh;
    ASSERT_TRUE(fresh.open(path));
    outcome = meniskor::analyzeMovie(fresh, choice, options, [](meniskor::AnalysedFrame& f) -> bool {
        if (f.number == 4) throw std::runtime_error("the display broke");
        return true;
    });
    EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::Failed);
    EXPECT_EQ(outcome.status.reason(), "The analysis stopped at frame 4: the display broke");
    EXPECT_EQ(readFile(dir.file("drop.auto.txt")), "earlier run\n");
    // The video and the earlier data file, after a cancelled and a failed run together.
    EXPECT_EQ(entries(dir.path()), 2);
}

/// How many frames the video library reads from a file, one after the other from the start.
int framesTheLibraryReads(const std::string& path) {
    // Reads through OpenCV directly rather than through FrameSource, so that the number to compare
    // with does not come from the class under test.
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    cv::Mat frame;
    int frames = 0;
    while (capture.read(frame) && !frame.empty()) ++frames;
    return frames;
}

TEST_F(MovieAnalysisTest, EveryFrameOfVideosWhoseReportedCountIsWrongOrMissing) {
    const struct {
        const char* name;
        // The path of the new file is appended to this text. The WebM case therefore ends in a
        // shell redirection, which makes the path its target. In the first variable-rate case,
        // frames N = 0 to 5 get the times 0, 1, 2, 12, 16 and 20 in units of 1/25 s, so the
        // duration suggests far more than six frames; in the second they lie 0.6 units apart and
        // it suggests fewer.
        const char* ffmpegOutput;  // encoding options and output, the input being the 6-frame test video
        bool countIsWrong;         // the reported count is wrong for certain (an MPEG program stream's is a guess)
    } cases[] = {
        // A WebM written to a pipe has no duration, a raw H.264 stream no container at all: no count.
        {"nodur.webm", "-c:v libvpx -f webm pipe:1 > ", true},
        {"raw.h264", "-c:v libx264 -f h264 ", true},
        // Variable frame rates: the count is estimated from the duration, too high or too low.
        {"late.mkv", "-vf setpts='(N+3*floor(N/3)*N)/25/TB' -fps_mode vfr -c:v libx264 ", true},
        {"dense.mkv", "-vf setpts='N*0.6/25/TB' -fps_mode passthrough -c:v libx264 ", true},
        {"program.mpg", "-c:v mpeg2video -f mpeg ", false},
    };
    for (const auto& c : cases) {
        const std::string video = dir.file(c.name);
        if (!meniskor::test::runFfmpeg("-i " + meniskor::test::quoted(path) + " " + c.ffmpegOutput +
                                       meniskor::test::quoted(video))) {
            // Not fatal: an encoder that is not available fails the test, but the remaining videos
            // are still checked.
            ADD_FAILURE() << "ffmpeg cannot make " << c.name;
            continue;
        }
        const int held = framesTheLibraryReads(video);
        ASSERT_GT(held, 0) << c.name;
        FrameSource reported;
        ASSERT_TRUE(reported.open(video));
        // Guards the premise of the case: were the reported count right, the checks below would
        // pass without showing that the analysis goes by the frames it can read.
        if (c.countIsWrong) {
            EXPECT_NE(reported.info().frameCount, held) << c.name << ": its count is right after all";
        }
        for (bool readAhead : {false, true}) {
            FrameSource source;
            ASSERT_TRUE(source.open(video)) << c.name;
            options.readAhead = readAhead;
            const AnalysisOutcome outcome = meniskor::analyzeMovie(source, choice, options);
            EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::Complete) << c.name << ": " << outcome.status.reason();
            EXPECT_EQ(outcome.framesWritten, held) << c.name << " reported " << outcome.framesReported;
            EXPECT_EQ(source.frameCountFound(), held) << c.name;
            const std::string rows = readFile(outcome.dataPath);
            // Each line ends in a newline and the classic header has five lines, so a video that
            // holds six frames must give 11.
            EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 5 + held) << c.name;
        }
        // Counting without an analysis has to reach the same number, because the judgement of an
        // existing data file relies on it.
        FrameSource counted;
        ASSERT_TRUE(counted.open(video));
        ASSERT_TRUE(counted.countFrames());
        EXPECT_EQ(counted.frameCountFound(), held) << c.name;
    }
}

TEST_F(MovieAnalysisTest, AVideoNamedLikeItsDataFileIsRefused) {
    // The data file's name is the video's with its ending replaced by .txt, so for this copy both
    // names are the same.
    std::filesystem::copy_file(path, dir.file("video.txt"));
    FrameSource named;
    ASSERT_TRUE(named.open(dir.file("video.txt")));
    const AnalysisOutcome outcome = meniskor::analyzeMovie(named, choice, options);
    EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::Failed);
    EXPECT_EQ(outcome.status.reason(), "The data file video.txt would replace the video itself");
    // Compares all bytes with the original, so a video that was only shortened or opened for
    // writing would be noticed.
    EXPECT_EQ(readFile(dir.file("video.txt")), readFile(path));
}

TEST_F(MovieAnalysisTest, TheAutomaticMethodWritesADataFileOfItsOwnBesideTheClassicOne) {
    meniskor::test::writeFile(dir.file("drop.txt"), "the classic method's rows\n");
    choice.method = meniskor::Method::Automatic;
    const AnalysisOutcome outcome = meniskor::analyzeMovie(source, choice, options);
    EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::Complete) << outcome.status.reason();
    EXPECT_EQ(outcome.dataPath, dir.file("drop.auto.txt"));
    // A search backwards from position 0 can only match at the very start, so a result of 0 means
    // that the file begins with these two lines.
    EXPECT_EQ(readFile(dir.file("drop.auto.txt")).rfind("# contact angle data for file drop.avi\n# method = auto\n", 0),
              0u);
    EXPECT_EQ(readFile(dir.file("drop.txt")), "the classic method's rows\n");
    EXPECT_TRUE(meniskor::dataFileExists(path, meniskor::Method::Automatic));
}

/// The data file of `rows` complete rows and then `tail` that a complete analysis of `video` writes.
std::string firstRows(const std::string& complete, int rows, const std::string& tail = {}) {
    size_t end = 0;
    // Steps over the five header lines and then the wanted rows, one newline at a time. With rows
    // = 4 the text ends after the ninth newline; a tail without a newline, such as "4, 61.2", then
    // makes a line cut short.
    for (int line = 0; line < 5 + rows; ++line) end = complete.find('\n', end) + 1;
    return complete.substr(0, end) + tail;
}

TEST_F(MovieAnalysisTest, ADataFileIsCompleteOnlyWithARowForEveryFrameTheVideoHolds) {
    using Verdict = meniskor::DataFileVerdict::Kind;
    const std::unique_ptr<meniskor::FrameMethod> method =
        meniskor::makeFrameMethod(choice, meniskor::MethodUse::Analysis);
    // Opens the video anew for each judgement, so that frames counted for one case do not help the
    // next.
    const auto judge = [&](const std::string& video) {
        FrameSource own;
        EXPECT_TRUE(own.open(video));
        return meniskor::judgeDataFile(own, *method);
    };
    EXPECT_EQ(judge(path).kind, Verdict::Missing);
    const std::string complete = expected(6);
    // With 4, 0 or 7 rows the file disagrees with the reported six frames, so the frames are
    // counted before the verdict; the line cut short is incomplete without that. The foreign files
    // differ in what the header says: the threshold, the method line, the video's name, or no
    // header at all.
    const struct {
        const char* name;
        std::string content;
        Verdict kind;
        const char* reason;
    } cases[] = {
        {"complete", complete, Verdict::Complete, ""},
        {"cut at a line boundary", firstRows(complete, 4), Verdict::Incomplete, "holds 4 of 6 frames"},
        {"no row", firstRows(complete, 0), Verdict::Incomplete, "holds 0 of 6 frames"},
        {"cut in a line", firstRows(complete, 3, "4, 61.2"), Verdict::Incomplete,
         "holds 3 rows, then a line cut short or damaged"},
        {"a row too many", complete + "7, 60.000000, 60.000000\n", Verdict::Incomplete,
         "holds 7 rows, the video 6 frames"},
        {"other settings", meniskor::formatDataHeader("drop.avi", {90, 30, 120, 120}) + "1, 60.0, 60.0\n",
         Verdict::Foreign, "was written with other settings ('# thresh = 90', this run '# thresh = 110')"},
        {"the automatic method's", "# contact angle data for file drop.avi\n# method = auto\n1, 60.0, 60.0, 1, \n",
         Verdict::Foreign, "was written by the automatic method"},
        {"another video's", "# contact angle data for file other.avi\n1, 60.0, 60.0\n", Verdict::Foreign,
         "is the data file of the video 'other.avi'"},
        {"no data file", "angles measured by hand\n", Verdict::Foreign, "is not a contact-angle data file"},
    };
    for (const auto& c : cases) {
        meniskor::test::writeFile(dir.file("drop.txt"), c.content);
        const meniskor::DataFileVerdict verdict = judge(path);
        EXPECT_EQ(verdict.kind, c.kind) << c.name;
        EXPECT_EQ(verdict.reason, c.reason) << c.name;
    }
}

TEST_F(MovieAnalysisTest, TheReportedCountIsTrustedOnlyWhereTheRowsAgreeWithIt) {
    const std::unique_ptr<meniskor::FrameMethod> method =
        meniskor::makeFrameMethod(choice, meniskor::MethodUse::Analysis);
    // Rows for every reported frame: complete, and the video is not decoded for it.
    ASSERT_EQ(meniskor::analyzeMovie(source, *method, options).kind, AnalysisOutcome::Kind::Complete);
    FrameSource reopened;
    ASSERT_TRUE(reopened.open(path));
    EXPECT_EQ(meniskor::judgeDataFile(reopened, *method).kind, meniskor::DataFileVerdict::Kind::Complete);
    // The end was not reached, which shows that the verdict came from the reported count alone and
    // the video was not decoded through.
    EXPECT_FALSE(reopened.endReached());

    // A video that holds fewer frames than its container says: its complete data file has fewer rows
    // than the count, so the frames are counted, and it is complete; one row less is not.
    const std::string cut = meniskor::test::truncatedCopy(path, dir.file("cut.avi"), 0.6);
    FrameSource truncated;
    ASSERT_TRUE(truncated.open(cut));
    const AnalysisOutcome outcome = meniskor::analyzeMovie(truncated, *method, options);
    ASSERT_EQ(outcome.kind, AnalysisOutcome::Kind::Complete);
    ASSERT_LT(outcome.framesWritten, outcome.framesReported);
    FrameSource counted;
    ASSERT_TRUE(counted.open(cut));
    EXPECT_EQ(meniskor::judgeDataFile(counted, *method).kind, meniskor::DataFileVerdict::Kind::Complete);
    // The source knows the count although no analysis ran on it: the judgement has decoded the
    // video to its end.
    EXPECT_EQ(counted.frameCountFound(), outcome.framesWritten);
    const std::string rows = readFile(dir.file("cut.txt"));
    // Removes the last row. The search starts at size() - 2, before the final newline, and so
    // finds the one that ends the row above: for "a\nb\n" it starts at 2, finds 1 and keeps the
    // first two characters, "a\n".
    meniskor::test::writeFile(dir.file("cut.txt"), rows.substr(0, rows.rfind('\n', rows.size() - 2) + 1));
    FrameSource again;
    ASSERT_TRUE(again.open(cut));
    const meniskor::DataFileVerdict shorter = meniskor::judgeDataFile(again, *method);
    EXPECT_EQ(shorter.kind, meniskor::DataFileVerdict::Kind::Incomplete);
    // The total in the reason is the number of frames counted, not the six that the container
    // reports.
    EXPECT_EQ(shorter.reason, "holds " + std::to_string(outcome.framesWritten - 1) + " of " +
                                  std::to_string(outcome.framesWritten) + " frames");
}

TEST_F(MovieAnalysisTest, SettingsThatCannotFitTheFramesFailBeforeAnyFrameIsRead) {
    meniskor::test::writeFile(dir.file("drop.txt"), "earlier run\n");
    meniskor::MethodChoice automatic;
    automatic.method = meniskor::Method::Automatic;
    automatic.automatic.roi = cv::Rect(400, 300, 100, 100);
    meniskor::MethodChoice surface = automatic;
    // The copy brought the unfit region along; without the reset that would be a second error in
    // this case, and the surface line would not be tested by itself.
    surface.automatic.roi.reset();
    surface.automatic.surface = meniskor::SurfaceLine{{0, 300}, {320, 300}};
    meniskor::MethodChoice classic = choice;
    // Rows are numbered from 0, so 240 is the first value outside a frame 240 pixels high.
    classic.classic.baseRight = 240;
    const std::pair<meniskor::MethodChoice, const char*> cases[] = {
        {automatic, "the region of interest 400,300,100,100 lies outside the 320 x 240 frame"},
        {surface, "the surface line 0,300,320,300 runs outside the 320 x 240 frame"},
        {classic, "the right base row must lie between 0 and 239 for this video, not 240"},
    };
    for (const auto& [settings, reason] : cases) {
        FrameSource fresh;
        ASSERT_TRUE(fresh.open(path));
        int frames = 0;
        const AnalysisOutcome outcome = meniskor::analyzeMovie(fresh, settings, options, [&](meniskor::AnalysedFrame&) {
            ++frames;
            return true;
        });
        EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::Failed);
        EXPECT_EQ(outcome.status.reason(), reason);
        EXPECT_EQ(frames, 0);
        EXPECT_EQ(fresh.decodeCount(), 1);  // the first frame, decoded when the video was opened
        EXPECT_EQ(readFile(dir.file("drop.txt")), "earlier run\n");
        EXPECT_EQ(entries(dir.path()), 2);  // nothing beside it
    }
}

TEST_F(MovieAnalysisTest, MeasuringOnlyTheTracedRowsGivesTheSameMeasurementAndPicture) {
    // Besides ordinary values the cases go to the edges: base rows at 0 and 239, a fit over a
    // single row and over all 240, and a threshold of 0.
    const struct {
        int threshold, fitRows, baseLeft, baseRight;
    } cases[] = {{110, 30, 120, 120}, {80, 80, 100, 140}, {150, 1, 5, 239}, {110, 240, 239, 0}, {0, 10, 0, 0}};
    for (int index = 0; index < 6; ++index) {
        // frame() gives a pointer to an image that the source holds; the clone has pixels of its
        // own, the same for both measurers through all the cases.
        const cv::Mat frame = source.frame(index)->clone();
        for (const auto& c : cases) {
            const meniskor::ClassicSettings settings{c.threshold, c.fitRows, c.baseLeft, c.baseRight};
            // New measurers for each case, so nothing kept from an earlier measurement can stand
            // in for a result. This matters as the same frame identity, 0, is passed every time.
            meniskor::ClassicMeasurer whole, rows;
            ASSERT_TRUE(whole.measure(frame, 0, settings));
            ASSERT_TRUE(rows.measureRowsOnly(frame, settings));
            // Pointers to members let the same checks run on the left and on the right side.
            for (auto side : {&meniskor::DropMeasurement::left, &meniskor::DropMeasurement::right}) {
                const auto& a = whole.result().*side;
                const auto& b = rows.result().*side;
                EXPECT_EQ(a.columns, b.columns);
                EXPECT_EQ(a.heights, b.heights);
                EXPECT_TRUE(a.angle == b.angle || (std::isnan(a.angle) && std::isnan(b.angle)));
            }
            // The maximum norm is the largest difference of any pixel value, so 0 means that the
            // two pictures are identical.
            EXPECT_EQ(cv::norm(whole.annotated(), rows.annotated(), cv::NORM_INF), 0.0) << "frame " << index;
        }
    }
}

// Each frame is filled with its own index, so the pixel value tells which frame was delivered.
TEST(FrameReadAhead, DeliversEveryFrameInOrderAndStopsEarlyOnRequest) {
    // More frames than its ring holds, abandoned after a few: the destructor stops the thread.
    int decoded = 0;
    {
        meniskor::FrameReadAhead frames(
            [&decoded](int index, cv::Mat& out) {
                out = cv::Mat(2, 2, CV_8UC1, cv::Scalar(index));
                ++decoded;
                return meniskor::Status();
            },
            1000);
        for (int i = 0; i < 3; ++i) {
            // The value is read before release(), which gives the frame's buffer back for the
            // thread to decode into.
            const cv::Mat* frame = frames.next(i);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->at<unsigned char>(0, 0), i);
            frames.release();
        }
    }
    // Read only after the block has ended: the thread that counts is stopped by then, so the
    // number can neither change nor be read while it is written. Less than 1000 shows that the
    // decoding was really broken off.
    EXPECT_LT(decoded, 1000);
}

// As many frames as are measured at once stay held together, each in a buffer of its own, while the
// thread decodes the next (a ring of kMinSlots frames would make the fifth wait for the first's release).
TEST(FrameReadAhead, HoldsAsManyFramesAsItsRingHasSlots) {
    meniskor::FrameReadAhead frames(
        [](int index, cv::Mat& out) {
            out = cv::Mat(2, 2, CV_8UC1, cv::Scalar(index));
            return meniskor::Status();
        },
        100, meniskor::FrameReadAhead::kMaxSlots);
    // Keeps the pointers and never calls release(). Were a buffer used twice, an earlier pointer
    // would show a later index in the check after the loop.
    std::vector<const cv::Mat*> held;
    for (int i = 0; i < meniskor::FrameReadAhead::kMaxSlots; ++i) {
        const cv::Mat* frame = frames.next(i);
        ASSERT_NE(frame, nullptr);
        held.push_back(frame);
    }
    // Each still holds its own frame.
    for (int i = 0; i < meniskor::FrameReadAhead::kMaxSlots; ++i)
        EXPECT_EQ(held[static_cast<size_t>(i)]->at<unsigned char>(0, 0), i);
}

TEST(FrameReadAhead, AFailureOrAnExceptionOnTheThreadBecomesItsStatus) {
    const struct {
        bool throws;
        const char* reason;
    } cases[] = {{false, "Frame 3 could not be read"}, {true, "Frame 3 could not be decoded: decoder crashed"}};
    for (const auto& c : cases) {
        meniskor::FrameReadAhead frames(
            [&c](int index, cv::Mat& out) {
                // Index 2 is the third frame, hence "Frame 3" in both messages. A returned failure
                // must arrive unchanged, while an exception's text is put behind the frame's
                // number.
                if (index == 2) {
                    if (c.throws) throw std::runtime_error("decoder crashed");
                    return meniskor::Status::failure("Frame 3 could not be read");
                }
                out = cv::Mat(2, 2, CV_8UC1, cv::Scalar(index));
                return meniskor::Status();
            },
            10);
        // The thread may have met the failure already while these two are taken; they must be
        // delivered all the same, and the failure only in its turn.
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(frames.next(i), nullptr);
            frames.release();
        }
        EXPECT_EQ(frames.next(2), nullptr);
        EXPECT_EQ(frames.status().reason(), c.reason);
    }
}

}  // namespace
