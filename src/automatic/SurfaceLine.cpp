#include "automatic/SurfaceLine.h"

#include "core/Numeric.h"

#include <cmath>

namespace meniskor {

bool isUsable(const SurfaceLine& line) {
    const cv::Point2d d = line.p2 - line.p1;
    if (!std::isfinite(line.p1.x) || !std::isfinite(line.p1.y) || !std::isfinite(line.p2.x) ||
        !std::isfinite(line.p2.y))
        return false;
    const double length = std::hypot(d.x, d.y);
    return length >= 1.0 && std::abs(d.x) >= 0.5 * length;
}

cv::Point2d surfaceDirection(const SurfaceLine& line) {
    cv::Point2d d = line.p2 - line.p1;
    if (d.x < 0) d = -d;
    return d / std::hypot(d.x, d.y);
}

cv::Point2d surfaceUp(const SurfaceLine& line) {
    const cv::Point2d d = surfaceDirection(line);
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
    const cv::Point2d inward = leftEnd ? surfaceDirection(line) : -surfaceDirection(line);
    const double cross = inward.x * towardsApex.y - inward.y * towardsApex.x;
    const double dot = inward.dot(towardsApex);
    // Measured inside the drop: from the surface, turning up (towards -y) for the left end.
    const double angle = std::atan2(leftEnd ? -cross : cross, dot) * 180.0 / kPi;
    return angle < 0 ? angle + 360.0 : angle;
}

}  // namespace meniskor
