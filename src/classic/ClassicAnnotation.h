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

/// Bottom-left corner (on the text's baseline) of a side's angle label `text` in an image of `imageSize`:
/// 70 pixels left of the left contact point, 15 pixels right of the right one, on the base row; a label
/// that would not lie wholly inside the image there (a contact point near a border) is moved the least
/// that puts it inside, so that it is never cut ("88.14" never reads "8.14"). A label wider or taller
/// than the image starts at its left or top border.
cv::Point labelOrigin(Side side, cv::Point contact, const std::string& text, cv::Size imageSize);

/// The pixels that an angle label drawn at `origin` covers, from its top-left corner: what annotate's
/// text drawing touches (its ascent, its baseline descent and the stroke's width included).
cv::Rect labelBox(const std::string& text, cv::Point origin);

/// Draws the measurement on the annotated image (three channels): a red ring of radius 1 on every
/// edge point, the cyan base line between the two contact points, a green tangent and a green angle
/// label at each contact point. A side without any edge gets no tangent and no label, and the base
/// line needs both contact points. The labels lie wholly inside the image (labelOrigin).
void annotate(cv::Mat& annotated, const DropMeasurement& measurement);

}  // namespace meniskor
