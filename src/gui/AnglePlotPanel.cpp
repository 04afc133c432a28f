/*
 * Shows a series of angles by frame number and turns mouse positions back into points and frames.
 * The series, frame count, selected frame and hovered point are the state; view() gathers the last
 * three for the plot. Painting, snapshots, hovering and clicks each build a plot from the same
 * series, client size and view, so hit tests agree with what is drawn. Appended frames appear only
 * after a repaint, such as the one refresh() asks for.
 */
#include "gui/AnglePlotPanel.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <cairo.h>

#include <memory>

#include "gui/CairoImage.h"

namespace {
constexpr int kMinimumWidth = 420, kMinimumHeight = 180;
}

AnglePlotPanel::AnglePlotPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    SetMinSize(wxSize(kMinimumWidth, kMinimumHeight));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &AnglePlotPanel::onPaint, this);
    Bind(wxEVT_MOTION, &AnglePlotPanel::onMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &AnglePlotPanel::onLeave, this);
    Bind(wxEVT_LEFT_DOWN, &AnglePlotPanel::onClick, this);
}

void AnglePlotPanel::show(meniskor::AngleSeries series, int frames) {
    series_ = std::move(series);
    frames_ = frames;
    // The point holds an index into the series just replaced, so it cannot be kept.
    hovered_.reset();
    refresh();
}

void AnglePlotPanel::startAnalysis(const std::string& videoName, int frames, double framesPerSecond) {
    meniskor::AngleSeries series;
    series.videoName = videoName;
    series.framesPerSecond = framesPerSecond;
    show(std::move(series), frames);
}

void AnglePlotPanel::setSelectedFrame(int frame) {
    selectedFrame_ = frame;
    refresh();
}

void AnglePlotPanel::refresh() { Refresh(false); }

// With an unknown count (0) the range keeps the view's defaults; 250 frames give 1 to 250.
meniskor::AnglePlotView AnglePlotPanel::view() const {
    meniskor::AnglePlotView view;
    if (frames_ > 0) {
        view.firstFrame = 1;
        view.lastFrame = frames_;
    }
    view.selectedFrame = selectedFrame_;
    view.highlighted = hovered_;
    return view;
}

void AnglePlotPanel::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    // The toolkit's graphics context on GTK is cairo's: the chart draws on it directly.
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr) return;
    meniskor::AnglePlot(series_, size.x, size.y, view()).draw(cr);
}

wxImage AnglePlotPanel::snapshot() const {
    const wxSize size = GetClientSize();
    return drawnImage(size, [&](cairo_t* cr) { meniskor::AnglePlot(series_, size.x, size.y, view()).draw(cr); });
}

void AnglePlotPanel::onMotion(wxMouseEvent& event) {
    const wxSize size = GetClientSize();
    const meniskor::AnglePlot plot(series_, size.x, size.y, view());
    const std::optional<meniskor::PlotPoint> point = plot.nearestPoint(event.GetX(), event.GetY());
    // Repaints only when the point under the mouse differs: none to some, some to none, or another
    // index or side. Moving from index 7 on one side to index 7 on the other counts as a change.
    const bool changed = point.has_value() != hovered_.has_value() ||
                         (point && (point->index != hovered_->index || point->side != hovered_->side));
    if (!changed) return;
    hovered_ = point;
    SetToolTip(point ? wxString::FromUTF8(meniskor::describePoint(series_, *point)) : wxString());
    refresh();
}

void AnglePlotPanel::onLeave(wxMouseEvent&) {
    if (!hovered_) return;
    hovered_.reset();
    UnsetToolTip();
    refresh();
}

void AnglePlotPanel::onClick(wxMouseEvent& event) {
    const wxSize size = GetClientSize();
    const std::optional<int> frame =
        meniskor::AnglePlot(series_, size.x, size.y, view()).frameAt(event.GetX(), event.GetY());
    // A position without a frame is ignored, and the callback may be unset.
    if (frame && onFrameChosen) onFrameChosen(*frame);
}
