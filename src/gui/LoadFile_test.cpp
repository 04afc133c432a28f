/*
 * Checks what loading a video does to the main window: the title, the log, the slider ranges and
 * values, and the first measurement. The tests make small drop videos in a temporary folder and
 * load them through the frame's own load function, or through the Open command with its dialog
 * replaced. They also cover what must survive a load that fails, what must not survive a load that
 * succeeds, and file names that are relative, hold percent signs or are not ASCII. The log is
 * shared by the steps of a test, so a step that counts messages after earlier loads clears it
 * first.
 */
#include <gtest/gtest.h>
#include <wx/slider.h>
#include <wx/statbmp.h>

#include <sys/stat.h>
#include <cmath>

#include <filesystem>

#include "gui/MainFrame.h"
#include "gui/ids.h"
#include "testing/support/GuiTestSupport.h"
#include "testing/support/TestSupport.h"

namespace {

using meniskor::test::capturedLog;
using meniskor::test::TempDir;

// Gives each test a main window, a temporary folder and a count of the slider events that reach
// the window.
class LoadFileTest : public meniskor::test::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Count the scroll events that reach the frame: setting the sliders must raise none.
        frame->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent& e) { ++scrollEvents, e.Skip(); });
        // Skip() passes the event on, so the frame's own scroll handler still runs and the
        // counting changes nothing.
        frame->Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent& e) { ++scrollEvents, e.Skip(); });
    }
    // Makes a video of a drop, 320 pixels wide, and returns its path.
    std::string video(const std::string& name, int frames = 3, int height = 240) {
        if (height % 2 == 0)
            return meniskor::test::makeVideo(meniskor::test::smallDropVideo(dir.file(name), frames, 320, height));
        // The video writer rounds sizes to even numbers: pad an even video by one row instead.
        const std::string even = meniskor::test::makeVideo(
            meniskor::test::smallDropVideo(dir.file("even-" + name), frames, 320, height - 1));
        using meniskor::test::quoted;
        // For a height of 241, a video of 240 rows gets one more row at the bottom. The pixel
        // format stores full colour for each pixel, so an odd height is allowed, and FFV1 is
        // lossless, so the drop's pixels are not changed by a second encoding.
        EXPECT_TRUE(meniskor::test::runFfmpeg("-i " + quoted(even) + " -vf format=bgr0,pad=320:" +
                                              std::to_string(height) + ":0:0 -c:v ffv1 " + quoted(dir.file(name))));
        return dir.file(name);
    }
    int load(const std::string& path) { return frame->_loadFile(wxFileName(wxString(path), wxPATH_NATIVE)); }

    TempDir dir;
    int scrollEvents = 0;
};

TEST_F(LoadFileTest, ALoadNamesTheVideoAndSetsTheSliders) {
    ASSERT_EQ(load(video("drop.avi", 7)), 0);
    EXPECT_EQ(frame->GetTitle(), "Meniskor: drop.avi");
    EXPECT_EQ(capturedLog().of(wxLOG_Status), std::vector<wxString>{"Loaded drop.avi"});
    EXPECT_TRUE(capturedLog().of(wxLOG_Error).empty());
    EXPECT_TRUE(frame->dataLoaded);
    EXPECT_EQ(frame->frameWidth, 320);
    EXPECT_EQ(frame->frameHeight, 240);
    EXPECT_EQ(frame->frameCount, 7);
    // The base sliders hold row numbers, counted from 0, so 240 rows end at 239. The fit-points
    // slider holds a number of rows and runs from 1 to 240.
    struct Expect {
        wxSlider* slider;
        int min, max, value;
    } sliders[] = {{frame->frameSlider, 1, 7, 1},
                   {frame->thresholdSlider, 0, 255, 110},
                   {frame->fitPointsSlider, 1, 240, 80},
                   {frame->baseLeftSlider, 0, 239, 120},
                   {frame->baseRightSlider, 0, 239, 120}};
    for (const Expect& e : sliders) {
        EXPECT_EQ(e.slider->GetMin(), e.min);
        EXPECT_EQ(e.slider->GetMax(), e.max);
        EXPECT_EQ(e.slider->GetValue(), e.value);
    }
    // The first frame was measured once, and setting the sliders started no measurement of its own.
    EXPECT_EQ(frame->capture.decodeCount(), 1);
    EXPECT_EQ(scrollEvents, 0);
    EXPECT_TRUE(frame->imageView->GetBitmap().IsOk());
    EXPECT_TRUE(std::isfinite(frame->leftAngle));
    EXPECT_TRUE(std::isfinite(frame->rightAngle));
}

TEST_F(LoadFileTest, AnOddHeightAndALowVideo) {
    ASSERT_EQ(load(video("odd.avi", 2, 241)), 0);
    // The last of 241 rows is 240, and the middle one is 241 / 2 = 120 in whole numbers.
    EXPECT_EQ(frame->baseLeftSlider->GetMax(), 240);
    EXPECT_EQ(frame->baseLeftSlider->GetValue(), 120);
    ASSERT_EQ(load(video("low.avi", 2, 60)), 0);
    // The usual 80 rows do not fit into a video of 60, so both the range and the value stop at 60.
    EXPECT_EQ(frame->fitPointsSlider->GetMax(), 60);
    EXPECT_EQ(frame->fitPointsSlider->GetValue(), 60);
}

TEST_F(LoadFileTest, AnotherLoadPutsTheThresholdBack) {
    ASSERT_EQ(load(video("a.avi")), 0);
    frame->thresholdSlider->SetValue(200);
    // Setting a slider from code raises no event, so the measurement has to be asked for. The
    // changed threshold has then really been used before the next load puts it back.
    frame->processFrame();
    ASSERT_EQ(load(video("b.avi")), 0);
    EXPECT_EQ(frame->thresholdSlider->GetValue(), 110);
    EXPECT_EQ(frame->GetTitle(), "Meniskor: b.avi");
}

TEST_F(LoadFileTest, LoadingADifferentVideoDropsTheKeptFrame) {
    // Two videos of the same size and length whose first frames differ: nothing kept from the first
    // may be measured as the second's.
    const std::string flat =
        meniskor::test::makeVideo(meniskor::test::smallDropVideo(dir.file("flat.avi"), 3, 320, 240, 40, 40));
    const std::string steep =
        meniskor::test::makeVideo(meniskor::test::smallDropVideo(dir.file("steep.avi"), 3, 320, 240, 120, 120));
    ASSERT_EQ(load(flat), 0);
    // Each load puts this slider back to its start value, so it is set again after every one;
    // otherwise the angles would come from different numbers of rows.
    frame->fitPointsSlider->SetValue(20);
    frame->processFrame();
    const double flatAngle = frame->leftAngle;
    ASSERT_EQ(load(steep), 0);
    frame->fitPointsSlider->SetValue(20);
    frame->processFrame();
    // The videos are made with 40 and 120, about 80 apart. Asking for half of that leaves room for
    // the error of the measurement and still fails if the flat drop's frame is measured again.
    EXPECT_GT(frame->leftAngle, flatAngle + 40);
    ASSERT_EQ(load(flat), 0);
    frame->fitPointsSlider->SetValue(20);
    frame->processFrame();
    // Exact equality is right here: the same pixels and the same settings must give the same
    // number, whatever was loaded in between.
    EXPECT_EQ(frame->leftAngle, flatAngle);
}

TEST_F(LoadFileTest, AOneFrameVideoOffersFrameOneOnly) {
    ASSERT_EQ(load(video("still.avi", 1)), 0);
    // The toolkit cannot show a range of one value: the slider shows 1 and cannot be moved.
    EXPECT_EQ(frame->frameSlider->GetValue(), 1);
    EXPECT_FALSE(frame->frameSlider->IsEnabled());
    // Whatever value it reports, frame 1 is measured.
    frame->frameSlider->SetValue(frame->frameSlider->GetMax());
    // The value just set may lie beyond the only frame, yet the call must succeed and not report a
    // frame that cannot be read.
    EXPECT_EQ(frame->processFrame(), 0);
    EXPECT_TRUE(capturedLog().of(wxLOG_Status).size() == 1);  // only "Loaded still.avi"
    EXPECT_TRUE(frame->thresholdSlider->IsEnabled());
    // A video of more frames enables it again.
    ASSERT_EQ(load(video("drop.avi", 3)), 0);
    EXPECT_TRUE(frame->frameSlider->IsEnabled());
}

TEST_F(LoadFileTest, ARelativeNameIsMadeAbsoluteSoTheDataFileStaysBesideTheVideo) {
    const std::string path = video("drop.avi", 2);
    std::filesystem::create_directory(dir.file("sub"));
    meniskor::test::writeFile(dir.file("sub/notes.txt"), "not a video\n");
    // The working folder belongs to the whole process, so it is kept here and put back further
    // down for the tests that follow.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(frame->_loadFile(wxFileName("drop.avi")), 0);
    // The file dialog moves the working folder where the user picked a file, here one that fails.
    std::filesystem::current_path(dir.file("sub"));
    // The load fails, so drop.avi stays the open video and is the one analysed below, while the
    // working folder is now sub.
    EXPECT_EQ(frame->_loadFile(wxFileName("notes.txt")), -1);
    frame->askYesNo = [](const wxString&, const wxString&) { return wxYES; };
    wxCommandEvent analyze(wxEVT_MENU, ID_ANALYZE_MOVIE);
    frame->ProcessWindowEvent(analyze);
    std::filesystem::current_path(previous);
    EXPECT_TRUE(meniskor::test::fileExists(dir.file("drop.txt")));
    // A name kept as "drop.avi" would be looked up in the working folder of the moment, and the
    // data file would land here.
    EXPECT_FALSE(meniskor::test::fileExists(dir.file("sub/drop.txt")));
    EXPECT_EQ(frame->fileName.GetFullPath(), wxString(path));
}

TEST_F(LoadFileTest, AVideoThatReportsNoFrameCountIsCountedWhenItLoads) {
    const std::string avi = video("drop.avi", 7);
    const std::string raw = dir.file("drop.h264");
    // A bare H.264 stream has no container around it, and so no stored number of frames. The load
    // has to find the 7 by itself, or the slider would get no proper range.
    ASSERT_TRUE(meniskor::test::runFfmpeg("-i " + meniskor::test::quoted(avi) + " -c:v libx264 -f h264 " +
                                          meniskor::test::quoted(raw)));
    ASSERT_EQ(load(raw), 0);
    EXPECT_EQ(frame->frameCount, 7);
    EXPECT_EQ(frame->frameSlider->GetMax(), 7);
    EXPECT_TRUE(frame->frameSlider->IsEnabled());
}

// Tries five kinds of bad input, first in an empty window and then with a video open: text, an
// empty file, a video cut off after 300 bytes, a missing file and a named pipe.
TEST_F(LoadFileTest, FilesThatAreNoVideoLeaveTheProgramUsable) {
    const std::string good = video("drop.avi", 4);
    const std::string content = meniskor::test::readFile(good);
    meniskor::test::writeFile(dir.file("notes.txt"), "not a video at all\n");
    meniskor::test::writeFile(dir.file("empty.avi"), "");
    meniskor::test::writeFile(dir.file("cut.avi"), content.substr(0, 300));
    // Opening a pipe for reading waits until something writes to it, so a load that tried would
    // hang the program.
    ASSERT_EQ(::mkfifo(dir.file("pipe.avi").c_str(), 0600), 0);  // refused at once, never opened
    const std::string bad[] = {dir.file("notes.txt"), dir.file("empty.avi"), dir.file("cut.avi"),
                               dir.file("missing.avi"), dir.file("pipe.avi")};

    // Before any good load: the program stays empty.
    for (const std::string& path : bad) {
        capturedLog().clear();
        EXPECT_EQ(load(path), -1) << path;
        // One message and, on its second line, which file and why.
        const auto errors = capturedLog().of(wxLOG_Error);
        // Stops the test here if there is no message, because the next line reads the first one.
        ASSERT_EQ(errors.size(), 1u) << path;
        EXPECT_TRUE(errors[0].StartsWith("Could not open file!\nCannot open video '" + path + "': ")) << errors[0];
        EXPECT_FALSE(frame->dataLoaded);
        EXPECT_EQ(frame->GetTitle(), "Meniskor");
    }

    // After a good load: the video, its name and the sliders stay.
    ASSERT_EQ(load(good), 0);
    // Frame 3 differs from the value 1 that a load sets, so a failed load that touched the slider
    // would show.
    frame->frameSlider->SetValue(3);
    frame->processFrame();
    for (const std::string& path : bad) {
        capturedLog().clear();
        EXPECT_EQ(load(path), -1) << path;
        EXPECT_TRUE(capturedLog().of(wxLOG_Error).at(0).StartsWith("Could not open file!\n"));
        EXPECT_EQ(frame->GetTitle(), "Meniskor: drop.avi");
        EXPECT_EQ(frame->fileName.GetFullName(), "drop.avi");
        EXPECT_EQ(frame->frameSlider->GetValue(), 3);
        // Not just the labels are kept: the open video can still be read and measured.
        EXPECT_EQ(frame->processFrame(), 0);
    }
}

TEST_F(LoadFileTest, NamesWithPercentSignsAndOutsideAsciiStayLiteral) {
    // %s, %d and %n are directives to a printf-style function. A name used as the format itself
    // would come out garbled or read arguments that do not exist, so title and log must show it
    // letter by letter.
    for (const std::string name : {"50%s.avi", "dröp %d %n.avi", "滴.avi"}) {
        capturedLog().clear();
        ASSERT_EQ(load(video(name)), 0) << name;
        const wxString expected = wxString::FromUTF8(name.c_str());
        EXPECT_EQ(frame->GetTitle(), "Meniskor: " + expected);
        EXPECT_EQ(capturedLog().of(wxLOG_Status), std::vector<wxString>{"Loaded " + expected});
    }
}

TEST_F(LoadFileTest, AnyNameThatExistsOpensInAnyLocale) {
    const std::string utf8 = video("tr\xc3\xb6pfchen.avi");
    const std::string latin1 = dir.file("dr\xf6p.avi");  // not UTF-8: the bytes of a Latin-1 name
    std::filesystem::copy_file(utf8, latin1);
    for (const char* locale : {"C", "C.UTF-8", "de_DE"}) {
        meniskor::test::ScopedLocale scoped(locale);
        if (!scoped.ok()) {
            ADD_FAILURE() << locale << " is not installed (scripts/deps test installs it)";
            // A missing locale counts as a failure, but the others are still tried.
            continue;
        }
        // As the file dialog and the command line hand names over: in the toolkit's file-name encoding.
        for (const std::string& path : {utf8, latin1}) {
            capturedLog().clear();
            EXPECT_EQ(frame->_loadFile(wxFileName(wxString(path.c_str(), *wxConvFileName))), 0)
                << locale << ": " << path << " "
                << (capturedLog().entries.empty() ? "" : capturedLog().entries.back().second);
            // The name must come back byte for byte after its way through the toolkit's string
            // type, since the system finds a file by its bytes; that holds for the Latin-1 name
            // too, in each locale.
            EXPECT_EQ(frame->capture.path(), path);
        }
    }
}

TEST_F(LoadFileTest, TheOpenCommandAsksForAFile) {
    const std::string path = video("drop.avi");
    int asked = 0;
    frame->chooseVideoFile = [&](wxWindow* parent) {
        ++asked;
        EXPECT_EQ(parent, frame);
        return wxString();  // cancelled
    };
    wxCommandEvent open(wxEVT_MENU, wxID_OPEN);
    frame->ProcessWindowEvent(open);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(frame->dataLoaded);
    EXPECT_EQ(frame->GetTitle(), "Meniskor");
    // Cancelling is no error, so it leaves no message at all.
    EXPECT_TRUE(capturedLog().entries.empty());

    frame->chooseVideoFile = [&](wxWindow*) { return wxString(path); };
    frame->ProcessWindowEvent(open);
    EXPECT_TRUE(frame->dataLoaded);
    EXPECT_EQ(frame->GetTitle(), "Meniskor: drop.avi");
}

}  // namespace
