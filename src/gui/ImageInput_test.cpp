// Folders of images and TIFF files in the window: opened like a video, analysed into a data file beside
// them, an image that does not fit named where it is met.
#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/slider.h>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <filesystem>

#include "core/Text.h"
#include "datafile/DataFile.h"
#include "gui/AnglePlotPanel.h"
#include "gui/MainFrame.h"
#include "gui/ids.h"
#include "testing/support/GuiTestSupport.h"
#include "testing/support/TestSupport.h"

namespace {

using meniskor::test::capturedLog;
using meniskor::test::readFile;
using meniskor::test::TempDir;

// Runs the main window on image folders and TIFF stacks written into a temporary folder that
// belongs to the one test.
class ImageInputTest : public meniskor::test::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Stands in for the modal question, which would wait for a user and hang the test.
        frame->askYesNo = [](const wxString&, const wxString&) { return wxYES; };
    }
    meniskor::synthetic::DropVideo drop(int frames) {
        return meniskor::test::smallDropVideo(std::string(), frames, 320, 240, 60, 110);
    }
    // Writes the drop's frames as single images into a folder called `name` and returns the
    // folder's path.
    std::string folder(const std::string& name, int frames) {
        return meniskor::test::writeImageFolder(drop(frames), dir.file(name));
    }
    int load(const wxString& path) { return frame->_loadFile(wxFileName(path, wxPATH_NATIVE)); }
    // Sends a menu command through the frame's event table. The handler has finished when this
    // returns, so the checks can follow at once.
    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->ProcessWindowEvent(event);
    }
    TempDir dir;
};

TEST_F(ImageInputTest, AFolderOpensWithItsImagesAsFramesInNaturalOrder) {
    const std::string path = folder("frames", 12);
    // As "-f frames/" names it: the slash at the end changes nothing.
    ASSERT_EQ(load(path + "/"), 0);
    EXPECT_EQ(frame->GetTitle(), "Meniskor: frames");
    // "frames" is the folder's name here, not a count.
    EXPECT_EQ(capturedLog().of(wxLOG_Status), std::vector<wxString>{"Loaded frames"});
    EXPECT_EQ(frame->frameCount, 12);
    EXPECT_EQ(frame->frameSlider->GetMax(), 12);
    EXPECT_EQ(frame->frameWidth, 320);
    // The base rows start in the middle of the image: 240 / 2 = 120.
    EXPECT_EQ(frame->baseLeftSlider->GetValue(), 120);
    EXPECT_TRUE(std::isfinite(frame->leftAngle));
    // Frame 10 is img10.png.
    frame->frameSlider->SetValue(10);
    // The slider counts from 1 and the capture from 0, so slider value 10 is frame(9). In plain
    // text order img10 to img12 would come right after img1, and index 9 would hold img7.
    ASSERT_EQ(frame->processFrame(), 0);
    const cv::Mat* shown = frame->capture.frame(9);
    ASSERT_NE(shown, nullptr);
    // The largest difference over all pixels and channels is 0, so the right image was read and
    // its pixels are unchanged.
    EXPECT_EQ(cv::norm(*shown, cv::imread(path + "/img10.png"), cv::NORM_INF), 0.0);
}

TEST_F(ImageInputTest, OpenFolderAsksForAFolder) {
    const std::string path = folder("frames", 3);
    int asked = 0;
    // Takes the place of the folder dialog and checks what it is given: with nothing open yet, it
    // starts in the working folder.
    frame->chooseFolder = [&](wxWindow* parent, const wxString& start) {
        ++asked;
        EXPECT_EQ(parent, frame);
        EXPECT_EQ(start, wxGetCwd());
        return wxString();  // cancelled
    };
    command(ID_OPEN_FOLDER);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(frame->dataLoaded);
    frame->chooseFolder = [&](wxWindow*, const wxString&) { return wxString(path); };
    command(ID_OPEN_FOLDER);
    EXPECT_TRUE(frame->dataLoaded);
    EXPECT_EQ(frame->GetTitle(), "Meniskor: frames");
    // A folder without images is refused as a file that is no video is.
    std::filesystem::create_directory(dir.file("empty"));
    frame->chooseFolder = [&](wxWindow*, const wxString& start) {
        EXPECT_EQ(start, wxString(dir.path()));  // beside the open folder
        return wxString(dir.file("empty"));
    };
    // Drops the messages of the load before, so that the refusal must be the only error in the
    // log.
    capturedLog().clear();
    command(ID_OPEN_FOLDER);
    EXPECT_EQ(capturedLog().of(wxLOG_Error),
              std::vector<wxString>{"Could not open file!\nCannot open folder '" + dir.file("empty") +
                                    "': it holds no images (TIFF, PNG, BMP or JPEG)."});
    // The refused folder leaves the one opened before it in place.
    EXPECT_EQ(frame->GetTitle(), "Meniskor: frames");
}

TEST_F(ImageInputTest, AnalyzeMovieWritesTheDataFileBesideTheFolderOrTheTiffFile) {
    // The dot in "run.5" is part of a folder's name, so the data file is run.5.txt and not
    // run.txt; the TIFF file does lose its extension and gives stack.txt.
    const std::string run = folder("run.5", 6);
    const std::string stack = meniskor::test::writeTiffStack(drop(6), dir.file("stack.tif"));
    for (const auto& [input, data, name] :
         {std::tuple{run, dir.file("run.5.txt"), "run.5"}, std::tuple{stack, dir.file("stack.txt"), "stack.tif"}}) {
        ASSERT_EQ(load(input), 0) << input;
        capturedLog().clear();
        command(ID_ANALYZE_MOVIE);
        const std::string text = readFile(data);
        // rfind() with position 0 can match only at the start, so a result of 0 means that the
        // text begins with this header line.
        EXPECT_EQ(text.rfind("# contact angle data for file " + std::string(name) + "\n", 0), 0u) << text;
        meniskor::AngleSeries series;
        ASSERT_TRUE(meniskor::readDataFile(data, series));
        EXPECT_EQ(series.size(), 6u);
        EXPECT_EQ(capturedLog().of(wxLOG_Status).back(),
                  "Successfully wrote output file " + wxString(meniskor::fileNameOf(data)) + ".");
        EXPECT_EQ(frame->anglePlot->series().size(), 6u);
        // Open Data File finds it belonging to the folder or the file.
        frame->anglePlot->show(meniskor::AngleSeries(), 0);
        // The plot was emptied just above, so the six angles checked below must come from the data
        // file that is read back. The dialog should be offered the folder and name that the
        // analysis wrote.
        frame->chooseDataFile = [&](wxWindow*, const wxString& where, const wxString& name) {
            EXPECT_EQ(where, wxString(dir.path()));
            EXPECT_EQ(name, wxString(meniskor::fileNameOf(data)));
            return wxString(data);
        };
        command(ID_OPEN_DATA_FILE);
        // front() is evaluated only when the check fails, and then the list has an entry.
        EXPECT_TRUE(capturedLog().of(wxLOG_Error).empty()) << capturedLog().of(wxLOG_Error).front();
        EXPECT_EQ(frame->anglePlot->series().size(), 6u);
    }
}

TEST_F(ImageInputTest, AnImageOfAnotherSizeIsNamedWhereItIsMet) {
    const std::string path = folder("frames", 5);
    // Replaces the third image by one of half the width and height. The folder still opens, since
    // the size is set by the first image; the misfit shows when frame 3 is read.
    ASSERT_TRUE(cv::imwrite(path + "/img3.png", cv::Mat(120, 160, CV_8UC3, cv::Scalar(200, 200, 200))));
    ASSERT_EQ(load(path), 0);
    frame->frameSlider->SetValue(3);
    capturedLog().clear();
    EXPECT_EQ(frame->processFrame(), MainFrame::kFrameUnreadable);
    const wxString why = "Frame 3 could not be read: img3.png is 160 x 120, not 320 x 240 like the first image";
    EXPECT_EQ(capturedLog().of(wxLOG_Status), std::vector<wxString>{why});
    capturedLog().clear();
    command(ID_ANALYZE_MOVIE);
    // The analysis stops at frame 3 with frames 4 and 5 still to come. The two rows measured so
    // far go to a file of another name, so that a cut series cannot be taken for a whole one.
    EXPECT_EQ(capturedLog().of(wxLOG_Warning),
              std::vector<wxString>{why + ", though frames follow it; the data file frames.txt was not written. The "
                                          "rows of frames 1 to 2 are in frames.partial.txt."});
    EXPECT_FALSE(meniskor::test::fileExists(dir.file("frames.txt")));
}

}  // namespace
