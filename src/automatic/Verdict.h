#pragma once

#include <opencv2/core.hpp>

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
constexpr double kMaxDisagreementDeg = 1.5;

/// Whether an outline of `points` points reaching `heightPx` above the surface is large enough to measure.
bool largeEnough(size_t points, double heightPx);

/// Whether the middle of the fitted drop is dark: a front-lit transparent drop shows only its rim.
bool darkInside(const FrameWork& w, const std::vector<cv::Point2d>& points, const DropShape& shape,
                const SurfaceLine& surface, double heightPx);

/// The verdict: empty when every check passes, otherwise the first failing check's reason.
std::string verdict(bool darkInside, bool bothContacts, double rmsPx, double bond, bool bothLocal,
                    double leftDisagreementDeg, double rightDisagreementDeg);

}  // namespace meniskor
