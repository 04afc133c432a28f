#include "core/ContactAngle.h"

#include <opencv2/core.hpp>

#include <Eigen/Dense>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace meniskor {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
}  // namespace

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
    double hLo = heightAboveSurface(surface, outline.sample(k)), hHi = heightAboveSurface(surface, outline.sample(k + 1));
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

ContactEstimate localContact(const std::vector<cv::Point2d>& points, bool leftEnd, const SurfaceLine& surface,
                             const ContactEstimate& guess, double bandPx, double lengthPx) {
    ContactEstimate out;
    if (!guess.found || !(lengthPx > 0)) return out;
    // Local frame: s along the guessed tangent (up the outline), n across it (outwards for the right end).
    const cv::Point2d sAxis = guess.towardsApex;
    const cv::Point2d nAxis(-sAxis.y, sAxis.x);
    const double sinAngle = std::max(0.05, std::sin(guess.angleDeg * kDegree));
    const double maxHeight = bandPx + lengthPx * sinAngle, maxDistance = bandPx + lengthPx;
    std::vector<double> s, n;
    for (const cv::Point2d& p : points) {
        const double h = heightAboveSurface(surface, p);
        if (h < bandPx || h > maxHeight) continue;
        const cv::Point2d d = p - guess.point;
        if (d.dot(d) > maxDistance * maxDistance) continue;
        s.push_back(d.dot(sAxis));
        n.push_back(d.dot(nAxis));
    }
    if (std::getenv("AUTO_DEBUG_LOCAL"))
        std::fprintf(stderr, "local %s: %zu points in window (band %.2f, length %.2f, max height %.2f)\n", leftEnd ? "L" : "R",
                     s.size(), bandPx, lengthPx, maxHeight);
    if (s.size() < 5) return out;
    double sMin = 1e300, sMax = -1e300;
    for (double v : s) sMin = std::min(sMin, v), sMax = std::max(sMax, v);
    if (sMax - sMin < 0.25 * lengthPx) return out;
    // n = a + b s + c s², scaled so that the normal equations stay well conditioned. A few points bent
    // by what touches the drop next to the surface must not bend the curve: the quadratic through three
    // of the points that most others agree with (RANSAC) picks the inliers, which are then fitted with
    // Huber weights.
    const double scale = std::max(1.0, sMax - sMin);
    constexpr double kInlierPx = 0.35;
    static const bool kQuadratic = std::getenv("AUTO_QUAD") != nullptr;
    auto fit = [&](const std::vector<double>& weights) {
        Eigen::Matrix3d normal = Eigen::Matrix3d::Zero();
        Eigen::Vector3d rhs = Eigen::Vector3d::Zero();
        for (size_t i = 0; i < s.size(); ++i) {
            if (weights[i] <= 0) continue;
            const double u = s[i] / scale;
            const Eigen::Vector3d t(1.0, u, kQuadratic ? u * u : 0.0);
            normal += weights[i] * t * t.transpose();
            rhs += weights[i] * t * n[i];
        }
        if (!kQuadratic) normal(2, 2) = 1.0;
        return Eigen::Vector3d(normal.ldlt().solve(rhs));
    };
    auto residual = [&](const Eigen::Vector3d& c, size_t i) {
        const double u = s[i] / scale;
        return n[i] - (c[0] + c[1] * u + c[2] * u * u);
    };
    std::vector<double> weights(s.size(), 0.0);
    size_t bestCount = 0;
    cv::RNG rng(777);
    const int count = static_cast<int>(s.size());
    for (int trial = 0; trial < 120; ++trial) {
        std::vector<double> pick(s.size(), 0.0);
        for (int k = 0; k < 3; ++k) pick[static_cast<size_t>(rng.uniform(0, count))] = 1.0;
        if (std::count(pick.begin(), pick.end(), 1.0) < 3) continue;
        const Eigen::Vector3d c = fit(pick);
        size_t inliers = 0;
        for (size_t i = 0; i < s.size(); ++i) inliers += std::abs(residual(c, i)) <= kInlierPx;
        if (inliers > bestCount) {
            bestCount = inliers;
            for (size_t i = 0; i < s.size(); ++i) weights[i] = std::abs(residual(c, i)) <= kInlierPx ? 1.0 : 0.0;
        }
    }
    if (bestCount < 5) return out;
    Eigen::Vector3d c = fit(weights);
    for (int round = 0; round < 4; ++round) {
        for (size_t i = 0; i < s.size(); ++i) {
            if (weights[i] <= 0) continue;
            const double r = std::abs(residual(c, i));
            weights[i] = r <= 0.5 * kInlierPx ? 1.0 : 0.5 * kInlierPx / r;
        }
        c = fit(weights);
    }
    auto curve = [&](double sv) {
        const double u = sv / scale;
        return guess.point + sv * sAxis + (c[0] + c[1] * u + c[2] * u * u) * nAxis;
    };
    // Newton steps along s to where the curve meets the surface, starting at the guessed contact.
    double sv = 0.0;
    for (int i = 0; i < 20; ++i) {
        const double h = heightAboveSurface(surface, curve(sv));
        const double dh = (heightAboveSurface(surface, curve(sv + 1e-3)) - h) / 1e-3;
        if (std::abs(dh) < 1e-9) return out;
        const double stepS = h / dh;
        sv -= stepS;
        if (std::abs(stepS) < 1e-9) break;
    }
    if (!(std::abs(sv) < maxDistance + lengthPx)) return out;
    const double u = sv / scale;
    cv::Point2d t = sAxis + (c[1] + 2.0 * c[2] * u) / scale * nAxis;
    t /= std::hypot(t.x, t.y);
    if (std::getenv("AUTO_DEBUG_LOCAL"))
        std::fprintf(stderr, "local: inliers %zu, c %.4f %.4f %.4f, sv %.3f\n", bestCount, c[0], c[1], c[2], sv);
    out.point = curve(sv);
    out.towardsApex = t;
    out.angleDeg = contactAngleDegrees(surface, leftEnd, t);
    out.found = std::isfinite(out.angleDeg) && out.angleDeg > 0.0 && out.angleDeg < 180.0;
    return out;
}

}  // namespace meniskor
