/*
 * Composes a video frame, its measurement and the given or half-drawn settings into one bitmap,
 * and lets the mouse edit those settings. Changes to what is shown go through render(), which
 * rebuilds the bitmap; painting merely copies it. A drag runs from onLeftDown through onMotion to
 * onLeftUp and finishDrag(), with drag_ set while it lasts. Its outcome goes to onSettingsDrawn
 * and is not stored here: settings_ changes only in setSettings(), so the owner has to hand
 * accepted settings back for them to be shown.
 */
#include "gui/AutomaticView.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <cmath>

#include "automatic/AutomaticOverlay.h"
#include "gui/OverlayBitmap.h"

namespace {
constexpr int kMinimumWidth = 320, kMinimumHeight = 240;
constexpr int kBackground = 64;  // grey level of the bars beside the frame
}  // namespace

AutomaticView::AutomaticView(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    SetName("automaticView");
    SetMinSize(wxSize(kMinimumWidth, kMinimumHeight));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &AutomaticView::onPaint, this);
    Bind(wxEVT_SIZE, &AutomaticView::onSize, this);
    Bind(wxEVT_LEFT_DOWN, &AutomaticView::onLeftDown, this);
    Bind(wxEVT_MOTION, &AutomaticView::onMotion, this);
    Bind(wxEVT_LEFT_UP, &AutomaticView::onLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &AutomaticView::onRightDown, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &AutomaticView::onCaptureLost, this);
}

void AutomaticView::show(const cv::Mat& frame, const meniskor::AutomaticMeasurement* measurement) {
    frame_ = frame;
    // Empties the cached picture, since its size alone would not tell render() that the frame is
    // new.
    base_.release();
    if (measurement) {
        measurement_ = *measurement;
    } else {
        measurement_.reset();
    }
    render();
}

void AutomaticView::clear() {
    frame_.release();
    base_.release();
    measurement_.reset();
    drag_.reset();
    render();
}

void AutomaticView::setSettings(const meniskor::AutomaticSettings& settings) {
    settings_ = settings;
    render();
}

void AutomaticView::setDrawing(std::optional<meniskor::DrawnSetting> what) {
    drawing_ = what;
    // A drag begun in the old mode does not carry over to the new one, and its mouse capture has
    // to be given back with it.
    if (drag_ && HasCapture()) ReleaseMouse();
    drag_.reset();
    SetCursor(what ? wxCursor(wxCURSOR_CROSS) : wxNullCursor);
    render();
}

meniskor::ViewTransform AutomaticView::transform() const {
    const wxSize size = GetClientSize();
    return meniskor::letterbox(frame_.size(), cv::Size(size.x, size.y));
}

void AutomaticView::render() {
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0) return;  // a view without area keeps what it shows
    const cv::Size viewSize(size.x, size.y);
    const meniskor::ViewTransform t = transform();
    // A released base_ has size 0x0 and so never matches a view with area. A match means the same
    // frame at the same size, as during a drag, and the scaling is skipped.
    if (base_.size() != viewSize)
        meniskor::renderFrameInView(frame_, t, viewSize, meniskor::Enlarging::Smooth, kBackground, base_);
    // The overlays go on a copy, or they would pile up in the cached picture from one render to
    // the next.
    cv::Mat view = base_.clone();
    std::vector<meniskor::OverlayLabel> labels;
    if (!frame_.empty()) {
        if (measurement_) labels = meniskor::drawAutomaticOverlay(view, *measurement_, t, frame_.size());
        // Also a copy: an unfinished drag is shown in place of the stored value without altering
        // it.
        meniskor::AutomaticSettings shown = settings_;
        if (drag_ && drag_->moved()) {
            // What the drag draws, as it is now (a line that cannot be used yet is drawn too).
            if (drag_->what() == meniskor::DrawnSetting::SurfaceLine) {
                shown.surface = meniskor::SurfaceLine{drag_->fixedPoint(), drag_->movingPoint()};
            } else {
                shown.roi = drag_->region();
            }
        }
        meniskor::drawGivenSettings(view, shown, t, drawing_.has_value());
    }
    bitmap_ = overlayBitmap(view, labels, GetFont().Bold());
    Refresh(false);
}

void AutomaticView::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // Without a bitmap rendered for the present client size, plain grey fills the panel.
    if (bitmap_.IsOk() && bitmap_.GetSize() == GetClientSize()) {
        dc.DrawBitmap(bitmap_, 0, 0);
    } else {
        dc.SetBackground(wxBrush(wxColour(kBackground, kBackground, kBackground)));
        dc.Clear();
    }
}

void AutomaticView::onSize(wxSizeEvent& event) {
    render();
    event.Skip();
}

void AutomaticView::onLeftDown(wxMouseEvent& event) {
    event.Skip();  // the view takes the focus as usual
    if (!drawing_ || frame_.empty() || drag_) return;
    const cv::Point2d at(event.GetX() + 0.5, event.GetY() + 0.5);  // the pixel's centre
    // begin() may give no drag, and then the mouse is not captured. Capture keeps motion and
    // release events coming when the pointer leaves the panel.
    drag_ = meniskor::SettingDrag::begin(*drawing_, at, transform(), frame_.size(), settings_);
    if (drag_ && !HasCapture()) CaptureMouse();
}

void AutomaticView::onMotion(wxMouseEvent& event) {
    const cv::Point2d at(event.GetX() + 0.5, event.GetY() + 0.5);
    if (drag_) {
        drag_->moveTo(at);
        render();
        return;
    }
    if (!drawing_ || frame_.empty()) return;
    // Over an end or a corner the cursor says that it can be moved.
    const auto would = meniskor::SettingDrag::begin(*drawing_, at, transform(), frame_.size(), settings_);
    SetCursor(wxCursor(would && would->movesAnEnd() ? wxCURSOR_SIZING : wxCURSOR_CROSS));
}

void AutomaticView::onLeftUp(wxMouseEvent& event) {
    if (!drag_) return;
    drag_->moveTo(cv::Point2d(event.GetX() + 0.5, event.GetY() + 0.5));
    finishDrag();
}

void AutomaticView::finishDrag() {
    if (HasCapture()) ReleaseMouse();
    // Copied and reset first, so that render() draws the stored settings again and a callback that
    // calls setSettings() or setDrawing() finds no drag under way.
    const meniskor::SettingDrag drag = *drag_;
    drag_.reset();
    render();
    if (!drag.moved()) return;  // a click draws nothing
    if (drag.what() == meniskor::DrawnSetting::SurfaceLine && !drag.surfaceLine()) {
        if (onMessage)
            onMessage(
                "A surface line needs two points a pixel apart or more, within 60 degrees of horizontal: it stays as "
                "it was.");
        return;
    }
    if (onSettingsDrawn) onSettingsDrawn(drag.appliedTo(settings_));
}

void AutomaticView::onRightDown(wxMouseEvent&) {
    if (!drawing_ || drag_) return;
    // The change is made on a copy and only reported; a setting that is already unset reports
    // nothing.
    meniskor::AutomaticSettings cleared = settings_;
    if (*drawing_ == meniskor::DrawnSetting::SurfaceLine) {
        if (!cleared.surface) return;
        cleared.surface.reset();
    } else {
        if (!cleared.roi) return;
        cleared.roi.reset();
    }
    if (onSettingsDrawn) onSettingsDrawn(cleared);
}

// The capture is already gone here, so ReleaseMouse() must not be called. wxWidgets requires a
// window that captures the mouse to handle this event.
void AutomaticView::onCaptureLost(wxMouseCaptureLostEvent&) {
    // Another window took the mouse: the drag is dropped.
    drag_.reset();
    render();
}
