#pragma once

#include <optional>
#include <string>

#include "automatic/AutomaticMeasurer.h"
#include "automatic/DropQuantities.h"
#include "core/Status.h"
#include "video/FrameSource.h"

namespace meniskor {

/// How the user asks for a video's length scale: none (lengths in pixels), pixels per millimetre, or the
/// outer diameter of the needle seen in the frames.
struct ScaleRequest {
    enum class Kind {
        None,            ///< no scale
        PxPerMm,         ///< `value` pixels per millimetre
        NeedleDiameter,  ///< the needle's outer diameter is `value` millimetres
    };
    Kind kind = Kind::None;
    double value = 0.0;  ///< > 0 and finite for PxPerMm and NeedleDiameter
};

/// Reads a scale request as the window's Method, Scale... takes it: empty for none, "52.3" or "52.3 px/mm"
/// for pixels per millimetre, "needle 0.51" or "needle 0.51 mm" for a needle's outer diameter in
/// millimetres. Numbers with a decimal point, positive, at most 1e6. Blanks around the words are ignored.
/// Nothing for any other text.
std::optional<ScaleRequest> parseScaleRequest(const std::string& text);

/// A request as parseScaleRequest reads it: "", "52.3 px/mm", "needle 0.51 mm".
std::string formatScaleRequest(const ScaleRequest& request);

/// Frames whose needle width findScale measures (the first ones of the video).
constexpr int kNeedleFrames = 5;

/// The length scale that `request` gives for the video of `source` (open): none, the pixels per
/// millimetre given, or the needle's width (measureNeedleWidth in the region of `settings`) in the first
/// kNeedleFrames frames (fewer in a shorter video), the median of the frames' widths, over its diameter.
/// Reads those frames from `source`.
/// @return for a needle, a failure when no frame shows one, with the first frame's reason ("The needle's
///         width cannot be measured in the video: No needle found: ..."); `out` is then left as it was
Status findScale(FrameSource& source, const ScaleRequest& request, const AutomaticSettings& settings, LengthScale& out);

}  // namespace meniskor
