#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace meniskor {

/// One point of a drop's outline, refined to sub-pixel precision.
struct EdgePoint {
    cv::Point2d point;   ///< where the grey level crosses the halfway level, pixels
    cv::Point2d normal;  ///< unit normal of the outline there, pointing out of the dark region
    double slope = 0.0;  ///< grey levels per pixel along the normal at the crossing (> 0)
};

/// Refines the points of an integer contour of a dark region (cv::findContours, CHAIN_APPROX_NONE, either
/// orientation) to where the grey level crosses the halfway level along the outline's normal, within
/// `reachPx` pixels of the contour pixel's outer edge. Every `stride`-th contour point is refined. A point
/// whose profile has no crossing from darker to brighter within reach is left out.
/// @param grey       the frame, CV_8UC1
/// @param halfLevel  the grey level halfway between the background and the drop at a point (x, y) of the
///                   frame; asked once for each contour point
void refineContour(const cv::Mat& grey, const std::vector<cv::Point>& contour,
                   const std::function<double(double x, double y)>& halfLevel, double reachPx, int stride,
                   std::vector<EdgePoint>& out);

/// The grey level of `grey` (CV_8UC1) at the point (x, y), bilinear between pixel centres (pixel (c, r)
/// has its centre at (c + 0.5, r + 0.5)); clamped to the image. Inline: the outline's steps sample the
/// frame millions of times.
inline double sampleGrey(const cv::Mat& grey, double x, double y) {
    const double fx = std::clamp(x - 0.5, 0.0, grey.cols - 1.0), fy = std::clamp(y - 0.5, 0.0, grey.rows - 1.0);
    const int x0 = std::min(static_cast<int>(fx), grey.cols - 2 < 0 ? 0 : grey.cols - 2);
    const int y0 = std::min(static_cast<int>(fy), grey.rows - 2 < 0 ? 0 : grey.rows - 2);
    const int x1 = std::min(x0 + 1, grey.cols - 1), y1 = std::min(y0 + 1, grey.rows - 1);
    const double ax = fx - x0, ay = fy - y0;
    const uchar* r0 = grey.ptr<uchar>(y0);
    const uchar* r1 = grey.ptr<uchar>(y1);
    return (1 - ay) * ((1 - ax) * r0[x0] + ax * r0[x1]) + ay * ((1 - ax) * r1[x0] + ax * r1[x1]);
}

/// Where the grey level along the ray start + t · direction (t >= 0, a unit direction, starting on the
/// dark side) first rises from dark to bright, with sub-pixel precision: the first t at which it exceeds
/// `threshold`, then refined to where it crosses halfway between its local dark and bright levels
/// (medians of the samples `plateauPx` to `plateauPx` + 2 pixels before and after). Nothing when no
/// crossing lies within `maxT` or the two local levels differ by less than `minContrast` grey levels.
/// @param grey  CV_8UC1
std::optional<double> edgeAlongRay(const cv::Mat& grey, cv::Point2d start, cv::Point2d direction, double maxT,
                                   double threshold, double plateauPx, double minContrast);

}  // namespace meniskor
