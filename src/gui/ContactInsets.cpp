/*
 * Draws magnified views of the two contact points into one bitmap and puts that bitmap on the
 * screen. New data, a new zoom and a resize all lead to a full redraw from the kept frame,
 * measurement and zoom, while painting just copies the result. One function gives the place of an
 * inset, so the drawing and a caller that looks at the picture agree on it. The bitmap takes the
 * client area's size when it is drawn, and painting checks that the two still match.
 */
#include "gui/ContactInsets.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "automatic/AutomaticOverlay.h"
#include "core/ViewTransform.h"
#include "gui/OverlayBitmap.h"

namespace {
constexpr int kMinimumWidth = 240, kMinimumInsetHeight = 120;
constexpr int kCaptionGap = 2;  // between a caption and its inset
constexpr int kBackground = 64;
}  // namespace

ContactInsets::ContactInsets(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    SetName("contactInsets");
    const int caption = GetCharHeight() + kCaptionGap;
    // The 6 makes up for the 3 rows that insetArea() leaves free under each inset: in a client
    // area of this height, half of it less the caption and the 3 rows is exactly
    // kMinimumInsetHeight.
    SetMinSize(wxSize(kMinimumWidth, 2 * (caption + kMinimumInsetHeight) + 6));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetToolTip("The contact points up close: turn the mouse wheel to zoom");
    Bind(wxEVT_PAINT, &ContactInsets::onPaint, this);
    Bind(wxEVT_SIZE, &ContactInsets::onSize, this);
    Bind(wxEVT_MOUSEWHEEL, &ContactInsets::onWheel, this);
}

void ContactInsets::show(const cv::Mat& frame, const meniskor::AutomaticMeasurement& measurement) {
    // The pixels stay the caller's: a later zoom or resize reads them again, so they must not be
    // overwritten while the panel holds them.
    frame_ = frame;
    measurement_ = measurement;
    render();
}

void ContactInsets::clear() {
    frame_.release();
    measurement_.reset();
    render();
}

void ContactInsets::setZoom(int zoom) {
    zoom_ = std::clamp(zoom, kZooms[0], kZooms[std::size(kZooms) - 1]);
    render();
}

// Halves the height and takes the caption off the top of each half. With 300 rows and a caption of
// 18, the left inset covers rows 18 to 146 and the right one rows 168 to 296. A panel too low for
// its captions gives a height of 0, not a negative one.
wxRect ContactInsets::insetArea(bool left) const {
    const wxSize size = GetClientSize();
    const int caption = GetCharHeight() + kCaptionGap;
    const int half = size.y / 2;
    const int top = (left ? 0 : half) + caption;
    return wxRect(0, top, size.x, std::max(0, half - caption - 3));
}

void ContactInsets::render() {
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0) return;
    wxBitmap bitmap(size.x, size.y, -1);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    for (const bool left : {true, false}) {
        const wxRect area = insetArea(left);
        const cv::Point2d contact =
            measurement_ ? (left ? measurement_->leftContact : measurement_->rightContact)
                         : cv::Point2d(meniskor::AutomaticMeasurement::kNaN, meniskor::AutomaticMeasurement::kNaN);
        // Without a measurement the contact is NaN, so this one test covers a missing frame, a
        // missing measurement and a contact that was not found.
        const bool found = !frame_.empty() && std::isfinite(contact.x) && std::isfinite(contact.y);
        wxString caption = left ? "Left contact" : "Right contact";
        if (found) caption += wxString::Format(wxString::FromUTF8(", \xc3\x97%d"), zoom_);  // ×
        dc.DrawText(caption, area.x, area.y - GetCharHeight() - kCaptionGap);
        if (area.width <= 0 || area.height <= 0) continue;
        const cv::Size insetSize(area.width, area.height);
        cv::Mat view;
        std::vector<meniskor::OverlayLabel> labels;
        if (found) {
            const meniskor::ViewTransform t = meniskor::magnifiedAround(contact, zoom_, insetSize);
            meniskor::renderFrameInView(frame_, t, insetSize, meniskor::Enlarging::Blocks, kBackground, view);
            meniskor::OverlayStyle style;
            style.tangentLength = 0.45 * std::min(area.width, area.height);
            style.lineWidth = 2.0;
            // A zoom of 1 gives 0.3, raised to 1; 4 gives 1.2; 32 gives 9.6, cut to 3.
            style.outlineDotRadius = std::clamp(0.3 * zoom_, 1.0, 3.0);
            style.flagBorder = false;
            style.outlineAbove = true;
            style.ends = left ? meniskor::OverlayStyle::Ends::Left : meniskor::OverlayStyle::Ends::Right;
            labels = meniskor::drawAutomaticOverlay(view, *measurement_, t, frame_.size(), style);
        } else {
            view = cv::Mat(insetSize, CV_8UC3, cv::Scalar(kBackground, kBackground, kBackground));
            meniskor::OverlayLabel none;
            none.at = cv::Point2d(8, area.height / 2.0);
            none.text = frame_.empty() ? "no frame" : "no contact point";
            none.colour = cv::Scalar(230, 230, 230);
            labels.push_back(none);
        }
        dc.DrawBitmap(overlayBitmap(view, labels, GetFont().Bold()), area.x, area.y);
    }
    // The bitmap has to leave the device context before it is used anywhere else.
    dc.SelectObject(wxNullBitmap);
    bitmap_ = bitmap;
    Refresh(false);
}

void ContactInsets::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    if (bitmap_.IsOk() && bitmap_.GetSize() == GetClientSize()) {
        dc.DrawBitmap(bitmap_, 0, 0);
    } else {
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
    }
}

void ContactInsets::onSize(wxSizeEvent& event) {
    render();
    event.Skip();
}

void ContactInsets::onWheel(wxMouseEvent& event) {
    const int* const first = std::begin(kZooms);
    const int* const last = std::end(kZooms);
    // Finds the current zoom's place in the ascending table: from 4, one event up gives 6 and one
    // down gives 3. At either end of the table the zoom stays as it is.
    const int* at = std::lower_bound(first, last, zoom_);
    if (event.GetWheelRotation() > 0 && at + 1 < last) {
        setZoom(*(at + 1));
    } else if (event.GetWheelRotation() < 0 && at > first) {
        setZoom(*(at - 1));
    }
}
