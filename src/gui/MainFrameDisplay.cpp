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

#include "classic/ClassicAnnotation.h"
#include "gui/AnglePlotPanel.h"
#include "gui/MainFrame.h"
#include "gui/ProfileView.h"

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
            // The frame was read, but what the automatic method was given does not fit it.
            wxLogStatus(this, "%s", "Automatic: " + wxString::FromUTF8(measured.reason()));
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
    showMeasured(*viewMethod_);
    anglePlot->setSelectedFrame(frameNumber);
    return 0;
}

void MainFrame::renewViewMethod() {
    viewMethod_ = meniskor::makeFrameMethod(methodChoice(), meniskor::MethodUse::Display);
}

void MainFrame::showMeasured(meniskor::FrameMethod& method) {
    if (method.method() == meniskor::Method::Automatic) {
        showAutomatic(static_cast<meniskor::AutomaticMethod&>(method));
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

namespace {

/// The automatic measurement's verdict for the status bar: "Automatic: 85.12° left, 86.01° right, ok
/// (fit 0.12 px, surface tilt 0.50°, Bond number 0.81)" or "... flagged: REASON".
wxString verdict(const meniskor::AutomaticMeasurement& m) {
    const auto angle = [](double a) { return std::isfinite(a) ? wxString::Format("%.2f°", a) : wxString("no angle"); };
    wxString text = "Automatic: " + angle(m.leftAngle) + " left, " + angle(m.rightAngle) + " right, ";
    text += m.ok ? wxString("ok") : "flagged: " + wxString::FromUTF8(m.reason);
    if (std::isfinite(m.rmsPx))
        text += wxString::Format(" (fit %.2f px, surface tilt %.2f°, Bond number %.2f)", m.rmsPx, m.tiltDeg, m.bond);
    return text;
}

}  // namespace

void MainFrame::showAutomatic(meniskor::AutomaticMethod& method) {
    const meniskor::AutomaticMeasurement& measurement = method.measurement();
    leftAngle = measurement.leftAngle;
    rightAngle = measurement.rightAngle;
    // The profile plots belong to the row scan.
    leftProfileView->SetBitmap(wxNullBitmap);
    rightProfileView->SetBitmap(wxNullBitmap);
    showAnnotated(method.annotated());
    statusBar->SetStatusText(verdict(measurement));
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
    imageView->SetBitmap(wxNullBitmap);
    leftProfileView->SetBitmap(wxNullBitmap);
    rightProfileView->SetBitmap(wxNullBitmap);
    imageView->Refresh(true);
}
