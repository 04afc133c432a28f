/*
 * Reads a length scale request from text, writes it back as text, and turns it into pixels per
 * millimetre for a video. A request is empty, a scale given outright, or a needle diameter; only
 * the last needs frames, whose measured needle widths are combined into one.
 */
#include "analysis/VideoScale.h"

#include <cmath>
#include <vector>

#include "automatic/NeedleWidth.h"
#include "core/Numeric.h"
#include "core/Text.h"

namespace meniskor {

namespace {

/// The text without blanks at either end.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/// A positive number of at most 1e6 followed by nothing or by `unit` (blanks between allowed).
std::optional<double> numberWithUnit(std::string text, const std::string& unit) {
    text = trimmed(text);
    // Strips the unit only where a number could stand before it: "12.5 px/mm" becomes "12.5", and
    // a plain "12.5" passes as it is.
    if (text.size() > unit.size() && text.compare(text.size() - unit.size(), unit.size(), unit) == 0)
        text = trimmed(text.substr(0, text.size() - unit.size()));
    const auto number = parseDecimal(text);
    // Written as !(x > 0) so that NaN is refused along with zero and negative numbers.
    if (!number || !(*number > 0) || *number > 1e6) return std::nullopt;
    return number;
}

/// The shortest decimal that reads back as `value`.
std::string shortest(double value) {
    std::string text = formatDecimal(value, 17);
    // Tries more decimals until the text reads back as the same double: 12.5 fails with none and
    // stops at one.
    for (int decimals = 0; decimals <= 17; ++decimals) {
        text = formatDecimal(value, decimals);
        if (parseDecimal(text) == value) break;
    }
    return text;
}

}  // namespace

std::optional<ScaleRequest> parseScaleRequest(const std::string& text) {
    const std::string t = trimmed(text);
    // Empty text is a valid request for no scale; nullopt is kept for text that cannot be read.
    if (t.empty()) return ScaleRequest{};
    static const std::string kNeedle = "needle";
    if (t.compare(0, kNeedle.size(), kNeedle) == 0) {
        const auto diameter = numberWithUnit(t.substr(kNeedle.size()), "mm");
        if (!diameter) return std::nullopt;
        return ScaleRequest{ScaleRequest::Kind::NeedleDiameter, *diameter};
    }
    const auto scale = numberWithUnit(t, "px/mm");
    if (!scale) return std::nullopt;
    return ScaleRequest{ScaleRequest::Kind::PxPerMm, *scale};
}

std::string formatScaleRequest(const ScaleRequest& request) {
    switch (request.kind) {
        case ScaleRequest::Kind::None: return {};
        case ScaleRequest::Kind::PxPerMm: return shortest(request.value) + " px/mm";
        case ScaleRequest::Kind::NeedleDiameter: return "needle " + shortest(request.value) + " mm";
    }
    return {};
}

Status findScale(FrameSource& source, const ScaleRequest& request, const AutomaticSettings& settings,
                 LengthScale& out) {
    switch (request.kind) {
        case ScaleRequest::Kind::None: out = LengthScale{}; return {};
        case ScaleRequest::Kind::PxPerMm: out = LengthScale::given(request.value); return {};
        case ScaleRequest::Kind::NeedleDiameter: break;
    }
    std::vector<double> widths;
    // Holds the earliest reason for failure: an unreadable first frame, or else the first frame
    // whose needle could not be measured.
    Status first = Status::failure("its first frame cannot be read");
    for (int index = 0; index < kNeedleFrames; ++index) {
        const cv::Mat* frame = source.frame(index);
        // A video shorter than kNeedleFrames is no error; the widths found so far are used.
        if (!frame) break;
        if (index == 0) first = Status();
        NeedleWidth width;
        const Status found = measureNeedleWidth(*frame, settings.roi, width);
        if (found)
            widths.push_back(width.widthPx);
        else if (first)
            first = found;
    }
    if (widths.empty()) return Status::failure("The needle's width cannot be measured in the video: " + first.reason());
    // The median keeps a single badly measured frame from shifting the scale.
    out = LengthScale::fromNeedle(median(widths), request.value);
    return {};
}

}  // namespace meniskor
