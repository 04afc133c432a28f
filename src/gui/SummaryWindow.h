#pragma once

#include <wx/frame.h>

#include "analysis/VideoSummary.h"
#include "datafile/AngleSeries.h"

class AngleBasePlotPanel;
class wxStaticText;

/// A window beside the main one that shows what an automatic analysis of a video found as a whole: the
/// summary (meniskor::summarize: frames, advancing and receding angles of each side and their hysteresis,
/// mean base diameter and volume, the scale) above the chart of the angles against the base diameter.
/// Closing it hides it; the main window shows it again after the next analysis (or File, Summary).
class SummaryWindow : public wxFrame {
public:
    explicit SummaryWindow(wxWindow* parent);

    /// Shows the summary and the chart of `series` (a data file as read back).
    void show(const meniskor::AngleSeries& series);

    /// The summary shown.
    const meniskor::VideoSummary& summary() const { return summary_; }
    /// The summary as the window writes it, one "label: value" line each, numbers in the process locale:
    /// "Advancing angle: left 95.02°, right 94.98° (40 and 41 frames)".
    wxString text() const;

    AngleBasePlotPanel* plot = nullptr;  ///< the angles against the base diameter

private:
    void onClose(wxCloseEvent& event);

    meniskor::VideoSummary summary_;
    wxStaticText* table_ = nullptr;
};
