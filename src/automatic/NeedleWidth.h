#pragma once

#include <opencv2/core.hpp>

#include <optional>

#include "core/Status.h"

namespace meniskor {

/// A needle's outer width as one frame shows it.
struct NeedleWidth {
    /// The width across the needle's axis, pixels (> 0): the median over the rows measured.
    double widthPx = 0.0;
    /// The rows measured (at least kMinNeedleRows).
    int rows = 0;
    /// The tilt of the needle's axis from vertical, degrees, positive when its lower end lies further right.
    double axisTiltDeg = 0.0;
};

/// Fewest rows of a needle that measureNeedleWidth measures.
constexpr int kMinNeedleRows = 10;

/// Measures the width of the needle that enters a frame from its top border (or the top of the region):
/// the longest narrow dark bar there (removeNeedles on the frame's dark pixels, Otsu's split of its grey
/// levels). In each row of the bar's upper three quarters (clear of the meniscus where it meets a drop),
/// the width is the bar's darkness summed across the row, each pixel's darkness (background − level) /
/// (background − needle): the width that the pixels' coverage adds up to, which blur, the anti-aliasing
/// of the edges and a pixel grid that cuts the needle anywhere leave unchanged. The background is taken on
/// both sides of the bar, the needle's level in its middle. The median over the rows, turned across the
/// needle's axis (a straight line through the rows' centres), is the width.
/// @param frame  CV_8UC3 (BGR) or CV_8UC1
/// @param roi    the region searched (clipped to the frame); none: the whole frame
/// @return a failure that says why when no needle is found or fewer than kMinNeedleRows of its rows can be
///         measured; `out` is then left as it was
Status measureNeedleWidth(const cv::Mat& frame, const std::optional<cv::Rect>& roi, NeedleWidth& out);

}  // namespace meniskor
