/*
 * Builds the text of an automatic measurement's data file: header lines that start with # and
 * record the settings, and one comma-separated row per frame. Both functions return finished lines
 * ending in a newline and leave the writing to the caller. The header's column list and the row's
 * field order must change together.
 */
#include "core/AutoDataFile.h"

#include <charconv>
#include <cmath>

#include "core/Text.h"

namespace meniskor {

namespace {

/// The shortest decimal that reads back as `value`, with a point ("300", "10.5"); "nan" for NaN.
std::string shortest(double value) {
    if (!std::isfinite(value)) return formatDecimal(value, 0);
    char text[64];
    // Without a precision argument to_chars gives the shortest text that reads back exactly,
    // whatever the locale. It writes no terminator, so the string is built from the range.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : formatDecimal(value, 6);
}

}  // namespace

std::string formatAutoDataHeader(const std::string& videoNameUtf8, const AutoSettings& settings) {
    std::string header = "# contact angle data for file " + videoNameUtf8 + "\n# method = auto\n";
    if (settings.roi) {
        const cv::Rect& r = *settings.roi;
        header += "# roi = " + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
                  std::to_string(r.height) + "\n";
    }
    if (settings.surface) {
        const SurfaceLine& s = *settings.surface;
        header += "# surface = " + shortest(s.p1.x) + "," + shortest(s.p1.y) + "," + shortest(s.p2.x) + "," +
                  shortest(s.p2.y) + "\n";
    }
    header += "# columns = frame, left, right, ok, rms, tilt, bond, reason\n";
    return header;
}

std::string formatAutoDataRow(int frameNumber, const AutoMeasurement& m) {
    std::string reason = m.reason;
    // Control characters, line breaks included, become spaces so that a row stays on one line. The
    // cast keeps UTF-8 bytes from 0x80 up from comparing as negative and being blanked. Commas
    // stay, so reason runs to the end of the line.
    for (char& c : reason)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return std::to_string(frameNumber) + ", " + formatDecimal(m.leftAngle, 6) + ", " + formatDecimal(m.rightAngle, 6) +
           ", " + (m.ok ? "1" : "0") + ", " + formatDecimal(m.rmsPx, 6) + ", " + formatDecimal(m.tiltDeg, 6) + ", " +
           formatDecimal(m.bond, 6) + ", " + reason + "\n";
}

}  // namespace meniskor
