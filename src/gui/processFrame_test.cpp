/*
 * Runs the main window's frame processing on a small generated video and checks the bitmaps and
 * angles it leaves behind. The fixture loads a fresh copy of the video before each test, so the
 * views are already filled when a test body starts. Tests then set sliders and call processFrame()
 * themselves, because setting a wxSlider from code sends no event. Expected results come from a
 * second path: the same frame is read through a separate FrameSource, measured, and drawn by
 * plainAnnotated() and plainPlot(). Exact comparisons go through samePixels(), while countColour()
 * only asks whether enough of a colour is visible.
 */
#include <gtest/gtest.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>

#include <cmath>

#include <wx/dcmemory.h>

#include "classic/ClassicAnnotation.h"
#include "classic/FramePreparation.h"
#include "classic/ProfilePlot.h"
#include "gui/MainFrame.h"
#include "testing/support/GuiTestSupport.h"
#include "testing/support/TestSupport.h"

namespace {

using meniskor::test::capturedLog;
using meniskor::test::TempDir;

/// How many pixels of an image have this colour (channels 0 or 255), or a blend of it with black or
/// white as scaling down makes of one-pixel lines: every channel that should be 255 is at least 100
/// above every channel that should be 0, and channels that should be equal are within 2 of each other.
int countColour(const wxImage& image, unsigned char r, unsigned char g, unsigned char b) {
    // For red (255, 0, 0) a pixel of (200, 60, 61) counts: 200 is at least 100 above both 60 and
    // 61, and those two differ by only 1. A pixel of (200, 120, 61) does not, since 200 is less
    // than 120 + 100.
    const int want[3] = {r, g, b};
    // Black and white have no channel pair of 255 against 0, so the loop below only demands nearly
    // equal channels and would accept a mid grey such as (128, 128, 128). The later comparison
    // with r excludes it.
    const bool grey = r == g && g == b;
    int n = 0;
    const unsigned char* p = image.GetData();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 3) {
        bool ok = true;
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c) {
                if (want[a] == 255 && want[c] == 0 && p[a] < p[c] + 100) ok = false;
                if (want[a] == want[c] && std::abs(p[a] - p[c]) > 2) ok = false;
            }
        if (grey) ok = ok && p[0] == r;  // black and white exactly
        n += ok;
    }
    return n;
}

// The conversion makes a separate image, so a result kept from before a redraw still holds the old
// pixels afterwards. The view must have a valid bitmap.
wxImage shown(wxStaticBitmap* view) { return view->GetBitmap().ConvertToImage(); }

class ProcessFrameTest : public meniskor::test::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // A static local is initialised once, in the first SetUp() to run, so the scene is
        // described a single time and each test copies the file into its own folder.
        static meniskor::test::SharedVideo video([] {
            // Five frames whose contact angle runs from 60 to 120 degrees, which makes steps of
            // (120 - 60) / 4 = 15 degrees. The slider limits and expected angles in the tests
            // depend on these numbers.
            auto drop = meniskor::test::smallDropVideo("drop.avi", 5, 640, 480, 60, 120);
            drop.scene.baseHalfWidth = 150;
            drop.scene.reflection = true;
            return drop;
        }());
        path = video.copyTo(dir.file("drop.avi"));
        // Loading also draws the first frame, which some tests rely on without calling
        // processFrame(). A fatal failure here makes GoogleTest skip the test body.
        ASSERT_EQ(frame->_loadFile(wxFileName(wxString(path))), 0);
    }
    TempDir dir;
    // The loaded copy, kept so that tests can open it again with a FrameSource of their own or cut
    // it short.
    std::string path;
};

// Looks at what loading alone has drawn; no slider is moved and processFrame() is not called here.
TEST_F(ProcessFrameTest, ShowsTheAnnotatedFrameAndBothPlotsAtTheViewsSizes) {
    for (wxStaticBitmap* view : {frame->imageView, frame->leftProfileView, frame->rightProfileView}) {
        ASSERT_TRUE(view->GetBitmap().IsOk());
        EXPECT_EQ(view->GetBitmap().GetSize(), view->GetClientSize());
    }
    const wxImage image = shown(frame->imageView);
    // The limits for lines are low because they are thin and may be blended by scaling; the filled
    // areas further down must reach 1000 pixels.
    EXPECT_GT(countColour(image, 255, 0, 0), 10);    // edge marks
    EXPECT_GT(countColour(image, 0, 255, 255), 10);  // base line
    EXPECT_GT(countColour(image, 0, 255, 0), 10);    // tangents and labels
    EXPECT_GT(countColour(image, 0, 0, 0), 1000);    // the drop
    for (wxStaticBitmap* view : {frame->leftProfileView, frame->rightProfileView}) {
        const wxImage plot = shown(view);
        EXPECT_GT(countColour(plot, 0, 0, 255), 10);        // dots
        EXPECT_GT(countColour(plot, 255, 0, 0), 10);        // fitted curve
        EXPECT_GT(countColour(plot, 255, 255, 255), 1000);  // background
    }
}

TEST_F(ProcessFrameTest, TheAnglesAreTheCoreMeasurementOfTheSelectedFrame) {
    // The slider counts frames from 1 and FrameSource::frame() from 0, so slider value 4
    // corresponds to frame(3) below.
    frame->frameSlider->SetValue(4);
    frame->fitPointsSlider->SetValue(40);
    ASSERT_EQ(frame->processFrame(), 0);

    meniskor::FrameSource source;
    ASSERT_TRUE(source.open(path));
    cv::Mat thresholded, annotated;
    ASSERT_TRUE(meniskor::prepareFrame(*source.frame(3), 110, thresholded, annotated));
    meniskor::DropMeasurement m;
    // Only the 40 fit rows were set above. Threshold 110 and base rows 240 must therefore equal
    // what the sliders hold after loading, or the angles differ.
    meniskor::measureDrop(thresholded, meniskor::ClassicSettings{110, 40, 240, 240}, m);
    // Exact equality is intended: the same calculation on the same pixels has to give the same
    // doubles. The looser check that follows compares with the angle the scene was built with.
    EXPECT_EQ(frame->leftAngle, m.left.angle);
    EXPECT_EQ(frame->rightAngle, m.right.angle);
    // The fourth frame's drop is at 60 + 3 * 15 = 105 degrees.
    EXPECT_NEAR(frame->leftAngle, 105, 5);
    EXPECT_NEAR(frame->rightAngle, 105, 5);
}

/// The annotated frame of the design, made the plain way: equalise and threshold, trace, draw.
cv::Mat plainAnnotated(const cv::Mat& frame, const meniskor::ClassicSettings& settings, meniskor::DropMeasurement& m) {
    cv::Mat thresholded, annotated;
    // EXPECT is used because GoogleTest's ASSERT macros return without a value and cannot stand in
    // a function that returns a cv::Mat.
    EXPECT_TRUE(meniskor::prepareFrame(frame, settings.threshold, thresholded, annotated));
    meniskor::measureDrop(thresholded, settings, m);
    // Draws into the image that prepareFrame() filled, using the measurement just made, so it has
    // to come last. The caller reuses m for the expected plots.
    meniskor::annotate(annotated, m);
    return annotated;
}

/// One profile plot drawn step by step as the design describes it, with the toolkit's memory device
/// context: white background, dots as 8x8 ellipses (black pen, blue brush), then the red curve.
wxImage plainPlot(const meniskor::SideMeasurement& side, wxSize size) {
    wxBitmap bitmap(size.x, size.y, -1);
    wxMemoryDC dc;
    // A memory device context has nothing to draw on until a bitmap is selected, so this comes
    // before any drawing call.
    dc.SelectObject(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxBLUE_BRUSH);
    // A side without an edge leaves a plain white plot. The check also protects front() and back()
    // below, which need a non-empty list.
    if (side.hasEdge()) {
        const meniskor::ProfilePlotMapping map(side.columns, side.fitRows, cv::Size(size.x, size.y));
        for (size_t k = 0; k < side.columns.size(); ++k) {
            const cv::Point p = map.map(side.columns[k], side.heights[k]);
            // DrawEllipse takes the top left corner, so half the size is subtracted to centre the
            // dot: a point at (50, 30) gives a box starting at (46, 26).
            dc.DrawEllipse(p.x - 4, p.y - 4, 8, 8);
        }
        dc.SetPen(wxPen(*wxRED, 1, wxPENSTYLE_SOLID));
        dc.SetBrush(*wxRED_BRUSH);
        // Each pass joins row k - 1 to row k, hence the start one above the first height. Heights
        // from 0 to 39 give 39 segments, and a single row gives none. Coming after the dots, the
        // curve lies on top of them.
        for (int k = static_cast<int>(side.heights.front()) + 1; k <= side.heights.back(); ++k) {
            // The direction matters for a pixel comparison, because wxDC documents the second
            // point of a line as not drawn.
            const cv::Point a = map.map(side.fittedColumn(k), k), b = map.map(side.fittedColumn(k - 1), k - 1);
            dc.DrawLine(a.x, a.y, b.x, b.y);
        }
    }
    // The bitmap is released from the device context before it is read, so that the finished
    // drawing is what gets converted.
    dc.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

// The sizes are compared first, which keeps memcmp within both buffers. Three bytes per pixel are
// compared, so an alpha channel plays no part.
bool samePixels(const wxImage& a, const wxImage& b) {
    return a.GetSize() == b.GetSize() && memcmp(a.GetData(), b.GetData(), 3 * a.GetWidth() * a.GetHeight()) == 0;
}

TEST_F(ProcessFrameTest, ViewAndPlotsArePixelForPixelTheToolkitsOwnDrawing) {
    meniskor::FrameSource source;
    ASSERT_TRUE(source.open(path));
    const struct {
        int frameNumber;
        wxSize grow;  // added to the window's size
    } cases[] = {{1, {0, 0}}, {3, {80, 60}}, {5, {640, 480}}, {2, {333, 17}}};
    for (const auto& c : cases) {
        // Each size starts from the minimum size and not from the current one, so the cases do not
        // add up and their order does not matter.
        frame->SetSize(frame->GetMinSize() + c.grow);
        // Lets the pending size and layout events run, so that the client sizes read below are the
        // final ones.
        meniskor::test::pump(100);
        frame->frameSlider->SetValue(c.frameNumber);
        frame->fitPointsSlider->SetValue(40);
        ASSERT_EQ(frame->processFrame(), 0);

        meniskor::DropMeasurement m;
        // Takes the settings from the same sliders as the window, so only the drawing path can
        // make a difference.
        cv::Mat annotated = plainAnnotated(*source.frame(c.frameNumber - 1), frame->settingsFromSliders(), m);
        wxImage full;
        // The last argument makes the wxImage borrow the matrix's pixels without freeing them, so
        // annotated must outlive full. The bytes are taken as they lie, as RGB rows without
        // padding.
        full.Create(annotated.cols, annotated.rows, annotated.data, true);
        const wxSize view = frame->imageView->GetClientSize();
        EXPECT_TRUE(samePixels(shown(frame->imageView), full.Scale(view.x, view.y, wxIMAGE_QUALITY_NORMAL)))
            << "frame " << c.frameNumber << " at " << view.x << "x" << view.y;
        EXPECT_TRUE(
            samePixels(shown(frame->leftProfileView), plainPlot(m.left, frame->leftProfileView->GetClientSize())));
        EXPECT_TRUE(
            samePixels(shown(frame->rightProfileView), plainPlot(m.right, frame->rightProfileView->GetClientSize())));
    }
}

TEST_F(ProcessFrameTest, ResizingRedrawsAtTheNewSize) {
    const wxSize before = frame->imageView->GetBitmap().GetSize();
    frame->SetSize(frame->GetSize() + wxSize(120, 80));
    // The redraw follows from events, so the test runs the event loop until the bitmap has changed
    // instead of checking at once.
    ASSERT_TRUE(meniskor::test::pumpUntil([&] { return frame->imageView->GetBitmap().GetSize() != before; }));
    for (wxStaticBitmap* view : {frame->imageView, frame->leftProfileView, frame->rightProfileView})
        EXPECT_EQ(view->GetBitmap().GetSize(), view->GetClientSize());
    // The image view is expected to take up the whole 120 pixels of extra width.
    EXPECT_EQ(frame->imageView->GetBitmap().GetWidth(), before.x + 120);
}

TEST_F(ProcessFrameTest, EverySliderRedraws) {
    struct Move {
        wxSlider* slider;
        int value;
    } moves[] = {{frame->frameSlider, 5},
                 {frame->thresholdSlider, 60},
                 {frame->baseLeftSlider, 200},
                 {frame->baseRightSlider, 260},
                 {frame->fitPointsSlider, 20}};
    // The moves build on each other, as no slider is put back. Each one is compared with the
    // picture left by the move before it.
    for (const Move& move : moves) {
        const wxImage before = shown(frame->imageView);
        const wxImage leftBefore = shown(frame->leftProfileView);
        move.slider->SetValue(move.value);
        // SetValue() alone notifies nobody, so the event of a dragged thumb is made by hand.
        // ProcessEvent() runs the handlers before it returns, which is why the views can be read
        // straight afterwards.
        wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, move.slider->GetId(), move.value);
        scroll.SetEventObject(move.slider);
        move.slider->GetEventHandler()->ProcessEvent(scroll);
        const wxImage after = shown(frame->imageView);
        EXPECT_NE(0, memcmp(before.GetData(), after.GetData(), before.GetWidth() * before.GetHeight() * 3))
            << "slider set to " << move.value;
        // The right end of the base line is not required to change the left profile; the other
        // four sliders are.
        if (move.slider != frame->baseRightSlider) {
            EXPECT_NE(0, memcmp(leftBefore.GetData(), shown(frame->leftProfileView).GetData(),
                                leftBefore.GetWidth() * leftBefore.GetHeight() * 3));
        }
    }
}

TEST_F(ProcessFrameTest, DecodesOnlyWhatItMust) {
    // Loading has already decoded something, so the checks use the difference from this count.
    const long decodes = frame->capture.decodeCount();
    frame->thresholdSlider->SetValue(90);
    frame->processFrame();
    frame->baseLeftSlider->SetValue(230);
    frame->processFrame();
    EXPECT_EQ(frame->capture.decodeCount(), decodes);  // the kept frame served both
    // Goes from frame 1 to its direct successor, which should cost one decode and no seek.
    frame->frameSlider->SetValue(2);
    frame->processFrame();
    EXPECT_EQ(frame->capture.decodeCount(), decodes + 1);
    EXPECT_EQ(frame->capture.seekCount(), 0);  // the next frame is read on
}

TEST_F(ProcessFrameTest, AFrameThatCannotBeReadClearsTheViewsAndHasNoAngles) {
    // A video whose container reports more frames than it holds.
    const std::string cut = meniskor::test::truncatedCopy(path, dir.file("cut.avi"), 0.5);
    // Loading still succeeds, and the slider keeps its range of 5 because that comes from the
    // reported frame count. The gap only shows when frame 5 is requested.
    ASSERT_EQ(frame->_loadFile(wxFileName(wxString(cut))), 0);
    ASSERT_EQ(frame->frameSlider->GetMax(), 5);
    frame->frameSlider->SetValue(5);
    // Drops messages from loading, so that the status message checked below can only come from
    // processFrame().
    capturedLog().clear();
    EXPECT_EQ(frame->processFrame(), MainFrame::kFrameUnreadable);
    // NaN compares unequal even to itself, so an equality check could not be used here.
    EXPECT_TRUE(std::isnan(frame->leftAngle));
    EXPECT_TRUE(std::isnan(frame->rightAngle));
    EXPECT_FALSE(frame->imageView->GetBitmap().IsOk());
    EXPECT_FALSE(frame->leftProfileView->GetBitmap().IsOk());
    EXPECT_EQ(capturedLog().of(wxLOG_Status), std::vector<wxString>{"Frame 5 could not be read"});
    // The program's log target puts status messages into the status bar; the tests' own keeps them.
    frame->statusBar->SetStatusText("Frame 5 could not be read");
    // A readable frame brings everything back, and the status bar follows the view.
    frame->frameSlider->SetValue(1);
    EXPECT_EQ(frame->processFrame(), 0);
    EXPECT_TRUE(frame->imageView->GetBitmap().IsOk());
    EXPECT_TRUE(std::isfinite(frame->leftAngle));
    // The text was put there by hand, so an empty status bar shows that the successful call
    // cleared it.
    EXPECT_EQ(frame->statusBar->GetStatusText(), "");
}

TEST_F(ProcessFrameTest, AViewWithoutAreaKeepsWhatItShows) {
    const wxSize size = frame->imageView->GetBitmap().GetSize();
    const wxSize plotSize = frame->leftProfileView->GetBitmap().GetSize();
    frame->imageView->SetSize(0, 0);
    frame->leftProfileView->SetSize(0, 0);
    // Changes a setting while two views have no area, so there is a new result that they cannot
    // show. The call must still succeed and the old bitmaps must keep their sizes.
    frame->thresholdSlider->SetValue(100);
    EXPECT_EQ(frame->processFrame(), 0);
    EXPECT_EQ(frame->imageView->GetBitmap().GetSize(), size);
    EXPECT_EQ(frame->leftProfileView->GetBitmap().GetSize(), plotSize);
    EXPECT_TRUE(std::isfinite(frame->leftAngle));
}

TEST_F(ProcessFrameTest, ExtremeSettingsNeitherCrashNorMisdraw) {
    // The cases reach the ends of the ranges: thresholds 0 and 255, base rows 0 and 479 as the
    // first and last row of a 480-row frame, a strongly tilted base, and fits over 1 and 480 rows.
    struct Settings {
        int threshold, fitRows, baseLeft, baseRight;
    } cases[] = {{255, 80, 240, 240}, {0, 80, 240, 240}, {110, 480, 0, 479},
                 {110, 1, 240, 240},  {110, 2, 10, 470}, {110, 480, 479, 479}};
    for (const Settings& s : cases) {
        frame->thresholdSlider->SetValue(s.threshold);
        frame->fitPointsSlider->SetValue(s.fitRows);
        frame->baseLeftSlider->SetValue(s.baseLeft);
        frame->baseRightSlider->SetValue(s.baseRight);
        EXPECT_EQ(frame->processFrame(), 0);
        EXPECT_TRUE(frame->imageView->GetBitmap().IsOk());
        // A side may have no angle with such settings, so NaN is accepted; a number has to lie
        // between 0 and 180.
        for (double angle : {frame->leftAngle, frame->rightAngle})
            if (!std::isnan(angle)) {
                EXPECT_GE(angle, 0.0);
                EXPECT_LE(angle, 180.0);
            }
    }
    // One or two rows: the vertical tangent, shown as 90.00.
    frame->fitPointsSlider->SetValue(2);
    // The last case left both base rows at 479, so every setting is put back before the final
    // check.
    frame->thresholdSlider->SetValue(110);
    frame->baseLeftSlider->SetValue(240);
    frame->baseRightSlider->SetValue(240);
    frame->processFrame();
    EXPECT_EQ(frame->leftAngle, meniskor::kVerticalTangentAngle);
    EXPECT_EQ(frame->rightAngle, meniskor::kVerticalTangentAngle);
}

}  // namespace
