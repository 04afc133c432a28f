/*
 * Supplies the chart's drawing tools, such as axis steps, tick labels, placed text and markers,
 * and turns a drawing callback into a PNG or SVG file. Both writers check the size, let the
 * callback draw onto a cairo surface, collect the encoded bytes in a string and hand them to
 * writeWhole. The target file is therefore not touched until drawing and encoding have succeeded.
 */
#include "plot/PlotDrawing.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "datafile/AtomicFileWriter.h"

namespace meniskor::plot {

void setColour(cairo_t* cr, const Colour& c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Rounds span / count up to 1, 2, 5 or 10 times a power of ten, so the span holds no more than
// count steps. A span of 180 with count 8 gives 22.5, thus 2.25 tens, and the step 50.
double niceStep(double span, double count) {
    const double raw = span / std::max(1.0, count);
    // Written as a negation so that NaN also ends up here, along with zero and negative spans.
    if (!(raw > 0) || !std::isfinite(raw)) return 1.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / magnitude;
    return (r <= 1.0 ? 1.0 : r <= 2.0 ? 2.0 : r <= 5.0 ? 5.0 : 10.0) * magnitude;
}

std::vector<double> ticksOf(double low, double high, double step) {
    std::vector<double> ticks;
    // The first multiple of step at or above low: 7 with step 5 gives 10. The small allowance
    // keeps a tick that rounding puts just above a whole multiple.
    const double first = std::ceil(low / step - 1e-9) * step;
    for (int i = 0; i < 1000; ++i) {
        // Multiplying afresh avoids the error that repeated adding would build up; the loop's
        // limit bounds the list at 1000 ticks.
        const double value = first + i * step;
        if (value > high + step * 1e-9) break;
        // A tiny negative remainder would be labelled "-0", so it becomes a true zero.
        ticks.push_back(std::abs(value) < step * 1e-9 ? 0.0 : value);
    }
    return ticks;
}

std::string tickLabel(double value, double step) {
    // Just enough decimals to tell neighbouring ticks apart: none from step 1 upwards, 1 for 0.5,
    // 2 for 0.01.
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void showText(cairo_t* cr, const std::string& text, double x, double y, double align) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    // An align of 0 starts the text at x, 0.5 centres it and 1 ends it there. Using the font's
    // height, not the text's, keeps labels on one baseline: ascent 10 and descent 4 put it 3 below
    // y.
    cairo_move_to(cr, x - align * extents.x_advance, y + (font.ascent - font.descent) / 2.0);
    cairo_show_text(cr, text.c_str());
}

double textWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// Only extends the current path; the caller strokes or fills it, so many markers can share one
// call.
void addMarker(cairo_t* cr, bool square, double x, double y, double radius) {
    if (square) {
        cairo_rectangle(cr, x - radius * 0.85, y - radius * 0.85, radius * 1.7, radius * 1.7);
    } else {
        // Without a new sub-path, the arc would be joined to the previous point by a line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
    }
}

std::string fitted(cairo_t* cr, std::string text, double room) {
    const std::string ellipsis = "\u2026";
    if (textWidth(cr, text) <= room) return text;
    // Each pass ends on a whole UTF-8 character. For a last letter C3 B6, the first pop takes B6
    // and the final check takes C3; half a character would put the cairo context into an error
    // state.
    while (!text.empty() && textWidth(cr, text + ellipsis) > room) {
        text.pop_back();
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80)) text.pop_back();
    }
    // If nothing fits, the ellipsis is returned alone, even when it is wider than the room.
    return text + ellipsis;
}

namespace {

constexpr int kMinimumSize = 200, kMaximumSize = 20000;

// Cairo delivers the output in pieces, so each call appends to the string behind closure.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

Status checkSize(const std::string& path, int width, int height) {
    if (width >= kMinimumSize && width <= kMaximumSize && height >= kMinimumSize && height <= kMaximumSize)
        return Status();
    return Status::failure("Cannot write the plot '" + path + "': its size must lie between " +
                           std::to_string(kMinimumSize) + " and " + std::to_string(kMaximumSize) +
                           " pixels each way, not " + std::to_string(width) + "x" + std::to_string(height));
}

Status writeWhole(const std::string& path, const std::string& bytes) {
    AtomicFileWriter writer;
    if (Status s = writer.open(path); !s) return s;
    if (Status s = writer.write(bytes); !s) return s;
    // Reached only after open and write have both succeeded.
    return writer.commit();
}

Status cairoFailure(const std::string& path, cairo_status_t status) {
    return Status::failure("Cannot draw the plot '" + path + "': " + cairo_status_to_string(status));
}

}  // namespace

// The chunks are inserted as given, so they must be complete, with length, type and checksum.
Status writeChartPng(const std::string& path, int width, int height, const std::function<void(cairo_t*)>& draw,
                     const std::string& chunksAfterHeader) {
    if (Status s = checkSize(path, width, height); !s) return s;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    // A surface that could not be created also shows up here, because its error passes to the
    // context.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    std::string png;
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png_stream(surface, appendToString, &png);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) return cairoFailure(path, status);
    if (!chunksAfterHeader.empty()) {
        // A PNG begins with its signature and its header chunk (length, type, 13 bytes of data, checksum).
        constexpr size_t kSignatureSize = 8, kHeaderChunkSize = 4 + 4 + 13 + 4;
        if (png.size() < kSignatureSize + kHeaderChunkSize ||
            png.compare(0, kSignatureSize, "\x89PNG\r\n\x1a\n") != 0 || png.compare(kSignatureSize + 4, 4, "IHDR") != 0)
            return Status::failure("Cannot draw the plot '" + path + "': the image library wrote no PNG");
        // Goes in at byte 33: the header chunk has to stay first, and the new chunks come before
        // the image data.
        png.insert(kSignatureSize + kHeaderChunkSize, chunksAfterHeader);
    }
    return writeWhole(path, png);
}

Status writeChartSvg(const std::string& path, int width, int height, const std::function<void(cairo_t*)>& draw) {
    if (Status s = checkSize(path, width, height); !s) return s;
    std::string svg;
    cairo_surface_t* surface = cairo_svg_surface_create_for_stream(appendToString, &svg, width, height);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    // Finishing sends the rest of the document to svg, so the surface's status is read only
    // afterwards, to include errors from that last output.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) return cairoFailure(path, status);
    return writeWhole(path, svg);
}

}  // namespace meniskor::plot
