/*
 * Has makeProfilePlot compute pixel positions for the given size, then paints them into a new
 * bitmap, the dots first so that the curve covers them.
 */
#include "gui/ProfileView.h"

#include <wx/dcmemory.h>
#include <wx/pen.h>

#include "classic/ProfilePlot.h"

wxBitmap drawProfilePlot(const meniskor::SideMeasurement& side, const wxSize& size) {
    meniskor::ProfilePlot plot;
    meniskor::makeProfilePlot(side, cv::Size(size.x, size.y), plot);

    wxBitmap bitmap(size.x, size.y, -1);
    wxMemoryDC dc;
    dc.SelectObject(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxBLUE_BRUSH);
    for (const cv::Point& dot : plot.dots) dc.DrawEllipse(dot.x - 4, dot.y - 4, 8, 8);
    dc.SetPen(wxPen(*wxRED, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxRED_BRUSH);
    // Each segment joins a point to the one before it, so a curve of fewer than two points draws
    // nothing.
    for (size_t i = 1; i < plot.curve.size(); ++i)
        dc.DrawLine(plot.curve[i].x, plot.curve[i].y, plot.curve[i - 1].x, plot.curve[i - 1].y);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}
