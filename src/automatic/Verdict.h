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

/// The checks of a frame's verdict.
constexpr double kMaxRmsPx = 1.0;
constexpr int kMinOutlinePoints = 40;
constexpr double kMinDropHeightPx = 5.0;

/// Whether an outline of `points` points reaching `heightPx` above the surface is large enough to measure.
bool largeEnough(size_t points, double heightPx);

/// Whether the middle of the fitted drop is dark: a front-lit transparent drop shows only its rim.
bool darkInside(const FrameWork& w, const std::vector<cv::Point2d>& points, const DropShape& shape,
                const SurfaceLine& surface, double heightPx);

/// The largest 95 % uncertainty of an angle that a frame judged ok may have, degrees: a frame judged ok
/// promises its angles within 2 degrees.
constexpr double kMaxErrorDeg = 2.0;

/// The verdict: empty when every check passes, otherwise the first failing check's reason.
/// @param found    whether each end (left, right) has an angle
/// @param rmsPx    the fitted models' RMS residual, pixels
/// @param errorDeg each end's 95 % uncertainty, degrees
std::string verdict(bool darkInside, std::array<bool, 2> found, double rmsPx, std::array<double, 2> errorDeg);

}  // namespace meniskor
