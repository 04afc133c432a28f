// A folder of images and a TIFF file analysed as the same frames in a lossless video are: the same rows,
// for both methods.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "analysis/MovieAnalysis.h"
#include "datafile/DataFile.h"
#include "testing/support/TestSupport.h"

namespace {

using meniskor::AnalysisOutcome;
using meniskor::FrameSource;
using meniskor::test::quoted;
using meniskor::test::readFile;
using meniskor::test::TempDir;

/// A data file without its first line, which names the input.
std::string rowsOf(const std::string& dataFile) {
    const std::string text = readFile(dataFile);
    const size_t firstLineEnd = text.find('\n');
    return firstLineEnd == std::string::npos ? std::string() : text.substr(firstLineEnd + 1);
}

/// Expects the same rows, naming the first that differs.
void expectSameRows(const std::string& rows, const std::string& expected, const std::string& what) {
    std::istringstream a(rows), b(expected);
    std::string lineA, lineB;
    for (int row = 1;; ++row) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA)), moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB) return;
        if (moreA != moreB || lineA != lineB) {
            ADD_FAILURE() << what << ": line " << row << " after the first is '" << lineA << "', not '" << lineB << "'";
            return;
        }
    }
}

/// Analyses `input` with `choice` as both programs do (frames read ahead); returns its data file.
std::string analyze(const std::string& input, const meniskor::MethodChoice& choice) {
    FrameSource source;
    const meniskor::Status opened = source.open(input);
    EXPECT_TRUE(opened) << opened.reason();
    meniskor::AnalysisOptions options;
    options.readAhead = true;
    const AnalysisOutcome outcome = meniskor::analyzeMovie(source, choice, options);
    EXPECT_EQ(outcome.kind, AnalysisOutcome::Kind::Complete) << input << ": " << outcome.status.reason();
    return outcome.dataPath;
}

TEST(ImageInputAnalysis, AFolderAndATiffFileGiveTheRowsOfTheSameFramesInALosslessVideo) {
    TempDir dir;
    // 200 small frames, the angle growing from frame to frame: a frame out of order changes its row.
    meniskor::synthetic::DropVideo drop = meniskor::test::smallDropVideo(std::string(), 200, 160, 120, 60, 110);
    drop.scene.baseHalfWidth = 22;  // the row scan looks 50 columns in from each side
    const std::string folder = meniskor::test::writeImageFolder(drop, dir.file("frames"));
    const std::string stack = meniskor::test::writeTiffStack(drop, dir.file("stack.tif"));
    // The same images in a lossless video, in the numeric order of their names.
    const std::string video = dir.file("video.mkv");
    ASSERT_TRUE(
        meniskor::test::runFfmpeg("-framerate 25 -i " + quoted(folder + "/img%d.png") + " -c:v ffv1 " + quoted(video)));

    meniskor::MethodChoice classic;
    meniskor::VideoInfo size;
    size.width = 160;
    size.height = 120;
    classic.classic = meniskor::defaultSettingsFor(size);
    meniskor::MethodChoice automatic;
    automatic.method = meniskor::Method::Automatic;
    for (const meniskor::MethodChoice& choice : {classic, automatic}) {
        const char* method = meniskor::methodName(choice.method);
        const std::string fromVideo = rowsOf(analyze(video, choice));
        const std::string fromFolder = rowsOf(analyze(folder, choice));
        const std::string fromStack = rowsOf(analyze(stack, choice));
        expectSameRows(fromFolder, fromVideo, std::string("the folder, ") + method);
        expectSameRows(fromStack, fromVideo, std::string("the TIFF file, ") + method);
        // The rows measure something: one per frame, most with both angles.
        meniskor::AngleSeries series;
        ASSERT_TRUE(meniskor::parseDataFile("# contact angle data for file video.mkv\n" + fromVideo, "video", series));
        ASSERT_EQ(series.size(), 200u) << method;
        int measured = 0;
        for (size_t i = 0; i < series.size(); ++i)
            measured += std::isfinite(series.left[i]) && std::isfinite(series.right[i]);
        EXPECT_GT(measured, 150) << method;
    }
    // Beside the folder and the file, named after them.
    EXPECT_TRUE(meniskor::test::fileExists(dir.file("frames.txt")));
    EXPECT_TRUE(meniskor::test::fileExists(dir.file("stack.txt")));
    EXPECT_EQ(readFile(dir.file("frames.txt")).rfind("# contact angle data for file frames\n", 0), 0u);
}

}  // namespace
