#pragma once

#include <wx/image.h>
#include <wx/panel.h>

#include "datafile/AngleSeries.h"

/// The window's chart of the contact angles against the base diameter (meniskor::AngleBasePlot, drawn with
/// the toolkit's graphics context, which is cairo's), each side's phase in its colour.
class AngleBasePlotPanel : public wxPanel {
public:
    explicit AngleBasePlotPanel(wxWindow* parent);

    /// The series shown.
    const meniskor::AngleSeries& series() const { return series_; }
    /// Shows `series`, replacing what was shown.
    void show(meniskor::AngleSeries series);

    /// The chart at the panel's size, as it is drawn, for tests and screenshots.
    wxImage snapshot() const;

private:
    void onPaint(wxPaintEvent& event);

    meniskor::AngleSeries series_;
};
