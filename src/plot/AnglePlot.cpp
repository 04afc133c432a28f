/*
 * Draws the left and right contact angles over the frame numbers with cairo, answers which frame
 * or point lies at a pixel, and writes the chart to PNG or SVG. The constructor fixes the font,
 * plot area and axis ranges; drawing and hit testing share the mappings xOfFrame and yOfAngle, so
 * a lookup matches what is seen. draw works in layers: axes, flag bands, selected frame, curves,
 * markers, highlight, then title and legend outside the clip. The PNG writer embeds a text chunk
 * that isAnglePlotPng later looks for, so both must build the same bytes.
 */
#include "plot/AnglePlot.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "datafile/DataFile.h"
#include "plot/PlotDrawing.h"

namespace meniskor {

namespace {

using namespace plot;

constexpr Colour kLeftColour = kBlue;
constexpr Colour kRightColour = kVermillion;
// Low enough for the grid, drawn before the bands, to show through.
constexpr double kFlagAlpha = 0.16;

// Only adds the shape to the current path; the caller sets the colour and fills, so many markers
// can share one fill.
void drawMarker(cairo_t* cr, AngleSide side, double x, double y, double radius) {
    addMarker(cr, side == AngleSide::Right, x, y, radius);
}

}  // namespace

// The view can widen the frame range but not narrow it, and its selected and highlighted marks are
// used in draw alone.
AnglePlot::AnglePlot(const AngleSeries& series, double width, double height, AnglePlotView view)
    : series_(series), width_(width), height_(height), view_(view) {
    fontSize_ = std::clamp(std::min(width / 60.0, height / 36.0), 9.0, 18.0);
    const double fs = fontSize_, row = 1.5 * fs;
    const bool timeAxis = series.framesPerSecond > 0;
    // The time axis needs two rows above the area for its labels and title: at a font size of 15
    // the top margin is 73.5 pixels with it and 36 without.
    const double top = 1.9 * fs + (timeAxis ? 2 * row : 0.5 * fs);
    const double bottom = 2 * row + 0.4 * fs;
    const double left = row + 3.6 * fs;
    const double right = 1.5 * fs;
    area_ = {left, top, std::max(0.0, width - left - right), std::max(0.0, height - top - bottom)};

    // Frames: the series' and the view's, with a little room at both ends for the markers.
    double first = std::numeric_limits<double>::infinity(), last = -first;
    for (const int frame : series.frames) {
        first = std::min(first, double(frame));
        last = std::max(last, double(frame));
    }
    // Frames 10 to 20 with a view of 1 to 50 give an axis for 1 to 50, so the scale can stay the
    // same while a series is still short.
    if (view.firstFrame > 0 || view.lastFrame > 0) {
        first = std::min(first, double(view.firstFrame));
        last = std::max(last, double(view.lastFrame));
    }
    // No frames and no view leave the infinities in place, which must not reach the integer casts
    // below.
    if (!std::isfinite(first)) first = last = 1;
    // The unpadded ends are kept for frameAt, which must not answer with a frame from the padding.
    firstFrame_ = static_cast<int>(first);
    lastFrame_ = static_cast<int>(last);
    // Frames 1 to 101 get 2 at both ends, 1 to 11 get the minimum of 0.5. A single frame gets 1,
    // since a range of zero would make xOfFrame divide by zero.
    const double framePad = first == last ? 1.0 : std::max(0.5, 0.02 * (last - first));
    frameMin_ = first - framePad;
    frameMax_ = last + framePad;

    // Angles: the finite ones, widened to whole ticks.
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const auto* angles : {&series.left, &series.right})
        for (const double a : *angles)
            if (std::isfinite(a)) {
                low = std::min(low, a);
                high = std::max(high, a);
            }
    if (!std::isfinite(low)) {
        // Without a finite angle the axis shows 0 to 180, so the empty chart still has a scale.
        low = 0;
        high = 180;
    } else if (high - low < 1e-9) {
        // Equal angles have no span to take a share of; a fixed 5 degrees keeps the range open.
        low -= 5;
        high += 5;
    } else {
        // Angles from 60 to 95 are padded by 1.05 to 58.95 to 96.05; with a step of 10 the axis
        // then runs from 50 to 100.
        const double pad = 0.03 * (high - low);
        low -= pad;
        high += pad;
    }
    // The wanted number of steps allows 3 font sizes of height for a label, within 2 to 10.
    angleStep_ = niceStep(high - low, std::clamp(area_.height / (3.0 * fs), 2.0, 10.0));
    angleMin_ = std::floor(low / angleStep_) * angleStep_;
    angleMax_ = std::ceil(high / angleStep_) * angleStep_;
}

double AnglePlot::xOfFrame(double frame) const {
    return area_.x + (frame - frameMin_) / (frameMax_ - frameMin_) * area_.width;
}

// Pixel rows count downwards, so the largest angle is at the top of the area.
double AnglePlot::yOfAngle(double angle) const {
    return area_.y + (angleMax_ - angle) / (angleMax_ - angleMin_) * area_.height;
}

// Inverts xOfFrame and rounds to the nearest frame number, which need not occur in the series when
// that has gaps.
std::optional<int> AnglePlot::frameAt(double px, double py) const {
    if (!area_.contains(px, py) || area_.width <= 0) return std::nullopt;
    const double frame = frameMin_ + (px - area_.x) / area_.width * (frameMax_ - frameMin_);
    // With frames 1 to 101 the axis starts at -1, so a position at the left edge is clamped to
    // frame 1.
    return static_cast<int>(std::clamp(std::round(frame), double(firstFrame_), double(lastFrame_)));
}

// Compares squared distances, starting from the squared radius, so a point exactly on the radius
// still counts and no root is needed.
std::optional<PlotPoint> AnglePlot::nearestPoint(double px, double py, double radius) const {
    std::optional<PlotPoint> best;
    double bestDistance = radius * radius;
    for (size_t i = 0; i < series_.size(); ++i) {
        const double dx = xOfFrame(series_.frames[i]) - px;
        // Skips a frame too far off sideways before its angles are mapped. The loop goes on
        // instead of stopping, so it does not rely on ascending frames.
        if (std::abs(dx) > radius) continue;
        for (const AngleSide side : {AngleSide::Left, AngleSide::Right}) {
            const double angle = side == AngleSide::Left ? series_.left[i] : series_.right[i];
            if (!std::isfinite(angle)) continue;
            const double dy = yOfAngle(angle) - py;
            const double distance = dx * dx + dy * dy;
            // On a tie the later candidate wins: where both sides have the same angle, the right
            // one is returned, which is also the marker drawn on top.
            if (distance <= bestDistance) {
                bestDistance = distance;
                best = PlotPoint{i, series_.frames[i], side, angle};
            }
        }
    }
    return best;
}

void AnglePlot::draw(cairo_t* cr) const {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, width_, height_);
    cairo_fill(cr);
    if (area_.width < 20 || area_.height < 20) {
        cairo_restore(cr);
        return;
    }
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, fontSize_);
    drawAxes(cr);

    // This inner save limits the clip to the plot's contents; the title and legend lie above the
    // area and would otherwise be cut away.
    cairo_save(cr);
    cairo_rectangle(cr, area_.x, area_.y, area_.width, area_.height);
    cairo_clip(cr);
    // Flagged frames: one band over each run of consecutive flagged frames.
    setColour(cr, kFlagColour, kFlagAlpha);
    for (size_t i = 0; i < series_.size(); ++i) {
        if (!series_.flagged(i)) continue;
        size_t end = i;
        // Neighbours in the series must also have consecutive frame numbers: flagged frames 5, 6
        // and 9 give one band from 4.5 to 6.5 and another from 8.5 to 9.5.
        while (end + 1 < series_.size() && series_.flagged(end + 1) &&
               series_.frames[end + 1] == series_.frames[end] + 1)
            ++end;
        const double x0 = xOfFrame(series_.frames[i] - 0.5), x1 = xOfFrame(series_.frames[end] + 0.5);
        // A band narrower than a pixel is widened to one about its centre: 100 to 100.2 is drawn
        // from 99.6 to 100.6.
        const double w = std::max(1.0, x1 - x0);
        cairo_rectangle(cr, (x0 + x1 - w) / 2, area_.y, w, area_.height);
        i = end;
    }
    // One fill for the whole path tints overlapping bands once; separate fills would darken the
    // overlap.
    cairo_fill(cr);
    if (view_.selectedFrame > 0) {
        const double x = std::round(xOfFrame(view_.selectedFrame)) + 0.5;
        setColour(cr, kAxisColour, 0.7);
        cairo_set_line_width(cr, 1.0);
        const double dash[] = {4.0, 3.0};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_move_to(cr, x, area_.y);
        cairo_line_to(cr, x, area_.y + area_.height);
        cairo_stroke(cr);
        // The dash pattern belongs to the context's state, so without this reset the curves would
        // be dashed too.
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    const double pixelsPerFrame = area_.width / (frameMax_ - frameMin_);
    // Below 5 pixels per frame the markers would crowd the curve, so they are left out and
    // drawCurve shows isolated points itself.
    const bool markers = pixelsPerFrame >= 5.0;
    setColour(cr, kLeftColour);
    drawCurve(cr, series_.left, markers);
    setColour(cr, kRightColour);
    drawCurve(cr, series_.right, markers);
    if (markers) {
        // At most 0.3 of the frame spacing, so circles of neighbouring frames stay apart: at 7.7
        // pixels per frame and a font size of 15 the radius is 2.31, not 4.2.
        const double radius = std::min(0.28 * fontSize_, 0.3 * pixelsPerFrame);
        for (const AngleSide side : {AngleSide::Left, AngleSide::Right}) {
            const std::vector<double>& angles = side == AngleSide::Left ? series_.left : series_.right;
            setColour(cr, side == AngleSide::Left ? kLeftColour : kRightColour);
            for (size_t i = 0; i < series_.size(); ++i)
                if (std::isfinite(angles[i]))
                    drawMarker(cr, side, xOfFrame(series_.frames[i]), yOfAngle(angles[i]), radius);
            cairo_fill(cr);
        }
    }
    if (view_.highlighted) {
        const PlotPoint& p = *view_.highlighted;
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1.5);
        cairo_new_sub_path(cr);
        // The ring is about twice as wide as the largest marker, so it surrounds the point without
        // hiding it.
        cairo_arc(cr, xOfFrame(p.frame), yOfAngle(p.angle), 0.55 * fontSize_, 0, 2 * M_PI);
        cairo_stroke(cr);
    }
    cairo_restore(cr);

    drawTitleAndLegend(cr);
    cairo_restore(cr);
}

// Points are gathered per pixel column and written to the path when the column ends, so the path
// grows with the chart's width and not with the number of frames. A non-finite angle breaks the
// curve; a jump in frame numbers alone does not.
void AnglePlot::drawCurve(cairo_t* cr, const std::vector<double>& angles, bool markers) const {
    // Many frames to a pixel column: each column draws its first, lowest, highest and last point, which
    // looks the same as every point and keeps every spike.
    const double lineWidth = std::max(1.5, 0.12 * fontSize_);
    cairo_set_line_width(cr, lineWidth);
    // Round joins keep sharp turns from growing long mitred tips that would look like larger
    // angles.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    std::vector<std::pair<double, double>> dots;  // runs of one column, which a stroke does not show
    bool penDown = false, columnOpen = false;
    int runColumns = 0;
    // The low and high values are pixel rows, so lowY is the upper end on the chart, the column's
    // largest angle.
    double columnIndex = 0, columnX = 0, firstY = 0, lowY = 0, highY = 0, lastY = 0;
    int inColumn = 0;
    const auto flushColumn = [&] {
        if (!columnOpen) return;
        // The first column of a run starts a new piece of the path; later ones continue it.
        if (penDown) {
            cairo_line_to(cr, columnX, firstY);
        } else {
            cairo_move_to(cr, columnX, firstY);
            penDown = true;
        }
        // Rows 50, 20, 80 and 60 in one column draw 50, 20, 80, 60. With 50, 20, 30, 80, 60 the 30
        // is dropped, as the line from 20 to 80 covers it.
        if (inColumn > 1) {
            cairo_line_to(cr, columnX, lowY);
            cairo_line_to(cr, columnX, highY);
            cairo_line_to(cr, columnX, lastY);
        }
        ++runColumns;
        columnOpen = false;
    };
    const auto endRun = [&] {
        flushColumn();
        // A lone point leaves just a move in the path, which strokes to nothing. Its dot sits
        // midway between the column's extremes; with markers on, the marker shows the point
        // already.
        if (runColumns == 1 && !markers) dots.emplace_back(columnX, (lowY + highY) / 2);
        penDown = false;
        runColumns = 0;
    };
    for (size_t i = 0; i < series_.size(); ++i) {
        if (!std::isfinite(angles[i])) {
            endRun();
            continue;
        }
        const double x = xOfFrame(series_.frames[i]), y = yOfAngle(angles[i]);
        // Positions 100.2 and 100.9 share column 100, while 101.1 opens the next. The comparison
        // is with the open column alone, so the frames need to be in order for a column to be
        // gathered whole.
        if (columnOpen && std::floor(x) == columnIndex) {
            lowY = std::min(lowY, y);
            highY = std::max(highY, y);
            lastY = y;
            ++inColumn;
            continue;
        }
        flushColumn();
        columnOpen = true;
        columnIndex = std::floor(x);
        columnX = x;
        firstY = lowY = highY = lastY = y;
        inColumn = 1;
    }
    // The last column is still open after the loop and would be missing without this.
    endRun();
    cairo_stroke(cr);
    // The dots wait until the stroke has consumed the curve's path; added earlier, the fill would
    // also fill the area enclosed by the curve.
    for (const auto& [x, y] : dots) {
        // Without a new sub-path, cairo would join each circle to the one before by a line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, lineWidth, 0, 2 * M_PI);
    }
    cairo_fill(cr);
}

void AnglePlot::drawAxes(cairo_t* cr) const {
    const double fs = fontSize_, tick = 0.35 * fs, row = 1.5 * fs;
    const double areaRight = area_.x + area_.width, areaBottom = area_.y + area_.height;
    cairo_set_line_width(cr, 1.0);

    // Angle axis: grid, ticks, labels.
    const std::vector<double> angleTicks = ticksOf(angleMin_, angleMax_, angleStep_);
    for (const double a : angleTicks) {
        // The half pixel centres a line of width 1 on a pixel row, which keeps it sharp.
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

    // Frame axis.
    const double frameStep =
        std::max(1.0, niceStep(frameMax_ - frameMin_, std::clamp(area_.width / (7.0 * fs), 2.0, 12.0)));
    // The step is at least 1, because labels between two frames would name no frame.
    for (const double f : ticksOf(frameMin_, frameMax_, frameStep)) {
        const double x = std::round(xOfFrame(f)) + 0.5;
        setColour(cr, kGridColour);
        cairo_move_to(cr, x, area_.y);
        cairo_line_to(cr, x, areaBottom);
        cairo_stroke(cr);
        setColour(cr, kAxisColour);
        cairo_move_to(cr, x, areaBottom);
        cairo_line_to(cr, x, areaBottom + tick);
        cairo_stroke(cr);
        showText(cr, tickLabel(f, frameStep), x, areaBottom + tick + 0.6 * row, 0.5);
    }
    showText(cr, "frame", area_.x + area_.width / 2, areaBottom + tick + 1.55 * row, 0.5);

    // Time axis along the top, when the frame rate is known.
    if (series_.framesPerSecond > 0) {
        const double t0 = series_.secondsOf(frameMin_), t1 = series_.secondsOf(frameMax_);
        const double timeStep = niceStep(t1 - t0, std::clamp(area_.width / (7.0 * fs), 2.0, 12.0));
        for (const double t : ticksOf(t0, t1, timeStep)) {
            // Frame 1 is at 0 s, so at 25 frames per second the tick for 2 s stands at frame 51.
            const double x = std::round(xOfFrame(1.0 + t * series_.framesPerSecond)) + 0.5;
            cairo_move_to(cr, x, area_.y - tick);
            cairo_line_to(cr, x, area_.y);
            cairo_stroke(cr);
            showText(cr, tickLabel(t, timeStep), x, area_.y - tick - 0.5 * row, 0.5);
        }
        showText(cr, "time (s)", area_.x + area_.width / 2, area_.y - tick - 1.45 * row, 0.5);
    }

    // The angle axis' title, turned to run upwards.
    cairo_save(cr);
    cairo_translate(cr, 0.6 * row, area_.y + area_.height / 2);
    cairo_rotate(cr, -M_PI / 2);
    showText(cr, "contact angle (\u00b0)", 0, 0, 0.5);
    cairo_restore(cr);

    // The border comes last, over the ends of the grid lines.
    setColour(cr, kAxisColour);
    cairo_rectangle(cr, std::round(area_.x) + 0.5, std::round(area_.y) + 0.5, std::round(area_.width),
                    std::round(area_.height));
    cairo_stroke(cr);
}

void AnglePlot::drawTitleAndLegend(cairo_t* cr) const {
    const double fs = fontSize_, y = 0.95 * fs;
    const double swatch = 1.8 * fs, gap = 0.4 * fs, itemGap = 1.1 * fs;

    // The legend, from the right end of the plot area leftwards.
    struct Item {
        std::string label;
        int kind;  // 0 left curve, 1 right curve, 2 flagged band
    };
    std::vector<Item> items = {{"left", 0}, {"right", 1}};
    // The entry for flagged frames appears only when the series has flags, which leaves more room
    // for the title otherwise.
    if (series_.hasFlags()) items.push_back({"flagged", 2});
    double x = area_.x + area_.width;
    // Items are placed from right to left, so the reverse loop makes them read in the order of the
    // list.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        setColour(cr, kAxisColour);
        const double w = textWidth(cr, it->label);
        showText(cr, it->label, x, y, 1.0);
        // x is now the swatch's left edge. With a font size of 10, a label 30 wide ending at 500
        // has its swatch from 448 to 466, and the next label ends at 437.
        x -= w + gap + swatch;
        if (it->kind == 2) {
            setColour(cr, kFlagColour, kFlagAlpha * 2);
            cairo_rectangle(cr, x, y - 0.5 * fs, swatch, fs);
            cairo_fill(cr);
        } else {
            const AngleSide side = it->kind == 0 ? AngleSide::Left : AngleSide::Right;
            setColour(cr, side == AngleSide::Left ? kLeftColour : kRightColour);
            cairo_set_line_width(cr, std::max(1.5, 0.12 * fs));
            cairo_move_to(cr, x, y);
            cairo_line_to(cr, x + swatch, y);
            cairo_stroke(cr);
            drawMarker(cr, side, x + swatch / 2, y, 0.28 * fs);
            cairo_fill(cr);
        }
        x -= itemGap;
    }

    // The title, shortened when it would run into the legend.
    const double room = x - area_.x;
    const std::string title = series_.videoName.empty() ? "Contact angles" : "Contact angles: " + series_.videoName;
    // fitted measures with the current font, so the bold face must be set first.
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_source_rgb(cr, 0, 0, 0);
    showText(cr, fitted(cr, title, room), area_.x, y, 0.0);
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
}

// Gives, for example, "frame 7: right 81.50°, flagged: " and the reason; the time in seconds is
// added when the frame rate is known.
std::string describePoint(const AngleSeries& series, const PlotPoint& point) {
    char text[160];
    const char* side = point.side == AngleSide::Left ? "left" : "right";
    if (series.framesPerSecond > 0)
        std::snprintf(text, sizeof text, "frame %d (%.3f s): %s %.2f\u00b0", point.frame, series.secondsOf(point.frame),
                      side, point.angle);
    else
        std::snprintf(text, sizeof text, "frame %d: %s %.2f\u00b0", point.frame, side, point.angle);
    std::string description = text;
    // The point carries an index from an earlier lookup, so it is checked against this series. The
    // reasons have a check of their own, as their list may be shorter.
    if (point.index < series.size() && series.flagged(point.index)) {
        description += ", flagged";
        if (point.index < series.reasons.size() && !series.reasons[point.index].empty())
            description += ": " + series.reasons[point.index];
    }
    return description;
}

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
// The length is given apart because sizeof would also count the literal's closing zero and yield
// 9.
constexpr size_t kPngSignatureSize = 8;

// PNG stores its numbers with the highest byte first: 300 becomes 0, 0, 1, 44.
void appendBigEndian(std::string& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
}

// Each byte is widened to 32 unsigned bits before the shift; as a plain int, a first byte of 128
// or more would be shifted into the sign.
uint32_t readBigEndian(const unsigned char* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
}

/// The checksum of a PNG chunk: CRC-32 over its type and data.
uint32_t chunkChecksum(const std::string& typeAndData) {
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(typeAndData.data()), static_cast<uInt>(typeAndData.size())));
}

/// A whole PNG chunk of this type and data.
std::string pngChunk(const char* type, const std::string& data) {
    const std::string typeAndData = type + data;
    std::string chunk;
    // The length counts the data alone, without type and checksum, whereas the checksum covers
    // type and data.
    appendBigEndian(chunk, static_cast<uint32_t>(data.size()));
    chunk += typeAndData;
    appendBigEndian(chunk, chunkChecksum(typeAndData));
    return chunk;
}

/// The text chunks of a plot: "Software" (Latin-1 text) and, for a series that names its video, "Title"
/// (international text, for a name in UTF-8).
std::string plotTextChunks(const AngleSeries& series) {
    // The zero between keyword and text is added as a character, since a string built from a
    // literal would end at it. isAnglePlotPng compares this data byte for byte, so a change here
    // makes it miss new plots.
    std::string chunks = pngChunk("tEXt", std::string("Software") + '\0' + kAnglePlotSoftware);
    if (!series.videoName.empty()) {
        // keyword, no compression (flag and method 0), no language tag, no translated keyword, text
        const std::string title =
            std::string("Title") + '\0' + '\0' + '\0' + '\0' + '\0' + "Contact angles of " + series.videoName;
        chunks += pngChunk("iTXt", title);
    }
    return chunks;
}

}  // namespace

Status writeAnglePlotPng(const std::string& path, const AngleSeries& series, int width, int height) {
    return plot::writeChartPng(
        path, width, height, [&](cairo_t* cr) { AnglePlot(series, width, height).draw(cr); }, plotTextChunks(series));
}

// Walks the chunks up to the image data and looks for the text that plotTextChunks writes. A file
// that cannot be opened, has another signature or ends early gives false.
bool isAnglePlotPng(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bool found = false;
    unsigned char head[8];
    if (std::fread(head, 1, kPngSignatureSize, file) == kPngSignatureSize &&
        std::memcmp(head, kPngSignature, kPngSignatureSize) == 0) {
        // The chunks before the image data, each: length, type, data, checksum.
        while (!found && std::fread(head, 1, 8, file) == 8) {
            const uint32_t length = readBigEndian(head);
            const std::string type(reinterpret_cast<const char*>(head) + 4, 4);
            // The search stops at the image data, so the text is found only ahead of it. A length
            // over 0x7FFFFFFF exceeds what PNG allows and ends the search too.
            if (type == "IDAT" || type == "IEND" || length > 0x7FFFFFFF) break;
            if (type != "tEXt" || length > 4096) {
                // Skips the data and the 4 bytes of checksum behind it. Seeking past the end may
                // succeed, but the next read then comes up short and ends the loop.
                if (std::fseek(file, static_cast<long>(length) + 4, SEEK_CUR) != 0) break;
                continue;
            }
            // Data and checksum are read in one go; the checksum is taken from the end before the
            // resize cuts it off.
            std::string data(length + 4, '\0');
            if (std::fread(data.data(), 1, data.size(), file) != data.size()) break;
            const uint32_t checksum = readBigEndian(reinterpret_cast<const unsigned char*>(data.data()) + length);
            data.resize(length);
            found =
                chunkChecksum(type + data) == checksum && data == std::string("Software") + '\0' + kAnglePlotSoftware;
        }
    }
    std::fclose(file);
    return found;
}

// Takes no text chunks, so an SVG does not carry the mark that isAnglePlotPng looks for.
Status writeAnglePlotSvg(const std::string& path, const AngleSeries& series, int width, int height) {
    return plot::writeChartSvg(path, width, height, [&](cairo_t* cr) { AnglePlot(series, width, height).draw(cr); });
}

// "run.txt" gives "run.angles.png", while "run.dat" gives "run.dat.angles.png". The match is
// case-sensitive, so "run.TXT" keeps its ending. The size is tested first because on a shorter
// path the subtraction would wrap around.
std::string plotPathForDataFile(const std::string& dataPath) {
    const bool txt = dataPath.size() >= 4 && dataPath.compare(dataPath.size() - 4, 4, ".txt") == 0;
    return (txt ? dataPath.substr(0, dataPath.size() - 4) : dataPath) + ".angles.png";
}

}  // namespace meniskor
