#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <opencv2/core.hpp>

#include <functional>
#include <optional>

#include "automatic/AutomaticMeasurer.h"
#include "automatic/SettingDrag.h"
#include "core/ViewTransform.h"

/// The automatic method's view of a frame: the frame at its own aspect ratio (letterboxed in the view,
/// grey), the measurement drawn at the view's resolution (meniskor::drawAutomaticOverlay) with its angles
/// written beside the tangents, and the region of interest that the user gave.
///
/// Drawing: while a drawing mode is set (setDrawing), a drag on the frame draws the surface line (two
/// points) or the region of interest (two corners), shown as it is drawn with a handle on each end or
/// corner; a drag that starts on a handle moves that end; a right click clears what the mode draws. Each
/// change goes to onSettingsDrawn; the view shows what setSettings gives it.
class AutomaticView : public wxPanel {
public:
    explicit AutomaticView(wxWindow* parent);

    /// Shows `frame` (8 bits, grey or BGR; shared, not copied: the caller passes a copy it no longer
    /// changes) with `measurement`, or alone when there is none.
    void show(const cv::Mat& frame, const meniskor::AutomaticMeasurement* measurement);
    /// Shows nothing.
    void clear();
    /// What the user gave the automatic method (drawn: the region always, the line and handles while
    /// drawing).
    void setSettings(const meniskor::AutomaticSettings& settings);
    /// What a drag draws; nothing: a drag does nothing.
    void setDrawing(std::optional<meniskor::DrawnSetting> what);
    std::optional<meniskor::DrawnSetting> drawing() const { return drawing_; }

    /// Called with the settings as a drag or a right click has changed them.
    std::function<void(const meniskor::AutomaticSettings&)> onSettingsDrawn;
    /// Called with a message for the status bar (why a drag changed nothing).
    std::function<void(const wxString&)> onMessage;

    /// Whether a frame is shown.
    bool hasFrame() const { return !frame_.empty(); }
    /// Where the frame lies in the view now.
    meniskor::ViewTransform transform() const;
    /// The view as it is drawn (frame, overlay, labels), at its size.
    wxImage snapshot() const { return bitmap_.IsOk() ? bitmap_.ConvertToImage() : wxImage(); }

private:
    void render();
    void onPaint(wxPaintEvent& event);
    void onSize(wxSizeEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void onMotion(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onRightDown(wxMouseEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent& event);
    /// Ends a drag: what it drew goes to onSettingsDrawn.
    void finishDrag();

    cv::Mat frame_;
    std::optional<meniskor::AutomaticMeasurement> measurement_;
    meniskor::AutomaticSettings settings_;
    std::optional<meniskor::DrawnSetting> drawing_;
    std::optional<meniskor::SettingDrag> drag_;
    cv::Mat base_;  // the frame rendered at the view's size, kept while frame and size stay
    wxBitmap bitmap_;
};
