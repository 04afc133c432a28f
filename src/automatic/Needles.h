#pragma once

#include <opencv2/core.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace meniskor {

/// A needle (or another narrow dark bar) that enters the image from its top border.
struct Needle {
    double left = 0.0;    ///< leftmost column of the bar, pixels
    double right = 0.0;   ///< rightmost column + 1, pixels
    double bottom = 0.0;  ///< the row below its lowest removed row, pixels
    /// The bar's own edges, pixels: the median of its rows' first and last column + 1. Where it enters a
    /// drop, the liquid drawn up its sides widens its last rows (`left` and `right` take them in), unevenly
    /// where the drop's ends differ. NaN when not measured (then `left` and `right` stand for them).
    double shaftLeft = std::numeric_limits<double>::quiet_NaN();
    double shaftRight = std::numeric_limits<double>::quiet_NaN();
    /// The middle of the shaft where it ends (at `bottom`), pixels: the line through its rows' middles (those
    /// clear of the liquid drawn up its sides) followed down, so that a needle seen tilted (a camera not
    /// quite level) gives the axis where it meets the drop. NaN when not measured.
    double shaftBottomMiddle = std::numeric_limits<double>::quiet_NaN();

    /// The middle of its shaft where it ends, pixels.
    double middle() const {
        if (std::isfinite(shaftBottomMiddle)) return shaftBottomMiddle;
        return std::isfinite(shaftLeft) && std::isfinite(shaftRight) ? 0.5 * (shaftLeft + shaftRight)
                                                                     : 0.5 * (left + right);
    }
    /// Half the width of its shaft, pixels.
    double halfWidth() const {
        return std::isfinite(shaftLeft) && std::isfinite(shaftRight) ? 0.5 * (shaftRight - shaftLeft)
                                                                     : 0.5 * (right - left);
    }
};

/// Removes from a dark mask (CV_8UC1, non-zero = dark) every narrow dark bar that enters from the top (its
/// first row within the top 8 rows or 1/30 of the height, nothing dark above it): row by row downwards,
/// as long as its width stays within 1.5 times its width at the top (plus 3 pixels). A bar that starts below
/// the top row must keep that width for at least 6 rows: the top of a drop there is not a needle.
/// A bar that widens into a drop is cut where it widens; dark regions at the top wider than a quarter of
/// the image are left alone.
/// @return the bars removed
std::vector<Needle> removeNeedles(cv::Mat& mask);

/// The needle that holds the drop whose box is `drop`: one that enters it from above (reaches within two
/// rows of its top and overlaps its columns), if any.
std::optional<Needle> holdingNeedle(const std::vector<Needle>& needles, const cv::Rect& drop);

/// Removes from a dark mask every straight bar that enters from the bottom border, as a needle's
/// reflection in a mirror does: from its run on the bottom row (at most an eighth of the image wide)
/// upwards as long as its width stays within `tolerancePx` of that run's width. Only a bar at least twice
/// as long as it is wide (and 10 rows) is removed: the bottom of a drop's reflection cut off by the border
/// changes its width sooner.
/// @return the number of bars removed
int removeNeedleReflections(cv::Mat& mask, double tolerancePx);

}  // namespace meniskor
