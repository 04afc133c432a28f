/*
 * Checks the panel inside a real main frame: first its labels for a hand-made measurement, then
 * its behaviour while a movie is analysed, then the room it takes in the window. The later tests
 * load a generated drop video and drive the frame by menu commands, as a user would. Since a
 * command returns only when its handler has finished, what happens during an analysis is sampled
 * by a timer.
 */
#include "gui/ResultsPanel.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/tglbtn.h>
#include <wx/timer.h>

#include <cmath>

#include "automatic/AutomaticSummary.h"
#include "gui/AnglePlotPanel.h"
#include "gui/AutomaticView.h"
#include "gui/MainFrame.h"
#include "gui/ids.h"
#include "testing/support/GuiTestSupport.h"
#include "testing/support/TestSupport.h"

namespace {

using meniskor::test::pump;

class ResultsPanelTest : public meniskor::test::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Answers yes to each question asked through this hook, so no test waits for a user.
        frame->askYesNo = [](const wxString&, const wxString&) { return wxYES; };
    }
    // Makes and opens a video whose drop scales with the frame: the base half width is a fifth of
    // the width, 64 pixels at 320 and 256 at 1280. A failed assertion here leaves only this
    // helper, and the calling test goes on.
    void load(int frames, int width, int height) {
        auto video = meniskor::test::smallDropVideo(dir.file("drop.avi"), frames, width, height, 70, 100);
        video.scene.baseHalfWidth = width / 5.0;
        ASSERT_EQ(frame->_loadFile(wxFileName(wxString(meniskor::test::makeVideo(video)))), 0);
    }
    // Handles the event at once instead of queueing it, so the effects of the command can be
    // checked on the next line.
    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->ProcessWindowEvent(event);
    }
    meniskor::test::TempDir dir;
};

TEST_F(ResultsPanelTest, ShowsEveryFigureOfTheMeasurement) {
    ResultsPanel* panel = frame->resultsPanel;
    meniskor::AutomaticMeasurement m;
    m.leftAngle = 85.123;
    m.rightAngle = 86.0;
    m.leftError = 0.4;
    m.leftModel = "half profile";
    // A flagged measurement, because only then does the panel show the reason.
    m.ok = false;
    m.reason = "fit residual 3.2 px above 1.0 px";
    m.tiltDeg = 0.5;
    m.surfaceMethod = "reflection";
    m.bond = 0.81;
    m.rmsPx = 3.2;
    panel->show(m, 12, 300, false);
    // The expected figures come from the same summary the panel uses, so this checks that each
    // text reaches its own label, not how numbers are formatted.
    const meniskor::AutomaticSummary s = meniskor::summarize(m);
    EXPECT_EQ(panel->leftValue->GetLabel(), wxString::FromUTF8(s.left));
    EXPECT_EQ(panel->rightValue->GetLabel(), wxString::FromUTF8(s.right));
    EXPECT_EQ(panel->leftModel->GetLabel(), "half profile");
    EXPECT_EQ(panel->verdict->GetLabel(), "flagged");
    EXPECT_EQ(panel->reason->GetLabel(), "fit residual 3.2 px above 1.0 px");
    EXPECT_EQ(panel->tilt->GetLabel(), wxString::FromUTF8(s.tilt));
    EXPECT_EQ(panel->bond->GetLabel(), wxString::FromUTF8(s.bond));
    EXPECT_EQ(panel->residual->GetLabel(), wxString::FromUTF8(s.residual));
    EXPECT_EQ(panel->frameText->GetLabel(), "Frame 12 of 300");
    panel->show(m, 12, 300, true);
    EXPECT_EQ(panel->frameText->GetLabel(), "Frame 12 of 300, measured by Analyze Movie");
    panel->clear();
    EXPECT_EQ(panel->verdict->GetLabel(), "");
    EXPECT_EQ(panel->leftValue->GetLabel(), wxString::FromUTF8("\xe2\x80\x93"));
}

TEST_F(ResultsPanelTest, DuringAnalyzeMovieThePanelShowsTheFrameBeingMeasuredAndTheStatusBarTheProgress) {
    load(120, 320, 240);
    command(ID_METHOD_AUTOMATIC);
    std::vector<wxString> frames, status;
    bool drawingEnabled = false;
    wxTimer probe;
    // Samples the window every 5 ms. The timer can fire during the command only if the analysis
    // lets events through, so an analysis that blocks the window would leave the lists empty and
    // fail the test.
    probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        frames.push_back(frame->resultsPanel->frameText->GetLabel());
        status.push_back(frame->statusBar->GetStatusText());
        // Sticky: one sample with the button enabled is enough to fail the check below.
        drawingEnabled = drawingEnabled || frame->resultsPanel->drawSurfaceButton->IsEnabled();
    });
    probe.Start(5);
    command(ID_ANALYZE_MOVIE);
    probe.Stop();
    bool measuring = false;
    for (const wxString& text : frames) {
        int shown = 0;
        // Asks for a frame after the first, such as "Frame 7 of 120, measured by Analyze Movie"
        // with 7 read into shown; frame 1 alone would not prove that the panel follows the
        // analysis.
        measuring = measuring || (text.EndsWith(", measured by Analyze Movie") &&
                                  std::sscanf(text.utf8_str(), "Frame %d of 120", &shown) == 1 && shown > 1);
    }
    EXPECT_TRUE(measuring) << (frames.empty() ? wxString("nothing seen") : frames.back());
    // The verdict words belong to the panel, so none of the sampled status texts may contain them.
    for (const wxString& text : status) EXPECT_FALSE(text.Contains("ok") || text.Contains("flagged")) << text;
    // Nothing can be drawn while the analysis runs; afterwards the panel shows frame 1 again.
    EXPECT_FALSE(drawingEnabled);
    EXPECT_EQ(frame->resultsPanel->frameText->GetLabel(), "Frame 1 of 120");
    EXPECT_TRUE(frame->resultsPanel->drawSurfaceButton->IsEnabled());
}

TEST_F(ResultsPanelTest, WithThePlotShownTheWindowFitsA1280x800Screen) {
    // A 1280x720 video, both methods, the plot shown by Analyze Movie.
    load(3, 1280, 720);
    for (const int method : {ID_METHOD_CLASSIC, ID_METHOD_AUTOMATIC}) {
        command(method);
        command(ID_ANALYZE_MOVIE);
        pump(50);
        ASSERT_TRUE(frame->anglePlot->IsShownOnScreen());
        // Read after the analysis has shown the plot, so the minimum includes the plot's height.
        const wxSize minimum = frame->GetMinSize();
        EXPECT_LE(minimum.x, 1280) << method;
        EXPECT_LE(minimum.y, 800) << method;
        EXPECT_LE(frame->GetSize().x, 1280) << method;
        EXPECT_LE(frame->GetSize().y, 800) << method;
        // At its minimum size every part keeps its own minimum.
        frame->SetSize(minimum);
        pump(50);
        EXPECT_GE(frame->anglePlot->GetSize().y, frame->anglePlot->GetMinSize().y);
        // Each method has its own view of the frame, and only the one in use is measured.
        wxWindow* view = method == ID_METHOD_CLASSIC ? static_cast<wxWindow*>(frame->imageView)
                                                     : static_cast<wxWindow*>(frame->automaticView);
        EXPECT_GE(view->GetSize().y, 240) << method;
    }
}

}  // namespace
