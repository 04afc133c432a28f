#pragma once

#include <opencv2/core.hpp>

#include "automatic/AutomaticMeasurer.h"

namespace meniskor {

/// Colours of the automatic measurement's annotations, as the bytes of a pixel in memory order (read as
/// red, green, blue by the display, like the colours of Annotation.h).
namespace autocolour {
const cv::Scalar kOutline(255, 0, 0, 0);    ///< red: the sub-pixel outline points
const cv::Scalar kProfile(255, 0, 255, 0);  ///< magenta: the fitted profile
const cv::Scalar kSurface(0, 255, 255, 0);  ///< cyan: the surface line
const cv::Scalar kTangent(0, 255, 0, 0);    ///< green: tangents and angle labels
const cv::Scalar kFlag(255, 160, 0, 0);     ///< orange: the border and reason of a flagged frame
const cv::Scalar kGiven(255, 255, 0, 0);    ///< yellow: what the user gives, the region and the surface line
}  // namespace autocolour

/// Draws an automatic measurement on its frame for the window's view: `bgr` (CV_8UC3, or CV_8UC1, which
/// becomes CV_8UC3) is turned grey, then gets the sub-pixel outline points, the fitted profile of each
/// end, the surface line, the tangent at each contact point with its angle ("%.2f", the process
/// locale's decimal separator, like the row-scan labels) and, when the frame is flagged, an orange
/// border with the reason at its top left. What was not measured is not drawn.
void drawAutomaticAnnotation(cv::Mat& bgr, const AutomaticMeasurement& measurement);

}  // namespace meniskor
