/*
 * Reduces a video's frame-by-frame angles, line phases and sizes to one set of figures and writes
 * them as a CSV line. A single pass over the rows sorts the values of the ok frames into lists by
 * side and phase; medians of the angles and means of the sizes follow. A figure that cannot be had
 * is NaN from the lists to the written row. The header and the row list their columns separately,
 * so a column has to be added to both at the same place.
 */
#include "analysis/VideoSummary.h"

#include <cmath>
#include <vector>

#include "core/Numeric.h"
#include "core/Text.h"

namespace meniskor {

namespace {

/// A CSV field: as it is, or in double quotes with quotes doubled where it holds a comma, a quote or a
/// line break.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        // Puts the second quote in front of the one from the text: a "b" becomes "a ""b""".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

/// The mean of the finite values, NaN for none.
double meanOf(const std::vector<double>& values) {
    double sum = 0;
    int count = 0;
    // A value that is not finite is left out of the count as well as the sum: 4, NaN and 5 give 9
    // / 2 = 4.5.
    for (double v : values)
        if (std::isfinite(v)) sum += v, ++count;
    return count > 0 ? sum / count : VideoSummary::kNaN;
}

/// The pixels per millimetre at the start of a scale's description ("52.3 px/mm (given)"), NaN for none.
double pxPerMmOf(const std::string& scale) {
    // In "52.3 px/mm (given)" the unit is found at 4 and the four characters before it are parsed;
    // "none: lengths in pixels" has no such unit.
    const size_t unit = scale.find(" px/mm");
    if (unit == std::string::npos) return VideoSummary::kNaN;
    const auto value = parseDecimal(scale.substr(0, unit));
    return value ? *value : VideoSummary::kNaN;
}

}  // namespace

VideoSummary summarize(const AngleSeries& series) {
    VideoSummary s;
    s.video = series.videoName;
    s.frames = static_cast<int>(series.size());
    s.lengthUnit = series.lengthUnit;
    s.volumeUnit = series.volumeUnit;
    s.scale = series.scale;
    s.pxPerMm = pxPerMmOf(series.scale);
    std::vector<double> advancing[2], receding[2], base, volume;
    const std::vector<double>* angles[2] = {&series.left, &series.right};
    const std::vector<LinePhase>* phases[2] = {&series.leftPhase, &series.rightPhase};
    for (size_t i = 0; i < series.size(); ++i) {
        // Asks for the verdicts before reading one; a series without them adds nothing here and
        // counts only in the total.
        if (!series.hasFlags() || !series.ok[i]) continue;
        ++s.okFrames;
        // An empty list means that the series has no such column. A NaN inside a column is stored
        // and dropped later by meanOf.
        if (!series.base.empty()) base.push_back(series.base[i]);
        if (!series.volume.empty()) volume.push_back(series.volume[i]);
        for (int side = 0; side < 2; ++side) {
            if (phases[side]->empty()) continue;
            const double angle = (*angles[side])[i];
            // Skipped before sorting, so the frame counts below include only frames that gave an
            // angle. Pinned and unknown phases go into neither list.
            if (!std::isfinite(angle)) continue;
            const LinePhase phase = (*phases[side])[i];
            if (phase == LinePhase::Advancing) advancing[side].push_back(angle);
            if (phase == LinePhase::Receding) receding[side].push_back(angle);
        }
    }
    for (int side = 0; side < 2; ++side) {
        s.advancingFrames[side] = static_cast<int>(advancing[side].size());
        s.recedingFrames[side] = static_cast<int>(receding[side].size());
        s.advancing[side] = median(advancing[side]);
        s.receding[side] = median(receding[side]);
        // NaN in either median carries over; with medians 95 and 61 the result is 34.
        s.hysteresis[side] = s.advancing[side] - s.receding[side];
    }
    s.meanBase = meanOf(base);
    s.meanVolume = meanOf(volume);
    return s;
}

std::string summaryHeader() {
    return "video,frames,ok_frames,advancing_left,advancing_right,receding_left,receding_right,hysteresis_left,"
           "hysteresis_right,advancing_frames_left,advancing_frames_right,receding_frames_left,"
           "receding_frames_right,base_mean,base_unit,volume_mean,volume_unit,px_per_mm,scale\n";
}

std::string formatSummaryRow(const VideoSummary& s) {
    std::string row = csvField(s.video) + "," + std::to_string(s.frames) + "," + std::to_string(s.okFrames);
    for (double v : {s.advancing[0], s.advancing[1], s.receding[0], s.receding[1], s.hysteresis[0], s.hysteresis[1]})
        row += "," + formatDecimal(v, 6);
    for (int n : {s.advancingFrames[0], s.advancingFrames[1], s.recedingFrames[0], s.recedingFrames[1]})
        row += "," + std::to_string(n);
    row += "," + formatDecimal(s.meanBase, 6) + "," + csvField(s.lengthUnit) + "," + formatDecimal(s.meanVolume, 6) +
           "," + csvField(s.volumeUnit) + "," + formatDecimal(s.pxPerMm, 6) + "," + csvField(s.scale);
    return row + "\n";
}

}  // namespace meniskor
