#include "automatic/SurfaceSearch.h"

#include "core/Numeric.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

#include "automatic/SubpixelOutline.h"

namespace meniskor {

namespace {

/// The dark run in each row of a bar in `mask`, from row `from` in steps of `step` (+1 down, -1 up),
/// starting from the run [a, b): in each row the run that meets the last one (one column either side),
/// as long as `keep(width)` accepts its width. Runs as [first, last + 1) column pairs, one per row.
std::vector<std::pair<int, int>> barRuns(const cv::Mat& mask, int from, int step, int a, int b,
                                         const std::function<bool(int)>& keep) {
    std::vector<std::pair<int, int>> runs;
    for (int y = from; y >= 0 && y < mask.rows; y += step) {
        const uchar* row = mask.ptr<uchar>(y);
        int first = -1;
        for (int c = std::max(0, a - 1); c < std::min(mask.cols, b + 1); ++c)
            if (row[c]) {
                first = c;
                break;
            }
        if (first < 0) break;
        int ra = first, rb = first + 1;
        while (ra > 0 && row[ra - 1]) --ra;
        while (rb < mask.cols && row[rb]) ++rb;
        if (!keep(rb - ra)) break;
        runs.emplace_back(ra, rb);
        a = ra, b = rb;
    }
    return runs;
}

}  // namespace

std::vector<Needle> removeNeedles(cv::Mat& mask) {
    std::vector<Needle> needles;
    if (mask.rows < 2) return needles;
    // A needle may start a few rows below the top when the picture has a light margin.
    const int topRows = std::max(1, std::min(mask.rows / 2, std::max(8, mask.rows / 30)));
    for (int y0 = 0; y0 < topRows; ++y0) {
        const uchar* row0 = mask.ptr<uchar>(y0);
        const uchar* above = y0 > 0 ? mask.ptr<uchar>(y0 - 1) : nullptr;
        for (int x = 0; x < mask.cols;) {
            if (!row0[x]) {
                ++x;
                continue;
            }
            int end = x;
            bool open = true;  // nothing dark right above the run
            while (end < mask.cols && row0[end]) {
                if (above && above[end]) open = false;
                ++end;
            }
            const int width = end - x;
            if (!open || width > mask.cols / 4) {
                x = end;
                continue;
            }
            Needle needle{static_cast<double>(x), static_cast<double>(end), static_cast<double>(y0)};
            const auto runs = barRuns(mask, y0, 1, x, end, [&](int w) { return w <= 1.5 * width + 3; });
            for (size_t i = 0; i < runs.size(); ++i) {
                const auto [ra, rb] = runs[i];
                uchar* row = mask.ptr<uchar>(y0 + static_cast<int>(i));
                std::fill(row + ra, row + rb, uchar(0));
                needle.left = std::min(needle.left, static_cast<double>(ra));
                needle.right = std::max(needle.right, static_cast<double>(rb));
                needle.bottom = y0 + static_cast<int>(i) + 1;
            }
            // A short dark run at the top that ends soon is a speck, not a bar; it is removed all the same.
            needles.push_back(needle);
            x = end;
        }
    }
    return needles;
}

int removeNeedleReflections(cv::Mat& mask, double tolerancePx) {
    if (mask.rows < 2) return 0;
    int removed = 0;
    const uchar* bottom = mask.ptr<uchar>(mask.rows - 1);
    for (int x = 0; x < mask.cols;) {
        if (!bottom[x]) {
            ++x;
            continue;
        }
        int end = x;
        while (end < mask.cols && bottom[end]) ++end;
        const int width = end - x;
        const int start = x;
        x = end;
        if (width > mask.cols / 8) continue;
        // The bar's run in each row upwards, while its width stays that of the bottom run.
        const auto runs =
            barRuns(mask, mask.rows - 1, -1, start, end, [&](int w) { return std::abs(w - width) <= tolerancePx; });
        if (static_cast<int>(runs.size()) < std::max(10, 2 * width)) continue;
        for (size_t i = 0; i < runs.size(); ++i) {
            uchar* row = mask.ptr<uchar>(mask.rows - 1 - static_cast<int>(i));
            std::fill(row + runs[i].first, row + runs[i].second, uchar(0));
        }
        ++removed;
    }
    return removed;
}

std::optional<SurfaceLine> findDarkTopEdge(const cv::Mat& mask, int columnStep, std::vector<int>* inlierColumns) {
    struct Sample {
        int column;
        double top;
    };
    std::vector<Sample> samples;
    int sampled = 0;
    for (int x = 0; x < mask.cols; x += std::max(1, columnStep)) {
        ++sampled;
        for (int y = 0; y + 2 < mask.rows; ++y)
            if (mask.at<uchar>(y, x) && mask.at<uchar>(y + 1, x) && mask.at<uchar>(y + 2, x)) {
                samples.push_back({x, static_cast<double>(y)});
                break;
            }
    }
    if (samples.size() < 4) return std::nullopt;
    const double maxSlope = std::tan(radians(15.0));
    cv::RNG rng(12345);
    auto countInliers = [&](double x0, double y0, double slope, std::vector<int>* which) {
        int count = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const double expected = y0 + slope * (samples[i].column + 0.5 - x0);
            if (std::abs(samples[i].top - expected) <= 2.0) {
                ++count;
                if (which) which->push_back(static_cast<int>(i));
            }
        }
        return count;
    };
    int best = 0;
    double bestX = 0, bestY = 0, bestSlope = 0;
    for (int iteration = 0; iteration < 300; ++iteration) {
        const Sample& a = samples[static_cast<size_t>(rng.uniform(0, static_cast<int>(samples.size())))];
        const Sample& b = samples[static_cast<size_t>(rng.uniform(0, static_cast<int>(samples.size())))];
        if (a.column == b.column) continue;
        const double slope = (b.top - a.top) / (b.column - a.column);
        if (std::abs(slope) > maxSlope) continue;
        const int count = countInliers(a.column + 0.5, a.top, slope, nullptr);
        if (count > best) best = count, bestX = a.column + 0.5, bestY = a.top, bestSlope = slope;
    }
    if (best < std::max(4, sampled / 5)) return std::nullopt;
    // Least squares through the inliers.
    std::vector<int> which;
    countInliers(bestX, bestY, bestSlope, &which);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i : which) {
        const double x = samples[static_cast<size_t>(i)].column + 0.5, y = samples[static_cast<size_t>(i)].top;
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double n = static_cast<double>(which.size());
    const double denominator = n * sxx - sx * sx;
    if (std::abs(denominator) < 1e-9) return std::nullopt;
    const double slope = (n * sxy - sx * sy) / denominator;
    const double intercept = (sy - slope * sx) / n;
    // The substrate is dark below its edge.
    int darkBelow = 0;
    std::vector<int> columns;
    for (int i : which) {
        const int x = samples[static_cast<size_t>(i)].column;
        const int y = static_cast<int>(std::lround(intercept + slope * (x + 0.5)));
        bool dark = true;
        for (int r = y + 2; r <= y + 6 && dark; ++r) dark = r < mask.rows && mask.at<uchar>(r, x);
        if (dark) ++darkBelow;
        columns.push_back(x);
    }
    if (darkBelow < 0.8 * which.size()) return std::nullopt;
    if (inlierColumns) *inlierColumns = columns;
    return SurfaceLine{{0.0, intercept}, {static_cast<double>(mask.cols), intercept + slope * mask.cols}};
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
        if (!inside(j * kStep)) return std::nullopt;
        if (at(j * kStep) > threshold) {
            first = j;
            break;
        }
    }
    if (first <= 0) return std::nullopt;
    const double tc = first * kStep;
    std::vector<double> dark, bright;
    for (double t = tc - plateauPx - 2.0; t <= tc - plateauPx + 1e-9; t += kStep) dark.push_back(at(std::max(0.0, t)));
    for (double t = tc + plateauPx; t <= tc + plateauPx + 2.0 + 1e-9; t += kStep) bright.push_back(at(t));
    const double low = median(dark), high = median(bright);
    if (high - low < minContrast) return std::nullopt;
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
    if (std::abs(d.x) < 0.5 || right - left < 1.0) return std::nullopt;
    auto rowAt = [&](double x) { return o.y + (x - o.x) * d.y / d.x; };
    return SurfaceLine{{left, rowAt(left)}, {right, rowAt(right)}};
}

std::optional<SymmetryPoint> findMirrorPoint(const cv::Mat& grey, const SurfaceLine& guess, cv::Point2d inside,
                                             bool leftEnd, double span, double minReach, double maxReach,
                                             double threshold, double plateauPx, double maxOutwardPx,
                                             double neckCostPx) {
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
        // At least 3 pixels of outline compared beyond the first height.
        if (pairs < 7) continue;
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
    return out;
}

}  // namespace meniskor
