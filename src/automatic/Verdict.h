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

/// Whether an outline of `points` points reaching `heightPx` above the surface is large enough to measure.
bool largeEnough(size_t points, double heightPx);

/// Whether the middle of the fitted drop is dark: a front-lit transparent drop shows only its rim.
bool darkInside(const FrameWork& w, const std::vector<cv::Point2d>& points, const DropShape& shape,
                const SurfaceLine& surface, double heightPx);

/// The verdict: empty when every check passes, otherwise the first failing check's reason.
/// @param found    whether each end (left, right) has an angle
/// @param rmsPx    the fitted models' RMS residual, pixels
/// @param errorDeg each end's 95 % uncertainty, degrees
std::string verdict(bool darkInside, std::array<bool, 2> found, double rmsPx, std::array<double, 2> errorDeg);

}  // namespace meniskor
