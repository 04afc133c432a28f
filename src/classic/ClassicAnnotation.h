#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "classic/RowScan.h"

namespace meniskor {

/// Colours of the annotations as the three bytes of a pixel in memory order. The display hands the
/// bytes to the screen as red, green, blue, so these read as the names say.
namespace colour {
const cv::Scalar kEdgeMark(255, 0, 0, 0);    ///< red
const cv::Scalar kBaseLine(0, 255, 255, 0);  ///< cyan
const cv::Scalar kTangent(0, 255, 0, 0);     ///< green
const cv::Scalar kLabel(0, 255, 0, 0);       ///< green
}  // namespace colour

/// The integer contact point of a side: (contactX truncated toward zero, base row).
cv::Point contactPoint(const SideMeasurement& side);

/// End point of the tangent drawn from `contact` for a contact angle in degrees. Above 90 the tangent
/// runs 100 pixels sideways away from the drop and up; below 90 towards the inside and up; at exactly
/// 90 (or NaN) it is a 50-pixel segment downwards. The end row is computed in floating point and
/// truncated; a row beyond the int range (an angle within about 3e-6 degrees of 90, such as the
/// vertical-tangent value) is clamped to the smallest int.
cv::Point tangentEnd(Side side, cv::Point contact, double angleDegrees);

/// The text of an angle label: "%.2f" in the process locale (two decimals, no unit).
std::string angleLabel(double angleDegrees);

/// Bottom-left corner of a side's angle label: 70 pixels left of the left contact point, 15 pixels
/// right of the right one, on the base row.
cv::Point labelOrigin(Side side, cv::Point contact);

/// Draws the measurement on the annotated image (three channels): a red ring of radius 1 on every
/// edge point, the cyan base line between the two contact points, a green tangent and a green angle
/// label at each contact point. A side without any edge gets no tangent and no label, and the base
/// line needs both contact points.
void annotate(cv::Mat& annotated, const DropMeasurement& measurement);

}  // namespace meniskor
