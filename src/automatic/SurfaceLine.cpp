/*
 * Derives direction, normal, tilt, height, row and contact angle from a line through two image
 * points, with y growing downwards. surfaceDirection orders the points from left to right and the
 * other measures build on it, so swapping p1 and p2 changes none of them. They divide by the
 * line's length or horizontal extent unchecked, so a line of unknown origin should pass isUsable
 * first.
 */
#include "automatic/SurfaceLine.h"

#include "core/Numeric.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace meniskor {

bool isUsable(const SurfaceLine& line) {
    const cv::Point2d d = line.p2 - line.p1;
    if (!std::isfinite(line.p1.x) || !std::isfinite(line.p1.y) || !std::isfinite(line.p2.x) ||
        !std::isfinite(line.p2.y))
        return false;
    const double length = std::hypot(d.x, d.y);
    // The cosine of 60 degrees is 0.5: (0,0) to (10,20) has length 22.4 and is rejected, since 10
    // < 11.2.
    return length >= 1.0 && std::abs(d.x) >= 0.5 * length;
}

cv::Point2d surfaceDirection(const SurfaceLine& line) {
    cv::Point2d d = line.p2 - line.p1;
    if (d.x < 0) d = -d;
    return d / std::hypot(d.x, d.y);
}

cv::Point2d surfaceUp(const SurfaceLine& line) {
    const cv::Point2d d = surfaceDirection(line);
    // A quarter turn: a level direction (1, 0) gives (0, -1), towards smaller rows.
    return {d.y, -d.x};
}

double surfaceTiltDegrees(const SurfaceLine& line) {
    const cv::Point2d d = surfaceDirection(line);
    return std::atan2(-d.y, d.x) * 180.0 / kPi;
}

double heightAboveSurface(const SurfaceLine& line, cv::Point2d point) { return (point - line.p1).dot(surfaceUp(line)); }

double surfaceRowAt(const SurfaceLine& line, double x) {
    const cv::Point2d d = surfaceDirection(line);
    return line.p1.y + (x - line.p1.x) * d.y / d.x;
}

SurfaceLine surfaceBetweenColumns(const SurfaceLine& line, double x1, double x2) {
    return {{x1, surfaceRowAt(line, x1)}, {x2, surfaceRowAt(line, x2)}};
}

double contactAngleDegrees(const SurfaceLine& line, bool leftEnd, cv::Point2d towardsApex) {
    // Reversed at the right end, so that it points into the drop at both ends.
    const cv::Point2d inward = leftEnd ? surfaceDirection(line) : -surfaceDirection(line);
    const double cross = inward.x * towardsApex.y - inward.y * towardsApex.x;
    const double dot = inward.dot(towardsApex);
    // Measured inside the drop: from the surface, turning up (towards -y) for the left end.
    const double angle = std::atan2(leftEnd ? -cross : cross, dot) * 180.0 / kPi;
    // atan2 gives negative angles for an outline that dips below the surface: -10 becomes 350.
    return angle < 0 ? angle + 360.0 : angle;
}

SurfaceLine shiftedLine(const SurfaceLine& line, cv::Point2d by) { return {line.p1 + by, line.p2 + by}; }

std::optional<SurfaceLine> fitSurfaceLine(const std::vector<cv::Point2d>& points) {
    if (points.size() < 2) return std::nullopt;
    std::vector<cv::Point2f> p;
    double left = 1e300, right = -1e300;
    cv::Point2d mean(0, 0);
    for (const auto& q : points) mean += q;
    mean /= static_cast<double>(points.size());
    for (const auto& q : points) {
        // Relative to the mean, so that float keeps the sub-pixel digits.
        p.emplace_back(static_cast<float>(q.x - mean.x), static_cast<float>(q.y - mean.y));
        left = std::min(left, q.x), right = std::max(right, q.x);
    }
    cv::Vec4f line;
    cv::fitLine(p, line, cv::DIST_HUBER, 0, 0.001, 0.001);
    const cv::Point2d d(line[0], line[1]), o(line[2] + mean.x, line[3] + mean.y);
    // The direction has unit length, so this rejects steep fits and also keeps the division in
    // rowAt away from zero.
    if (std::abs(d.x) < 0.5 || right - left < 1.0) return std::nullopt;
    auto rowAt = [&](double x) { return o.y + (x - o.x) * d.y / d.x; };
    return SurfaceLine{{left, rowAt(left)}, {right, rowAt(right)}};
}

}  // namespace meniskor
