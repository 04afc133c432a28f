#include "automatic/MirrorSurface.h"
#include "automatic/Tuning.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "automatic/SubpixelOutline.h"
#include "automatic/YoungLaplaceFit.h"
#include "core/Numeric.h"

namespace meniskor {

std::optional<SymmetryPoint> findMirrorPoint(const cv::Mat& grey, const SurfaceLine& guess, cv::Point2d inside,
                                             bool leftEnd, double span, double minReach, double maxReach,
                                             double threshold, double plateauPx, double maxOutwardPx, double neckCostPx,
                                             double minComparedPx) {
    const cv::Point2d along = surfaceDirection(guess), up = surfaceUp(guess);
    const cv::Point2d outward = leftEnd ? -along : along;
    const cv::Point2d base = inside - heightAboveSurface(guess, inside) * up;
    constexpr double kStep = 0.5;
    const double reachLimit = span + maxReach;
    const int n = static_cast<int>(std::ceil(reachLimit / kStep));
    // lateral[i]: the outline's distance from `base` along `outward` at height (i - n) * kStep.
    std::vector<double> lateral(static_cast<size_t>(2 * n + 1), std::nan(""));
    for (int i = 0; i <= 2 * n; ++i) {
        const cv::Point2d start = base + (i - n) * kStep * up;
        if (sampleGrey(grey, start.x, start.y) > threshold) continue;
        if (auto t = edgeAlongRay(grey, start, outward, maxOutwardPx, threshold, plateauPx, 10.0))
            lateral[static_cast<size_t>(i)] = *t;
    }
    const int centreSpan = static_cast<int>(std::ceil(span / kStep));
    const int first = static_cast<int>(std::ceil(minReach / kStep));
    const int last = static_cast<int>(std::floor(maxReach / kStep));
    std::vector<double> costs(static_cast<size_t>(2 * centreSpan + 1), std::nan(""));
    std::vector<double> reaches(costs.size(), 0.0);
    // Compared outward from each height until the outlines part by more than a pixel (where a faint
    // reflection ends, or the outline above stops mirroring the one below).
    constexpr double kTolerance = 1.0;
    for (int c = -centreSpan; c <= centreSpan; ++c) {
        double sum = 0;
        int pairs = 0, reach = 0;
        for (int d = first; d <= last; ++d) {
            const int above = n + c + d, below = n + c - d;
            if (above > 2 * n || below < 0) break;
            const double a = lateral[static_cast<size_t>(above)], b = lateral[static_cast<size_t>(below)];
            if (std::isnan(a) || std::isnan(b)) break;
            // The mismatch across the outline rather than sideways: where the outline runs flat, a small
            // step of height moves it far sideways.
            const double a1 = lateral[static_cast<size_t>(above - 1)];
            const double slope = std::isnan(a1) ? 0.0 : (a - a1) / kStep;
            const double across = (a - b) / std::sqrt(1.0 + slope * slope);
            if (std::abs(across) > kTolerance) break;
            sum += across * across;
            ++pairs;
            reach = d;
        }
        if (pairs * kStep < minComparedPx) continue;
        costs[static_cast<size_t>(c + centreSpan)] = std::sqrt(sum / pairs);
        reaches[static_cast<size_t>(c + centreSpan)] = reach * kStep;
    }
    auto lateralAt = [&](int centre, double d) {
        const int i = n + centre + static_cast<int>(std::lround(d / kStep));
        return i >= 0 && i <= 2 * n ? lateral[static_cast<size_t>(i)] : std::nan("");
    };
    // The height that stays symmetric furthest (within a pixel of the furthest, the smallest mismatch);
    // a neck first.
    auto choose = [&](bool necksOnly) {
        double furthest = 0;
        std::vector<int> candidates;
        for (int i = 0; i < static_cast<int>(costs.size()); ++i) {
            if (std::isnan(costs[static_cast<size_t>(i)])) continue;
            if (necksOnly) {
                const int centre = i - centreSpan;
                const double reach = reaches[static_cast<size_t>(i)];
                const double ends = 0.5 * (lateralAt(centre, reach) + lateralAt(centre, -reach));
                if (!(lateralAt(centre, 0.0) < ends - 0.25) || costs[static_cast<size_t>(i)] > neckCostPx) continue;
            }
            candidates.push_back(i);
            furthest = std::max(furthest, reaches[static_cast<size_t>(i)]);
        }
        int best = -1;
        for (int i : candidates)
            if (reaches[static_cast<size_t>(i)] >= furthest - 1.0 &&
                (best < 0 || costs[static_cast<size_t>(i)] < costs[static_cast<size_t>(best)]))
                best = i;
        return best;
    };
    int best = choose(true);
    const bool neck = best >= 0;
    if (!neck) best = choose(false);
    if (best < 0) return std::nullopt;
    // Between the sampled heights: the mismatch over the chosen reach, with the outline interpolated
    // linearly, at finer steps around the best height.
    auto lateralAtHeight = [&](double v) {
        const double f = v / kStep + n;
        const int i = static_cast<int>(std::floor(f));
        if (i < 0 || i + 1 > 2 * n) return std::nan("");
        const double a = lateral[static_cast<size_t>(i)], b = lateral[static_cast<size_t>(i + 1)];
        return a + (b - a) * (f - i);
    };
    const double reach = reaches[static_cast<size_t>(best)];
    double height = (best - centreSpan) * kStep, bestCost = 1e300;
    for (double v = height - kStep; v <= height + kStep + 1e-9; v += 0.05 * kStep) {
        double sum = 0;
        int pairs = 0;
        for (double d = first * kStep; d <= reach + 1e-9; d += kStep) {
            const double a = lateralAtHeight(v + d), b = lateralAtHeight(v - d);
            const double a1 = lateralAtHeight(v + d - kStep);
            if (std::isnan(a) || std::isnan(b) || std::isnan(a1)) continue;
            const double slope = (a - a1) / kStep;
            sum += (a - b) * (a - b) / (1.0 + slope * slope);
            ++pairs;
        }
        if (pairs > 0 && sum / pairs < bestCost) bestCost = sum / pairs, height = v;
    }
    const double lat = lateralAtHeight(height);
    if (std::isnan(lat)) return std::nullopt;
    SymmetryPoint out;
    out.point = base + height * up + lat * outward;
    out.cost = std::sqrt(bestCost);
    out.reach = reaches[static_cast<size_t>(best)];
    out.neck = neck;
    const int centre = best - centreSpan;
    double slopeSum = 0;
    int slopes = 0;
    for (double d = std::max(minReach, 0.5 * out.reach); d + kStep <= out.reach + 1e-9; d += kStep) {
        for (double sign : {-1.0, 1.0}) {
            const double a0 = lateralAt(centre, sign * d), a1 = lateralAt(centre, sign * (d + kStep));
            if (std::isnan(a0) || std::isnan(a1)) continue;
            slopeSum += std::abs(a1 - a0) / kStep;
            ++slopes;
        }
    }
    out.slope = slopes ? slopeSum / slopes : 0.0;
    slopeSum = 0;
    slopes = 0;
    for (double d = minReach; d + kStep <= std::max(minReach + 2.0 * kStep, out.reach / 3.0) + 1e-9; d += kStep) {
        for (double sign : {-1.0, 1.0}) {
            const double a0 = lateralAt(centre, sign * d), a1 = lateralAt(centre, sign * (d + kStep));
            if (std::isnan(a0) || std::isnan(a1)) continue;
            slopeSum += std::abs(a1 - a0) / kStep;
            ++slopes;
        }
    }
    out.nearSlope = slopes ? slopeSum / slopes : 0.0;
    return out;
}

std::optional<MirrorLine> mirrorLine(const FrameWork& w, const cv::Rect& blob, SurfaceLine guess, double span,
                                     double neckCost, const cv::Point2d* hints, double hintAngleDeg) {
    const double plateau = edgePlateauPx(w.blurPx);
    const double maxReach = std::clamp(0.15 * blob.height, 6.0, 25.0);
    std::optional<SymmetryPoint> found[2];
    for (int round = 0; round < 3; ++round) {
        const cv::Point2d middle(blob.x + blob.width / 2.0, surfaceRowAt(guess, blob.x + blob.width / 2.0));
        const double threshold = w.detectAt(middle.x, blob.y);
        for (int s = 0; s < 2; ++s) {
            cv::Point2d inside = middle;
            double outward = blob.width;
            if (hints) {
                // Far enough inside that the rays start in the drop at every compared height.
                const double cot = std::abs(1.0 / std::tan(std::clamp(hintAngleDeg, 5.0, 175.0) * kDegree));
                const double in = std::min(8.0 + 3.0 * w.blurPx + (span + maxReach) * cot, blob.width / 2.0);
                const cv::Point2d along = surfaceDirection(guess);
                inside = hints[s] + (s == 0 ? in : -in) * along;
                outward = in + 12.0 + 3.0 * w.blurPx + (span + maxReach) * cot;
            }
            found[s] = findMirrorPoint(w.grey, guess, inside, s == 0, span, w.bandPx, maxReach, threshold, plateau,
                                       outward, neckCost);
        }
        if (!found[0] || !found[1] || std::abs(found[1]->point.x - found[0]->point.x) < 2.0) return std::nullopt;
        const SurfaceLine line{found[0]->point, found[1]->point};
        if (!isUsable(line)) return std::nullopt;
        const double change = std::max(std::abs(heightAboveSurface(guess, found[0]->point)),
                                       std::abs(heightAboveSurface(guess, found[1]->point)));
        guess = line;
        span = 4.0;
        if (change < 0.05) break;
    }
    MirrorLine out;
    out.line = guess;
    out.neck = found[0]->neck && found[1]->neck;
    out.slope = std::min(found[0]->slope, found[1]->slope);
    out.cost = std::max(found[0]->cost, found[1]->cost);
    return out;
}

SurfaceLine matchReflection(const FrameWork& w, const cv::Rect& blob, const SurfaceLine& line) {
    // The outline of drop and reflection together.
    const int margin = 4;
    const cv::Rect part =
        cv::Rect(blob.x - margin, blob.y - margin, blob.width + 2 * margin, blob.height + 2 * margin) &
        cv::Rect(0, 0, w.mask.cols, w.mask.rows);
    std::vector<std::vector<cv::Point>> contours;
    cv::Mat near = w.scratch(part);
    w.mask(part).copyTo(near);
    cv::findContours(near, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, part.tl());
    if (contours.empty()) return line;
    size_t largest = 0;
    for (size_t i = 1; i < contours.size(); ++i)
        if (contours[i].size() > contours[largest].size()) largest = i;
    std::vector<EdgePoint> edge;
    refineContour(w.grey, contours[largest], w.half(), 3.0 + 3.0 * w.blurPx, 1, edge);
    std::vector<cv::Point2d> drop, reflection;
    double height = 0;
    for (const EdgePoint& e : edge) {
        if (w.inNeedle(e.point)) continue;
        const double h = heightAboveSurface(line, e.point);
        height = std::max(height, h);
        if (h > w.bandPx + 3.0) drop.push_back(e.point);
        if (h > -w.bandPx + 3.0) continue;
        // The reflection is lighter than the drop: its outline lies halfway between its own level and
        // the substrate's, from inside it outwards along the normal.
        const double plateau = edgePlateauPx(w.blurPx);
        const cv::Point2d start = e.point - (plateau + 2.0) * e.normal;
        if (auto t = edgeAlongRay(w.grey, start, e.normal, 2.0 * plateau + 6.0, w.detectAt(e.point.x, e.point.y),
                                  plateau, 10.0))
            reflection.push_back(start + *t * e.normal);
    }
    auto circle = fitCircle(drop);
    if (!circle || reflection.size() < 20) return line;
    DropShape shape;
    shape.tilt = surfaceTiltDegrees(line) * kDegree;
    shape.r0 = circle->second;
    shape.apex = circle->first + circle->second * surfaceUp(line);
    ShapeFitOptions options;
    options.tiltPrior = shape.tilt;
    // A profile that follows the drop is found within a few dozen steps; one that stays pixels off after
    // its first round (a drop dragged out of the axisymmetric shape) is given up there.
    options.maxEvaluations = 30;
    options.abandonAboveRmsPx = 3.0 * tuning().maxRmsPx;
    ShapeFitReport report;
    // The profile only to mirror: every few points of a long outline are enough (the nearest point on the
    // profile of each outline point is most of a frame's work).
    std::vector<cv::Point2d> sparse;
    const size_t every = std::max<size_t>(1, drop.size() / 150);
    for (size_t i = 0; i < drop.size(); i += every) sparse.push_back(drop[i]);
    // A drop out of the axisymmetric shape (dragged by its needle or its substrate) has no profile to mirror.
    if (!fitDropShape(sparse, shape, options, report) || !(report.rmsPx <= tuning().maxRmsPx)) return line;
    const double depth = std::clamp(0.25 * height, 6.0, 25.0);
    // The mismatch of the reflection's outline (down to `depth` below the line) and the mirrored profile.
    auto mismatch = [&](const SurfaceLine& candidate) {
        const cv::Point2d up = surfaceUp(candidate);
        double sum = 0;
        int count = 0;
        for (const cv::Point2d& p : reflection) {
            const double h = heightAboveSurface(candidate, p);
            if (h > -w.bandPx || h < -depth) continue;
            const double r = std::min(std::abs(distanceToShape(shape, p - 2.0 * h * up)), 2.0);
            sum += r * r;
            ++count;
        }
        return count >= 10 ? sum / count : 1e300;
    };
    const cv::Point2d up = surfaceUp(line);
    double offsets[2] = {0.0, 0.0};
    auto moved = [&](double left, double right) { return SurfaceLine{line.p1 + left * up, line.p2 + right * up}; };
    for (int pass = 0; pass < 2; ++pass)
        for (int end = -1; end < 2; ++end) {
            // Both ends together first, then each on its own.
            const double centre = end < 0 ? offsets[0] : offsets[end];
            auto at = [&](double d) {
                const double l = end < 0 ? offsets[0] + d : end == 0 ? centre + d : offsets[0];
                const double r = end < 0 ? offsets[1] + d : end == 1 ? centre + d : offsets[1];
                return mismatch(moved(l, r));
            };
            constexpr double kStep = 0.25;
            double best = 1e300, bestOffset = 0;
            for (double d = -3.0; d <= 3.0 + 1e-9; d += kStep) {
                const double m = at(d);
                if (m < best) best = m, bestOffset = d;
            }
            // Between the steps: the parabola through the best and its neighbours.
            const double below = at(bestOffset - kStep), above = at(bestOffset + kStep);
            const double curvature = below + above - 2.0 * best;
            if (below < 1e299 && above < 1e299 && curvature > 1e-12)
                bestOffset += std::clamp(0.5 * kStep * (below - above) / curvature, -kStep, kStep);
            if (end < 0) {
                offsets[0] += bestOffset;
                offsets[1] += bestOffset;
            } else {
                offsets[end] = centre + bestOffset;
            }
        }
    return moved(offsets[0], offsets[1]);
}

}  // namespace meniskor
