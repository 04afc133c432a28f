#pragma once

#include <wx/panel.h>

#include "automatic/AutomaticMeasurer.h"

class wxStaticText;
class wxToggleButton;
class wxButton;

/// The automatic method's results at a glance, in the place of the row scan's sliders: the left and the
/// right angle with their uncertainty in a large font (and the model that gave each, when said), the
/// verdict and its reason, the surface's tilt, the Bond number, the fit's residual and the frame they
/// belong to; a legend of the overlay's colours; and the buttons that draw on the frame (the surface
/// line, the region of interest) and clear what is drawn.
class ResultsPanel : public wxPanel {
public:
    explicit ResultsPanel(wxWindow* parent);

    /// Shows the measurement of frame `frameNumber` (from 1) of `frameCount` (0: unknown); `analysing`
    /// while Analyze Movie measures it.
    void show(const meniskor::AutomaticMeasurement& measurement, int frameNumber, int frameCount, bool analysing);
    /// Shows that frame `frameNumber` was not measured, and why (UTF-8).
    void showNotMeasured(const std::string& reason, int frameNumber, int frameCount);
    /// Shows nothing measured.
    void clear();

    wxStaticText* leftCaption = nullptr;          ///< "Left angle"
    wxStaticText* leftValue = nullptr;            ///< the left angle, large
    wxStaticText* leftModel = nullptr;            ///< the model that gave the left angle
    wxStaticText* rightCaption = nullptr;         ///< "Right angle"
    wxStaticText* rightValue = nullptr;           ///< the right angle, large
    wxStaticText* rightModel = nullptr;           ///< the model that gave the right angle
    wxStaticText* verdict = nullptr;              ///< "ok", "flagged" or "not measured"
    wxStaticText* reason = nullptr;               ///< why the frame is flagged or not measured
    wxStaticText* tilt = nullptr;                 ///< the surface's tilt
    wxStaticText* bond = nullptr;                 ///< the Bond number
    wxStaticText* residual = nullptr;             ///< the fit's residual
    wxStaticText* frameText = nullptr;            ///< which frame the results belong to
    wxToggleButton* drawSurfaceButton = nullptr;  ///< ID_DRAW_SURFACE: drag on the frame to draw the line
    wxToggleButton* drawRegionButton = nullptr;   ///< ID_DRAW_REGION: drag on the frame to draw the region
    wxButton* clearDrawnButton = nullptr;         ///< ID_CLEAR_DRAWN: clears what the drawing mode draws

private:
    void setFrame(int frameNumber, int frameCount, bool analysing);
    void setVerdict(const wxString& word, const wxColour& colour, const wxString& why);
};
