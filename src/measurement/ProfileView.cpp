// Drawing a side's profile plot into its view.
#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dcmemory.h>
#include <wx/pen.h>
#include <wx/statbmp.h>

#include "MainFrame.h"

void MainFrame::showProfile(wxStaticBitmap* view, const meniskor::SideMeasurement& side) {
    const wxSize size = view->GetClientSize();
    // A view without area keeps what it shows; a bitmap of that size would be invalid.
    if (size.x <= 0 || size.y <= 0) return;
    meniskor::makeProfilePlot(side, cv::Size(size.x, size.y), plot_);

    wxBitmap bitmap(size.x, size.y, -1);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxBLUE_BRUSH);
    for (const cv::Point& p : plot_.dots) dc.DrawEllipse(p.x - 4, p.y - 4, 8, 8);
    dc.SetPen(wxPen(*wxRED, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxRED_BRUSH);
    for (size_t i = 1; i < plot_.curve.size(); ++i)
        dc.DrawLine(plot_.curve[i].x, plot_.curve[i].y, plot_.curve[i - 1].x, plot_.curve[i - 1].y);
    dc.SelectObject(wxNullBitmap);
    view->SetBitmap(bitmap);
}
