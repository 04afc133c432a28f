// What Analyze Movie reports beyond the angles with the automatic method: the scale of its data file
// (Method, Scale...) and the summary window of its advancing and receding angles (File, Summary).
#include <wx/log.h>
#include <wx/menu.h>

#include "analysis/VideoScale.h"
#include "gui/MainFrame.h"
#include "gui/SummaryWindow.h"

// A request cannot change under a running analysis, so the command does nothing then. Otherwise
// the prompt opens with the stored request as text, and scaleRequest changes only once the new
// text has parsed. No scale is worked out here: prepareReport does that from the stored request.
void MainFrame::onScale(wxCommandEvent&) {
    if (analysisRunning_) return;
    const std::optional<wxString> typed =
        askText(this,
                "The scale of the automatic method's data file (empty: lengths in pixels):\n"
                "pixels per millimetre, such as 52.3, or the outer diameter of the needle\n"
                "in the drop in millimetres, such as needle 0.51 (its width is measured in\n"
                "the first frames when the movie is analysed)",
                "Scale", wxString::FromUTF8(meniskor::formatScaleRequest(scaleRequest)));
    if (!typed) return;
    // An empty text still goes to the parser, as the prompt offers it for lengths in pixels; only
    // a prompt that returned nothing ends the command silently.
    const auto request = meniskor::parseScaleRequest(typed->ToStdString(wxConvUTF8));
    if (!request) {
        wxLogError(
            "'%s' is no scale: it needs pixels per millimetre (52.3) or the needle's diameter in millimetres "
            "(needle 0.51), with a decimal point.",
            *typed);
        return;
    }
    scaleRequest = *request;
    wxLogStatus(this, "%s",
                request->kind == meniskor::ScaleRequest::Kind::None
                    ? wxString("Scale: none, lengths in pixels")
                    : "Scale: " + wxString::FromUTF8(meniskor::formatScaleRequest(*request)));
}

// Fills the report part of the choice for the automatic method; another method passes with its
// choice untouched. False means that no scale was found and that the error is already logged. The
// frame rate is set even then.
bool MainFrame::prepareReport(meniskor::MethodChoice& choice) {
    if (choice.method != meniskor::Method::Automatic) return true;
    choice.report.framesPerSecond = capture.info().framesPerSecond;
    const meniskor::Status found = meniskor::findScale(capture, scaleRequest, autoSettings, choice.report.scale);
    if (!found) wxLogError("%s", wxString::FromUTF8(found.reason()) + ".");
    return found.ok();
}

void MainFrame::showSummary(const meniskor::AngleSeries& series) {
    if (!summaryWindow) summaryWindow = new SummaryWindow(this);
    summaryWindow->show(series);
}

// The window exists only after showSummary has been given a first series, so a null pointer means
// there is nothing to show.
void MainFrame::onShowSummary(wxCommandEvent&) {
    if (!summaryWindow) {
        wxLogError("No summary yet: run Analyze Movie with the automatic method first.");
        return;
    }
    summaryWindow->Show();
    // Show does not bring forward a window that is already visible behind others, so Raise
    // follows.
    summaryWindow->Raise();
}
