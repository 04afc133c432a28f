// The measurement of the selected frame and its display: MainFrame's per-frame path.
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/slider.h>
#include <wx/statbmp.h>

#include <limits>

#include "MainFrame.h"
#include "measurement/Annotation.h"

int MainFrame::processFrame() { return measureFrame(true); }

int MainFrame::measureFrame(bool show) {
    if (!dataLoaded) return kNoData;
    const int frameNumber = frameSlider->GetValue();
    const int threshold = thresholdSlider->GetValue();
    const meniskor::DropSettings settings{fitPointsSlider->GetValue(), baseLeftSlider->GetValue(),
                                          baseRightSlider->GetValue()};

    const cv::Mat* frame = capture.frame(frameNumber - 1);
    // The decode count names the decoded frame: unchanged, the kept equalised image is still valid.
    if (!frame || !measurer_.measure(*frame, capture.decodeCount(), threshold, settings, show)) {
        leftAngle = rightAngle = std::numeric_limits<double>::quiet_NaN();
        clearViews();
        wxLogStatus(this, "Frame %d could not be read", frameNumber);
        return kFrameUnreadable;
    }

    const meniskor::DropMeasurement& m = measurer_.result();
    leftAngle = m.left.angle;
    rightAngle = m.right.angle;
    if (!show) return 0;
    showProfile(leftProfileView, m.left);
    showProfile(rightProfileView, m.right);
    cv::Mat& annotated = measurer_.annotated();
    meniskor::annotate(annotated, m);
    showAnnotated(annotated);
    return 0;
}

void MainFrame::showAnnotated(cv::Mat& annotated) {
    const wxSize size = imageView->GetClientSize();
    // A view without area (a minimised window) keeps what it shows.
    if (size.x <= 0 || size.y <= 0 || annotated.empty()) return;
    // The toolkit image only borrows the annotated image's bytes (continuous rows of three bytes per
    // pixel); the scaled copy is made before either goes away.
    wxImage borrowed;
    borrowed.Create(annotated.cols, annotated.rows, annotated.data, true);
    const wxImage scaled = borrowed.Scale(size.x, size.y, wxIMAGE_QUALITY_NORMAL);
    imageView->SetBitmap(wxBitmap(scaled, -1));
    imageView->Refresh(true);
}

void MainFrame::clearViews() {
    imageView->SetBitmap(wxNullBitmap);
    leftProfileView->SetBitmap(wxNullBitmap);
    rightProfileView->SetBitmap(wxNullBitmap);
    imageView->Refresh(true);
}
