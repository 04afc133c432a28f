#pragma once

#include <cairo.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/Status.h"
#include "datafile/AngleSeries.h"

namespace meniskor {

/// The side of the drop that an angle belongs to.
enum class AngleSide { Left, Right };

/// One measured point of the chart: a frame's angle on one side.
struct PlotPoint {
    size_t index = 0;                  ///< the frame's index in the series, 0 to size()-1
    int frame = 0;                     ///< its frame number
    AngleSide side = AngleSide::Left;  ///< the side
    double angle = 0.0;                ///< the angle in degrees (finite)
};

/// What the chart shows beyond the series itself; the window sets these, files use the defaults.
struct AnglePlotView {
    /// The frame axis spans at least firstFrame to lastFrame (the window sets the video's frames while
    /// an analysis fills the series in); 0 and 0: the series' frames alone.
    int firstFrame = 0, lastFrame = 0;
    /// A frame marked by a vertical line (the frame the window shows); 0 for none.
    int selectedFrame = 0;
    /// A point drawn with a ring around it (the point under the mouse); nothing for none.
    std::optional<PlotPoint> highlighted;
};

/// A rectangle in the chart's pixels; x to the right, y downwards, (0, 0) the chart's top left corner.
struct PlotRect {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    bool contains(double px, double py) const { return px >= x && px <= x + width && py >= y && py <= y + height; }
};

/// The chart of the contact angles against the frame number: the left and the right angle as two
/// coloured curves with a legend, the frame axis below, a time axis (seconds) above when the series
/// knows its frame rate, the angle axis (degrees) on the left, flagged frames as pale red bands, and a
/// title naming the video. Non-finite angles are gaps in the curves.
///
/// One object is the layout for one size: it maps frames and angles to pixels and back, which the window
/// needs for hovering and clicking, and draws onto any cairo context (an image, an SVG file, or the
/// window's own: wxGraphicsContext::GetNativeContext() on GTK). The layout does not depend on the
/// context, so a mouse position maps to what the same object drew.
class AnglePlot {
public:
    /// Lays the chart out for `width` x `height` pixels (any size; below about 200 x 120 the chart has
    /// no room for its plot area and draws only its background). `series` must outlive the object and
    /// stay unchanged while it is used.
    AnglePlot(const AngleSeries& series, double width, double height, AnglePlotView view = {});

    /// Draws the whole chart, background included, onto `cr` from (0, 0) to (width, height) in the
    /// context's current user space. Leaves the context's state as it found it.
    void draw(cairo_t* cr) const;

    /// The area inside the axes where the data is drawn.
    const PlotRect& area() const { return area_; }
    /// The frame axis' range (frames, a little wider than the frames shown) and the angle axis' range
    /// (degrees, from tick to tick).
    double frameMin() const { return frameMin_; }
    double frameMax() const { return frameMax_; }
    double angleMin() const { return angleMin_; }
    double angleMax() const { return angleMax_; }

    /// The x pixel of a frame number (fractional frames allowed) and the y pixel of an angle in degrees.
    double xOfFrame(double frame) const;
    double yOfAngle(double angle) const;
    /// The frame under pixel column `px`: the nearest whole frame, at least the first and at most the
    /// last frame of the series and the view; nothing when (px, py) lies outside the plot area.
    std::optional<int> frameAt(double px, double py) const;
    /// The measured point nearest to (px, py) within `radius` pixels, or nothing when there is none.
    std::optional<PlotPoint> nearestPoint(double px, double py, double radius = 6.0) const;

    /// The font size of the labels in pixels, chosen from the chart's size (9 to 18).
    double fontSize() const { return fontSize_; }

private:
    void drawCurve(cairo_t* cr, const std::vector<double>& angles, bool markers) const;
    void drawAxes(cairo_t* cr) const;
    void drawTitleAndLegend(cairo_t* cr) const;

    const AngleSeries& series_;
    double width_, height_;
    AnglePlotView view_;
    double fontSize_;
    PlotRect area_;
    int firstFrame_ = 1, lastFrame_ = 1;  // the frames of the series and the view, without the margins
    double frameMin_ = 0, frameMax_ = 1, angleMin_ = 0, angleMax_ = 180;
    double angleStep_ = 10;
};

/// What the window shows for a hovered point: "frame 12 (0.44 s): left 85.12°", with ", flagged:
/// REASON" for a flagged frame; numbers in the process locale.
std::string describePoint(const AngleSeries& series, const PlotPoint& point);

/// Writes the chart of `series` as a PNG image of `width` x `height` pixels (200 to 20000 each), with no
/// display needed. The file is written whole or not at all (AtomicFileWriter). The image carries the
/// text chunk "Software" = kAnglePlotSoftware (and "Title" naming the video when the series names one),
/// by which isAnglePlotPng knows it later.
/// @return a failure naming the file ("Cannot write to file '/x/drop.angles.png': Permission denied")
Status writeAnglePlotPng(const std::string& path, const AngleSeries& series, int width, int height);

/// The text of the "Software" chunk of every PNG image that writeAnglePlotPng writes.
inline constexpr const char* kAnglePlotSoftware = "Meniskor";

/// Whether the file at `path` is a PNG image that writeAnglePlotPng wrote: a PNG whose text chunk
/// "Software" (before its image data, with a correct checksum) reads kAnglePlotSoftware. False for a
/// missing or unreadable file, any other image (a photograph of the drop) and any other file; only
/// such a file may be replaced by a new plot unasked.
bool isAnglePlotPng(const std::string& path);

/// Writes the chart as an SVG drawing of `width` x `height` points (200 to 20000 each), as
/// writeAnglePlotPng does.
Status writeAnglePlotSvg(const std::string& path, const AngleSeries& series, int width, int height);

/// The chart's image that meniskor-analyze --plot writes beside a data file: the data file's path with
/// ".angles.png" in place of its ".txt" ("drop.txt" -> "drop.angles.png", "drop.auto.txt" ->
/// "drop.auto.angles.png"), a name that no photograph or video of the drop is likely to have.
std::string plotPathForDataFile(const std::string& dataPath);

}  // namespace meniskor
