/*
 * Places dark-to-bright edges between pixels: grey levels are sampled every half pixel along a
 * line, and the crossing of a halfway level is interpolated linearly between two samples. One
 * function does this across a closed contour, along normals it derives from neighbouring points,
 * with the level supplied by the caller. The other follows a single ray and works out the level
 * from the grey on both sides of the edge. No state is kept between calls.
 */
#include "automatic/SubpixelOutline.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Numeric.h"

namespace meniskor {

void refineContour(const cv::Mat& grey, const std::vector<cv::Point>& contour,
                   const std::function<double(double x, double y)>& halfLevel, double reachPx, int stride,
                   std::vector<EdgePoint>& out) {
    out.clear();
    const int n = static_cast<int>(contour.size());
    if (n < 8) return;
    // The outward side of the tangent follows from the contour's orientation.
    const double orientation = cv::contourArea(contour, true) > 0 ? 1.0 : -1.0;
    constexpr int kSpan = 3;  // neighbours on each side for the tangent
    constexpr double kStep = 0.5;
    // A reach of 3 gives 13 samples, at t = -3 to 3.
    const int samples = static_cast<int>(std::ceil(2 * reachPx / kStep)) + 1;
    std::vector<double> f(static_cast<size_t>(samples));
    for (int i = 0; i < n; i += std::max(1, stride)) {
        const cv::Point a = contour[static_cast<size_t>((i - kSpan + n) % n)];
        const cv::Point b = contour[static_cast<size_t>((i + kSpan) % n)];
        cv::Point2d tangent(b.x - a.x, b.y - a.y);
        const double length = std::hypot(tangent.x, tangent.y);
        // On a one-pixel-wide spur the contour returns over itself, so both neighbours can
        // coincide and give no direction.
        if (length < 1e-9) continue;
        tangent /= length;
        // With y pointing down, a positive area means the top side runs rightwards: tangent (1, 0)
        // gives normal (0, -1), up and outwards.
        const cv::Point2d normal = orientation * cv::Point2d(tangent.y, -tangent.x);
        const cv::Point p = contour[static_cast<size_t>(i)];
        const cv::Point2d centre(p.x + 0.5, p.y + 0.5);
        const double half = halfLevel(centre.x, centre.y);
        for (int j = 0; j < samples; ++j) {
            const double t = -reachPx + j * kStep;
            f[static_cast<size_t>(j)] = sampleGrey(grey, centre.x + t * normal.x, centre.y + t * normal.y) - half;
        }
        // The dark-to-bright crossing nearest to the pixel's outer edge (half a pixel out).
        double bestT = 0, bestSlope = 0, bestDistance = 1e300;
        for (int j = 0; j + 1 < samples; ++j) {
            const double f0 = f[static_cast<size_t>(j)], f1 = f[static_cast<size_t>(j + 1)];
            // The strict test on f1 keeps the division below from being by zero. For f0 = -10 and
            // f1 = 30 the crossing lies a quarter step past sample j.
            if (!(f0 <= 0 && f1 > 0)) continue;
            const double t = -reachPx + (j + f0 / (f0 - f1)) * kStep;
            if (std::abs(t - 0.5) < bestDistance) {
                bestDistance = std::abs(t - 0.5);
                bestT = t;
                bestSlope = (f1 - f0) / kStep;
            }
        }
        // Also drops points without any crossing, whose distance is still 1e300.
        if (bestDistance > reachPx) continue;
        out.push_back({centre + bestT * normal, normal, bestSlope});
    }
}

std::optional<double> edgeAlongRay(const cv::Mat& grey, cv::Point2d start, cv::Point2d direction, double maxT,
                                   double threshold, double plateauPx, double minContrast) {
    constexpr double kStep = 0.5;
    const int count = static_cast<int>(maxT / kStep) + 1;
    auto at = [&](double t) { return sampleGrey(grey, start.x + t * direction.x, start.y + t * direction.y); };
    auto inside = [&](double t) {
        const double x = start.x + t * direction.x, y = start.y + t * direction.y;
        return x >= 0 && y >= 0 && x <= grey.cols && y <= grey.rows;
    };
    int first = -1;
    for (int j = 0; j < count; ++j) {
        // Sampling clamps to the image, so past the border it would only repeat edge pixels.
        if (!inside(j * kStep)) return std::nullopt;
        if (at(j * kStep) > threshold) {
            first = j;
            break;
        }
    }
    // Zero means the start is already bright, -1 that nothing exceeded the threshold.
    if (first <= 0) return std::nullopt;
    const double tc = first * kStep;
    std::vector<double> dark, bright;
    // With tc = 30 and a plateau of 4, dark covers t = 24 to 26 and bright 34 to 36. The 1e-9
    // keeps the last sample despite rounding.
    for (double t = tc - plateauPx - 2.0; t <= tc - plateauPx + 1e-9; t += kStep) dark.push_back(at(std::max(0.0, t)));
    for (double t = tc + plateauPx; t <= tc + plateauPx + 2.0 + 1e-9; t += kStep) bright.push_back(at(t));
    const double low = median(dark), high = median(bright);
    if (high - low < minContrast) return std::nullopt;
    // The threshold only locates the edge; this local level decides its exact position.
    const double half = 0.5 * (low + high);
    // The crossing of the halfway level nearest to the first bright sample.
    double best = 0, bestDistance = 1e300;
    for (double t = std::max(0.0, tc - plateauPx); t < tc + plateauPx; t += kStep) {
        const double f0 = at(t) - half, f1 = at(t + kStep) - half;
        if (!(f0 <= 0 && f1 > 0)) continue;
        const double crossing = t + kStep * f0 / (f0 - f1);
        if (std::abs(crossing - tc) < bestDistance) bestDistance = std::abs(crossing - tc), best = crossing;
    }
    if (bestDistance > plateauPx) return std::nullopt;
    return best;
}

}  // namespace meniskor
