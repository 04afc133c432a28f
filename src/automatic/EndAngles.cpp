#include "automatic/EndAngles.h"

#include "core/Numeric.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include <cmath>

namespace meniskor {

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

namespace {

/// A circle fitted to points: centre and radius, with the covariance of (cx, cy, r).
struct Circle {
    cv::Point2d centre;
    double radius = 0.0;
    cv::Matx33d covariance;
    double rmsPx = 0.0;
};

/// A geometric circle fit (distances of the points to the circle, Gauss–Newton from an algebraic start,
/// Huber-weighted). Nothing for a degenerate set or a circle far larger than the points' spread (a
/// straight piece).
std::optional<Circle> fitLocalCircle(const std::vector<cv::Point2d>& points, double spread) {
    const auto start = fitCircle(points);
    if (!start || !(start->second < 1e3 * std::max(1.0, spread))) return std::nullopt;
    Circle c{start->first, start->second, cv::Matx33d::zeros(), 0.0};
    std::vector<double> w(points.size(), 1.0), residual(points.size());
    double sigma2 = 0.0;
    cv::Matx33d normal;
    for (int iteration = 0; iteration < 30; ++iteration) {
        normal = cv::Matx33d::zeros();
        cv::Vec3d rhs(0, 0, 0);
        for (size_t i = 0; i < points.size(); ++i) {
            const cv::Point2d d = points[i] - c.centre;
            const double distance = std::max(1e-9, std::hypot(d.x, d.y));
            residual[i] = distance - c.radius;
            // d(residual)/d(cx, cy, r)
            const cv::Vec3d j(-d.x / distance, -d.y / distance, -1.0);
            normal += w[i] * j * j.t();
            rhs -= w[i] * residual[i] * j;
        }
        bool invertible = false;
        const cv::Matx33d inverse = normal.inv(cv::DECOMP_LU, &invertible);
        if (!invertible) return std::nullopt;
        const cv::Vec3d step = inverse * rhs;
        c.centre += cv::Point2d(step[0], step[1]);
        c.radius += step[2];
        if (!(c.radius > 0)) return std::nullopt;
        if (iteration % 5 == 4) {
            // Huber weights from the residuals' spread.
            std::vector<double> absolute(points.size());
            for (size_t i = 0; i < points.size(); ++i) absolute[i] = std::abs(residual[i]);
            const double huber = std::max(0.05, 2.0 * 1.4826 * median(absolute));
            for (size_t i = 0; i < points.size(); ++i) w[i] = absolute[i] <= huber ? 1.0 : huber / absolute[i];
        }
        if (std::abs(step[0]) + std::abs(step[1]) + std::abs(step[2]) < 1e-10) break;
    }
    double weighted = 0.0, plain = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
        const double r = cv::norm(points[i] - c.centre) - c.radius;
        weighted += w[i] * r * r;
        plain += r * r;
    }
    sigma2 = weighted / std::max<size_t>(1, points.size() - 3);
    bool invertible = false;
    const cv::Matx33d inverse = normal.inv(cv::DECOMP_LU, &invertible);
    if (!invertible) return std::nullopt;
    c.covariance = sigma2 * inverse;
    c.rmsPx = std::sqrt(plain / points.size());
    return c;
}

/// Where a circle, followed from the point at angle `from` in the direction `turn` (+1 or -1 radians of
/// travel), first meets the surface line, within a half turn; its tangent there points back along the
/// way come (up the outline).
std::optional<std::pair<cv::Point2d, cv::Point2d>> circleMeetsSurface(const cv::Point2d& centre, double radius,
                                                                      double from, double turn,
                                                                      const SurfaceLine& surface) {
    auto at = [&](double psi) { return centre + radius * cv::Point2d(std::cos(psi), std::sin(psi)); };
    double previous = heightAboveSurface(surface, at(from));
    if (previous <= 0) return std::nullopt;
    const double step = std::min(0.02, 0.5 / radius);
    for (double travelled = step; travelled <= kPi; travelled += step) {
        const double psi = from + turn * travelled;
        const double height = heightAboveSurface(surface, at(psi));
        if (height > 0) {
            previous = height;
            continue;
        }
        // Between the last two steps: bisection.
        double lo = psi - turn * step, hi = psi;
        for (int i = 0; i < 60; ++i) {
            const double mid = 0.5 * (lo + hi);
            (heightAboveSurface(surface, at(mid)) > 0 ? lo : hi) = mid;
        }
        const double meet = 0.5 * (lo + hi);
        // The direction of travel is turn * (-sin, cos); back up the outline is its opposite.
        const cv::Point2d back = -turn * cv::Point2d(-std::sin(meet), std::cos(meet));
        return std::make_pair(at(meet), back);
    }
    (void)previous;
    return std::nullopt;
}

}  // namespace

LocalEndFit fitEndLocally(const std::vector<cv::Point2d>& fromContact, const SurfaceLine& surface, DropSide side,
                          double windowPx) {
    LocalEndFit out;
    std::vector<cv::Point2d> window;
    double arc = 0.0;
    for (size_t i = 0; i < fromContact.size(); ++i) {
        if (i > 0) arc += cv::norm(fromContact[i] - fromContact[i - 1]);
        if (arc > windowPx) break;
        window.push_back(fromContact[i]);
    }
    if (window.size() < 6) return out;
    const cv::Point2d lowest = window.front(), highest = window.back();
    const double span = cv::norm(highest - lowest);
    if (span < 0.5 * windowPx) return out;
    const double lowestHeight = heightAboveSurface(surface, lowest);
    const bool left = side == DropSide::Left;

    // The angle of a circle (cx, cy, r) through the window, followed down to the surface.
    auto angleOf = [&](const cv::Point2d& centre, double radius, cv::Point2d* contact, cv::Point2d* tangent) {
        const cv::Point2d a = lowest - centre, b = highest - centre;
        const double from = std::atan2(a.y, a.x);
        // Travel away from the highest point: the sign of the turn from highest to lowest.
        const double turn = (b.x * a.y - b.y * a.x) >= 0 ? 1.0 : -1.0;
        const auto meet = circleMeetsSurface(centre, radius, from, turn, surface);
        if (!meet) return std::numeric_limits<double>::quiet_NaN();
        if (contact) *contact = meet->first;
        if (tangent) *tangent = meet->second;
        return contactAngleDegrees(surface, left, meet->second);
    };
    const auto circle = fitLocalCircle(window, span);
    double angle = std::numeric_limits<double>::quiet_NaN();
    cv::Point2d contact, tangent;
    if (circle) {
        angle = angleOf(circle->centre, circle->radius, &contact, &tangent);
        out.rmsPx = circle->rmsPx;
    }
    if (!std::isfinite(angle)) {
        // A straight piece: the line through the window, down to the surface.
        const auto line = fitSurfaceLine(window);
        cv::Point2d direction = highest - lowest;
        direction /= std::hypot(direction.x, direction.y);
        const cv::Point2d up = surfaceUp(surface);
        if (direction.dot(up) <= 1e-6) return out;
        (void)line;
        contact = lowest - lowestHeight / direction.dot(up) * direction;
        tangent = direction;
        angle = contactAngleDegrees(surface, left, tangent);
        out.sigmaDeg = 1.0;
        out.rmsPx = 0.0;
    } else {
        // The angle's variance from the circle's covariance, by numerical derivatives.
        cv::Vec3d gradient;
        const double steps[3] = {1e-4, 1e-4, 1e-4};
        for (int k = 0; k < 3; ++k) {
            cv::Point2d centre = circle->centre;
            double radius = circle->radius;
            if (k == 0) centre.x += steps[k];
            if (k == 1) centre.y += steps[k];
            if (k == 2) radius += steps[k];
            const double moved = angleOf(centre, radius, nullptr, nullptr);
            gradient[k] = std::isfinite(moved) ? (moved - angle) / steps[k] : 0.0;
        }
        out.sigmaDeg = std::sqrt(std::max(0.0, (gradient.t() * circle->covariance * gradient)[0]));
    }
    // The band is a few pixels high: a curve that meets the surface far below the lowest point is no
    // extrapolation of the outline's last pixels. (Far along it, at a small angle: the lowest point's height
    // over the angle's sine.)
    const double reach = std::max(4.0 * lowestHeight + 0.5 * windowPx + 5.0,
                                  1.5 * lowestHeight / std::max(0.02, std::sin(angle * kDegree)) + 5.0);
    if (cv::norm(contact - lowest) > reach) return out;
    out.contact = contact;
    out.towardsApex = tangent;
    out.angleDeg = angle;
    out.points = static_cast<int>(window.size());
    out.found = std::isfinite(out.angleDeg) && out.angleDeg > 0.0 && out.angleDeg < 180.0;
    return out;
}

}  // namespace meniskor
