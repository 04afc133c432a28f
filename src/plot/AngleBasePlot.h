#pragma once

#include <cairo.h>

#include <string>

#include "core/Status.h"
#include "datafile/AngleSeries.h"
#include "plot/AnglePlot.h"

namespace meniskor {

/// The chart of the contact angles against the base diameter, the usual way to read advancing and
/// receding angles: each frame's left angle as a circle and its right angle as a square at the frame's
/// base diameter, coloured by that side's phase (advancing green, receding purple, pinned grey, not judged
/// pale grey), filled for frames judged ok and hollow for flagged ones, each side's frames joined in order
/// by a thin line. The base axis is in the data file's length unit, the angle axis in degrees; a title
/// names the video and a legend the colours and shapes. Without base diameters it says so.
///
/// One object is the layout for one size, drawn onto any cairo context (an image, an SVG file, the
/// window's own), like AnglePlot.
class AngleBasePlot {
public:
    /// Lays the chart out for `width` x `height` pixels. `series` must outlive the object and stay
    /// unchanged while it is used.
    AngleBasePlot(const AngleSeries& series, double width, double height);

    /// Draws the whole chart, background included, from (0, 0) to (width, height). Leaves the context's
    /// state as it found it.
    void draw(cairo_t* cr) const;

    /// Whether the series has a frame with a base diameter and an angle to show.
    bool hasPoints() const { return hasPoints_; }
    /// The area inside the axes where the points are drawn.
    const PlotRect& area() const { return area_; }
    /// The x pixel of a base diameter and the y pixel of an angle in degrees.
    double xOfBase(double base) const;
    double yOfAngle(double angle) const;

private:
    void drawAxes(cairo_t* cr) const;
    void drawPoints(cairo_t* cr) const;
    void drawTitleAndLegend(cairo_t* cr) const;

    const AngleSeries& series_;
    double width_, height_;
    double fontSize_;
    PlotRect area_;
    bool hasPoints_ = false;
    double baseMin_ = 0, baseMax_ = 1, baseStep_ = 0.1, angleMin_ = 0, angleMax_ = 180, angleStep_ = 10;
};

/// Writes the chart of `series` as a PNG image of `width` x `height` pixels (200 to 20000 each), whole or
/// not at all.
/// @return a failure naming the file
Status writeAngleBasePlotPng(const std::string& path, const AngleSeries& series, int width, int height);

}  // namespace meniskor
