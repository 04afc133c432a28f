#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Status.h"

/// What the charts of src/plot share: colours, axis ticks, text and markers on a cairo context, and the
/// writing of a chart into a PNG or SVG file.
namespace meniskor::plot {

struct Colour {
    double r, g, b;
};

// Blue and vermillion stay apart for the common colour-vision deficiencies.
constexpr Colour kBlue{0.0, 0.447, 0.698};
constexpr Colour kVermillion{0.835, 0.369, 0.0};
constexpr Colour kFlagColour{0.86, 0.12, 0.12};
constexpr Colour kAxisColour{0.25, 0.25, 0.25};
constexpr Colour kGridColour{0.88, 0.88, 0.88};
constexpr const char* kFontFamily = "sans-serif";

void setColour(cairo_t* cr, const Colour& c, double alpha = 1.0);

/// A step of 1, 2 or 5 times a power of ten that divides `span` into about `count` parts.
double niceStep(double span, double count);

/// The tick values of [low, high] at multiples of `step`.
std::vector<double> ticksOf(double low, double high, double step);

/// A tick label with as many decimals as the step needs, in the process locale.
std::string tickLabel(double value, double step);

/// Draws `text` with its reference point at (x, y): `align` 0 puts its left end there, 0.5 its middle,
/// 1 its right end; the text is centred vertically on y.
void showText(cairo_t* cr, const std::string& text, double x, double y, double align);

/// The width of `text` in the current font, pixels.
double textWidth(cairo_t* cr, const std::string& text);

/// Adds a marker's path centred on (x, y): a circle, or a square as large to the eye.
void addMarker(cairo_t* cr, bool square, double x, double y, double radius);

/// `text` shortened with an ellipsis to fit `room` pixels in the current font (whole UTF-8 characters).
std::string fitted(cairo_t* cr, std::string text, double room);

/// Writes a chart that `draw` draws onto a context of `width` x `height` as a PNG image (pixels) or an
/// SVG drawing (points), 200 to 20000 each way, whole or not at all (AtomicFileWriter).
/// @return a failure naming the file
/// `chunksAfterHeader`: whole PNG chunks (length, type, data, checksum) put right after the header chunk,
/// such as the text chunks that mark a plot as the program's.
Status writeChartPng(const std::string& path, int width, int height, const std::function<void(cairo_t*)>& draw,
                     const std::string& chunksAfterHeader = std::string());
Status writeChartSvg(const std::string& path, int width, int height, const std::function<void(cairo_t*)>& draw);

}  // namespace meniskor::plot
