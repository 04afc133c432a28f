#include "gui/ContactInsets.h"

#include <gtest/gtest.h>

#include <cmath>

#include "automatic/AutomaticAnnotation.h"
#include "core/ViewTransform.h"
#include "gui/MainFrame.h"
#include "gui/ids.h"
#include "testing/support/GuiTestSupport.h"
#include "testing/support/TestSupport.h"

namespace {

using meniskor::test::pump;

/// Whether a pixel of `image` within `radius` of `centre` has `colour`, or nearly (anti-aliased lines
/// blend their edges): every channel within 60.
bool colourNear(const wxImage& image, wxPoint centre, int radius, const cv::Scalar& colour) {
    for (int y = centre.y - radius; y <= centre.y + radius; ++y)
        for (int x = centre.x - radius; x <= centre.x + radius; ++x)
            if (x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight() &&
                std::abs(image.GetRed(x, y) - colour[0]) <= 60 && std::abs(image.GetGreen(x, y) - colour[1]) <= 60 &&
                std::abs(image.GetBlue(x, y) - colour[2]) <= 60)
                return true;
    return false;
}

class ContactInsetsTest : public meniskor::test::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        auto video = meniskor::test::smallDropVideo(dir.file("drop.avi"), 2, 640, 480, 100, 100);
        video.scene.baseHalfWidth = 120;
        ASSERT_EQ(frame->_loadFile(wxFileName(wxString(meniskor::test::makeVideo(video)))), 0);
        wxCommandEvent automatic(wxEVT_MENU, ID_METHOD_AUTOMATIC);
        frame->ProcessWindowEvent(automatic);
        pump(100);
    }
    meniskor::test::TempDir dir;
};

TEST_F(ContactInsetsTest, EachInsetMagnifiesItsContactPoint) {
    ContactInsets* insets = frame->contactInsets;
    ASSERT_TRUE(insets->IsShownOnScreen());
    ASSERT_TRUE(std::isfinite(frame->leftAngle));
    const wxImage shown = insets->snapshot();
    ASSERT_EQ(shown.GetSize(), insets->GetClientSize());
    for (const bool left : {true, false}) {
        const wxRect area = insets->insetArea(left);
        ASSERT_GT(area.height, 100);
        const wxPoint centre = area.GetPosition() + area.GetSize() / 2;
        // The contact point's ring and tangent at the inset's centre, the surface line through it.
        EXPECT_TRUE(colourNear(shown, centre, 4, meniskor::autocolour::kTangent)) << left;
        EXPECT_TRUE(colourNear(shown, centre + wxPoint(left ? -40 : 40, 0), 3, meniskor::autocolour::kSurface)) << left;
        // Far from the drop, the frame's pixels as blocks of zoom x zoom: the background's top left
        // corner holds the pixel of the frame there.
        const wxImage corner = shown.GetSubImage(wxRect(area.GetPosition(), wxSize(8, 8)));
        int distinct = 0;
        for (int y = 0; y + 1 < 8; ++y)
            for (int x = 0; x + 1 < 8; ++x) distinct += corner.GetRed(x, y) != corner.GetRed(x + 1, y);
        EXPECT_LE(distinct, 2 * 8) << "pixels of one colour come in runs of " << insets->zoom();
    }
}

TEST_F(ContactInsetsTest, TheWheelZoomsBothInsets) {
    ContactInsets* insets = frame->contactInsets;
    EXPECT_EQ(insets->zoom(), ContactInsets::kDefaultZoom);
    const auto wheel = [&](int rotation) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        insets->GetEventHandler()->ProcessEvent(event);
    };
    wheel(120);
    EXPECT_EQ(insets->zoom(), 6);
    for (int i = 0; i < 20; ++i) wheel(120);
    EXPECT_EQ(insets->zoom(), 32);
    for (int i = 0; i < 20; ++i) wheel(-120);
    EXPECT_EQ(insets->zoom(), 1);
    // At a zoom of 1 a frame pixel is a view pixel: the drop's dark inside right of the left contact
    // point, the bright background left of it.
    const wxImage shown = insets->snapshot();
    const wxPoint centre = insets->insetArea(true).GetPosition() + insets->insetArea(true).GetSize() / 2;
    EXPECT_LT(shown.GetRed(centre.x + 40, centre.y - 10), 100);
    EXPECT_GT(shown.GetRed(centre.x - 40, centre.y - 10), 150);
}

TEST_F(ContactInsetsTest, WithoutAContactPointTheInsetsSaySo) {
    ContactInsets* insets = frame->contactInsets;
    meniskor::AutomaticMeasurement none;
    none.reason = "no drop found";
    insets->show(cv::Mat(480, 640, CV_8UC1, cv::Scalar(200)), none);
    const wxImage shown = insets->snapshot();
    for (const bool left : {true, false}) {
        const wxRect area = insets->insetArea(left);
        // Nothing drawn but the message's box: no colour of the overlay.
        for (const cv::Scalar& c : {meniskor::autocolour::kTangent, meniskor::autocolour::kSurface})
            EXPECT_FALSE(colourNear(shown, area.GetPosition() + area.GetSize() / 2, area.height / 2 - 1, c));
    }
}

}  // namespace
