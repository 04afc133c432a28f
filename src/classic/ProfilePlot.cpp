/*
 * Turns one side's traced points and fitted parabola into pixel positions for drawing.
 * makeProfilePlot empties the output, scales a mapping to the side's traced columns and row count,
 * then sends the traced points and the fit's heights through that same mapping, so dots and curve
 * share one scale.
 */
#include "classic/ProfilePlot.h"

#include <algorithm>

namespace meniskor {

namespace {

// Clamping comes before the cast because converting a double outside the int range is undefined.
int toPlotCoordinate(double value) {
    const double limit = ProfilePlotMapping::kPlotCoordinateLimit;
    return static_cast<int>(std::clamp(value, -limit, limit));
}

}  // namespace

ProfilePlotMapping::ProfilePlotMapping(const std::vector<double>& columns, int fitRows, cv::Size plotSize)
    : size_(plotSize) {
    for (double c : columns) {
        if (c < columnMin_) columnMin_ = c;
        if (c > columnMax_) columnMax_ = c;
    }
    const double span = columnMax_ - columnMin_;
    // The span is negative without columns and 0 with equal ones; a scale of 0 then makes map()
    // use the centre.
    scaleX_ = span > 0.0 ? plotSize.width / span : 0.0;
    scaleY_ = fitRows > 0 ? static_cast<double>(plotSize.height / fitRows) : 0.0;
}

cv::Point ProfilePlotMapping::map(double column, double height) const {
    const double x = scaleX_ > 0.0 ? (column - columnMin_) * scaleX_ : size_.width / 2;
    const double y = size_.height - scaleY_ * height;
    // A NaN (no fitted value) would clamp to an arbitrary place: put it at the centre instead.
    return {x == x ? toPlotCoordinate(x) : size_.width / 2, toPlotCoordinate(y)};
}

void makeProfilePlot(const SideMeasurement& side, cv::Size plotSize, ProfilePlot& out) {
    out.dots.clear();
    out.curve.clear();
    if (!side.hasEdge()) return;
    const ProfilePlotMapping mapping(side.columns, side.fitRows, plotSize);
    for (size_t i = 0; i < side.columns.size(); ++i) out.dots.push_back(mapping.map(side.columns[i], side.heights[i]));
    const int lowest = static_cast<int>(side.heights.front());
    const int highest = static_cast<int>(side.heights.back());
    if (highest == lowest) return;
    // Steps through the rows without an edge too: heights 0, 1 and 3 give three dots but four
    // curve points.
    for (int k = lowest; k <= highest; ++k) out.curve.push_back(mapping.map(side.fittedColumn(k), k));
}

}  // namespace meniskor
