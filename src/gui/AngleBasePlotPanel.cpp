/*
 * Paints the angle-against-base chart of one stored series, building a fresh plot at the client
 * size for each paint and each snapshot, so that both show the same chart and no layout has to be
 * kept up to date.
 */
#include "gui/AngleBasePlotPanel.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <cairo.h>

#include <memory>

#include "gui/CairoImage.h"
#include "plot/AngleBasePlot.h"

namespace {
constexpr int kMinimumWidth = 480, kMinimumHeight = 320;
}

AngleBasePlotPanel::AngleBasePlotPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    SetMinSize(wxSize(kMinimumWidth, kMinimumHeight));
    // wxAutoBufferedPaintDC needs this style, so it is set before the first paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &AngleBasePlotPanel::onPaint, this);
}

void AngleBasePlotPanel::show(meniskor::AngleSeries series) {
    series_ = std::move(series);
    Refresh(false);
}

void AngleBasePlotPanel::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    // Owns the cairo context used below, so it has to outlive the draw call.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    // The toolkit's graphics context on GTK is cairo's: the chart draws on it directly.
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr) return;
    meniskor::AngleBasePlot(series_, size.x, size.y).draw(cr);
}

wxImage AngleBasePlotPanel::snapshot() const {
    const wxSize size = GetClientSize();
    return drawnImage(size, [&](cairo_t* cr) { meniskor::AngleBasePlot(series_, size.x, size.y).draw(cr); });
}
