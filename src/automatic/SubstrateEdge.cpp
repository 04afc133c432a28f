#include "automatic/SubstrateEdge.h"
#include "automatic/Tuning.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

#include "automatic/SubpixelOutline.h"
#include "core/Numeric.h"

namespace meniskor {

// Takes the top dark run of each sampled column, finds the dominant line among these tops, looks
// for a second line lower down on both sides of it, then fits by least squares and checks that the
// mask is dark under the result. With `lowest`, lines that leave too many tops below them are
// refused.
std::optional<SurfaceLine> findDarkTopEdge(const cv::Mat& mask, int columnStep, std::vector<int>* inlierColumns,
                                           bool lowest) {
    struct Sample {
        int column;
        double top;
    };
    std::vector<Sample> samples;
    int sampled = 0;
    for (int x = 0; x < mask.cols; x += std::max(1, columnStep)) {
        ++sampled;
        // Three dark rows in succession are required, so specks one or two rows high do not count
        // as the top.
        for (int y = 0; y + 2 < mask.rows; ++y)
            if (mask.at<uchar>(y, x) && mask.at<uchar>(y + 1, x) && mask.at<uchar>(y + 2, x)) {
                samples.push_back({x, static_cast<double>(y)});
                break;
            }
    }
    if (samples.size() < 4) return std::nullopt;
    const double maxSlope = std::tan(radians(15.0));
    cv::RNG rng(12345);
    // Samples that a line may count: all, or those below a flat drop's top.
    std::vector<bool> admitted(samples.size(), true);
    // Counts only samples that `admitted` lets through. That vector is shared with ransac, which
    // overwrites it on every call, so the result depends on which search ran last.
    auto countInliers = [&](double x0, double y0, double slope, std::vector<int>* which) {
        int count = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            if (!admitted[i]) continue;
            const double expected = y0 + slope * (samples[i].column + 0.5 - x0);
            if (std::abs(samples[i].top - expected) <= 2.0) {
                ++count;
                if (which) which->push_back(static_cast<int>(i));
            }
        }
        return count;
    };
    struct Candidate {
        int count = 0;
        double x = 0, y = 0, slope = 0;
    };
    // The line through most of the samples that `usable` admits.
    auto ransac = [&](const std::function<bool(const Sample&)>& usable) {
        std::vector<size_t> pool;
        // The assignment inside the condition is intended: it records the filter for countInliers
        // while the pool is built, even when the pool then proves too small.
        for (size_t i = 0; i < samples.size(); ++i)
            if ((admitted[i] = usable(samples[i]))) pool.push_back(i);
        Candidate bestLine;
        if (pool.size() < 2) return bestLine;
        for (int iteration = 0; iteration < 300; ++iteration) {
            const Sample& a = samples[pool[static_cast<size_t>(rng.uniform(0, static_cast<int>(pool.size())))]];
            const Sample& b = samples[pool[static_cast<size_t>(rng.uniform(0, static_cast<int>(pool.size())))]];
            // Both draws may hit the same sample; this skips such a pair and avoids dividing by
            // zero.
            if (a.column == b.column) continue;
            const double slope = (b.top - a.top) / (b.column - a.column);
            if (std::abs(slope) > maxSlope) continue;
            const int count = countInliers(a.column + 0.5, a.top, slope, nullptr);
            if (count <= bestLine.count) continue;
            if (lowest) {
                // Nothing of the mask's top edge lies clearly below the substrate's edge.
                int below = 0;
                for (const Sample& p : samples) below += p.top > a.top + slope * (p.column - a.column) + 3.0;
                // A fiftieth of the samples may lie more than 3 rows below: 4 of 200, and none
                // when there are fewer than 50. All samples are counted here, not only the
                // admitted ones.
                if (below > static_cast<int>(samples.size()) / 50) continue;
            }
            bestLine = {count, a.column + 0.5, a.top, slope};
        }
        return bestLine;
    };
    Candidate top = ransac([](const Sample&) { return true; });
    bool flanking = false;
    // A flat drop's top (a puddle) can be longer than the substrate beside it: a line further down whose
    // samples lie on both sides of that one's is the substrate the drop stands on.
    if (top.count >= 4) {
        std::vector<int> which;
        countInliers(top.x, top.y, top.slope, &which);
        // The outermost columns of the upper line's supporters; the lower line must have samples
        // beyond both.
        int first = mask.cols, last = -1;
        for (int i : which) {
            first = std::min(first, samples[static_cast<size_t>(i)].column);
            last = std::max(last, samples[static_cast<size_t>(i)].column);
        }
        // Inliers of the upper line lie within 2 rows of it, so a limit of 2.5 rows keeps them out
        // of this second search.
        const Candidate lower =
            ransac([&](const Sample& p) { return p.top > top.y + top.slope * (p.column + 0.5 - top.x) + 2.5; });
        if (lower.count >= std::max(4, sampled / 10)) {
            std::vector<int> lowerWhich;
            countInliers(lower.x, lower.y, lower.slope, &lowerWhich);
            int before = 0, after = 0;
            for (int i : lowerWhich) {
                before += samples[static_cast<size_t>(i)].column < first;
                after += samples[static_cast<size_t>(i)].column > last;
            }
            // With 400 sampled columns the lower line needs 40 supporters in all and 20 on each
            // side. If it is taken, `admitted` keeps its filter, so that the final count sees the
            // same samples as the search did.
            if (std::min(before, after) >= std::max(4, sampled / 20)) top = lower, flanking = true;
        }
        // The second search has narrowed the filter; without this reset the upper line would lose
        // its own inliers in the fit below.
        if (!flanking) admitted.assign(samples.size(), true);
    }
    const int best = top.count;
    const double bestX = top.x, bestY = top.y, bestSlope = top.slope;
    // A flanking line may have half the usual support, since the drop hides the columns between
    // its two parts: 40 of 400 columns instead of 80.
    if (best < std::max(4, sampled / (flanking ? 10 : 5))) return std::nullopt;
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
    // The denominator vanishes when the inliers share one column, and then no slope exists.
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
        // Checks five rows, starting 2 below the fitted edge to pass over its roughness. Rows
        // beyond the mask's bottom count as not dark, so an edge too close to the bottom fails.
        for (int r = y + 2; r <= y + 6 && dark; ++r) dark = r < mask.rows && mask.at<uchar>(r, x);
        if (dark) ++darkBelow;
        columns.push_back(x);
    }
    if (darkBelow < 0.8 * which.size()) return std::nullopt;
    if (inlierColumns) *inlierColumns = columns;
    return SurfaceLine{{0.0, intercept}, {static_cast<double>(mask.cols), intercept + slope * mask.cols}};
}

// Looks only in a band of rows around `guess`, and a column counts only if its first dark run in
// that band starts within `tolerance` of it. The line is then voted for by random pairs and fitted
// by least squares, in column centres.
std::optional<SurfaceLine> darkTopEdgeNear(const cv::Mat& mask, const SurfaceLine& guess, double tolerance,
                                           int columnStep, std::vector<int>* inlierColumns) {
    std::vector<cv::Point2d> tops;
    for (int x = 0; x < mask.cols; x += std::max(1, columnStep)) {
        const double expected = surfaceRowAt(guess, x + 0.5);
        // The band begins 3 rows above the tolerance, to notice runs that start too high. For an
        // expected row 100 and a tolerance of 5 it covers rows 92 to 105, and a run starting at 93
        // disqualifies the column.
        const int from = std::max(0, static_cast<int>(std::floor(expected - tolerance - 3.0)));
        // Ending at rows - 3 keeps the reads at y + 1 and y + 2 inside the mask.
        const int to = std::min(mask.rows - 3, static_cast<int>(std::ceil(expected + tolerance)));
        // The first dark run of the column must start near the guess: above it the column is clear.
        bool clearAbove = from == 0 || !mask.at<uchar>(from - 1, x);
        for (int y = from; y <= to && clearAbove; ++y)
            if (mask.at<uchar>(y, x) && mask.at<uchar>(y + 1, x) && mask.at<uchar>(y + 2, x)) {
                if (std::abs(y - expected) <= tolerance) tops.emplace_back(x, y);
                // Leaves after the first run whether or not it was accepted; a deeper one is not
                // the column's top edge.
                break;
            }
    }
    if (tops.size() < 4) return std::nullopt;
    // Of the lines through two of them, the one most lie within 2 pixels of (the coarse copy may have
    // averaged two levels, a step beside the drop), then least squares through those.
    auto within2 = [&](double x0, double y0, double slope) {
        std::vector<cv::Point2d> near;
        for (const auto& p : tops)
            if (std::abs(p.y - (y0 + slope * (p.x - x0))) <= 2.0) near.push_back(p);
        return near;
    };
    cv::RNG rng(12345);
    std::vector<cv::Point2d> best;
    for (int iteration = 0; iteration < 200; ++iteration) {
        const cv::Point2d a = tops[static_cast<size_t>(rng.uniform(0, static_cast<int>(tops.size())))];
        const cv::Point2d b = tops[static_cast<size_t>(rng.uniform(0, static_cast<int>(tops.size())))];
        if (a.x == b.x) continue;
        auto near = within2(a.x, a.y, (b.y - a.y) / (b.x - a.x));
        if (near.size() > best.size()) best.swap(near);
    }
    // If every pair shared a column, `best` is empty and the size check that follows ends the
    // search.
    tops.swap(best);
    if (tops.size() < 4) return std::nullopt;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& p : tops) sx += p.x + 0.5, sy += p.y, sxx += (p.x + 0.5) * (p.x + 0.5), sxy += (p.x + 0.5) * p.y;
    const double n = static_cast<double>(tops.size());
    const double denominator = n * sxx - sx * sx;
    if (std::abs(denominator) < 1e-9) return std::nullopt;
    const double slope = (n * sxy - sx * sy) / denominator;
    const double intercept = (sy - slope * sx) / n;
    const SurfaceLine line{{0.0, intercept}, {static_cast<double>(mask.cols), intercept + slope * mask.cols}};
    if (tops.size() < 4) return std::nullopt;
    if (inlierColumns) {
        inlierColumns->clear();
        for (const auto& p : tops) inlierColumns->push_back(static_cast<int>(p.x));
    }
    return line;
}

bool isDarkSubstrateDrop(const cv::Mat& mask, const SurfaceLine& edge, double cut, const Component& drop,
                         const std::vector<int>& columns) {
    const int reach = drop.box.width * 3 / 2, margin = 3;
    const int leftFrom = std::max(0, drop.box.x - reach), leftTo = drop.box.x - margin;
    const int rightFrom = drop.box.x + drop.box.width + margin,
              rightTo = std::min(mask.cols, drop.box.x + drop.box.width + reach);
    int left = 0, right = 0;
    for (int x : columns) {
        if (x >= leftFrom && x < leftTo) ++left;
        if (x >= rightFrom && x < rightTo) ++right;
    }
    // Where something dark stands on the edge beside the drop (a block, another drop), the edge cannot show:
    // those columns leave no room.
    const auto room = [&](int from, int to) {
        int free = 0;
        for (int x = from; x < to; ++x) {
            const int row = static_cast<int>(std::floor(surfaceRowAt(edge, x + 0.5) - cut - 1.0));
            if (row < 0 || row >= mask.rows || mask.at<uchar>(row, x) == 0) ++free;
        }
        return free;
    };
    const int leftRoom = room(leftFrom, leftTo), rightRoom = room(rightFrom, rightTo);
    // Columns were sampled every second pixel; the edge must be found in 40 % of them on each side with room.
    const double leftShare = left / std::max(1.0, leftRoom / 2.0);
    const double rightShare = right / std::max(1.0, rightRoom / 2.0);
    if ((leftRoom >= 30 && leftShare < 0.4) || (rightRoom >= 30 && rightShare < 0.4) || left + right < 5) return false;
    // Only the rows above the edge (the rest would be cleared): labelled the same, in less time.
    const double lowest =
        std::max(surfaceRowAt(edge, 0.0), surfaceRowAt(edge, mask.cols)) - cut / std::abs(surfaceUp(edge).y);
    const int rows = std::clamp(static_cast<int>(std::ceil(lowest)) + 2, 0, mask.rows);
    cv::Mat above = mask.rowRange(0, rows).clone(), labels;
    clearBelow(above, edge, cut);
    for (const Component& c : darkComponents(above, labels))
        if (c.area > drop.area && !touchesSidesOrTop(c.box, mask.size())) return false;
    return true;
}

std::optional<SurfaceLine> refineSubstrateEdge(const FrameWork& w, const SurfaceLine& rough, const cv::Rect& drop,
                                               const std::vector<int>& columns) {
    // Columns near the drop are left out, where its foot and blur would bend the edge: for a width
    // of 200 and a blur of 1 the margin is 10 + 2 = 12 pixels.
    const double margin = std::max(4.0, 0.05 * drop.width) + 2.0 * w.blurPx;
    const double plateau = edgePlateauPx(w.blurPx);
    std::vector<cv::Point2d> points;
    for (int x : columns) {
        if (x > drop.x - margin && x < drop.x + drop.width + margin) continue;
        const double row = surfaceRowAt(rough, x + 0.5);
        // The ray starts in the dark below the rough edge and runs upwards, hence the subtraction
        // of t further down. Being plateau + 12 long, it ends 9 rows above the rough edge.
        const cv::Point2d start(x + 0.5, row + plateau + 3.0);
        const double threshold = w.levels.drop + 0.5 * w.contrastAt(x + 0.5, row - 3.0);
        if (sampleGrey(w.grey, start.x, start.y) > threshold) continue;
        if (auto t = edgeAlongRay(w.grey, start, {0.0, -1.0}, plateau + 12.0, threshold, plateau, 15.0))
            points.emplace_back(start.x, start.y - *t);
    }
    if (points.size() < 8) return std::nullopt;
    auto line = fitSurfaceLine(points);
    if (!line) return std::nullopt;
    return surfaceBetweenColumns(*line, drop.x, drop.x + drop.width);
}

std::optional<SurfaceLine> surfaceBeside(const FrameWork& w, const cv::Rect& blob) {
    const double margin = std::max(4.0, 0.05 * blob.width) + 2.0 * w.blurPx;
    const int reach = std::max(40, blob.width);
    const double plateau = edgePlateauPx(w.blurPx);
    const int lastRow = std::min(w.grey.rows - 1, blob.y + blob.height + blob.height / 2 + 5);
    // Each column's edge: the first of three rows darker than `share` of the way from the background's
    // level to the drop's; with `halfway`, placed where the grey crosses halfway between the background
    // and the substrate's level just below that row (a light substrate, whose level lies above the fixed
    // share), otherwise where it crosses that share.
    auto scanColumn = [&](int x, double share, bool halfway, std::vector<cv::Point2d>& points) {
        // The background's level in this column from its rows beside the drop's top (a model of the whole
        // frame may be pulled down by a large lighter substrate).
        std::vector<double> top;
        for (int y = blob.y; y < std::min(blob.y + 9, lastRow); ++y) top.push_back(w.grey.at<uchar>(y, x));
        const double b = median(top);
        if (!(b > w.levels.drop + 20.0)) return;
        double threshold = b - share * (b - w.levels.drop);
        int run = 0;
        for (int y = blob.y; y <= lastRow; ++y) {
            const bool darker = w.grey.at<uchar>(y, x) < threshold;
            run = darker ? run + 1 : 0;
            if (run < 3) continue;
            const int first = y - 2;
            if (halfway) {
                // The substrate's level: the rows beyond the edge's blur below the first darker row.
                const int from = first + static_cast<int>(std::ceil(plateau)), to = from + 4;
                if (to > w.grey.rows - 1) return;
                std::vector<double> below;
                for (int r = from; r <= to; ++r) below.push_back(w.grey.at<uchar>(r, x));
                const double level = median(below);
                if (!(b - level >= share * (b - w.levels.drop))) return;
                threshold = 0.5 * (b + level);
            }
            const cv::Point2d start(x + 0.5, first + 0.5 + plateau + 2.0);
            if (auto t = edgeAlongRay(w.grey, start, {0.0, -1.0}, plateau + 8.0, threshold, plateau, 10.0))
                points.emplace_back(start.x, start.y - *t);
            return;
        }
    };
    auto lineThrough = [&](const std::vector<cv::Point2d>& points) -> std::optional<SurfaceLine> {
        if (points.size() < 10) return std::nullopt;
        // RANSAC for the dominant line, then a robust fit through its points.
        cv::RNG rng(4242);
        size_t best = 0;
        std::vector<cv::Point2d> inliers;
        for (int i = 0; i < 200; ++i) {
            const cv::Point2d a = points[static_cast<size_t>(rng.uniform(0, static_cast<int>(points.size())))];
            const cv::Point2d b = points[static_cast<size_t>(rng.uniform(0, static_cast<int>(points.size())))];
            if (std::abs(a.x - b.x) < 4 || std::abs(b.y - a.y) > 0.27 * std::abs(b.x - a.x)) continue;
            std::vector<cv::Point2d> in;
            for (const auto& p : points)
                if (std::abs(p.y - (a.y + (p.x - a.x) * (b.y - a.y) / (b.x - a.x))) < 1.0) in.push_back(p);
            if (in.size() > best) best = in.size(), inliers = std::move(in);
        }
        if (inliers.size() < std::max<size_t>(10, points.size() / 3)) return std::nullopt;
        auto line = fitSurfaceLine(inliers);
        if (!line) return std::nullopt;
        // It must meet the blob's lower part: the blob may end short of it by the band of blur next to it (a
        // drop whose foot, or whose image in a thin band of reflection, is lighter than the mask's level
        // there).
        const double row = surfaceRowAt(*line, blob.x + blob.width / 2.0);
        if (row < blob.y + 0.3 * blob.height || row > blob.y + blob.height + w.bandPx + 2.0) return std::nullopt;
        return surfaceBetweenColumns(*line, blob.x, blob.x + blob.width);
    };
    auto scan = [&](double share, bool halfway) {
        std::vector<cv::Point2d> points;
        for (int x = std::max(0, blob.x - reach); x < blob.x - margin; x += 2) scanColumn(x, share, halfway, points);
        for (int x = static_cast<int>(blob.x + blob.width + margin);
             x < std::min(w.grey.cols, blob.x + blob.width + reach); x += 2)
            scanColumn(x, share, halfway, points);
        return lineThrough(points);
    };
    if (auto line = scan(0.2, false)) return line;
    // A light substrate (a grey, textured or translucent face a little darker than the background): its
    // top edge, where the first darkening by a tenth of the contrast reaches down to the face's level.
    return scan(tuning().lightFaceShare, true);
}

std::optional<SurfaceLine> baseOfBlob(const FrameWork& w, const cv::Rect& blob, const cv::Mat& labels, int label) {
    const double plateau = edgePlateauPx(w.blurPx);
    std::vector<cv::Point2d> points;
    for (int x = blob.x + blob.width / 5; x < blob.x + blob.width * 4 / 5; ++x) {
        int lowest = -1;
        for (int y = blob.y + blob.height - 1; y >= blob.y; --y)
            if (labels.at<int>(y, x) == label) {
                lowest = y;
                break;
            }
        if (lowest < 0) continue;
        const cv::Point2d start(x + 0.5, lowest + 0.5 - plateau - 2.0);
        const double threshold = w.detectAt(start.x, start.y);
        if (sampleGrey(w.grey, start.x, start.y) > threshold) continue;
        if (auto t = edgeAlongRay(w.grey, start, {0.0, 1.0}, plateau + 8.0, threshold, plateau, 10.0))
            points.emplace_back(start.x, start.y + *t);
    }
    if (points.size() < 8) return std::nullopt;
    // A straight base: the bottom of a reflection (a shallow arc) is not one. No line lies closer to the
    // points, in root mean square distance, than the square root of the smaller eigenvalue of their
    // covariance: where even that is too far, the base is refused without its fit.
    constexpr double kStraightPx = 0.35;
    double mx = 0, my = 0;
    for (const auto& p : points) mx += p.x, my += p.y;
    mx /= points.size(), my /= points.size();
    double sxx = 0, syy = 0, sxy = 0;
    for (const auto& p : points)
        sxx += (p.x - mx) * (p.x - mx), syy += (p.y - my) * (p.y - my), sxy += (p.x - mx) * (p.y - my);
    sxx /= points.size(), syy /= points.size(), sxy /= points.size();
    const double smallest = 0.5 * (sxx + syy) - std::hypot(0.5 * (sxx - syy), sxy);
    if (smallest > kStraightPx * kStraightPx) return std::nullopt;
    auto line = fitSurfaceLine(points);
    if (!line) return std::nullopt;
    double sum = 0;
    for (const auto& p : points) sum += std::pow(heightAboveSurface(*line, p), 2);
    if (std::sqrt(sum / points.size()) > kStraightPx) return std::nullopt;
    return surfaceBetweenColumns(*line, blob.x, blob.x + blob.width);
}

}  // namespace meniskor
