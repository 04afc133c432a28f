#include "gui/AutomaticView.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "analysis/MovieAnalysis.h"
#include "automatic/AutomaticAnnotation.h"
#include "automatic/AutomaticDataFile.h"
#include "automatic/AutomaticSummary.h"
#include "gui/ContactInsets.h"
#include "gui/MainFrame.h"
#include "gui/ResultsPanel.h"
#include "gui/ids.h"
#include "testing/support/GuiTestSupport.h"
#include "testing/support/TestSupport.h"

namespace {

using meniskor::test::capturedLog;
using meniskor::test::pump;
using meniskor::test::pumpUntil;

/// How many pixels of an image have exactly this colour.
int countColour(const wxImage& image, const cv::Scalar& colour) {
    int n = 0;
    const unsigned char* p = image.GetData();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 3)
        n += p[0] == colour[0] && p[1] == colour[1] && p[2] == colour[2];
    return n;
}

/// The window on a 16:9 video of a drop, measured with the automatic method, chosen from the menu.
class AutomaticViewTest : public meniskor::test::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        auto video = meniskor::test::smallDropVideo(dir.file("drop.avi"), 3, 640, 360, 80, 80);
        video.scene.baseHalfWidth = 120;
        video.scene.baseRow = 250;
        ASSERT_EQ(frame->_loadFile(wxFileName(wxString(meniskor::test::makeVideo(video)))), 0);
        frame->SetSize(1100, 760);
        command(ID_METHOD_AUTOMATIC);
        pump(100);
    }
    void command(int id, bool checked = true) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(checked);
        frame->ProcessWindowEvent(event);
    }
    /// The screen point of the view pixel that holds frame point `p`.
    wxPoint onScreen(cv::Point2d p) const {
        const cv::Point2d v = frame->automaticView->transform().toView(p);
        return frame->automaticView->ClientToScreen(
            wxPoint(static_cast<int>(std::floor(v.x)), static_cast<int>(std::floor(v.y))));
    }
    /// The frame point that a mouse event at `p` (on the screen) gives: its pixel's centre.
    cv::Point2d inFrame(wxPoint p) const {
        const wxPoint client = frame->automaticView->ScreenToClient(p);
        return frame->automaticView->transform().toFrame(cv::Point2d(client.x + 0.5, client.y + 0.5));
    }
    /// Drags with the left button from `from` to `to` (screen points), through a point between them.
    void drag(wxPoint from, wxPoint to) {
        wxUIActionSimulator mouse;
        mouse.MouseMove(from);
        pump(30);
        mouse.MouseDown();
        pump(30);
        mouse.MouseMove((from + to) / 2);
        pump(30);
        mouse.MouseMove(to);
        pump(30);
        mouse.MouseUp();
        pump(60);
    }
    meniskor::test::TempDir dir;
};

TEST_F(AutomaticViewTest, TheFrameKeepsItsAspectRatioAndTheResultsTakeTheSlidersPlace) {
    AutomaticView* view = frame->automaticView;
    ASSERT_TRUE(view->IsShownOnScreen());
    // The row scan's image, plots and setting sliders are hidden, not only disabled; the frame slider stays.
    for (wxWindow* hidden :
         {static_cast<wxWindow*>(frame->imageView), static_cast<wxWindow*>(frame->leftProfileView),
          static_cast<wxWindow*>(frame->rightProfileView), static_cast<wxWindow*>(frame->thresholdSlider),
          static_cast<wxWindow*>(frame->baseLeftSlider), static_cast<wxWindow*>(frame->baseRightSlider),
          static_cast<wxWindow*>(frame->fitPointsSlider), static_cast<wxWindow*>(frame->thresholdLabel)})
        EXPECT_FALSE(hidden->IsShownOnScreen()) << hidden->GetName();
    EXPECT_TRUE(frame->frameSlider->IsShownOnScreen());
    // A panel names both angles, large, as the data would be written.
    ResultsPanel* results = frame->resultsPanel;
    ASSERT_TRUE(results->IsShownOnScreen());
    EXPECT_EQ(results->leftCaption->GetLabel(), "Left angle");
    EXPECT_EQ(results->rightCaption->GetLabel(), "Right angle");
    EXPECT_NEAR(frame->leftAngle, 80, 2);
    EXPECT_TRUE(meniskor::test::readsAngleWithError(results->leftValue->GetLabel(), frame->leftAngle));
    EXPECT_TRUE(meniskor::test::readsAngleWithError(results->rightValue->GetLabel(), frame->rightAngle));
    EXPECT_GT(results->leftValue->GetFont().GetPointSize(), results->leftCaption->GetFont().GetPointSize());

    // The frame at 16:9 in the view, the bars beside it in the view's grey, the overlay at the view's size.
    const wxImage shown = view->snapshot();
    ASSERT_EQ(shown.GetSize(), view->GetClientSize());
    const cv::Rect2d area = view->transform().frameArea({640, 360});
    EXPECT_NEAR(area.width / area.height, 640.0 / 360.0, 0.01);
    EXPECT_TRUE(std::abs(area.width - shown.GetWidth()) < 1 || std::abs(area.height - shown.GetHeight()) < 1);
    const wxPoint bar = area.x > 1 ? wxPoint(0, shown.GetHeight() / 2) : wxPoint(shown.GetWidth() / 2, 0);
    EXPECT_EQ(shown.GetRed(bar.x, bar.y), 64);
    EXPECT_GT(countColour(shown, meniskor::autocolour::kSurface), 50);
    EXPECT_GT(countColour(shown, meniskor::autocolour::kProfile), 50);

    // Back to the row scan: its parts as they were, the automatic ones hidden.
    const int threshold = frame->thresholdSlider->GetValue();
    command(ID_METHOD_CLASSIC);
    pump(50);
    EXPECT_FALSE(view->IsShownOnScreen());
    EXPECT_FALSE(results->IsShownOnScreen());
    EXPECT_FALSE(frame->contactInsets->IsShownOnScreen());
    for (wxWindow* back : {static_cast<wxWindow*>(frame->imageView), static_cast<wxWindow*>(frame->thresholdSlider),
                           static_cast<wxWindow*>(frame->fitPointsSlider)})
        EXPECT_TRUE(back->IsShownOnScreen());
    EXPECT_TRUE(frame->thresholdSlider->IsEnabled());
    EXPECT_EQ(frame->thresholdSlider->GetValue(), threshold);
    EXPECT_EQ(frame->imageView->GetBitmap().GetSize(), frame->imageView->GetClientSize());
}

TEST_F(AutomaticViewTest, ResizingDrawsTheViewAgainAtItsNewSize) {
    const wxSize before = frame->automaticView->GetClientSize();
    frame->SetSize(frame->GetSize() + wxSize(150, 60));
    ASSERT_TRUE(pumpUntil([&] { return frame->automaticView->snapshot().GetSize() != before; }));
    EXPECT_EQ(frame->automaticView->snapshot().GetSize(), frame->automaticView->GetClientSize());
}

// The window shows for each frame what the data file holds for it, whatever was shown and redrawn
// before: frames of different angles, visited out of order, again after a resize and a redraw.
TEST_F(AutomaticViewTest, AFramesAnglesAreTheDataFilesWhateverCameBefore) {
    auto video = meniskor::test::smallDropVideo(dir.file("changing.avi"), 4, 640, 360, 70, 110);
    video.scene.baseHalfWidth = 120;
    video.scene.baseRow = 250;
    const std::string path = meniskor::test::makeVideo(video);
    std::vector<std::pair<double, double>> rows;
    {
        meniskor::FrameSource source;
        ASSERT_TRUE(source.open(path).ok());
        meniskor::MethodChoice choice;
        choice.method = meniskor::Method::Automatic;
        const auto outcome = meniskor::analyzeMovie(source, choice, {}, [&](meniskor::AnalysedFrame& f) {
            rows.emplace_back(f.result.leftAngle, f.result.rightAngle);
            return true;
        });
        ASSERT_EQ(rows.size(), 4u);
    }
    ASSERT_EQ(frame->_loadFile(wxFileName(wxString(path))), 0);
    pump(50);
    const int visits[] = {4, 1, 3, 3, 2, 4, 1};
    for (size_t i = 0; i < std::size(visits); ++i) {
        const int n = visits[i];
        frame->frameSlider->SetValue(n);
        ASSERT_EQ(frame->processFrame(), 0);
        if (i % 2 == 1) {
            frame->SetSize(frame->GetSize() + wxSize(i % 4 == 1 ? 40 : -40, 0));
            frame->Refresh();
            pump(60);
            ASSERT_EQ(frame->processFrame(), 0);
        }
        SCOPED_TRACE("visit " + std::to_string(i) + ": frame " + std::to_string(n));
        EXPECT_EQ(frame->leftAngle, rows[static_cast<size_t>(n - 1)].first);
        EXPECT_EQ(frame->rightAngle, rows[static_cast<size_t>(n - 1)].second);
    }
    EXPECT_GT(rows[3].first, rows[0].first + 20.0);  // the frames differ
}

TEST_F(AutomaticViewTest, AFrameThatTheSettingsDoNotFitIsShownAloneAndSaysWhy) {
    frame->askText = [](wxWindow*, const wxString&, const wxString&, const wxString&) {
        return std::optional<wxString>("700,400,10,10");  // beyond the 640x360 frame
    };
    command(ID_AUTO_REGION);
    EXPECT_TRUE(std::isnan(frame->leftAngle));
    // The frame stays in view, so that a region can be drawn on it.
    EXPECT_TRUE(frame->automaticView->hasFrame());
    EXPECT_EQ(frame->resultsPanel->verdict->GetLabel(), "not measured");
    EXPECT_FALSE(frame->resultsPanel->reason->GetLabel().empty());
    EXPECT_EQ(frame->resultsPanel->leftValue->GetLabel(), wxString::FromUTF8("\xe2\x80\x93"));
}

TEST_F(AutomaticViewTest, DrawingTheSurfaceLineWithTheMouse) {
    // The button in the results panel, clicked, turns drawing on; the menu item follows.
    wxToggleButton* button = frame->resultsPanel->drawSurfaceButton;
    ASSERT_TRUE(button->IsEnabled());
    wxUIActionSimulator mouse;
    mouse.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
    pump(30);
    mouse.MouseClick();
    ASSERT_TRUE(pumpUntil([&] { return frame->drawing() == meniskor::DrawnSetting::SurfaceLine; }));
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_DRAW_SURFACE));

    // A drag on the frame gives the surface line: the frame's points under the mouse, to half a pixel.
    const double tolerance = 0.5 + 1.0 / frame->automaticView->transform().scale;
    const wxPoint a = onScreen({40, 251}), b = onScreen({600, 249});
    {
        // Shown while it is drawn.
        EXPECT_EQ(countColour(frame->automaticView->snapshot(), meniskor::autocolour::kGiven), 0);
        mouse.MouseMove(a);
        pump(30);
        mouse.MouseDown();
        pump(30);
        mouse.MouseMove(b);
        pump(60);
        EXPECT_GT(countColour(frame->automaticView->snapshot(), meniskor::autocolour::kGiven), 50);
        mouse.MouseUp();
        pump(60);
    }
    ASSERT_TRUE(pumpUntil([&] { return frame->autoSettings.surface.has_value(); }));
    const meniskor::SurfaceLine drawn = *frame->autoSettings.surface;
    EXPECT_NEAR(drawn.p1.x, inFrame(a).x, tolerance);
    EXPECT_NEAR(drawn.p1.y, inFrame(a).y, tolerance);
    EXPECT_NEAR(drawn.p2.x, inFrame(b).x, tolerance);
    EXPECT_NEAR(drawn.p2.y, inFrame(b).y, tolerance);
    EXPECT_NEAR(drawn.p1.y, 251, tolerance);
    // The view measures with it at once.
    ASSERT_TRUE(frame->methodChoice().automatic.surface);
    EXPECT_EQ(frame->methodChoice().automatic.surface->p2, drawn.p2);
    EXPECT_NEAR(frame->leftAngle, 80, 3);

    // Its right end dragged 12 frame pixels down: the left end stays.
    const wxPoint end = onScreen(drawn.p2);
    drag(end, end + wxPoint(0, static_cast<int>(std::lround(12 * frame->automaticView->transform().scale))));
    const meniskor::SurfaceLine moved = *frame->autoSettings.surface;
    EXPECT_EQ(moved.p1, drawn.p1);
    EXPECT_NEAR(moved.p2.y, drawn.p2.y + 12, tolerance);
    EXPECT_NEAR(moved.p2.x, drawn.p2.x, tolerance);

    // The typed dialog offers the same value, as the header writes it.
    wxString offered;
    frame->askText = [&](wxWindow*, const wxString&, const wxString&, const wxString& value) {
        offered = value;
        return std::optional<wxString>();
    };
    command(ID_AUTO_SURFACE);
    EXPECT_EQ(offered, wxString(meniskor::formatSurfaceLine(moved)));

    // A right click clears it; the method finds the surface again.
    mouse.MouseMove(onScreen({320, 100}));
    pump(30);
    mouse.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(pumpUntil([&] { return !frame->autoSettings.surface; }));
    EXPECT_FALSE(frame->methodChoice().automatic.surface);
}

TEST_F(AutomaticViewTest, DrawingTheRegionWithTheMouseAndWritingItInTheHeader) {
    command(ID_DRAW_REGION);
    ASSERT_EQ(frame->drawing(), meniskor::DrawnSetting::Region);
    EXPECT_TRUE(frame->resultsPanel->drawRegionButton->GetValue());
    const wxPoint a = onScreen({500, 300}), b = onScreen({100, 60});  // drawn from the bottom right
    drag(a, b);
    ASSERT_TRUE(pumpUntil([&] { return frame->autoSettings.roi.has_value(); }));
    const cv::Rect region = *frame->autoSettings.roi;
    const double tolerance = 1.0 + 1.0 / frame->automaticView->transform().scale;
    EXPECT_NEAR(region.x, inFrame(b).x, tolerance);
    EXPECT_NEAR(region.y, inFrame(b).y, tolerance);
    EXPECT_NEAR(region.br().x, inFrame(a).x, tolerance);
    EXPECT_NEAR(region.br().y, inFrame(a).y, tolerance);
    EXPECT_NEAR(frame->leftAngle, 80, 3);

    // A click (no drag) changes nothing; off the frame nothing starts.
    wxUIActionSimulator mouse;
    mouse.MouseMove(onScreen({320, 200}));
    pump(30);
    mouse.MouseClick();
    pump(60);
    EXPECT_EQ(frame->autoSettings.roi, region);

    // Analyze Movie writes the drawn region into the data file's header, as a typed one.
    frame->askYesNo = [](const wxString&, const wxString&) { return wxYES; };
    command(ID_ANALYZE_MOVIE);
    EXPECT_NE(meniskor::test::readFile(dir.file("drop.auto.txt"))
                  .find("# roi = " + meniskor::formatRegionOfInterest(region) + "\n"),
              std::string::npos);

    // The Clear button clears what is being drawn.
    command(ID_DRAW_REGION);
    wxCommandEvent clear(wxEVT_BUTTON, ID_CLEAR_DRAWN);
    frame->resultsPanel->clearDrawnButton->GetEventHandler()->ProcessEvent(clear);
    EXPECT_FALSE(frame->autoSettings.roi);
}

TEST_F(AutomaticViewTest, DrawingBelongsToTheAutomaticMethod) {
    command(ID_DRAW_SURFACE);
    EXPECT_TRUE(frame->drawing());
    command(ID_METHOD_CLASSIC);
    EXPECT_FALSE(frame->drawing());
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(ID_DRAW_SURFACE));
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_DRAW_SURFACE));
    // A drag on the row scan's view draws nothing.
    command(ID_DRAW_SURFACE);
    EXPECT_FALSE(frame->drawing());
    EXPECT_FALSE(frame->autoSettings.surface);
}

}  // namespace
