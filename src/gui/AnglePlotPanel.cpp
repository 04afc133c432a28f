#include "gui/AnglePlotPanel.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <cairo.h>

#include <cstdint>
#include <memory>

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
    if (size.x <= 0 || size.y <= 0) return wxImage();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.x, size.y);
    cairo_t* cr = cairo_create(surface);
    meniskor::AnglePlot(series_, size.x, size.y, view()).draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    wxImage image(size.x, size.y, false);
    const unsigned char* rows = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* out = image.GetData();
    for (int y = 0; y < size.y; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(rows + static_cast<size_t>(y) * stride);
        for (int x = 0; x < size.x; ++x) {
            *out++ = static_cast<unsigned char>(row[x] >> 16);
            *out++ = static_cast<unsigned char>(row[x] >> 8);
            *out++ = static_cast<unsigned char>(row[x]);
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

void AnglePlotPanel::onMotion(wxMouseEvent& event) {
    const wxSize size = GetClientSize();
    const meniskor::AnglePlot plot(series_, size.x, size.y, view());
    const std::optional<meniskor::PlotPoint> point = plot.nearestPoint(event.GetX(), event.GetY());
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
    if (frame && onFrameChosen) onFrameChosen(*frame);
}
