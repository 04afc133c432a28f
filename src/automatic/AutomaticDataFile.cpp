/*
 * Writes the text of the automatic data file, a header of "# key = value" lines followed by one
 * row per frame, and reads the region and surface settings back from the same notation.
 * Measurements arrive in pixels: sizeReport and motionInUnits convert them to the report's units,
 * and formatAutomaticDataRow prints what it is given without converting. The header's units, its
 * column names and the row's fields are three separate lists that must stay in the same order.
 */
#include "automatic/AutomaticDataFile.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "core/Text.h"

namespace meniskor {

namespace {

/// The shortest decimal that reads back as `value`, with a point ("300", "10.5"); "nan" for NaN.
std::string shortest(double value) {
    if (!std::isfinite(value)) return formatDecimal(value, 0);
    char text[64];
    // to_chars ignores the locale, so the comma stays free to separate the numbers.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : formatDecimal(value, 6);
}

/// Four numbers separated by commas, each as parseDecimal reads it.
std::optional<std::vector<double>> parseFourNumbers(const std::string& text) {
    std::vector<double> numbers;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // The last piece has no comma after it; npos as the length then takes the rest of the
        // text. An empty piece, as in "1,,3,4", is passed on too and refused as no number.
        const auto number = parseDecimal(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (!number) return std::nullopt;
        numbers.push_back(*number);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The count is checked only after the loop, so "1,2,3" and "1,2,3,4,5" fail here although each
    // piece is a number.
    if (numbers.size() != 4) return std::nullopt;
    return numbers;
}

}  // namespace

std::string formatRegionOfInterest(const cv::Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

std::string formatSurfaceLine(const SurfaceLine& line) {
    return shortest(line.p1.x) + "," + shortest(line.p1.y) + "," + shortest(line.p2.x) + "," + shortest(line.p2.y);
}

std::optional<cv::Rect> parseRegionOfInterest(const std::string& text) {
    const auto n = parseFourNumbers(text);
    if (!n) return std::nullopt;
    // Written as a negated range so that NaN, which fails every comparison, is refused. The limit
    // of 1e9 keeps the casts below within int, and also x + width, at most 2e9. A fraction such as
    // 1.5 differs from its floor and is refused.
    for (double v : *n)
        if (!(v >= 0 && v <= 1e9) || v != std::floor(v)) return std::nullopt;
    if ((*n)[2] < 1 || (*n)[3] < 1) return std::nullopt;
    return cv::Rect(static_cast<int>((*n)[0]), static_cast<int>((*n)[1]), static_cast<int>((*n)[2]),
                    static_cast<int>((*n)[3]));
}

std::optional<SurfaceLine> parseSurfaceLine(const std::string& text) {
    const auto n = parseFourNumbers(text);
    if (!n) return std::nullopt;
    const SurfaceLine line{{(*n)[0], (*n)[1]}, {(*n)[2], (*n)[3]}};
    if (!isUsable(line)) return std::nullopt;
    return line;
}

RowReport sizeReport(const AutomaticMeasurement& measurement, const ReportSettings& settings) {
    // The motion stays at its defaults here; it is converted separately by motionInUnits.
    RowReport report;
    report.size = inUnitsOf(measureDropQuantities(measurement), settings.scale);
    report.apexRadius = lengthInUnitsOf(measurement.r0Px, settings.scale);
    return report;
}

FrameMotion motionInUnits(const FrameMotion& motion, const ReportSettings& settings) {
    // Without a frame rate the factor is 1 and speeds stay per frame. At 52.3 px/mm and 25 frames
    // per second, 0.523 px per frame is 0.01 mm per frame, or 0.25 mm/s.
    const double perFrame = settings.framesPerSecond > 0 ? settings.framesPerSecond : 1.0;
    // The copy carries the phases over unchanged, since they have no unit.
    FrameMotion out = motion;
    for (LineMotion* side : {&out.left, &out.right}) {
        side->position = lengthInUnitsOf(side->position, settings.scale);
        side->speed = lengthInUnitsOf(side->speed, settings.scale) * perFrame;
    }
    return out;
}

std::string formatAutomaticDataHeader(const std::string& videoNameUtf8, const AutomaticSettings& settings,
                                      const ReportSettings& report) {
    std::string header = "# contact angle data for file " + videoNameUtf8 + "\n# method = auto\n";
    if (settings.roi) header += "# roi = " + formatRegionOfInterest(*settings.roi) + "\n";
    if (settings.surface) header += "# surface = " + formatSurfaceLine(*settings.surface) + "\n";
    header += "# scale = " + describeScale(report.scale) + "\n";
    // The window and thresholds come from the constants of ContactLineMotion, so the text follows
    // when they change.
    header += "# motion = a robust line through each side's positions in a centred window of " +
              std::to_string(2 * ContactLineMotion::kHalfWindow + 1) + " frames; pinned within " +
              formatDecimal(ContactLineMotion::kPinnedStandardErrors, 0) +
              " standard errors of the positions' scatter plus " +
              formatDecimal(ContactLineMotion::kPinnedFloorPxPerFrame, 2) + " px per frame\n";
    const LengthUnits units = unitsOf(report.scale);
    const std::string length = units.length, speed = length + (report.framesPerSecond > 0 ? "/s" : "/frame");
    // There are 25 entries, one per column. The contact points stay in px even with a scale, while
    // the sizes and positions after them use the scale's unit.
    header += "# units = -, deg, deg, -, px, deg, -, deg, deg, px, px, px, px, " + length + ", " + length + ", " +
              units.volume + ", " + units.area + ", " + length + ", " + length + ", " + length + ", " + speed + ", " +
              speed + ", -, -, -\n";
    header +=
        "# columns = frame, left, right, ok, rms, tilt, bond, left_error, right_error, left_x, left_y, right_x, "
        "right_y, base, height, volume, area, apex_radius, left_position, right_position, left_speed, right_speed, "
        "left_phase, right_phase, reason\n";
    return header;
}

std::string formatAutomaticDataRow(int frameNumber, const AutomaticMeasurement& m, const RowReport& report) {
    std::string reason = m.reason;
    for (char& c : reason)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    std::string row = std::to_string(frameNumber);
    const auto number = [&row](double value) { row += ", " + formatDecimal(value, 6); };
    number(m.leftAngle);
    number(m.rightAngle);
    row += m.ok ? ", 1" : ", 0";
    // The order here is the order of the header's columns from rms to right_speed.
    for (double value : {m.rmsPx, m.tiltDeg, m.bond, m.leftError, m.rightError, m.leftContact.x, m.leftContact.y,
                         m.rightContact.x, m.rightContact.y, report.size.base, report.size.height, report.size.volume,
                         report.size.area, report.apexRadius, report.motion.left.position, report.motion.right.position,
                         report.motion.left.speed, report.motion.right.speed})
        number(value);
    row +=
        std::string(", ") + linePhaseName(report.motion.left.phase) + ", " + linePhaseName(report.motion.right.phase);
    // The reason may itself contain ", ", so it has to be the last field for a reader to take it
    // whole.
    return row + ", " + reason + "\n";
}

}  // namespace meniskor
