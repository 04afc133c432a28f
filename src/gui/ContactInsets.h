#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <opencv2/core.hpp>

#include <optional>

#include "automatic/AutomaticMeasurer.h"

/// The contact points up close, for the automatic method: two insets, the left contact above the right
/// one, each the frame's pixels around its contact point magnified (every frame pixel a block of
/// zoom x zoom view pixels) with the outline points, the fitted profile, the surface line and the tangent
/// drawn at that scale and the angle beside the tangent. The mouse wheel over either changes the zoom of
/// both (1 to 32).
class ContactInsets : public wxPanel {
public:
    /// The zooms that the wheel steps through, and the one at start.
    static constexpr int kZooms[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32};
    static constexpr int kDefaultZoom = 4;

    explicit ContactInsets(wxWindow* parent);

    /// Shows the contact points of `measurement` on `frame` (8 bits, grey or BGR; shared, not copied).
    void show(const cv::Mat& frame, const meniskor::AutomaticMeasurement& measurement);
    /// Shows nothing (the insets say so).
    void clear();

    /// View pixels per frame pixel.
    int zoom() const { return zoom_; }
    void setZoom(int zoom);

    /// Where the inset of one end lies in the panel, panel pixels.
    wxRect insetArea(bool left) const;
    /// The panel as it is drawn.
    wxImage snapshot() const { return bitmap_.IsOk() ? bitmap_.ConvertToImage() : wxImage(); }

private:
    void render();
    void onPaint(wxPaintEvent& event);
    void onSize(wxSizeEvent& event);
    void onWheel(wxMouseEvent& event);

    cv::Mat frame_;
    std::optional<meniskor::AutomaticMeasurement> measurement_;
    int zoom_ = kDefaultZoom;
    wxBitmap bitmap_;
};
