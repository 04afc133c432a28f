/*
 * Runs Analyze Movie in a real main window on small synthetic videos and checks the data file, the
 * logged messages, the questions asked and the state of the controls afterwards. The fixture gives
 * each test its own folder, replaces the yes/no question by a recorded one, and has helpers that
 * make a video, load it and send the command. The command returns when the analysis is over, but
 * events are handled between frames; tests that interfere with a run therefore queue a lambda with
 * CallAfter before they start it. Several tests clear the captured log after loading, because
 * loading logs a message of its own.
 */
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <tuple>

#include "analysis/MovieAnalysis.h"
#include "automatic/AutomaticSummary.h"
#include "classic/ClassicDataFile.h"
#include "datafile/DataFile.h"
#include "gui/AnglePlotPanel.h"
#include "gui/MainFrame.h"
#include "gui/ResultsPanel.h"
#include "gui/ids.h"
#include "testing/support/GuiTestSupport.h"
#include "testing/support/TestSupport.h"

namespace {

using meniskor::test::capturedLog;
using meniskor::test::readFile;
using meniskor::test::TempDir;

// std::getline drops the newline and yields nothing after a final one, so "a\nb\n" gives two
// entries and the size is the header lines plus the frames. A carriage return would stay in the
// text.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// The folder starts out empty, which is why tests can count its entries to show that no temporary
// file was left behind.
class ProcessAllTest : public meniskor::test::FrameTest {
protected:
    // The base class runs first, since the lambda is stored in its `frame`. The lambda reads
    // `answer` when the question comes, so a test may change the answer at any time before that.
    void SetUp() override {
        FrameTest::SetUp();
        frame->askYesNo = [this](const wxString& message, const wxString& caption) {
            questions.push_back(message + " | " + caption);
            return answer;
        };
    }
    std::string video(const std::string& name, int frames = 4) {
        // The video writer picks its container by the extension; a name without one is renamed after.
        const std::string written = meniskor::test::makeVideo(
            meniskor::test::smallDropVideo(dir.file(name + ".w.avi"), frames, 320, 240, 60, 110));
        // Renaming, unlike copying, leaves a single file in the folder, and the tests that count
        // entries rely on that.
        std::filesystem::rename(written, dir.file(name));
        return dir.file(name);
    }
    // A failed ASSERT leaves only this helper, not the test that called it. The path is converted
    // from UTF-8 because one test uses a name outside ASCII.
    void load(const std::string& path) { ASSERT_EQ(frame->_loadFile(wxFileName(wxString::FromUTF8(path))), 0); }
    // Blocks until the analysis has ended or was refused. Lambdas queued with CallAfter beforehand
    // run inside this call.
    void analyze() {
        wxCommandEvent command(wxEVT_MENU, ID_ANALYZE_MOVIE);
        frame->ProcessWindowEvent(command);
    }

    TempDir dir;
    std::vector<wxString> questions;
    int answer = wxYES;
};

TEST_F(ProcessAllTest, WritesTheHeaderAndOneRowPerFrame) {
    load(video("drop.avi", 5));
    frame->fitPointsSlider->SetValue(30);
    // The slider stands on frame 3 to show that the analysis starts at frame 1 all the same.
    frame->frameSlider->SetValue(3);
    capturedLog().clear();
    analyze();

    const std::string text = readFile(dir.file("drop.txt"));
    EXPECT_EQ(text.find('\r'), std::string::npos);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const auto rows = lines(text);
    // Five header lines, then one row for each of the five frames.
    ASSERT_EQ(rows.size(), 5u + 5u);
    EXPECT_EQ(rows[0], "# contact angle data for file drop.avi");
    // The threshold and both base lines keep the values the window starts with; only the number of
    // fit points was set above.
    EXPECT_EQ(rows[1], "# thresh = 110");
    EXPECT_EQ(rows[2], "# baseleft = 120");
    EXPECT_EQ(rows[3], "# baseright = 120");
    EXPECT_EQ(rows[4], "# numoffitpoints = 30");
    // Each row holds what processFrame measures for that frame at these settings.
    for (int i = 1; i <= 5; ++i) {
        frame->frameSlider->SetValue(i);
        ASSERT_EQ(frame->processFrame(), 0);
        EXPECT_EQ(rows[4 + i] + "\n", meniskor::formatDataRow(i, frame->leftAngle, frame->rightAngle));
    }
    EXPECT_EQ(capturedLog().of(wxLOG_Status), std::vector<wxString>{"Successfully wrote output file drop.txt."});
    EXPECT_TRUE(capturedLog().of(wxLOG_Error).empty());
    // No data file existed, so there was nothing to confirm.
    EXPECT_TRUE(questions.empty());
}

TEST_F(ProcessAllTest, TheBatchAnalyserWritesTheSameBytes) {
    const std::string path = video("drop.avi", 6);
    load(path);
    frame->thresholdSlider->SetValue(95);
    frame->baseLeftSlider->SetValue(118);
    frame->baseRightSlider->SetValue(121);
    frame->fitPointsSlider->SetValue(25);
    analyze();
    const std::string gui = readFile(dir.file("drop.txt"));
    ASSERT_FALSE(gui.empty());
    // Both runs write drop.txt beside the video. Moving the first result away keeps it for the
    // comparison and leaves the place free for the second.
    std::filesystem::rename(dir.file("drop.txt"), dir.file("gui.txt"));

    // The batch analyser's way: the same engine, with the frames decoded on a second thread.
    meniskor::FrameSource source;
    ASSERT_TRUE(source.open(path));
    meniskor::MethodChoice choice;
    meniskor::AnalysisOptions options;
    // The order is threshold, fit points, left base line, right base line: the same four values
    // the sliders were given above.
    choice.classic = meniskor::ClassicSettings{95, 25, 118, 121};
    options.readAhead = true;
    const meniskor::AnalysisOutcome outcome = meniskor::analyzeMovie(source, choice, options);
    EXPECT_EQ(outcome.kind, meniskor::AnalysisOutcome::Kind::Complete);
    EXPECT_EQ(outcome.framesWritten, 6);
    EXPECT_EQ(readFile(dir.file("drop.txt")), gui);
    EXPECT_EQ(source.seekCount(), 0);    // read once, in order,
    EXPECT_EQ(source.decodeCount(), 7);  // and once more to find the end
}

TEST_F(ProcessAllTest, EndsOnTheFirstFrame) {
    load(video("drop.avi", 4));
    frame->frameSlider->SetValue(3);
    frame->processFrame();
    analyze();
    // The slider was on 3 before the run, so the 1 comes from the analysis.
    EXPECT_EQ(frame->frameSlider->GetValue(), 1);
    const double left = frame->leftAngle;
    // Measuring again must give exactly the same angle. If the window still held the last frame's
    // angle under a slider showing 1, the two would differ, as the angle changes through this
    // video.
    frame->processFrame();
    EXPECT_EQ(frame->leftAngle, left);
    EXPECT_FALSE(frame->analysisRunning());
}

TEST_F(ProcessAllTest, TheDataFileIsNamedAfterTheVideo) {
    // A name without extension gets one, only the last extension is replaced, and a name with a
    // letter outside ASCII and "%s" must pass through the messages unchanged, which it would not
    // if it were used as a format string.
    const std::pair<const char*, const char*> cases[] = {
        {"movie", "movie.txt"}, {"a.b.avi", "a.b.txt"}, {"dröp 50%s.avi", "dröp 50%s.txt"}};
    for (const auto& [name, data] : cases) {
        load(video(name, 2));
        capturedLog().clear();
        analyze();
        const std::string text = readFile(dir.file(data));
        ASSERT_FALSE(text.empty()) << data;
        EXPECT_EQ(lines(text)[0], std::string("# contact angle data for file ") + name);  // UTF-8
        EXPECT_EQ(capturedLog().of(wxLOG_Status),
                  std::vector<wxString>{"Successfully wrote output file " + wxString::FromUTF8(data) + "."});
    }
}

TEST_F(ProcessAllTest, AnExistingDataFileIsReplacedOnlyOnYes) {
    load(video("drop.avi", 3));
    const std::string data = dir.file("drop.txt");
    // The carriage return makes the comparison below strict: a file that was rewritten with other
    // line ends would not match.
    meniskor::test::writeFile(data, "keep me\r\n");
    answer = wxNO;
    capturedLog().clear();
    analyze();
    EXPECT_EQ(questions, std::vector<wxString>{"Output file exists, overwrite? | Confirm"});
    EXPECT_EQ(readFile(data), "keep me\r\n");
    EXPECT_TRUE(capturedLog().entries.empty());
    // The video and the old data file, and no temporary beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

    answer = wxYES;
    analyze();
    // The old text is gone as a whole: five header lines and three rows remain.
    EXPECT_EQ(lines(readFile(data)).size(), 5u + 3u);
}

TEST_F(ProcessAllTest, AVideoThatLinksToItsDataFileIsNeverOverwritten) {
    const std::string target = video("clip.txt", 2);
    const std::string before = readFile(target);
    // The link's target is relative to the link's own folder. The data file of clip.avi would be
    // clip.txt, which is the very file the link leads to, so comparing the two names alone would
    // not reveal the clash.
    std::filesystem::create_symlink("clip.txt", dir.file("clip.avi"));
    load(dir.file("clip.avi"));
    capturedLog().clear();
    analyze();
    // The refusal comes before the overwrite question; the fixture's answer would have been yes.
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(capturedLog().of(wxLOG_Error),
              std::vector<wxString>{"The data file clip.txt would replace the video itself."});
    EXPECT_EQ(readFile(target), before);
}

TEST_F(ProcessAllTest, AVideoNamedLikeItsDataFileIsNeverOverwritten) {
    // Here the clash is in the name itself: replacing the extension of drop.txt by .txt gives
    // drop.txt again.
    const std::string path = video("drop.txt", 2);
    const std::string before = readFile(path);
    load(path);
    capturedLog().clear();
    analyze();
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(capturedLog().of(wxLOG_Error),
              std::vector<wxString>{"The data file drop.txt would replace the video itself."});
    EXPECT_EQ(readFile(path), before);
}

TEST_F(ProcessAllTest, TheSettingsCannotChangeWhileTheAnalysisRuns) {
    // The first frame is shown, and events handled, before the second is measured: the frames after it
    // show whether a moved slider changes what is written.
    const std::string path = video("drop.avi", 4);
    load(path);
    wxSlider* const settings[] = {frame->thresholdSlider, frame->fitPointsSlider, frame->baseLeftSlider,
                                  frame->baseRightSlider};
    bool checked = false;
    // Runs at the first yield, between two frames: the sliders are disabled, and a slider that is moved
    // all the same (as a program could) changes nothing that the analysis writes.
    frame->CallAfter([&] {
        // The frame slider is locked like the four settings, since the analysis moves through the
        // frames itself.
        for (wxSlider* slider : settings) EXPECT_FALSE(slider->IsEnabled());
        EXPECT_FALSE(frame->frameSlider->IsEnabled());
        frame->thresholdSlider->SetValue(150);
        frame->fitPointsSlider->SetValue(11);
        frame->baseLeftSlider->SetValue(100);
        // SetValue sends no event, so the scroll event a drag would cause is sent by hand. This
        // way the slider's handler is tried as well as its value.
        wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, frame->thresholdSlider->GetId(), 150);
        scroll.SetEventObject(frame->thresholdSlider);
        frame->thresholdSlider->GetEventHandler()->ProcessEvent(scroll);
        checked = true;
    });
    // Taken while the queued lambda is still waiting, so these are the settings the analysis
    // starts with.
    const meniskor::ClassicSettings before = frame->settingsFromSliders();
    analyze();
    // Without this check the test would pass even if the lambda, and the expectations in it, never
    // ran.
    EXPECT_TRUE(checked);
    for (wxSlider* slider : settings) EXPECT_TRUE(slider->IsEnabled());
    // The moved slider keeps its new position after the run: the analysis does not put the old
    // settings back into the controls.
    EXPECT_EQ(frame->thresholdSlider->GetValue(), 150);

    std::filesystem::rename(dir.file("drop.txt"), dir.file("gui.txt"));
    meniskor::FrameSource source;
    ASSERT_TRUE(source.open(path));
    meniskor::MethodChoice choice;
    meniskor::AnalysisOptions options;
    // The reference run uses the settings from before the sliders moved. Equal files then mean
    // that the moves reached none of the rows.
    choice.classic = before;
    ASSERT_EQ(meniskor::analyzeMovie(source, choice, options).kind, meniskor::AnalysisOutcome::Kind::Complete);
    const std::string expected = readFile(dir.file("drop.txt"));
    EXPECT_EQ(lines(expected).size(), 5u + 4u);
    EXPECT_EQ(readFile(dir.file("gui.txt")), expected);
}

TEST_F(ProcessAllTest, OneAnalysisAtATime) {
    const std::string first = video("first.avi", 4);
    const std::string second = video("second.avi", 2);
    load(first);
    int dialogs = 0;
    // Counts how often the window asks for a video. During the run it must not ask at all;
    // afterwards the same function supplies the second video.
    frame->chooseVideoFile = [&](wxWindow*) {
        ++dialogs;
        return wxString(second);
    };
    frame->CallAfter([&] {
        EXPECT_TRUE(frame->analysisRunning());
        analyze();  // ignored: no question, no second file
        wxCommandEvent open(wxEVT_MENU, wxID_OPEN);
        frame->ProcessWindowEvent(open);
        // Loading directly, past the menu, is refused too: -1 instead of the 0 of a successful
        // load.
        EXPECT_EQ(frame->_loadFile(wxFileName(wxString(second))), -1);
    });
    analyze();
    EXPECT_EQ(dialogs, 0);
    // The second Analyze Movie would have found no finished first.txt to ask about, so the missing
    // second.txt and the complete first.txt below are checked as well.
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(frame->GetTitle(), "Meniskor: first.avi");
    EXPECT_EQ(lines(readFile(dir.file("first.txt"))).size(), 5u + 4u);
    EXPECT_FALSE(meniskor::test::fileExists(dir.file("second.txt")));
    // Afterwards both commands work again.
    wxCommandEvent open(wxEVT_MENU, wxID_OPEN);
    frame->ProcessWindowEvent(open);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(frame->GetTitle(), "Meniskor: second.avi");
}

TEST_F(ProcessAllTest, QuitDuringTheAnalysisEndsItInOrder) {
    load(video("drop.avi", 6));
    const std::string data = dir.file("drop.txt");
    // With an earlier data file in place the run first asks, and the fixture says yes; the file
    // must survive nonetheless because the run is cut short.
    meniskor::test::writeFile(data, "previous run\n");
    frame->CallAfter([this] {
        wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
        frame->ProcessWindowEvent(quit);
    });
    // Kept to look the window up by its address after it is gone; the pointer is not dereferenced.
    wxWindow* const window = frame;
    analyze();
    // The window is being destroyed, so the fixture's pointer must not be used any more.
    frame = nullptr;
    // wxWidgets deletes a closed top-level window later, from the event loop, so events have to be
    // pumped until it has left the list of top-level windows.
    EXPECT_TRUE(meniskor::test::pumpUntil([&] { return !wxTopLevelWindows.Find(window); }));
    EXPECT_FALSE(wxIsBusy());
    // The cut-short run is not kept: the previous data file stays, and no temporary is left.
    EXPECT_EQ(readFile(data), "previous run\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    EXPECT_TRUE(capturedLog().of(wxLOG_Status).size() == 1);  // only "Loaded drop.avi"
}

TEST_F(ProcessAllTest, TheCloseBoxDuringTheAnalysisEndsItInOrder) {
    load(video("drop.avi", 6));
    frame->CallAfter([this] { frame->Close(); });
    wxWindow* const window = frame;
    analyze();
    frame = nullptr;
    EXPECT_TRUE(meniskor::test::pumpUntil([&] { return !wxTopLevelWindows.Find(window); }));
    EXPECT_FALSE(wxIsBusy());
    // No data file existed before this run, and the unfinished one leaves none.
    EXPECT_FALSE(meniskor::test::fileExists(dir.file("drop.txt")));
}

TEST_F(ProcessAllTest, AVideoHoldingFewerFramesThanItReportsIsMeasuredToItsEndAndSaysSo) {
    // A video whose container reports more frames than it holds.
    load(meniskor::test::truncatedCopy(video("full.avi", 6), dir.file("drop.avi"), 0.6));
    // The container still claims 6 frames. Only reading to the end shows that there are fewer.
    ASSERT_EQ(frame->frameCount, 6);
    capturedLog().clear();
    analyze();
    const auto rows = lines(readFile(dir.file("drop.txt")));
    // How many frames survive the cut is left open; at least one and at most five must be
    // measured.
    ASSERT_GT(rows.size(), 5u);
    ASSERT_LT(rows.size(), 5u + 6u);
    const int held = static_cast<int>(rows.size()) - 5;
    // rfind from position 0 tests for a prefix. With 4 frames held there would be 9 lines, and the
    // last would begin with "4, ".
    EXPECT_EQ(rows.back().rfind(std::to_string(held) + ", ", 0), 0u);
    EXPECT_EQ(capturedLog().of(wxLOG_Status),
              std::vector<wxString>{wxString::Format(
                  "Successfully wrote output file drop.txt. The video holds %d frames, not the 6 it reported.", held)});
    // A short video counts as a success with a remark, not as a warning: its rows reach the end of
    // what can be read.
    EXPECT_TRUE(capturedLog().of(wxLOG_Warning).empty());
    // The slider offers the frames the video holds.
    EXPECT_EQ(frame->frameCount, held);
    // Analyze Movie corrects the range from 6, so that the slider cannot be moved to frames that
    // do not exist.
    EXPECT_EQ(frame->frameSlider->GetMax(), held);
    EXPECT_FALSE(wxIsBusy());
    EXPECT_EQ(frame->frameSlider->GetValue(), 1);
}

TEST_F(ProcessAllTest, ADamagedFrameInTheMiddleNeverReplacesTheDataFile) {
    load(meniskor::test::damagedCopy(video("full.avi", 6), dir.file("drop.avi"), 3));
    meniskor::test::writeFile(dir.file("drop.txt"), "earlier run\n");
    answer = wxYES;
    capturedLog().clear();
    analyze();
    // The question about drop.txt comes before reading begins, so it is asked although the file is
    // not replaced in the end.
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(readFile(dir.file("drop.txt")), "earlier run\n");
    // The damaged frame is number 3 counted from zero, frame 4 in the messages. The rows of the
    // three frames before it are kept under a separate name.
    EXPECT_EQ(lines(readFile(dir.file("drop.partial.txt"))).size(), 5u + 3u);
    EXPECT_EQ(capturedLog().of(wxLOG_Warning),
              std::vector<wxString>{"Frame 4 could not be read, though frames follow it; the data file drop.txt "
                                    "was not written. The rows of frames 1 to 3 are in drop.partial.txt."});
    // The log was cleared before the run, so these are the messages of the failed analysis only;
    // none of them may claim success.
    for (const wxString& status : capturedLog().of(wxLOG_Status)) EXPECT_FALSE(status.StartsWith("Successfully"));
    EXPECT_FALSE(wxIsBusy());
}

TEST_F(ProcessAllTest, ADataFileThatCannotBeWrittenIsReportedAndTheOldOneKept) {
    load(video("drop.avi", 3));
    // A folder where the data file should go: the new file cannot replace it.
    std::filesystem::create_directory(dir.file("drop.txt"));
    // The folder named drop.txt lets the rows be written but not moved to their final name, so
    // this run fails at its last step.
    capturedLog().clear();
    analyze();
    const auto errors = capturedLog().of(wxLOG_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].Contains(dir.file("drop.txt"))) << errors[0];
    EXPECT_TRUE(capturedLog().of(wxLOG_Status).empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("drop.txt")));
    // The video and the folder; whatever the run wrote on the way has been removed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

    // A folder that does not exist any more: the data file cannot even be created.
    TempDir gone;
    // Made in a folder of its own, because that folder is deleted below while the fixture's must
    // stay.
    const std::string moved =
        meniskor::test::makeVideo(meniskor::test::smallDropVideo(gone.file("drop.avi"), 2, 320, 240));
    load(moved);
    // The folder disappears after the video was opened, so the failure under test is that of
    // creating the data file, not that of loading.
    std::filesystem::remove_all(gone.path());
    capturedLog().clear();
    analyze();
    ASSERT_EQ(capturedLog().of(wxLOG_Error).size(), 1u);
    EXPECT_TRUE(capturedLog().of(wxLOG_Error)[0].Contains("No such file or directory"));
    EXPECT_TRUE(capturedLog().of(wxLOG_Status).empty());
    EXPECT_FALSE(wxIsBusy());
}

/// Pixels of an image close to a colour (red, green, blue), as the plot's curves are drawn anti-aliased.
int pixelsNear(const wxImage& image, int r, int g, int b) {
    // A channel may differ by up to 39: for 0, 114, 178 that accepts red up to 39, green 75 to 153
    // and blue 139 to 217. The bytes become int before the subtraction, so a difference may be
    // negative without wrapping round.
    int n = 0;
    const unsigned char* p = image.GetData();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 3)
        n += std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40;
    return n;
}

TEST_F(ProcessAllTest, TheAnglePlotFillsInAndShowsTheDataFileAgain) {
    load(video("drop.avi", 8));
    // The plot is hidden until there are angles to show; the analysis brings it up.
    EXPECT_FALSE(frame->anglePlot->IsShown());
    analyze();
    ASSERT_TRUE(frame->anglePlot->IsShown());
    const meniskor::AngleSeries& series = frame->anglePlot->series();
    ASSERT_EQ(series.size(), 8u);
    EXPECT_EQ(series.frames.front(), 1);
    EXPECT_EQ(series.frames.back(), 8);
    // The video drawn at 25 frames per second.
    EXPECT_DOUBLE_EQ(series.framesPerSecond, 25.0);
    // Both sides are drawn, in their colours (the drop is symmetric: the right curve lies over the
    // left one, whose colour shows in the legend and at the curve's edges).
    for (size_t i = 0; i < series.size(); ++i) {
        EXPECT_TRUE(std::isfinite(series.left[i]));
        EXPECT_TRUE(std::isfinite(series.right[i]));
    }
    const wxImage after = frame->anglePlot->snapshot();
    ASSERT_TRUE(after.IsOk());
    EXPECT_GT(pixelsNear(after, 0, 114, 178), 10) << "the left curve";
    EXPECT_GT(pixelsNear(after, 213, 94, 0), 50) << "the right curve";

    // Opening the data file again shows the same curve.
    frame->anglePlot->show(meniskor::AngleSeries(), 0);
    // The plot was emptied just above, so an equal picture can only come from reading the file.
    frame->chooseDataFile = [this](wxWindow*, const wxString&, const wxString&) {
        return wxString(dir.file("drop.txt"));
    };
    capturedLog().clear();
    wxCommandEvent open(wxEVT_MENU, ID_OPEN_DATA_FILE);
    frame->ProcessWindowEvent(open);
    EXPECT_TRUE(capturedLog().of(wxLOG_Error).empty());
    const wxImage again = frame->anglePlot->snapshot();
    // The sizes must agree first, as the comparison reads three bytes for each pixel of `after`
    // from both pictures.
    ASSERT_EQ(again.GetSize(), after.GetSize());
    // Equal to the last byte: the angles read back from the text file draw the same picture as
    // those shown after the run.
    EXPECT_EQ(memcmp(again.GetData(), after.GetData(), 3 * after.GetWidth() * after.GetHeight()), 0);
}

TEST_F(ProcessAllTest, ADataFileOfAnotherVideoIsRefused) {
    const std::string other = video("other.avi", 3);
    load(other);
    // This run fills the plot with the angles of other.avi. The plot found empty at the end
    // therefore also shows that loading drop.avi cleared it.
    analyze();
    load(video("drop.avi", 3));
    frame->chooseDataFile = [this](wxWindow*, const wxString&, const wxString&) {
        return wxString(dir.file("other.txt"));
    };
    capturedLog().clear();
    wxCommandEvent open(wxEVT_MENU, ID_OPEN_DATA_FILE);
    frame->ProcessWindowEvent(open);
    ASSERT_EQ(capturedLog().of(wxLOG_Error).size(), 1u);
    EXPECT_TRUE(capturedLog().of(wxLOG_Error)[0].Contains("other.avi")) << capturedLog().of(wxLOG_Error)[0];
    EXPECT_TRUE(frame->anglePlot->series().empty());
}

TEST_F(ProcessAllTest, AClickInThePlotSelectsThatFrameAndThePlotIsSaved) {
    load(video("drop.avi", 10));
    analyze();
    // Lets the layout settle now that the plot has appeared, so that the size read next is the one
    // the panel draws with.
    meniskor::test::pump(100);
    const wxSize size = frame->anglePlot->GetClientSize();
    // A second plot with the same series and size puts frame 7 at the same x as the panel does,
    // which gives the place to click.
    const meniskor::AnglePlot plot(frame->anglePlot->series(), size.x, size.y);
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetPosition(
        wxPoint(static_cast<int>(plot.xOfFrame(7)), static_cast<int>(plot.area().y + plot.area().height / 2)));
    frame->anglePlot->GetEventHandler()->ProcessEvent(click);
    // The analysis left the slider on 1, so the 7 comes from the click.
    EXPECT_EQ(frame->frameSlider->GetValue(), 7);

    for (const char* name : {"angles.png", "angles.svg"}) {
        // The lambda refers to the loop's `name`, which is valid because the save command finishes
        // within the same pass.
        frame->choosePlotFile = [&](wxWindow*, const wxString&, const wxString&) { return wxString(dir.file(name)); };
        wxCommandEvent save(wxEVT_MENU, ID_SAVE_PLOT);
        frame->ProcessWindowEvent(save);
        const std::string saved = readFile(dir.file(name));
        ASSERT_FALSE(saved.empty()) << name;
        // A PNG file begins with the byte 0x89 and the letters PNG; an SVG file is text with an
        // <svg element. The extension of the chosen name decides which is written.
        EXPECT_TRUE(saved.rfind("\x89PNG", 0) == 0 || saved.find("<svg") != std::string::npos) << name;
    }
}

TEST_F(ProcessAllTest, TheStatusBarSaysHowFarTheAnalysisIs) {
    // The status bar changes every 40 ms while the analysis runs: it runs for a while, on 200 frames
    // (4 rendered ones, repeated).
    load(meniskor::test::loopedCopy(video("short.avi", 4), dir.file("drop.avi"), 50));
    std::vector<wxString> seen;
    wxTimer probe;
    // The timer fires only when the analysis lets events through, so the texts collected are ones
    // a user could have seen. At 5 ms against 40 ms it looks several times at each text.
    probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { seen.push_back(frame->statusBar->GetStatusText()); });
    probe.Start(5);
    analyze();
    probe.Stop();
    bool progress = false;
    for (const wxString& text : seen)
        progress =
            progress || (text.StartsWith("Analyzing frame ") && text.Contains(" of 200, ") && text.Contains(" left"));
    // One matching text is enough, since the messages before and after the progress are collected
    // too. On failure the last text seen is printed.
    EXPECT_TRUE(progress) << (seen.empty() ? wxString("nothing seen") : seen.back());
    EXPECT_EQ(capturedLog().of(wxLOG_Status).back(), "Successfully wrote output file drop.txt.");
}

TEST_F(ProcessAllTest, TheAutomaticMethodWritesItsDataFileAndItsVerdicts) {
    auto drop = meniskor::test::smallDropVideo(dir.file("drop.avi"), 4, 320, 240, 70, 100);
    drop.scene.baseHalfWidth = 70;
    load(meniskor::test::makeVideo(drop));
    wxCommandEvent automatic(wxEVT_MENU, ID_METHOD_AUTOMATIC);
    // Choosing the method measures the shown frame at once: the angle checked below is there
    // without a call of processFrame.
    frame->ProcessWindowEvent(automatic);
    EXPECT_EQ(frame->method(), meniskor::Method::Automatic);
    // The row scan's sliders do not apply; the frame slider does.
    EXPECT_FALSE(frame->thresholdSlider->IsEnabled());
    EXPECT_FALSE(frame->baseLeftSlider->IsEnabled());
    EXPECT_TRUE(frame->frameSlider->IsEnabled());
    EXPECT_NEAR(frame->leftAngle, 70, 2);
    // The results panel gives the angles and the verdict.
    EXPECT_TRUE(meniskor::test::readsAngleWithError(frame->resultsPanel->leftValue->GetLabel(), frame->leftAngle));
    EXPECT_FALSE(frame->resultsPanel->verdict->GetLabel().empty());
    capturedLog().clear();
    analyze();
    const auto rows = lines(readFile(dir.file("drop.auto.txt")));
    // Six header lines here, against five for the row scan, so the first row is at index 6.
    ASSERT_EQ(rows.size(), 6u + 4u);
    EXPECT_EQ(rows[0], "# contact angle data for file drop.avi");
    EXPECT_EQ(rows[1], "# method = auto");
    EXPECT_EQ(rows[2], "# scale = none: lengths in pixels");
    EXPECT_EQ(rows[5].rfind("# columns = frame, left, right, ok, ", 0), 0u);
    EXPECT_EQ(rows[6].rfind("1, ", 0), 0u);
    EXPECT_EQ(capturedLog().of(wxLOG_Status), std::vector<wxString>{"Successfully wrote output file drop.auto.txt."});
    // The plot holds the verdicts: the data file is read back with its ok column.
    EXPECT_TRUE(frame->anglePlot->series().hasFlags());
    EXPECT_EQ(frame->anglePlot->series().size(), 4u);
    // Back to the row scan: its sliders again.
    wxCommandEvent classic(wxEVT_MENU, ID_METHOD_CLASSIC);
    frame->ProcessWindowEvent(classic);
    EXPECT_TRUE(frame->thresholdSlider->IsEnabled());
}

TEST_F(ProcessAllTest, TheAutomaticMethodTakesASurfaceLineAndARegion) {
    auto drop = meniskor::test::smallDropVideo(dir.file("drop.avi"), 3, 320, 240, 70, 70);
    drop.scene.baseHalfWidth = 70;
    load(meniskor::test::makeVideo(drop));
    wxCommandEvent automatic(wxEVT_MENU, ID_METHOD_AUTOMATIC);
    frame->ProcessWindowEvent(automatic);
    std::vector<std::optional<wxString>> typed;
    std::vector<wxString> shown;  // what the dialog offered to edit
    // Records what each dialog offers and plays back the answers in order; an answer without a
    // value stands for Cancel.
    frame->askText = [&](wxWindow*, const wxString&, const wxString&, const wxString& value) {
        shown.push_back(value);
        const std::optional<wxString> answer = typed.front();
        typed.erase(typed.begin());
        return answer;
    };
    // Adds one answer just before the command that asks for it, so the queue holds exactly what
    // the next dialog takes.
    const auto command = [&](int id, std::optional<wxString> answer) {
        typed.push_back(answer);
        wxCommandEvent event(wxEVT_MENU, id);
        frame->ProcessWindowEvent(event);
    };
    const int surfaceRow = drop.scene.baseRow;  // the surface is the top edge of this row
    capturedLog().clear();
    command(ID_AUTO_SURFACE, wxString::Format("0,%d,320,%d", surfaceRow, surfaceRow));
    // The blanks around the numbers are accepted. The dialog later offers the region without them,
    // so it is written anew from the stored rectangle and not from the typed text.
    command(ID_AUTO_REGION, wxString::Format(" 10,20,300,%d ", surfaceRow));
    ASSERT_TRUE(frame->autoSettings.surface);
    ASSERT_EQ(frame->autoSettings.roi, cv::Rect(10, 20, 300, surfaceRow));
    EXPECT_NEAR(frame->leftAngle, 70, 1);
    EXPECT_TRUE(meniskor::test::readsAngleWithError(frame->resultsPanel->rightValue->GetLabel(), frame->rightAngle));
    // Text that is no line or no region is refused and changes nothing; Cancel changes nothing.
    command(ID_AUTO_SURFACE, wxString("1,2,3"));
    command(ID_AUTO_REGION, wxString("10,20,0,5"));
    command(ID_AUTO_REGION, std::nullopt);
    // One error for each refused text, none for Cancel.
    EXPECT_EQ(capturedLog().of(wxLOG_Error).size(), 2u);
    EXPECT_EQ(frame->autoSettings.roi, cv::Rect(10, 20, 300, surfaceRow));
    // The last dialog opened after the refused "10,20,0,5" and still offers the region in force.
    EXPECT_EQ(shown.back(), wxString::Format("10,20,300,%d", surfaceRow));
    // Analyze Movie measures with them, and the data file says so.
    analyze();
    const auto rows = lines(readFile(dir.file("drop.auto.txt")));
    // The region and the surface add a line each to the header: eight instead of six.
    ASSERT_EQ(rows.size(), 8u + 3u);
    EXPECT_EQ(rows[2], wxString::Format("# roi = 10,20,300,%d", surfaceRow).ToStdString());
    EXPECT_EQ(rows[3], wxString::Format("# surface = 0,%d,320,%d", surfaceRow, surfaceRow).ToStdString());
    // A region outside the frame: the view says why nothing is measured; empty text clears it again.
    capturedLog().clear();
    // A region outside is accepted as text, since its numbers make a valid rectangle; it is the
    // measurement that fails. Its left edge, 400, is beyond the frame's width of 320.
    command(ID_AUTO_REGION, wxString("400,300,10,10"));
    EXPECT_TRUE(std::isnan(frame->leftAngle));
    const auto status = capturedLog().of(wxLOG_Status);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_TRUE(status[0].StartsWith("Automatic: ")) << status[0];
    // Analyze Movie says so before it asks anything or reads a frame, and starts nothing.
    const std::string before = readFile(dir.file("drop.txt"));
    // The number of questions and of decoded frames is noted before the command, to show
    // afterwards that neither grew.
    const size_t asked = questions.size();
    const long decodes = frame->capture.decodeCount();
    capturedLog().clear();
    analyze();
    EXPECT_EQ(
        capturedLog().of(wxLOG_Error),
        std::vector<wxString>{"Analyze Movie did not start: the region of interest 400,300,10,10 lies outside the "
                              "320 x 240 frame."});
    EXPECT_EQ(questions.size(), asked);
    EXPECT_EQ(frame->capture.decodeCount(), decodes);
    EXPECT_EQ(readFile(dir.file("drop.txt")), before);
    command(ID_AUTO_REGION, wxString(""));
    EXPECT_FALSE(frame->autoSettings.roi);
    // Without the region the frame is measured again at once, and the surface line given earlier
    // still applies.
    EXPECT_NEAR(frame->leftAngle, 70, 1);
}

TEST_F(ProcessAllTest, TheStatusBarShowsTheShownFramesAnglesBesideTheMessages) {
    // Two decimals are written even where the last is zero: 87.9 becomes 87.90. A side that is NaN
    // reads "none", and the other keeps its number.
    EXPECT_EQ(MainFrame::anglesText(88.14, 87.9), "Left 88.14\u00b0, right 87.90\u00b0");
    EXPECT_EQ(MainFrame::anglesText(std::nan(""), 90.0), "Left none, right 90.00\u00b0");
    load(video("drop.avi", 4));
    const auto angles = [&] { return frame->statusBar->GetStatusText(MainFrame::kAnglesField); };
    EXPECT_EQ(angles(), MainFrame::anglesText(frame->leftAngle, frame->rightAngle));
    EXPECT_TRUE(std::isfinite(frame->leftAngle));
    // A message of the program stays while other frames and settings are measured.
    frame->statusBar->SetStatusText("Loaded drop.avi", MainFrame::kMessageField);
    // A copy, as the field changes with the next measurement.
    const wxString first = angles();
    frame->frameSlider->SetValue(4);
    frame->thresholdSlider->SetValue(100);
    ASSERT_EQ(frame->processFrame(), 0);
    EXPECT_EQ(frame->statusBar->GetStatusText(MainFrame::kMessageField), "Loaded drop.avi");
    EXPECT_EQ(angles(), MainFrame::anglesText(frame->leftAngle, frame->rightAngle));
    // Both the frame and the threshold have changed, so a field left as it was would be noticed.
    EXPECT_NE(angles(), first);
    // After Analyze Movie the first frame is shown again, with its angles.
    analyze();
    EXPECT_EQ(angles(), MainFrame::anglesText(frame->leftAngle, frame->rightAngle));
    {
        // Limited to this block, so that the checks after it run in the former locale again. Where
        // the locale is not installed the check is left out.
        meniskor::test::ScopedLocale german("de_DE.UTF-8");
        if (german.ok()) {
            EXPECT_EQ(MainFrame::anglesText(88.14, 87.9), "Left 88,14\u00b0, right 87,90\u00b0");
        }
    }
    // An unreadable frame has no angles.
    frame->frameSlider->SetValue(4);
    ASSERT_EQ(frame->processFrame(), 0);
    // With the video closed, asking for another frame must fail. The field has to be emptied then,
    // or frame 4's angles would stand beside frame 2.
    frame->capture.close();
    frame->frameSlider->SetValue(2);
    EXPECT_EQ(frame->processFrame(), MainFrame::kFrameUnreadable);
    EXPECT_EQ(angles(), "");
}

TEST_F(ProcessAllTest, TheToolbarsMethodChoiceIsTheMethodMenu) {
    load(video("drop.avi", 3));
    // Chosen on the toolbar as a click chooses it: the control's event reaches the window.
    frame->methodTool->SetSelection(1);
    // SetSelection moves the control without an event, so the event of a click is built by hand: 1
    // is the automatic method, 0 the row scan.
    wxCommandEvent choose(wxEVT_CHOICE, ID_METHOD_CHOICE);
    choose.SetInt(1);
    choose.SetEventObject(frame->methodTool);
    frame->methodTool->GetEventHandler()->ProcessEvent(choose);
    EXPECT_EQ(frame->method(), meniskor::Method::Automatic);
    EXPECT_TRUE(frame->menuBar->IsChecked(ID_METHOD_AUTOMATIC));
    EXPECT_FALSE(frame->thresholdSlider->IsEnabled());
    // The menu moves the choice.
    wxCommandEvent classic(wxEVT_MENU, ID_METHOD_CLASSIC);
    frame->ProcessWindowEvent(classic);
    EXPECT_EQ(frame->method(), meniskor::Method::Classic);
    // The toolbar follows the menu, so the two cannot show different methods.
    EXPECT_EQ(frame->methodTool->GetSelection(), 0);
    EXPECT_TRUE(frame->thresholdSlider->IsEnabled());
    // Neither can change the method while an analysis runs.
    bool checked = false;
    frame->CallAfter([&] {
        // The run holds both ways of starting something new: the choice of method and the menu's
        // own Analyze Movie.
        EXPECT_FALSE(frame->methodTool->IsEnabled());
        EXPECT_FALSE(frame->menuBar->IsEnabled(ID_ANALYZE_MOVIE));
        checked = true;
    });
    analyze();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(frame->methodTool->IsEnabled());
    EXPECT_TRUE(frame->menuBar->IsEnabled(ID_ANALYZE_MOVIE));
}

/// Answers every modal dialog with Cancel, keeping what each file dialog offered: "folder|name".
class CancelFileDialogs : public wxModalDialogHook {
public:
    // Registered for the object's lifetime; dialogs opened before or after it are not touched.
    CancelFileDialogs() { Register(); }
    ~CancelFileDialogs() override { Unregister(); }
    std::vector<wxString> offered;
    std::vector<long> styles;

protected:
    // The names are read here because the dialog is never shown and ShowModal returns Cancel
    // straight away. `offered` and `styles` grow together, so the same index means the same
    // dialog.
    int Enter(wxDialog* dialog) override {
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            offered.push_back(files->GetDirectory() + "|" + files->GetFilename());
            styles.push_back(files->GetWindowStyle());
        }
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

TEST_F(ProcessAllTest, TheFileDialogsOfferTheDataFileAndThePlotOfTheMethod) {
    // The program's own dialogs (no seam set), answered by Cancel.
    load(video("drop.avi", 3));
    const wxString folder = wxString::FromUTF8(dir.path());
    for (const auto& [id, data, plot] : {std::tuple{ID_METHOD_CLASSIC, "drop.txt", "drop.angles.png"},
                                         std::tuple{ID_METHOD_AUTOMATIC, "drop.auto.txt", "drop.auto.angles.png"}}) {
        wxCommandEvent method(wxEVT_MENU, id);
        frame->ProcessWindowEvent(method);
        // Run before the hook exists: it writes the data file that the first dialog offers and
        // fills the plot that the second one saves.
        analyze();
        // Made anew for each method, so the lists hold just the two dialogs of this pass.
        CancelFileDialogs dialogs;
        capturedLog().clear();
        wxCommandEvent open(wxEVT_MENU, ID_OPEN_DATA_FILE);
        frame->ProcessWindowEvent(open);
        wxCommandEvent save(wxEVT_MENU, ID_SAVE_PLOT);
        frame->ProcessWindowEvent(save);
        EXPECT_EQ(dialogs.offered, (std::vector<wxString>{folder + "|" + data, folder + "|" + plot}));
        ASSERT_EQ(dialogs.styles.size(), 2u);
        // Index 1 is the save dialog. The toolkit itself asks there before an existing picture is
        // replaced.
        EXPECT_TRUE(dialogs.styles[1] & wxFD_OVERWRITE_PROMPT);
        // Cancel is no error: neither command logs anything.
        EXPECT_TRUE(capturedLog().entries.empty());
    }
}

TEST_F(ProcessAllTest, RowsFollowTheLocalesDecimalSeparator) {
    meniskor::test::ScopedLocale german("de_DE.UTF-8");
    if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    load(video("drop.avi", 2));
    analyze();
    const auto rows = lines(readFile(dir.file("drop.txt")));
    ASSERT_EQ(rows.size(), 7u);
    double left = 0, right = 0;
    // sscanf follows the same locale and so reads the comma as decimal separator. A row such as
    // "1, 60,12, 60,15" gives the two angles 60.12 and 60.15.
    ASSERT_EQ(std::sscanf(rows[5].c_str(), "1, %lf, %lf", &left, &right), 2) << rows[5];
    // In that example the first comma is at index 1 and the last comma followed by a blank at
    // index 8; they must be different places.
    EXPECT_NE(rows[5].find(','), rows[5].rfind(", "));
    EXPECT_EQ(rows[5].find('.'), std::string::npos) << rows[5];
}

}  // namespace
