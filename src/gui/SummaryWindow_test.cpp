/*
 * Drives the main window by menu commands, as a user would, and checks what an automatic analysis
 * with a scale leaves in the data file, the log and the summary window. Synthetic videos supply
 * the numbers to expect: a needle of known width gives the scale, and the scale turns the drop's
 * base from pixels into millimetres. Text dialogs are answered either by a modal hook, which
 * exercises the real dialog, or by replacing the frame's askText. The last test bypasses the
 * analysis and hands a window a series built by hand, so its text can be compared exactly.
 */
#include "gui/SummaryWindow.h"

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/statusbr.h>
#include <wx/textdlg.h>

#include <clocale>

#include "gui/AngleBasePlotPanel.h"
#include "gui/MainFrame.h"
#include "gui/ids.h"
#include "testing/support/GuiTestSupport.h"
#include "testing/support/TestSupport.h"

namespace {

using meniskor::LinePhase;
using meniskor::test::capturedLog;
using meniskor::test::readFile;
namespace sd = meniskor::synthetic;

/// Answers the next text dialog as a user would: types `text` and presses OK.
class TypeIntoTextDialog : public wxModalDialogHook {
public:
    // The hook works from construction to destruction, so an instance belongs in a block that
    // encloses just the command whose dialog it answers.
    explicit TypeIntoTextDialog(wxString text) : text_(std::move(text)) { Register(); }
    ~TypeIntoTextDialog() override { Unregister(); }
    int shown = 0;

protected:
    // A result other than wxID_NONE makes ShowModal return it at once, so the test never waits for
    // a user. A dialog of another kind is counted too, but cancelled.
    int Enter(wxDialog* dialog) override {
        ++shown;
        auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog);
        if (!entry) return wxID_CANCEL;
        entry->SetValue(text_);
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    wxString text_;
};

class SummaryTest : public meniskor::test::FrameTest {
protected:
    /// A 6-frame video of a drop with a needle `needleWidth` pixels wide in it (none for 0).
    std::string needleVideo(double needleWidth) {
        // The base is 2 * 70 = 140 pixels wide. With a needle of 12 pixels declared as 0.3 mm the
        // scale is 12 / 0.3 = 40 px/mm, and the base 140 / 40 = 3.5 mm.
        sd::DropVideo v = meniskor::test::smallDropVideo(dir.file("needle.avi"), 6, 320, 240, 80, 80);
        v.scene.baseHalfWidth = 70;
        v.scene.centerX = 160.4;
        v.scene.needle = needleWidth > 0 ? sd::Needle::Inside : sd::Needle::None;
        v.scene.needleWidth = needleWidth;
        return meniskor::test::makeVideo(v);
    }
    // The handler runs inside this call, so its effects can be checked on the next line.
    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->ProcessWindowEvent(event);
    }
    meniskor::test::TempDir dir;
};

// Method, Scale... through the program's own dialog, then Analyze Movie with the automatic method: the data
// file's header names the needle's width found, its lengths are in millimetres, and the summary window
// shows the video's summary and its angles against the base diameter.
TEST_F(SummaryTest, AnAutomaticAnalysisWithAScaleShowsItsSummary) {
    ASSERT_EQ(frame->_loadFile(wxFileName(needleVideo(12))), 0);
    command(ID_METHOD_AUTOMATIC);
    {
        TypeIntoTextDialog user("needle 0.3");
        command(ID_AUTO_SCALE);
        EXPECT_EQ(user.shown, 1);
    }
    EXPECT_EQ(frame->scaleRequest.kind, meniskor::ScaleRequest::Kind::NeedleDiameter);
    EXPECT_EQ(frame->scaleRequest.value, 0.3);
    capturedLog().clear();
    command(ID_ANALYZE_MOVIE);
    EXPECT_TRUE(capturedLog().of(wxLOG_Error).empty());
    const std::string text = readFile(dir.file("needle.auto.txt"));
    const size_t scale = text.find("\n# scale = ");
    ASSERT_NE(scale, std::string::npos);
    // The searched text is 11 characters long with its leading newline. The search for the line's
    // end starts one character after the match, or it would find that same newline.
    const std::string said = text.substr(scale + 11, text.find('\n', scale + 1) - scale - 11);
    // std::stod stops at the space before "px/mm". The tolerance of 0.4 allows the needle's width
    // an error of 0.12 pixels.
    EXPECT_NEAR(std::stod(said), 40.0, 0.4) << said;
    // The digits after the 1 are left open, since the width is measured and need not come out as
    // exactly 12.
    EXPECT_NE(said.find(" px/mm (needle 1"), std::string::npos) << said;
    EXPECT_NE(said.find(" px wide, diameter 0.3 mm)"), std::string::npos) << said;
    EXPECT_NE(text.find("\n# units = -, deg, deg, -, px, deg, -, deg, deg, px, px, px, px, mm, mm, uL, mm^2, mm, mm, "
                        "mm, mm/s, mm/s, -, -, -\n"),
              std::string::npos);

    ASSERT_NE(frame->summaryWindow, nullptr);
    EXPECT_TRUE(frame->summaryWindow->IsShown());
    const meniskor::VideoSummary& s = frame->summaryWindow->summary();
    EXPECT_EQ(s.video, "needle.avi");
    EXPECT_EQ(s.frames, 6);
    // At 40 px/mm the tolerance of 0.05 mm is 2 pixels of the base.
    EXPECT_NEAR(s.meanBase, 140.0 / 40.0, 0.05);
    EXPECT_EQ(s.lengthUnit, "mm");
    EXPECT_NEAR(s.pxPerMm, 40.0, 0.4);
    const wxString shown = frame->summaryWindow->text();
    EXPECT_TRUE(shown.StartsWith("Video: needle.avi\nFrames: 6, ")) << shown;
    EXPECT_TRUE(shown.Contains(" mm\nMean volume: ")) << shown;
    EXPECT_TRUE(shown.Contains(wxString::FromUTF8(" \u00b5L\nScale: "))) << shown;
    EXPECT_TRUE(frame->summaryWindow->plot->series().base.size() == 6u);

    // Closing hides it; File, Summary shows it again; another video hides it.
    meniskor::test::pump();  // on the screen
    frame->summaryWindow->Close();
    meniskor::test::pump();
    EXPECT_FALSE(frame->summaryWindow->IsShown());
    command(ID_SHOW_SUMMARY);
    EXPECT_TRUE(frame->summaryWindow->IsShown());
    // The video has the same name as before, so it is the loading itself that hides the window,
    // not a change of name.
    ASSERT_EQ(frame->_loadFile(wxFileName(needleVideo(12))), 0);
    EXPECT_FALSE(frame->summaryWindow->IsShown());
}

// The scale is kept like the surface line: the dialog offers it, wrong text is refused and changes
// nothing, empty text takes it away; a needle that cannot be found stops Analyze Movie before it writes.
TEST_F(SummaryTest, TheScaleIsAskedCheckedAndKept) {
    ASSERT_EQ(frame->_loadFile(wxFileName(needleVideo(0))), 0);
    command(ID_METHOD_AUTOMATIC);
    std::vector<wxString> offered;
    // Four answers for four commands: a scale, a text that is refused, a needle's diameter, and
    // Cancel (std::nullopt).
    std::vector<std::optional<wxString>> typed = {wxString("52.3"), wxString("52,3"), wxString("needle 0.5"),
                                                  std::nullopt};
    // Each question takes the front answer, so `typed` must hold one for every command that asks.
    frame->askText = [&](wxWindow*, const wxString&, const wxString&, const wxString& value) {
        offered.push_back(value);
        const std::optional<wxString> answer = typed.front();
        typed.erase(typed.begin());
        return answer;
    };
    capturedLog().clear();
    for (int i = 0; i < 4; ++i) command(ID_AUTO_SCALE);
    // Each entry is what was in force before its answer: "52,3" leaves 52.3 px/mm in place, so the
    // third question offers it again.
    EXPECT_EQ(offered, (std::vector<wxString>{"", "52.3 px/mm", "52.3 px/mm", "needle 0.5 mm"}));
    // The one error comes from "52,3"; Cancel logs none.
    EXPECT_EQ(capturedLog().of(wxLOG_Error).size(), 1u);
    EXPECT_EQ(frame->scaleRequest.kind, meniskor::ScaleRequest::Kind::NeedleDiameter);

    capturedLog().clear();
    command(ID_ANALYZE_MOVIE);
    const auto errors = capturedLog().of(wxLOG_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].StartsWith("The needle's width cannot be measured in the video: No needle found"))
        << errors[0];
    EXPECT_FALSE(meniskor::test::fileExists(dir.file("needle.auto.txt")));
    // The window is still null here, so neither loading a video nor a failed analysis creates it.
    EXPECT_EQ(frame->summaryWindow, nullptr);

    typed = {wxString("")};
    command(ID_AUTO_SCALE);
    EXPECT_EQ(frame->scaleRequest.kind, meniskor::ScaleRequest::Kind::None);
    capturedLog().clear();
    command(ID_SHOW_SUMMARY);
    EXPECT_EQ(capturedLog().of(wxLOG_Error).size(), 1u);
}

// The summary as the window writes it, and the chart with each phase in its colour.
TEST_F(SummaryTest, ShowsTheSummaryOfASeries) {
    // The window writes numbers in the process locale; the expected text needs decimal points.
    const meniskor::test::ScopedLocale c("C");
    meniskor::AngleSeries series;
    series.videoName = "cycle.avi";
    series.scale = "50 px/mm (given)";
    series.lengthUnit = "mm";
    series.volumeUnit = "uL";
    const struct {
        double angle, base;
        LinePhase phase;
    } rows[] = {{95.5, 4.0, LinePhase::Advancing},
                {94.5, 4.5, LinePhase::Advancing},
                {78, 5.0, LinePhase::Pinned},
                {60.25, 4.5, LinePhase::Receding},
                {59.75, 4.0, LinePhase::Receding}};
    for (const auto& r : rows) {
        // The frame number is the size before the row is added, plus one: 1 to 5. The vectors
        // filled below run parallel to it, one entry per frame.
        series.append(static_cast<int>(series.size()) + 1, r.angle, r.angle, true, "");
        series.base.push_back(r.base);
        series.volume.push_back(2.0);
        series.leftPhase.push_back(r.phase);
        series.rightPhase.push_back(r.phase);
    }
    auto* window = new SummaryWindow(frame);
    window->SetClientSize(700, 560);
    window->show(series);
    meniskor::test::pump();
    EXPECT_EQ(window->GetTitle(), "Summary: cycle.avi");
    // Two frames per phase give 95.50 and 60.25, not the means 95.00 and 60.00, and their
    // difference is 35.25. The pinned frame counts in neither angle but does in the mean base: (4
    // + 4.5 + 5 + 4.5 + 4) / 5 = 4.4.
    EXPECT_EQ(window->text(),
              wxString::FromUTF8("Video: cycle.avi\nFrames: 5, 5 judged ok\n"
                                 "Advancing angle: left 95.50\u00b0, right 95.50\u00b0 (2 and 2 frames)\n"
                                 "Receding angle: left 60.25\u00b0, right 60.25\u00b0 (2 and 2 frames)\n"
                                 "Hysteresis: left 35.25\u00b0, right 35.25\u00b0\n"
                                 "Mean base diameter: 4.4 mm\nMean volume: 2 \u00b5L\n"
                                 "Scale: 50 px/mm (given)"));
    const wxImage chart = window->plot->snapshot();
    ASSERT_TRUE(chart.IsOk());
    int green = 0, purple = 0;
    const unsigned char* p = chart.GetData();
    // wxImage keeps three bytes per pixel, red, green, blue, without padding between rows, so one
    // pointer can walk the whole picture.
    for (int i = 0; i < chart.GetWidth() * chart.GetHeight(); ++i, p += 3) {
        // Each comparison adds 0 or 1. The ranges leave room for the blended pixels at a curve's
        // edges.
        green += p[0] < 30 && p[1] > 140 && p[2] > 95 && p[2] < 135;
        purple += p[0] > 185 && p[1] > 100 && p[1] < 140 && p[2] > 150;
    }
    EXPECT_GT(green, 50);
    EXPECT_GT(purple, 50);
}

}  // namespace
