// Showing a side's profile plot in its view.
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/statbmp.h>

#include "MainFrame.h"

void MainFrame::showProfile(wxStaticBitmap* view, const meniskor::SideMeasurement& side) {
    const wxSize size = view->GetClientSize();
    // A view without area keeps what it shows; a bitmap of that size would be invalid.
    if (size.x <= 0 || size.y <= 0) return;
    meniskor::drawProfilePlot(side, cv::Size(size.x, size.y), plot_, plotImage_);
    // The toolkit image only borrows the plot's bytes until the bitmap has copied them.
    wxImage borrowed;
    borrowed.Create(plotImage_.cols, plotImage_.rows, plotImage_.data, true);
    view->SetBitmap(wxBitmap(borrowed, -1));
}
