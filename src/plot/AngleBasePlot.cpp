/*
 * Lays out and draws a scatter chart of contact angle against base diameter with cairo. The
 * constructor does the arithmetic once: font size, margins, the plot area and axis ranges rounded
 * out to whole ticks. The drawing methods then only read those values and place their points
 * through xOfBase and yOfAngle, so axes and markers agree. draw paints the background, sets the
 * font that the text helpers measure with, then draws the axes, the points or a message in their
 * place, and last the title and legend. The PNG writer builds a fresh layout at the image's size
 * and hands its drawing to the shared chart writer.
 */
#include "plot/AngleBasePlot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "plot/PlotDrawing.h"

namespace meniskor {

namespace {

using namespace plot;

// Components run from 0 to 1: 0.62 and 0.451 are 158 and 115 of 255, the values the test compares
// pixels with.
constexpr Colour kAdvancing{0.0, 0.62, 0.451};
constexpr Colour kReceding{0.8, 0.475, 0.655};
constexpr Colour kPinned{0.5, 0.5, 0.5};
constexpr Colour kUnknown{0.8, 0.8, 0.8};
constexpr Colour kTrace{0.75, 0.75, 0.75};

// The points take their colours from here, while the legend names the constants directly, so a new
// phase needs a change in both places.
const Colour& colourOf(LinePhase phase) {
    switch (phase) {
        case LinePhase::Advancing: return kAdvancing;
        case LinePhase::Receding: return kReceding;
        case LinePhase::Pinned: return kPinned;
        // Without a default label, a compiler that checks enum switches can report a phase added
        // later.
        case LinePhase::Unknown: break;
    }
    return kUnknown;
}

/// The range [low, high] widened by a little on both sides (by 1 when it is a single value).
void widen(double& low, double& high, double share, double single) {
    // A share of a zero span would add nothing and leave the axis mapping dividing by zero, so
    // nearly equal values get the fixed amount `single` instead.
    if (high - low < 1e-12) {
        low -= single;
        high += single;
    } else {
        // With a share of 0.04, 60 to 95 gets 1.4 on both sides and becomes 58.6 to 96.4.
        const double pad = share * (high - low);
        low -= pad;
        high += pad;
    }
}

}  // namespace

AngleBasePlot::AngleBasePlot(const AngleSeries& series, double width, double height)
    : series_(series), width_(width), height_(height) {
    // The smaller side decides the font, within 9 to 18 pixels: 900 x 600 gives min(15, 16.7) =
    // 15. The margins below are multiples of it, so they grow with the text.
    fontSize_ = std::clamp(std::min(width / 60.0, height / 36.0), 9.0, 18.0);
    const double fs = fontSize_, row = 1.5 * fs;
    const double top = 1.9 * fs + 0.5 * fs, bottom = 2 * row + 0.4 * fs, left = row + 3.6 * fs, right = 1.5 * fs;
    // At 900 x 600 the area starts at (76.5, 36) and measures 801 x 513. A size smaller than the
    // margins gives zero instead of a negative extent.
    area_ = {left, top, std::max(0.0, width - left - right), std::max(0.0, height - top - bottom)};

    double bLow = std::numeric_limits<double>::infinity(), bHigh = -bLow, aLow = bLow, aHigh = -bLow;
    // Base diameters that do not match the frames one to one are ignored, which leaves hasPoints_
    // false and keeps drawPoints from indexing past their end.
    if (series.base.size() == series.size()) {
        for (size_t i = 0; i < series.size(); ++i) {
            if (!std::isfinite(series.base[i])) continue;
            // A base diameter counts only together with a finite angle, so a frame without angles
            // does not stretch the base axis.
            for (const double a : {series.left[i], series.right[i]}) {
                if (!std::isfinite(a)) continue;
                hasPoints_ = true;
                bLow = std::min(bLow, series.base[i]);
                bHigh = std::max(bHigh, series.base[i]);
                aLow = std::min(aLow, a);
                aHigh = std::max(aHigh, a);
            }
        }
    }
    if (!hasPoints_) {
        // A placeholder range, so that the axes can still be drawn around the message.
        bLow = 0, bHigh = 1, aLow = 0, aHigh = 180;
    } else {
        // A single base of 4 becomes 3.96 to 4.04; the floor of 1e-3 keeps the range open when the
        // base is 0.
        widen(bLow, bHigh, 0.04, std::max(1e-3, 0.01 * std::abs(bLow)));
        widen(aLow, aHigh, 0.04, 5.0);
    }
    // The wanted number of steps follows from the room for labels, one per 7 font sizes: 801 / 105
    // is about 7.6.
    baseStep_ = niceStep(bHigh - bLow, std::clamp(area_.width / (7.0 * fs), 2.0, 12.0));
    // Rounding outwards puts both ends on a tick and keeps the points inside: with a step of 0.2,
    // 3.96 to 5.04 becomes 3.8 to 5.2.
    baseMin_ = std::floor(bLow / baseStep_) * baseStep_;
    baseMax_ = std::ceil(bHigh / baseStep_) * baseStep_;
    angleStep_ = niceStep(aHigh - aLow, std::clamp(area_.height / (3.0 * fs), 2.0, 10.0));
    angleMin_ = std::floor(aLow / angleStep_) * angleStep_;
    angleMax_ = std::ceil(aHigh / angleStep_) * angleStep_;
}

double AngleBasePlot::xOfBase(double base) const {
    return area_.x + (base - baseMin_) / (baseMax_ - baseMin_) * area_.width;
}

// Pixel rows count downwards, so the largest angle maps to the top of the area.
double AngleBasePlot::yOfAngle(double angle) const {
    return area_.y + (angleMax_ - angle) / (angleMax_ - angleMin_) * area_.height;
}

void AngleBasePlot::draw(cairo_t* cr) const {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, width_, height_);
    cairo_fill(cr);
    // With under 20 pixels either way, the chart stays a plain white background.
    if (area_.width < 20 || area_.height < 20) {
        cairo_restore(cr);
        return;
    }
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, fontSize_);
    drawAxes(cr);
    if (hasPoints_) {
        drawPoints(cr);
    } else {
        setColour(cr, kAxisColour);
        showText(cr, "No base diameters: analyse a video with the automatic method", area_.x + area_.width / 2,
                 area_.y + area_.height / 2, 0.5);
    }
    drawTitleAndLegend(cr);
    cairo_restore(cr);
}

void AngleBasePlot::drawPoints(cairo_t* cr) const {
    cairo_save(cr);
    // The clip cuts markers and lines at the axes; the save and restore around it keep it from
    // cutting the title and legend drawn later.
    cairo_rectangle(cr, area_.x, area_.y, area_.width, area_.height);
    cairo_clip(cr);
    const std::vector<double>* angles[2] = {&series_.left, &series_.right};
    const std::vector<LinePhase>* phases[2] = {&series_.leftPhase, &series_.rightPhase};
    // Each side's frames in order, joined by a thin line.
    setColour(cr, kTrace);
    cairo_set_line_width(cr, 1.0);
    for (const auto* a : angles) {
        bool penDown = false;
        for (size_t i = 0; i < series_.size(); ++i) {
            // A missing value lifts the pen, so the line breaks there instead of bridging the gap.
            if (!std::isfinite(series_.base[i]) || !std::isfinite((*a)[i])) {
                penDown = false;
                continue;
            }
            const double x = xOfBase(series_.base[i]), y = yOfAngle((*a)[i]);
            if (penDown)
                cairo_line_to(cr, x, y);
            else
                cairo_move_to(cr, x, y);
            penDown = true;
        }
        cairo_stroke(cr);
    }
    const double radius = 0.3 * fontSize_;
    cairo_set_line_width(cr, std::max(1.0, 0.1 * fontSize_));
    // Markers come in a second pass, so the lines lie beneath them. The right side comes last and
    // covers a left marker at the same spot.
    for (int side = 0; side < 2; ++side) {
        for (size_t i = 0; i < series_.size(); ++i) {
            const double angle = (*angles[side])[i];
            if (!std::isfinite(series_.base[i]) || !std::isfinite(angle)) continue;
            // Phases that do not match the frames in number are not indexed; the points then
            // appear as not judged.
            const LinePhase phase = phases[side]->size() == series_.size() ? (*phases[side])[i] : LinePhase::Unknown;
            setColour(cr, colourOf(phase));
            addMarker(cr, side == 1, xOfBase(series_.base[i]), yOfAngle(angle), radius);
            if (series_.flagged(i))
                cairo_stroke(cr);
            else
                cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

void AngleBasePlot::drawAxes(cairo_t* cr) const {
    const double fs = fontSize_, tick = 0.35 * fs, row = 1.5 * fs;
    const double areaRight = area_.x + area_.width, areaBottom = area_.y + area_.height;
    cairo_set_line_width(cr, 1.0);
    for (const double a : ticksOf(angleMin_, angleMax_, angleStep_)) {
        // A line one pixel wide centred on a half pixel fills exactly one pixel row; on a whole
        // number it would blur over two.
        const double y = std::round(yOfAngle(a)) + 0.5;
        setColour(cr, kGridColour);
        cairo_move_to(cr, area_.x, y);
        cairo_line_to(cr, areaRight, y);
        cairo_stroke(cr);
        setColour(cr, kAxisColour);
        cairo_move_to(cr, area_.x - tick, y);
        cairo_line_to(cr, area_.x, y);
        cairo_stroke(cr);
        showText(cr, tickLabel(a, angleStep_), area_.x - tick - 0.3 * fs, y, 1.0);
    }
    for (const double b : ticksOf(baseMin_, baseMax_, baseStep_)) {
        const double x = std::round(xOfBase(b)) + 0.5;
        setColour(cr, kGridColour);
        cairo_move_to(cr, x, area_.y);
        cairo_line_to(cr, x, areaBottom);
        cairo_stroke(cr);
        setColour(cr, kAxisColour);
        cairo_move_to(cr, x, areaBottom);
        cairo_line_to(cr, x, areaBottom + tick);
        cairo_stroke(cr);
        showText(cr, tickLabel(b, baseStep_), x, areaBottom + tick + 0.6 * row, 0.5);
    }
    const std::string unit = series_.lengthUnit.empty() ? std::string() : " (" + series_.lengthUnit + ")";
    showText(cr, "base diameter" + unit, area_.x + area_.width / 2, areaBottom + tick + 1.55 * row, 0.5);
    cairo_save(cr);
    // Moving the origin to the middle of the axis and turning a quarter to the left makes the
    // centred text read upwards.
    cairo_translate(cr, 0.6 * row, area_.y + area_.height / 2);
    cairo_rotate(cr, -M_PI / 2);
    showText(cr, "contact angle (\u00b0)", 0, 0, 0.5);
    cairo_restore(cr);
    setColour(cr, kAxisColour);
    cairo_rectangle(cr, std::round(area_.x) + 0.5, std::round(area_.y) + 0.5, std::round(area_.width),
                    std::round(area_.height));
    cairo_stroke(cr);
}

void AngleBasePlot::drawTitleAndLegend(cairo_t* cr) const {
    const double fs = fontSize_, y = 0.95 * fs, radius = 0.3 * fs, gap = 0.4 * fs, itemGap = 1.1 * fs;
    struct Item {
        const char* label;
        Colour colour;
        bool square, hollow;
    };
    const Item items[] = {{"advancing", kAdvancing, false, false}, {"receding", kReceding, false, false},
                          {"pinned", kPinned, false, false},       {"left", kAxisColour, false, false},
                          {"right", kAxisColour, true, false},     {"flagged", kAxisColour, false, true}};
    // The legend is laid out from the right end leftwards, hence the reverse loop. What remains of
    // x at the end is the room for the title.
    double x = area_.x + area_.width;
    cairo_set_line_width(cr, std::max(1.0, 0.1 * fs));
    for (auto it = std::rbegin(items); it != std::rend(items); ++it) {
        setColour(cr, kAxisColour);
        showText(cr, it->label, x, y, 1.0);
        // With a font size of 10, a label 30 wide ending at 500 puts its marker's centre at 463
        // and the next label's end at 449.
        x -= textWidth(cr, it->label) + gap + radius;
        setColour(cr, it->colour);
        addMarker(cr, it->square, x, y, radius);
        if (it->hollow)
            cairo_stroke(cr);
        else
            cairo_fill(cr);
        x -= radius + itemGap;
    }
    const std::string title =
        series_.videoName.empty() ? "Angle against base" : "Angle against base: " + series_.videoName;
    // The bold font is set before fitted measures the title, since text widths depend on the
    // current font.
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_source_rgb(cr, 0, 0, 0);
    showText(cr, fitted(cr, title, x - area_.x), area_.x, y, 0.0);
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
}

Status writeAngleBasePlotPng(const std::string& path, const AngleSeries& series, int width, int height) {
    return plot::writeChartPng(path, width, height,
                               [&](cairo_t* cr) { AngleBasePlot(series, width, height).draw(cr); });
}

}  // namespace meniskor
