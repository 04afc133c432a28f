/*
 * Traces the drop's outline on both sides of a thresholded image and turns its slope at the base
 * into a contact angle. measureDrop runs measureSide once per side; that collects edge columns row
 * by row through scanRow, fits a parabola to them relative to the contact column, and passes the
 * linear coefficient to contactAngleFromSlope.
 */
#include "classic/RowScan.h"

#include <cmath>
#include <limits>

#include "classic/fitPolynomial.h"

namespace meniskor {

namespace {

double toDegrees(double radians) { return radians * 180.0 / kClassicPi; }

/// The edge column of one row, or -1 when the row has no dark pixel in the side's scan range.
int scanRow(const unsigned char* row, int width, Side side) {
    if (side == Side::Left) {
        for (int x = kScanMargin; x <= width - kScanMargin - 1; ++x)
            if (row[x] == 0) return x;
    } else {
        for (int x = width - kScanMargin; x >= kScanMargin + 1; --x)
            if (row[x] == 0) return x;
    }
    return -1;
}

}  // namespace

const double kVerticalTangentAngle = toDegrees(std::atan(std::numeric_limits<double>::infinity()));

double contactAngleFromSlope(Side side, double slope) {
    if (std::isnan(slope)) return slope;
    if (slope == 0.0) return kVerticalTangentAngle;
    const bool leansOut = side == Side::Left ? slope < 0.0 : slope > 0.0;
    // The slope is columns per row, so its reciprocal is the tangent of the angle to the base. A
    // slope of -1 gives 45 on the right, but on the left it leans out and gives 180 - 45 = 135.
    const double acute = toDegrees(std::atan(std::fabs(1.0 / slope)));
    return leansOut ? 180.0 - acute : acute;
}

void measureSide(const cv::Mat& thresholded, Side side, int baseRow, int fitRows, SideMeasurement& out) {
    CV_Assert(thresholded.type() == CV_8UC1);
    out.side = side;
    out.baseRow = baseRow;
    out.fitRows = fitRows;
    out.heights.clear();
    out.columns.clear();
    for (int k = 0; k < fitRows; ++k) {
        const int row = baseRow - 1 - k;
        if (row < 0) break;  // every higher row lies above the image as well
        // A base row below the image starts out of range, but a larger k climbs back into it, so
        // the row is skipped and the loop goes on.
        if (row >= thresholded.rows) continue;
        const int x = scanRow(thresholded.ptr<unsigned char>(row), thresholded.cols, side);
        if (x < 0) continue;
        out.heights.push_back(k);
        out.columns.push_back(x);
    }

    out.coefficients[0] = out.coefficients[1] = out.coefficients[2] = 0.0;
    if (!out.hasEdge()) {
        out.contactX = std::numeric_limits<double>::quiet_NaN();
        out.angle = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    out.contactX = out.columns.front();
    // The fit works on columns relative to the contact column.
    std::vector<double>& relative = out.relativeColumns;
    relative.resize(out.columns.size());
    for (size_t i = 0; i < relative.size(); ++i) relative[i] = out.columns[i] - out.contactX;
    fitPolynomial(out.coefficients, out.heights.data(), relative.data(), 2, static_cast<int>(relative.size()));
    // At height 0 the parabola's derivative is c[1] alone, even when the lowest edge lies higher.
    // With fewer than three edges the fit yields 0, and the angle becomes kVerticalTangentAngle.
    out.angle = contactAngleFromSlope(side, out.coefficients[1]);
}

void measureDrop(const cv::Mat& thresholded, const ClassicSettings& settings, DropMeasurement& out) {
    measureSide(thresholded, Side::Left, settings.baseLeft, settings.fitRows, out.left);
    measureSide(thresholded, Side::Right, settings.baseRight, settings.fitRows, out.right);
}

}  // namespace meniskor
