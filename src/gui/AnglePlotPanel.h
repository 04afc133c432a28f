#pragma once

#include <wx/image.h>
#include <wx/panel.h>

#include <functional>

#include "datafile/AngleSeries.h"
#include "plot/AnglePlot.h"

/// The window's chart of the contact angles against the frame number (meniskor::AnglePlot, drawn with
/// the toolkit's graphics context, which is cairo's): it fills in while Analyze Movie runs, shows a data
/// file, follows the shown frame, names a point's values when the mouse rests on it, and selects a
/// frame when clicked.
class AnglePlotPanel : public wxPanel {
public:
    explicit AnglePlotPanel(wxWindow* parent);

    /// The series shown; change it through the functions below so that the view follows.
    const meniskor::AngleSeries& series() const { return series_; }
    /// Shows `series` (replacing what was shown); the frame axis spans at least frames 1 to `frames`.
    void show(meniskor::AngleSeries series, int frames);
    /// Starts an empty series for an analysis of `frames` frames (0: unknown) at `framesPerSecond`.
    void startAnalysis(const std::string& videoName, int frames, double framesPerSecond);
    /// Adds the next analysed frame (redrawn at the next refresh()).
    void append(int frame, double left, double right) { series_.append(frame, left, right); }
    /// Adds the next frame of an automatic analysis, with its verdict.
    void append(int frame, double left, double right, bool ok, std::string reason) {
        series_.append(frame, left, right, ok, std::move(reason));
    }
    /// Marks the frame the window shows (0: none) and redraws.
    void setSelectedFrame(int frame);
    /// Redraws now.
    void refresh();

    /// The chart at the panel's size, as it is drawn, for saving and for tests.
    wxImage snapshot() const;

    /// Called with the frame the user clicked.
    std::function<void(int frame)> onFrameChosen;

private:
    meniskor::AnglePlotView view() const;
    void onPaint(wxPaintEvent& event);
    void onMotion(wxMouseEvent& event);
    void onLeave(wxMouseEvent& event);
    void onClick(wxMouseEvent& event);

    meniskor::AngleSeries series_;
    int frames_ = 0;
    int selectedFrame_ = 0;
    std::optional<meniskor::PlotPoint> hovered_;
};
