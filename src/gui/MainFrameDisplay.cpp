// The measurement of the selected frame and its display.
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Text.h"
#include "gui/AnglePlotPanel.h"
#include "gui/AutomaticView.h"
#include "gui/ContactInsets.h"
#include "gui/MainFrame.h"
#include "gui/ProfileView.h"
#include "gui/ResultsPanel.h"

int MainFrame::processFrame() {
    if (!dataLoaded) return kNoData;
    // A slider whose range holds one value may report the second value that the toolkit invents.
    const int frameNumber = std::min(frameSlider->GetValue(), ranges_.frameMax);
    const cv::Mat* frame = capture.frame(frameNumber - 1);
    if (!viewMethod_) renewViewMethod();
    if (method_ == meniskor::Method::Classic)
        static_cast<meniskor::ClassicMethod&>(*viewMethod_).setSettings(settingsFromSliders());
    const meniskor::Status measured =
        frame ? viewMethod_->measure(*frame, capture.frameId()) : meniskor::Status::failure("unreadable");
    if (!measured) {
        leftAngle = rightAngle = std::numeric_limits<double>::quiet_NaN();
        clearViews();
        statusBar->SetStatusText(wxEmptyString, kAnglesField);
        if (!frame) {
            // "Frame 5 could not be read", and why when the input says ("...: img5.png is 640 x 480, ...").
            wxLogStatus(this, "%s", wxString::FromUTF8(capture.readStatus().reason()));
        } else if (method_ == meniskor::Method::Automatic) {
            // The frame was read, but what the automatic method was given does not fit it: the frame is
            // shown alone, so that the region or the line can be drawn on it again.
            wxLogStatus(this, "%s", "Automatic: " + wxString::FromUTF8(measured.reason()));
            automaticView->show(frame->clone(), nullptr);
            resultsPanel->showNotMeasured(measured.reason(), frameNumber, frameCount);
        } else {
            wxLogStatus(this, "Frame %d could not be read", frameNumber);
        }
        unreadableShown_ = true;
        return kFrameUnreadable;
    }
    if (unreadableShown_) {
        // The status bar follows the view: the message about an unreadable frame goes with it.
        statusBar->SetStatusText(wxEmptyString);
        unreadableShown_ = false;
    }
    showMeasured(*viewMethod_, frameNumber);
    anglePlot->setSelectedFrame(frameNumber);
    return 0;
}

void MainFrame::renewViewMethod() {
    viewMethod_ = meniskor::makeFrameMethod(methodChoice(), meniskor::MethodUse::Display);
}

void MainFrame::showMeasured(meniskor::FrameMethod& method, int frameNumber) {
    if (method.method() == meniskor::Method::Automatic) {
        showAutomatic(static_cast<meniskor::AutomaticMethod&>(method),
                      frameNumber > 0 ? frameNumber : frameSlider->GetValue());
    } else {
        showClassic(static_cast<meniskor::ClassicMethod&>(method));
    }
    showAngles(leftAngle, rightAngle);
}

wxString MainFrame::anglesText(double left, double right) {
    const auto angle = [](double a) {
        return std::isfinite(a) ? wxString::FromUTF8(meniskor::angleLabel(a) + "\u00b0") : wxString("none");
    };
    return "Left " + angle(left) + ", right " + angle(right);
}

void MainFrame::showAngles(double left, double right) {
    statusBar->SetStatusText(anglesText(left, right), kAnglesField);
}

void MainFrame::showAutomatic(meniskor::AutomaticMethod& method, int frameNumber) {
    const meniskor::AutomaticMeasurement& measurement = method.measurement();
    leftAngle = measurement.leftAngle;
    rightAngle = measurement.rightAngle;
    // One copy of the frame for the view and the insets, which keep it to draw again at another size.
    const cv::Mat frame = method.frame().clone();
    automaticView->show(frame, &measurement);
    contactInsets->show(frame, measurement);
    resultsPanel->show(measurement, frameNumber, frameCount, analysisRunning_);
}

void MainFrame::showClassic(meniskor::ClassicMethod& method) {
    const meniskor::DropMeasurement& m = method.measurement();
    leftAngle = m.left.angle;
    rightAngle = m.right.angle;
    // A view without area (a minimised window) keeps what it shows; a bitmap of that size is invalid.
    for (auto [view, side] : {std::pair{leftProfileView, &m.left}, std::pair{rightProfileView, &m.right}}) {
        const wxSize size = view->GetClientSize();
        if (size.x > 0 && size.y > 0) view->SetBitmap(drawProfilePlot(*side, size));
    }
    showAnnotated(method.annotated());
}

void MainFrame::showAnnotated(const cv::Mat& annotated) {
    const wxSize size = imageView->GetClientSize();
    if (size.x <= 0 || size.y <= 0 || annotated.empty()) return;
    // The toolkit image only borrows the annotated frame's bytes (three per pixel, shown as red,
    // green, blue) until Scale has made its copy; the frame is stretched to the whole view.
    wxImage borrowed;
    borrowed.Create(annotated.cols, annotated.rows, const_cast<unsigned char*>(annotated.data), true);
    imageView->SetBitmap(wxBitmap(borrowed.Scale(size.x, size.y, wxIMAGE_QUALITY_NORMAL), -1));
    imageView->Refresh(true);
}

void MainFrame::clearViews() {
    automaticView->clear();
    contactInsets->clear();
    resultsPanel->clear();
    imageView->SetBitmap(wxNullBitmap);
    leftProfileView->SetBitmap(wxNullBitmap);
    rightProfileView->SetBitmap(wxNullBitmap);
    imageView->Refresh(true);
}
