#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "automatic/FrameWork.h"
#include "automatic/SurfaceLine.h"
#include "automatic/YoungLaplaceFit.h"

namespace meniskor {

/// Why an outline of `points` points reaching `heightPx` above the surface is too small to measure, or
/// empty when it is not. The ends' angles rest on the rows above the band next to the surface (`bandPx`,
/// whose points the substrate's blur moves): a drop must rise well above it.
std::string tooSmall(size_t points, double heightPx, double bandPx);

/// Whether the drop is a silhouette: the median grey level of the region its outline encloses with the
/// surface, a few pixels in from the edge, lies below halfway to the background. A drop lit from the front
/// (transparent, bright inside but for its rim) is not.
bool darkInside(const FrameWork& w, const std::vector<cv::Point2d>& points);

/// The verdict: empty when every check passes, otherwise the first failing check's reason.
/// @param found    whether each end (left, right) has an angle
/// @param rmsPx    the fitted models' RMS residual, pixels
/// @param errorDeg each end's 95 % uncertainty, degrees
std::string verdict(bool darkInside, std::array<bool, 2> found, double rmsPx, std::array<double, 2> errorDeg);

}  // namespace meniskor
