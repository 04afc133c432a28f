/*
 * Shows the summary of one video as a block of text above a plot. Each call to show() summarizes
 * the series again, keeps the result in summary_ and refreshes the title, the text and the plot
 * from the new data. The window is meant to be reused: closing it normally only hides it, and the
 * next show() brings it back.
 */
#include "gui/SummaryWindow.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cmath>

#include "gui/AngleBasePlotPanel.h"

namespace {

/// An angle in degrees with two decimals, or "none".
wxString angle(double degrees) { return std::isfinite(degrees) ? wxString::Format(L"%.2f\u00b0", degrees) : "none"; }

/// A value with its unit, four significant digits, or "none".
wxString quantity(double value, const std::string& unit) {
    // Catches NaN and infinities, so a missing mean reads "none" without a unit.
    if (!std::isfinite(value)) return "none";
    // 12.3456 with the unit "mm" gives "12.35 mm"; without a unit no trailing space is left.
    return wxString::Format("%.4g", value) + (unit.empty() ? wxString() : " " + wxString::FromUTF8(unit));
}

/// "uL" as the data file writes a volume's unit, "µL" for the eye.
std::string shownUnit(const std::string& unit) { return unit == "uL" ? "\u00b5L" : unit; }

}  // namespace

SummaryWindow::SummaryWindow(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, "Summary", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT) {
    auto* panel = new wxPanel(this, wxID_ANY);
    table_ = new wxStaticText(panel, wxID_ANY, wxEmptyString);
    plot = new AngleBasePlotPanel(panel);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(table_, 0, wxEXPAND | wxALL, 8);
    sizer->Add(plot, 1, wxEXPAND | wxALL, 4);
    panel->SetSizer(sizer);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    SetSizer(top);
    Bind(wxEVT_CLOSE_WINDOW, &SummaryWindow::onClose, this);
}

void SummaryWindow::show(const meniskor::AngleSeries& series) {
    // Must come before text(), which reads summary_ and not the series.
    summary_ = meniskor::summarize(series);
    SetTitle("Summary: " + wxString::FromUTF8(summary_.video));
    table_->SetLabel(text());
    plot->show(series);
    // Refits the window and its minimum size to the new text, so a size the user had chosen is not
    // kept.
    GetSizer()->SetSizeHints(this);
    Layout();
    Show();
    Raise();
}

wxString SummaryWindow::text() const {
    const meniskor::VideoSummary& s = summary_;
    // Each side is judged by itself: 85 and NaN give "left 85.00°, right none".
    const auto sides = [](double left, double right) { return "left " + angle(left) + ", right " + angle(right); };
    wxString text;
    text << "Video: " << wxString::FromUTF8(s.video) << "\n";
    text << wxString::Format("Frames: %d, %d judged ok\n", s.frames, s.okFrames);
    text << "Advancing angle: " << sides(s.advancing[0], s.advancing[1])
         << wxString::Format(" (%d and %d frames)\n", s.advancingFrames[0], s.advancingFrames[1]);
    text << "Receding angle: " << sides(s.receding[0], s.receding[1])
         << wxString::Format(" (%d and %d frames)\n", s.recedingFrames[0], s.recedingFrames[1]);
    text << "Hysteresis: " << sides(s.hysteresis[0], s.hysteresis[1]) << "\n";
    text << "Mean base diameter: " << quantity(s.meanBase, s.lengthUnit) << "\n";
    text << "Mean volume: " << quantity(s.meanVolume, shownUnit(s.volumeUnit)) << "\n";
    text << "Scale: " << (s.scale.empty() ? wxString("not said") : wxString::FromUTF8(s.scale));
    return text;
}

// A close that can be refused is turned into hiding, which keeps the window and its contents. One
// that cannot, as when the program is ending, is passed on to the default handling, which destroys
// the window.
void SummaryWindow::onClose(wxCloseEvent& event) {
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    event.Veto();
    Hide();
}
