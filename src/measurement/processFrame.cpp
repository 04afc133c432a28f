// The measurement of the selected frame and its display: MainFrame's per-frame path.
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/slider.h>
#include <wx/statbmp.h>

#include <opencv2/imgproc.hpp>

#include <limits>

#include "MainFrame.h"
#include "measurement/Annotation.h"

int MainFrame::processFrame() { return measureFrame(frameSlider->GetValue(), true); }

int MainFrame::measureFrame(int frameNumber, bool show) {
    if (!dataLoaded) return kNoData;
    const int threshold = thresholdSlider->GetValue();
    const meniskor::DropSettings settings{fitPointsSlider->GetValue(), baseLeftSlider->GetValue(),
                                          baseRightSlider->GetValue()};

    const cv::Mat* frame = capture.frame(frameNumber - 1);
    // The decode count names the decoded frame: while it is unchanged, the kept grey image is valid.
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
    // Stretched to the view as the toolkit's normal-quality scaling does: whole-number reductions
    // average blocks of pixels, every other size takes the nearest pixel.
    const bool wholeReduction = annotated.cols % size.x == 0 && annotated.rows % size.y == 0 &&
                                annotated.cols >= size.x && annotated.rows >= size.y;
    cv::resize(annotated, displayImage_, cv::Size(size.x, size.y), 0, 0,
               wholeReduction ? cv::INTER_AREA : cv::INTER_NEAREST);
    // The toolkit image only borrows the scaled bytes (rows of three bytes per pixel) until the
    // bitmap has copied them.
    wxImage borrowed;
    borrowed.Create(displayImage_.cols, displayImage_.rows, displayImage_.data, true);
    imageView->SetBitmap(wxBitmap(borrowed, -1));
    imageView->Refresh(true);
}

void MainFrame::clearViews() {
    imageView->SetBitmap(wxNullBitmap);
    leftProfileView->SetBitmap(wxNullBitmap);
    rightProfileView->SetBitmap(wxNullBitmap);
    imageView->Refresh(true);
}
