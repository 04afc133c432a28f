#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "classic/ClassicSettings.h"

namespace meniskor {

/// Which end of the drop.
enum class Side { Left, Right };

/// The trace, fit and contact angle of one end of the drop.
///
/// Height k is the image row baseRow - 1 - k: height 0 is the row directly above the base row, and
/// heights grow upwards. Rows in which the scan found no dark pixel, and rows that lie outside the
/// image, have no edge; they are left out of the fit and the plot.
struct SideMeasurement {
    Side side = Side::Left;
    int baseRow = 0;  ///< the side's base row (image row)
    int fitRows = 0;  ///< n: the number of rows of the traced band

    /// Heights (0 to n-1, ascending) of the rows in which an edge was found.
    std::vector<double> heights;
    /// Edge columns (pixels) of those rows, parallel to `heights`.
    std::vector<double> columns;
    /// The edge columns relative to contactX, the fit's ordinates; kept to reuse its allocation.
    std::vector<double> relativeColumns;

    /// Column of the contact point: the edge column of the lowest row with an edge. NaN without edge.
    double contactX = 0.0;
    /// The fitted parabola, highest power first: column - contactX ≈ c[0]·h² + c[1]·h + c[2].
    double coefficients[3] = {0.0, 0.0, 0.0};
    /// Contact angle in degrees, inside the drop, between 0 and 180; NaN when the side has no edge.
    double angle = 0.0;

    /// True when at least one row of the band yielded an edge.
    bool hasEdge() const { return !columns.empty(); }
    /// The fitted edge column (pixels) at height h.
    double fittedColumn(double h) const {
        return coefficients[0] * h * h + coefficients[1] * h + coefficients[2] + contactX;
    }
};

/// Both ends of the drop in one frame.
struct DropMeasurement {
    SideMeasurement left;
    SideMeasurement right;
};

/// The value of a contact angle whose fitted outline is vertical (slope 0): a quarter turn converted
/// with the 8-decimal π, about 90.0000001 degrees, so it lies just above 90.
extern const double kVerticalTangentAngle;

/// π as the row-scan measurement uses it for every conversion between degrees and radians: the
/// 8-digit value 3.14159265, deliberately not the full-precision one. Its angles, and the data files
/// written with it, depend on it in their last digits (a vertical outline reads 90.0000001, not 90),
/// so it stays as it is.
constexpr double kClassicPi = 3.14159265;

/// Converts the slope of a side's fitted outline at the base (columns per row of height) into the
/// contact angle in degrees inside the drop. A slope of zero, of either sign, gives
/// kVerticalTangentAngle; a NaN slope gives NaN.
double contactAngleFromSlope(Side side, double slope);

/// Traces one side of the drop in a thresholded image (CV_8UC1, pixels 0 or 255), fits its outline
/// and computes its contact angle. The left scan examines columns kScanMargin to W-kScanMargin-1 from
/// the left, the right scan columns W-kScanMargin down to kScanMargin+1 from the right (none when W is
/// 2·kScanMargin or less); the first dark pixel of a row is its edge. `out` keeps its vectors' capacity
/// from call to call.
void measureSide(const cv::Mat& thresholded, Side side, int baseRow, int fitRows, SideMeasurement& out);

/// Measures both ends of the drop: the left side above settings.baseLeft, the right side above
/// settings.baseRight, each over settings.fitRows rows (the threshold is not used here: `thresholded`
/// is already thresholded).
void measureDrop(const cv::Mat& thresholded, const ClassicSettings& settings, DropMeasurement& out);

}  // namespace meniskor
