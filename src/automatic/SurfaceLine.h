#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace meniskor {

/// The line of the surface that a drop rests on, through two points in image pixels (x to the right, y
/// downwards; the point (x, y) lies in pixel (floor x, floor y)). The points must differ; their order does
/// not matter: every function here treats the line as running from its left point to its right point.
struct SurfaceLine {
    cv::Point2d p1;  ///< a point of the line, pixels
    cv::Point2d p2;  ///< another point of the line, pixels
};

/// Whether the line is usable: finite points at least a pixel apart, within 60 degrees of horizontal.
bool isUsable(const SurfaceLine& line);

/// Unit vector along the line, pointing to the right (x >= 0).
cv::Point2d surfaceDirection(const SurfaceLine& line);

/// Unit normal of the line pointing up, away from the substrate (y <= 0 for a near-horizontal line).
cv::Point2d surfaceUp(const SurfaceLine& line);

/// Tilt of the line in degrees: positive when its right end is higher in the image (smaller y).
double surfaceTiltDegrees(const SurfaceLine& line);

/// Signed distance of `point` from the line in pixels: positive above it (on the drop's side).
double heightAboveSurface(const SurfaceLine& line, cv::Point2d point);

/// The row (y) of the line at column x.
double surfaceRowAt(const SurfaceLine& line, double x);

/// The line through the points (x1, y1) and (x2, y2) of columns x1 and x2 of `line`: the same line with
/// other end points.
SurfaceLine surfaceBetweenColumns(const SurfaceLine& line, double x1, double x2);

/// The contact angle in degrees (0 to 180, inside the drop) of an outline that meets the surface with the
/// tangent `towardsApex` (any length, pointing from the contact point up along the outline), at the
/// left or the right end of the drop: the angle between that tangent and the surface running from the
/// contact point into the drop.
double contactAngleDegrees(const SurfaceLine& line, bool leftEnd, cv::Point2d towardsApex);

/// The same line moved by `by` (pixels).
SurfaceLine shiftedLine(const SurfaceLine& line, cv::Point2d by);

/// A robust straight line through points (cv::fitLine with Huber weights), from the leftmost to the
/// rightmost point's column. Nothing for fewer than 2 points or a line steeper than 60 degrees.
std::optional<SurfaceLine> fitSurfaceLine(const std::vector<cv::Point2d>& points);

}  // namespace meniskor
