#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "classic/RowScan.h"

namespace meniskor {

/// Maps a side's (column, height) points to the pixels of its profile plot.
///
/// The smallest traced column lies on the left border (x 0), the largest on the right border (x w);
/// height 0 lies on the bottom border (y h) and each height step is the whole number of pixels
/// h / n, so with more rows than pixels every point lies on the bottom border. When all traced columns
/// are equal, or there are none, every point lies on the vertical centre line (x w / 2). Positions are
/// truncated toward zero and clamped to ±kPlotCoordinateLimit, so no value outside the int range is
/// ever converted.
class ProfilePlotMapping {
public:
    static constexpr int kPlotCoordinateLimit = 1 << 20;

    /// @param columns   the side's traced columns (pixels)
    /// @param fitRows   n, the number of rows of the traced band, at least 1
    /// @param plotSize  the plot's size in pixels
    ProfilePlotMapping(const std::vector<double>& columns, int fitRows, cv::Size plotSize);

    /// The plot pixel of column `column` (image pixels) at height `height` (rows).
    cv::Point map(double column, double height) const;

    double columnMin() const { return columnMin_; }
    double columnMax() const { return columnMax_; }

private:
    double columnMin_ = 1e30;
    double columnMax_ = 1e-30;
    double scaleX_ = 0.0;  // plot pixels per image column; 0 when the columns span nothing
    double scaleY_ = 0.0;  // plot pixels per row of height, a whole number
    cv::Size size_;
};

/// What one profile plot shows, in plot pixels: a dot for every traced point and the fitted curve as
/// a polyline through the heights from the lowest to the highest traced row (no segment with one row).
struct ProfilePlot {
    std::vector<cv::Point> dots;
    std::vector<cv::Point> curve;
};

/// Computes the plot of one side for a plot of `plotSize` pixels.
void makeProfilePlot(const SideMeasurement& side, cv::Size plotSize, ProfilePlot& out);

}  // namespace meniskor
