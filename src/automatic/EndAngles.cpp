#include "automatic/EndAngles.h"

#include "core/Numeric.h"

#include <opencv2/core.hpp>

#include <algorithm>

#include <cmath>

namespace meniskor {

namespace {}  // namespace

ContactEstimate shapeContact(const DropShape& shape, DropSide side, const SurfaceLine& surface) {
    ContactEstimate out;
    const ShapeOutline outline(shape, side);
    const double step = ProfileTable::kPhiStepDeg * kDegree;
    if (!(heightAboveSurface(surface, shape.apex) > 0.0)) return out;
    // The first sample below the surface, in strides of 8 samples first.
    const int n = outline.samples();
    int k = 0;
    while (k + 8 < n && heightAboveSurface(surface, outline.sample(k + 8)) > 0.0) k += 8;
    while (k + 1 < n && heightAboveSurface(surface, outline.sample(k + 1)) > 0.0) ++k;
    if (k + 1 >= n) return out;
    // Between samples k and k+1: secant steps on the interpolated outline.
    double lo = k * step, hi = (k + 1) * step;
    double hLo = heightAboveSurface(surface, outline.sample(k)),
           hHi = heightAboveSurface(surface, outline.sample(k + 1));
    double phi = hi;
    for (int i = 0; i < 30 && hi - lo > 1e-10; ++i) {
        phi = lo + (hi - lo) * hLo / (hLo - hHi);
        const double hm = heightAboveSurface(surface, outline.at(phi));
        if (hm > 0) {
            lo = phi, hLo = hm;
        } else {
            hi = phi, hHi = hm;
        }
        if (std::abs(hm) < 1e-9) break;
    }
    out.point = outline.at(phi);
    // The profile's tangent at phi, (cos phi, sin phi) in its own frame, pointing back towards the apex.
    const cv::Point2d e1(std::cos(shape.tilt), -std::sin(shape.tilt)), e2(std::sin(shape.tilt), std::cos(shape.tilt));
    const double sign = side == DropSide::Right ? 1.0 : -1.0;
    out.towardsApex = -(sign * std::cos(phi) * e1 + std::sin(phi) * e2);
    out.angleDeg = contactAngleDegrees(surface, side == DropSide::Left, out.towardsApex);
    out.found = std::isfinite(out.angleDeg) && out.angleDeg > 0.0 && out.angleDeg < 180.0;
    return out;
}

ContactEstimate localContact(const std::vector<cv::Point2d>& points, const DropShape& shape, DropSide side,
                             const SurfaceLine& surface, const ContactEstimate& guess, double bandPx, double lengthPx) {
    ContactEstimate out;
    if (!guess.found || !(lengthPx > 0)) return out;
    const cv::Point2d t = guess.towardsApex;
    // The profile's outward normal at the contact: the side of its tangent where the distance grows.
    cv::Point2d n(-t.y, t.x);
    if (distanceToShape(shape, guess.point + n) < 0) n = -n;
    // Along the outline, the band reaches band / sin(angle) from the contact.
    const double sinAngle = std::max(0.1, std::sin(guess.angleDeg * kDegree));
    const double maxHeight = bandPx + lengthPx * sinAngle, maxDistance = bandPx / sinAngle + lengthPx;
    std::vector<double> s, d;
    for (const cv::Point2d& p : points) {
        const double h = heightAboveSurface(surface, p);
        if (h < bandPx || h > maxHeight) continue;
        const cv::Point2d r = p - guess.point;
        if (r.dot(r) > maxDistance * maxDistance) continue;
        s.push_back(r.dot(t));
        d.push_back(distanceToShape(shape, p));
    }
    if (s.size() < 5) return out;
    double sMin = 1e300, sMax = -1e300;
    for (double v : s) sMin = std::min(sMin, v), sMax = std::max(sMax, v);
    if (sMax - sMin < 0.25 * lengthPx) return out;

    // d = a + b s through the points most agree with, then Huber-weighted.
    constexpr double kInlierPx = 0.3;
    auto fit = [&](const std::vector<double>& w, double& a, double& b) {
        double sw = 0, ss = 0, sd = 0, sss = 0, ssd = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (w[i] <= 0) continue;
            sw += w[i], ss += w[i] * s[i], sd += w[i] * d[i], sss += w[i] * s[i] * s[i], ssd += w[i] * s[i] * d[i];
        }
        const double det = sw * sss - ss * ss;
        if (!(std::abs(det) > 1e-12)) return false;
        b = (sw * ssd - ss * sd) / det;
        a = (sd - b * ss) / sw;
        return true;
    };
    // Scored by the truncated squares (MSAC): of two lines that many points agree with, the closer one.
    std::vector<double> weights(s.size(), 0.0);
    double bestScore = 1e300;
    size_t bestCount = 0;
    cv::RNG rng(777);
    const int count = static_cast<int>(s.size());
    for (int trial = 0; trial < 60; ++trial) {
        const int i = rng.uniform(0, count), j = rng.uniform(0, count);
        if (std::abs(s[i] - s[j]) < 0.1 * (sMax - sMin)) continue;
        const double b = (d[j] - d[i]) / (s[j] - s[i]), a = d[i] - b * s[i];
        double score = 0;
        size_t inliers = 0;
        for (size_t k = 0; k < s.size(); ++k) {
            const double r = d[k] - a - b * s[k];
            score += std::min(r * r, kInlierPx * kInlierPx);
            inliers += std::abs(r) <= kInlierPx;
        }
        if (score < bestScore) {
            bestScore = score;
            bestCount = inliers;
            for (size_t k = 0; k < s.size(); ++k) weights[k] = std::abs(d[k] - a - b * s[k]) <= kInlierPx ? 1.0 : 0.0;
        }
    }
    if (bestCount < 5) return out;
    double a = 0, b = 0;
    if (!fit(weights, a, b)) return out;
    for (int round = 0; round < 3; ++round) {
        for (size_t k = 0; k < s.size(); ++k) {
            if (weights[k] <= 0) continue;
            const double r = std::abs(d[k] - a - b * s[k]);
            weights[k] = r <= 0.5 * kInlierPx ? 1.0 : 0.5 * kInlierPx / r;
        }
        if (!fit(weights, a, b)) return out;
    }
    // The outline's tangent is the profile's turned by the slope; its contact where the shifted profile
    // meets the surface, a across the tangent from the profile's.
    cv::Point2d tangent = t + b * n;
    tangent /= std::hypot(tangent.x, tangent.y);
    const double along = -a * n.dot(surfaceUp(surface)) / std::max(1e-6, t.dot(surfaceUp(surface)));
    out.point = guess.point + a * n + along * t;
    out.towardsApex = tangent;
    out.angleDeg = contactAngleDegrees(surface, side == DropSide::Left, tangent);
    out.found = std::isfinite(out.angleDeg) && out.angleDeg > 0.0 && out.angleDeg < 180.0;
    return out;
}

}  // namespace meniskor
