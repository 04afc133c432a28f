#include "automatic/AutomaticMeasurer.h"

#include "core/Numeric.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

#include "automatic/AutomaticDataFile.h"
#include "automatic/ContactAngle.h"
#include "automatic/SurfaceSearch.h"
#include "core/Text.h"

namespace meniskor {

namespace {

/// The checks of a frame's verdict.
constexpr double kMaxRmsPx = 1.0;
constexpr int kMinOutlinePoints = 40;
constexpr double kMinDropHeightPx = 5.0;
constexpr double kMaxDisagreementDeg = 1.5;
/// When searching the drop, a pixel is dark below this share of the way from the drop's level to the
/// background's: near the drop's level, so that a reflection, a shadow or a darker band of the substrate
/// joins it less often than at half way.
constexpr double kDetectShare = 0.3;

/// A dark component of a mask.
struct Component {
    int label = 0;  ///< in the labels of darkComponents; 0 for a component found by its contour
    cv::Rect box;
    int area = 0;
    std::vector<cv::Point> contour;  ///< its outer contour, when found by it
};

std::vector<Component> darkComponents(const cv::Mat& mask, cv::Mat& labels) {
    cv::Mat stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    std::vector<Component> out;
    for (int i = 1; i < count; ++i)
        out.push_back({i,
                       {stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                        stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT)},
                       stats.at<int>(i, cv::CC_STAT_AREA),
                       {}});
    return out;
}

bool touchesSidesOrTop(const cv::Rect& box, cv::Size size) {
    return box.x <= 0 || box.y <= 0 || box.x + box.width >= size.width;
}

/// Clears the pixels of `mask` whose centre lies less than `cut` pixels above `line` (or below it).
void clearBelow(cv::Mat& mask, const SurfaceLine& line, double cut);

SurfaceLine shifted(const SurfaceLine& line, cv::Point2d by) { return {line.p1 + by, line.p2 + by}; }

/// The outer contour of the drop down to half a pixel above the surface: the drop was found in a mask cut
/// further above the surface (so that it stays apart from a substrate's blurred edge or a reflection),
/// which would lose the thin ends of a flat drop. Within the drop's columns (and a few more), the mask is
/// cut again just above the surface, and the contour of the region that holds the drop is taken.
std::vector<cv::Point> dropContour(const cv::Mat& mask, const Component& drop, const SurfaceLine& surface,
                                   cv::Mat& scratch) {
    const int margin = 4;
    const double bottomRow =
        std::max(surfaceRowAt(surface, drop.box.x), surfaceRowAt(surface, drop.box.x + drop.box.width));
    cv::Rect part(drop.box.x - margin, drop.box.y - margin, drop.box.width + 2 * margin,
                  static_cast<int>(std::ceil(bottomRow)) + 2 - (drop.box.y - margin));
    part &= cv::Rect(0, 0, mask.cols, mask.rows);
    cv::Mat near = scratch(part);
    mask(part).copyTo(near);
    clearBelow(near, shifted(surface, -cv::Point2d(part.x, part.y)), 0.5);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(near, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, part.tl());
    // The contour that holds the drop's region.
    const cv::Point onDrop = drop.contour.front();
    size_t best = contours.size();
    for (size_t i = 0; i < contours.size(); ++i)
        if (cv::pointPolygonTest(contours[i], cv::Point2f(onDrop.x, onDrop.y), false) >= 0 &&
            (best == contours.size() || contours[i].size() > contours[best].size()))
            best = i;
    if (best == contours.size()) return drop.contour;
    return std::move(contours[best]);
}

void clearBelow(cv::Mat& mask, const SurfaceLine& line, double cut) {
    const cv::Point2d up = surfaceUp(line);
    for (int x = 0; x < mask.cols; ++x) {
        // Height of the pixel centre (x + 0.5, y + 0.5) above the line: (p - p1) · up, decreasing in y.
        const double atTop = (cv::Point2d(x + 0.5, 0.5) - line.p1).dot(up);
        // atTop + y · up.y > cut  <=>  y < (cut - atTop) / up.y  (up.y < 0)
        const double limit = (cut - atTop) / up.y;
        const int first = std::clamp(static_cast<int>(std::floor(limit)) + 1, 0, mask.rows);
        for (int y = first; y < mask.rows; ++y) mask.at<uchar>(y, x) = 0;
        if (first > 0 && atTop + (first - 1) * up.y <= cut) mask.at<uchar>(first - 1, x) = 0;
    }
}

/// An algebraic circle fit (Kåsa) of points: centre and radius, or nothing for a degenerate set.
std::optional<std::pair<cv::Point2d, double>> fitCircle(const std::vector<cv::Point2d>& points) {
    if (points.size() < 3) return std::nullopt;
    cv::Point2d mean(0, 0);
    for (const auto& p : points) mean += p;
    mean /= static_cast<double>(points.size());
    cv::Mat A(static_cast<int>(points.size()), 3, CV_64F), b(static_cast<int>(points.size()), 1, CV_64F);
    for (int i = 0; i < A.rows; ++i) {
        const cv::Point2d p = points[static_cast<size_t>(i)] - mean;
        A.at<double>(i, 0) = p.x;
        A.at<double>(i, 1) = p.y;
        A.at<double>(i, 2) = 1.0;
        b.at<double>(i) = -(p.x * p.x + p.y * p.y);
    }
    cv::Mat s;
    if (!cv::solve(A, b, s, cv::DECOMP_SVD)) return std::nullopt;
    const cv::Point2d centre(-s.at<double>(0) / 2, -s.at<double>(1) / 2);
    const double r2 = centre.dot(centre) - s.at<double>(2);
    if (!(r2 > 0)) return std::nullopt;
    return std::make_pair(centre + mean, std::sqrt(r2));
}

std::string oneDecimal(double v) { return formatDecimal(v, 1); }

/// Everything about one frame, in the coordinates of the measured area.
struct FrameWork {
    const cv::Mat& grey;
    const LevelModel* local;  ///< the background around the drop, in the frame work's coordinates, or null
    LevelModel& levels;
    cv::Mat& mask;
    cv::Mat& scratch;  ///< working mask of the same size
    std::vector<Needle> needles;
    double blurPx = 1.0;
    double bandPx = 2.0;

    double contrastAt(double x, double y) const { return levels.backgroundAt(x, y) - levels.drop; }
    /// Halfway between the background (around the drop, where modelled) and the drop.
    double halfAt(double x, double y) const {
        if (local && local->area.contains(cv::Point(static_cast<int>(x), static_cast<int>(y))))
            return local->halfAt(x, y);
        return levels.halfAt(x, y);
    }
    std::function<double(double, double)> half() const {
        return [this](double x, double y) { return halfAt(x, y); };
    }
    double detectAt(double x, double y) const { return levels.drop + kDetectShare * contrastAt(x, y); }

    bool inNeedle(cv::Point2d p) const {
        const double margin = 2.0 + 2.0 * blurPx;
        for (const Needle& n : needles)
            if (p.x > n.left - margin && p.x < n.right + margin && p.y < n.bottom + margin) return true;
        return false;
    }
};

/// The drop standing on `line`: the largest dark region of the mask above it (cleared up to `cut`) whose
/// lowest row reaches the cut and that does not touch the area's sides or top. `scratch` (the mask's size,
/// CV_8U) is overwritten.
std::optional<Component> dropOnLine(const cv::Mat& mask, const SurfaceLine& line, double cut, cv::Mat& scratch,
                                    bool* touchesBorder) {
    mask.copyTo(scratch);
    clearBelow(scratch, line, cut);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(scratch, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    std::optional<Component> best;
    bool bestTouches = false;
    int bestTouching = 0;
    for (auto& contour : contours) {
        const cv::Rect box = cv::boundingRect(contour);
        // The pixels of a region: its outline's polygon and the half pixel outside it.
        const int area = static_cast<int>(cv::contourArea(contour) + contour.size() / 2.0 + 1.0);
        if (area < 30 || box.height < 3) continue;
        const double bottom = box.y + box.height;
        const double lineRow = surfaceRowAt(line, box.x + box.width / 2.0);
        if (bottom < lineRow - cut - 3.0) continue;
        if (touchesSidesOrTop(box, mask.size())) {
            bestTouching = std::max(bestTouching, area);
            continue;
        }
        if (!best || area > best->area) best = Component{0, box, area, std::move(contour)};
    }
    bestTouches = bestTouching > 0 && (!best || bestTouching > best->area);
    if (touchesBorder) *touchesBorder = !best && bestTouches;
    return best;
}

/// Whether a drop found on a dark top edge stands on a dark substrate: the edge runs on each side of it
/// where the area leaves room (at least 10 pixels of it within one and a half drop widths), and no larger
/// dark region lies above the edge (a dark band of a substrate below a free-standing drop is not its
/// surface).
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
    // Columns were sampled every second pixel; the edge must be found in 40 % of them on each side with room.
    const double leftShare = left / std::max(1.0, (leftTo - leftFrom) / 2.0);
    const double rightShare = right / std::max(1.0, (rightTo - rightFrom) / 2.0);
    if ((leftTo - leftFrom >= 30 && leftShare < 0.4) || (rightTo - rightFrom >= 30 && rightShare < 0.4) ||
        left + right < 5)
        return false;
    cv::Mat above = mask.clone(), labels;
    clearBelow(above, edge, cut);
    for (const Component& c : darkComponents(above, labels))
        if (c.area > drop.area && !touchesSidesOrTop(c.box, mask.size())) return false;
    return true;
}

/// The dark substrate's edge refined to sub-pixel precision in the columns beside the drop.
std::optional<SurfaceLine> refineSubstrateEdge(const FrameWork& w, const SurfaceLine& rough, const cv::Rect& drop,
                                               const std::vector<int>& columns) {
    const double margin = std::max(4.0, 0.05 * drop.width) + 2.0 * w.blurPx;
    const double plateau = 1.0 + 2.0 * w.blurPx;
    std::vector<cv::Point2d> points;
    for (int x : columns) {
        if (x > drop.x - margin && x < drop.x + drop.width + margin) continue;
        const double row = surfaceRowAt(rough, x + 0.5);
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

/// A surface edge beside a free-standing dark blob: the first clear darkening below the background in
/// the columns on both sides, as a robust line through sub-pixel edges. Nothing when too few columns
/// show one or the line does not meet the blob's lower part.
std::optional<SurfaceLine> surfaceBeside(const FrameWork& w, const cv::Rect& blob) {
    const double margin = std::max(4.0, 0.05 * blob.width) + 2.0 * w.blurPx;
    const int reach = std::max(40, blob.width);
    const double plateau = 1.0 + 2.0 * w.blurPx;
    std::vector<cv::Point2d> points;
    const int lastRow = std::min(w.grey.rows - 1, blob.y + blob.height + blob.height / 2 + 5);
    auto scanColumn = [&](int x) {
        // The background's level in this column from its rows beside the drop's top (a model of the whole
        // frame may be pulled down by a large lighter substrate).
        std::vector<double> top;
        for (int y = blob.y; y < std::min(blob.y + 9, lastRow); ++y) top.push_back(w.grey.at<uchar>(y, x));
        const double b = median(top);
        if (!(b > w.levels.drop + 20.0)) return;
        const double threshold = b - 0.2 * (b - w.levels.drop);
        int run = 0;
        for (int y = blob.y; y <= lastRow; ++y) {
            const bool darker = w.grey.at<uchar>(y, x) < threshold;
            run = darker ? run + 1 : 0;
            if (run < 3) continue;
            const int first = y - 2;
            const cv::Point2d start(x + 0.5, first + 0.5 + plateau + 2.0);
            if (auto t = edgeAlongRay(w.grey, start, {0.0, -1.0}, plateau + 8.0, threshold, plateau, 10.0))
                points.emplace_back(start.x, start.y - *t);
            return;
        }
    };
    for (int x = std::max(0, blob.x - reach); x < blob.x - margin; x += 2) scanColumn(x);
    for (int x = static_cast<int>(blob.x + blob.width + margin); x < std::min(w.grey.cols, blob.x + blob.width + reach);
         x += 2)
        scanColumn(x);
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
    // It must meet the blob's lower part.
    const double row = surfaceRowAt(*line, blob.x + blob.width / 2.0);
    if (row < blob.y + 0.3 * blob.height || row > blob.y + blob.height + 2.0) return std::nullopt;
    return surfaceBetweenColumns(*line, blob.x, blob.x + blob.width);
}

/// The bottom edge of a free-standing blob (a drop on a bright substrate without reflection), through
/// its middle 60 %.
std::optional<SurfaceLine> baseOfBlob(const FrameWork& w, const cv::Rect& blob, const cv::Mat& labels, int label) {
    const double plateau = 1.0 + 2.0 * w.blurPx;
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
    auto line = fitSurfaceLine(points);
    if (!line) return std::nullopt;
    double sum = 0;
    for (const auto& p : points) sum += std::pow(heightAboveSurface(*line, p), 2);
    // A straight base: the bottom of a reflection (a shallow arc) is not one.
    if (std::sqrt(sum / points.size()) > 0.35) return std::nullopt;
    return surfaceBetweenColumns(*line, blob.x, blob.x + blob.width);
}

/// The surface of a drop on a mirror: where each end of the blob of drop and reflection is mirror-symmetric.
/// Without `hints` the outline is searched from the middle of the blob outwards; with them (the last
/// frame's contact points and angle) only near those points.
std::optional<SurfaceLine> mirrorLine(const FrameWork& w, const cv::Rect& blob, SurfaceLine guess, double span,
                                      double neckCost, bool* neck, double* slope, double* cost,
                                      const cv::Point2d* hints = nullptr, double hintAngleDeg = 90.0) {
    const double plateau = 1.0 + 2.0 * w.blurPx;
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
    if (neck) *neck = found[0]->neck && found[1]->neck;
    if (slope) *slope = std::min(found[0]->slope, found[1]->slope);
    if (cost) *cost = std::max(found[0]->cost, found[1]->cost);
    return guess;
}

/// Where a horizontal-ish edge crosses column x near `row`: halfway between the levels above and below,
/// within `reach` rows. Nothing when the column shows no clear step there.
std::optional<double> edgeRowNear(const cv::Mat& grey, int x, double row, int reach) {
    const int first = static_cast<int>(std::floor(row)) - reach, last = static_cast<int>(std::floor(row)) + reach;
    if (x < 0 || x >= grey.cols || first < 0 || last >= grey.rows) return std::nullopt;
    const double above = (grey.at<uchar>(first, x) + grey.at<uchar>(first + 1, x) + grey.at<uchar>(first + 2, x)) / 3.0;
    const double below = (grey.at<uchar>(last, x) + grey.at<uchar>(last - 1, x) + grey.at<uchar>(last - 2, x)) / 3.0;
    if (std::abs(above - below) < 15.0) return std::nullopt;
    const double level = 0.5 * (above + below);
    double best = 0, bestDistance = 1e300;
    for (int y = first; y < last; ++y) {
        const double a = grey.at<uchar>(y, x) - level, b = grey.at<uchar>(y + 1, x) - level;
        if (a * b > 0 || a == b) continue;
        const double crossing = y + 0.5 + a / (a - b);
        if (std::abs(crossing - row) < bestDistance) bestDistance = std::abs(crossing - row), best = crossing;
    }
    if (bestDistance > reach) return std::nullopt;
    return best;
}

/// Whether a kept surface line still lies on the substrate's edge beside the drop (within half a pixel,
/// in the columns of `region` on both sides of `drop`).
bool edgeStillThere(const cv::Mat& grey, const SurfaceLine& line, const cv::Rect& drop, double blurPx) {
    const int margin = static_cast<int>(std::ceil(4.0 + 2.0 * blurPx));
    const int reach = static_cast<int>(std::ceil(4.0 + 2.5 * blurPx));
    std::vector<double> deviations;
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 12; ++k) {
            const int x = side == 0 ? drop.x - margin - 2 * k : drop.x + drop.width + margin + 2 * k;
            const double row = surfaceRowAt(line, x + 0.5);
            if (auto y = edgeRowNear(grey, x, row, reach)) deviations.push_back(*y - row);
        }
    if (deviations.size() < 6) return false;
    return std::abs(median(deviations)) < 0.5;
}

/// Refines the surface of a drop on a mirror, found where the outline is mirror-symmetric, with the drop's
/// shape: the Young–Laplace profile fitted to the outline above it, mirrored at the surface, must match the
/// reflection's outline below it. The two ends of the line are moved up and down (a quarter pixel at a
/// time, within three pixels) to where the reflection's outline lies closest to the mirrored profile. Where
/// drop and reflection meet without a corner (near 90 degrees) their local symmetry says little; the
/// profile's curvature over the whole reflection says more.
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
        const double plateau = 1.0 + 2.0 * w.blurPx;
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
    ShapeFitReport report;
    if (!fitDropShape(drop, shape, options, report)) return line;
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

/// The search of a frame without anything kept: a dark substrate's edge with a drop standing on it, or a
/// drop standing free in the mask (on a mirror with its reflection, or on a lighter substrate) and its
/// surface from the substrate's edge beside it, the symmetry of drop and reflection or the drop's base.
void searchSurface(const FrameWork& w, double cut, cv::Mat& labels, std::optional<SurfaceLine>& surface,
                   SurfaceSource& kind, std::optional<Component>& drop, bool& touchesBorder) {
    const cv::Mat& mask = w.mask;
    std::vector<int> columns;
    if (auto rough = findDarkTopEdge(mask, 2, &columns)) {
        auto d = dropOnLine(mask, *rough, cut, w.scratch, &touchesBorder);
        if (d && !isDarkSubstrateDrop(mask, *rough, cut, *d, columns)) d.reset();
        touchesBorder = false;
        if (d) {
            if (auto fine = refineSubstrateEdge(w, *rough, d->box, columns)) {
                surface = fine;
                kind = SurfaceSource::SubstrateEdge;
                drop = dropOnLine(mask, *surface, cut, w.scratch, &touchesBorder);
                return;
            }
        }
    }
    // Of the sizeable dark regions that do not touch the sides or the top, the highest: dark bands of a
    // substrate lie lower. Thin horizontal structures (a dotted surface line, a thin band) are opened away
    // first, so that they do not join the drop to the sides.
    std::optional<Component> blob;
    int largest = 0;
    cv::Mat opened;
    cv::morphologyEx(mask, opened, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, 5)));
    const std::vector<Component> all = darkComponents(opened, labels);
    for (const Component& c : all)
        if (!touchesSidesOrTop(c.box, mask.size())) largest = std::max(largest, c.area);
    for (const Component& c : all) {
        if (c.area < std::max(30, largest / 10) || c.box.height < 3) continue;
        if (touchesSidesOrTop(c.box, mask.size())) continue;
        if (!blob || c.box.y < blob->box.y) blob = c;
    }
    if (!blob) return;
    const cv::Rect box = blob->box;
    const auto beside = surfaceBeside(w, box);
    const double centre = box.x + box.width / 2.0;
    bool neck = false;
    double slope = 0, cost = 1e9;
    std::optional<SurfaceLine> mirror;
    bool agree = false;
    if (beside) {
        // A reflection meets the drop at the substrate's edge: its symmetry is looked for there first.
        mirror = mirrorLine(w, box, *beside, 6.0 + 2.0 * w.blurPx, 1.0, &neck, &slope, &cost);
        agree = mirror && cost < 0.5 && std::abs(heightAboveSurface(*beside, mirror->p1)) < 1.5 &&
                std::abs(heightAboveSurface(*beside, mirror->p2)) < 1.5;
    }
    if (!agree) {
        // Over the whole height of the blob, from a line across its middle (tilted like the substrate's
        // edge, if there is one).
        SurfaceLine middle{{double(box.x), box.y + box.height / 2.0},
                           {double(box.x + box.width), box.y + box.height / 2.0}};
        if (beside) {
            const double rise = box.y + box.height / 2.0 - surfaceRowAt(*beside, centre);
            middle = {beside->p1 + cv::Point2d(0, rise), beside->p2 + cv::Point2d(0, rise)};
        }
        mirror = mirrorLine(w, box, middle, box.height / 2.0 - 2.0, 1.0, &neck, &slope, &cost);
    }
    // The blob ends at the substrate's edge: a lighter substrate without reflection. Its equator is
    // mirror-symmetric too when the angle is above 90 degrees, so this is decided before the symmetry.
    const bool endsAtEdge =
        beside && box.y + box.height <=
                      std::max(surfaceRowAt(*beside, box.x), surfaceRowAt(*beside, box.x + box.width)) + w.bandPx + 2.0;
    if (agree || endsAtEdge) {
        // Drop and reflection meet at the substrate's edge, which is the more precise line.
        surface = beside;
        kind = SurfaceSource::BesideEdge;
    } else if (mirror && cost < 0.5 && (neck || slope > 0.05)) {
        surface = mirror;
        kind = SurfaceSource::Reflection;
    } else if (auto base = baseOfBlob(w, box, labels, blob->label)) {
        surface = base;
        kind = SurfaceSource::Base;
    } else if (mirror && cost < 0.5) {
        surface = mirror;
        kind = SurfaceSource::Reflection;
    }
    if (kind == SurfaceSource::Reflection) {
        // A reflection is as tall as its drop or cut off by the border. A blob that reaches further below
        // the line than the drop stands above it is a steep drop whose equator was taken for the surface
        // (its real contact, a thin neck, lies lower): no surface rather than a wrong one.
        const double line = surfaceRowAt(*surface, centre);
        if (box.y + box.height - line > 1.15 * (line - box.y) + 3.0) {
            surface.reset();
            kind = SurfaceSource::None;
        }
    }
    if (kind == SurfaceSource::Reflection) surface = matchReflection(w, box, *surface);
    if (surface) drop = dropOnLine(mask, *surface, cut, w.scratch, &touchesBorder);
}

}  // namespace

void AutomaticMeasurer::reset() { kept_ = Kept{}; }

void AutomaticMeasurer::prepareLevels(const cv::Mat& excluded) {
    kept_.levelsValid = false;
    kept_.localValid = false;
    kept_.dropLevelMeasured = false;
    if (!estimateLevels(grey_, excluded, kept_.levels) || !kept_.levels.usable()) return;
    kept_.levels.levelInto(kDetectShare, cv::Rect(0, 0, grey_.cols, grey_.rows), kept_.detectLevel);
    kept_.levelsValid = true;
}

bool AutomaticMeasurer::levelsStillFit(const cv::Mat& frame) const {
    // The background at points where a drop rarely is, read from the frame itself, compared with the model:
    // a change of the light (or another scene) makes it re-estimated. Around the last drop when there is
    // one, otherwise along two rows near the top.
    std::vector<cv::Point> at;
    const cv::Rect& a = kept_.area;
    if (kept_.tracking) {
        const cv::Rect window = trackingWindow();
        const double bottom =
            std::min(surfaceRowAt(kept_.surface, window.x), surfaceRowAt(kept_.surface, window.x + window.width));
        for (int i = 0; i < 16; ++i) at.emplace_back(window.x + (2 * i + 1) * window.width / 32, window.y + 1);
        for (int i = 0; i < 6; ++i) {
            const int y = window.y + static_cast<int>((bottom - 12.0 - window.y) * i / 6.0);
            at.emplace_back(window.x + 1, y);
            at.emplace_back(window.x + window.width - 2, y);
        }
    } else {
        const int step = std::max(1, a.width / 32);
        for (int y : {a.height / 10, a.height / 5})
            for (int x = step / 2; x < a.width; x += step) at.emplace_back(x, y);
    }
    std::vector<double> ratios;
    for (const cv::Point& p : at) {
        if (p.x < 0 || p.y < 0 || p.x >= a.width || p.y >= a.height) continue;
        double grey;
        if (frame.channels() == 3) {
            const cv::Vec3b& bgr = frame.at<cv::Vec3b>(a.y + p.y, a.x + p.x);
            grey = 0.114 * bgr[0] + 0.587 * bgr[1] + 0.299 * bgr[2];
        } else {
            grey = frame.at<uchar>(a.y + p.y, a.x + p.x);
        }
        const LevelModel& model = kept_.localValid && kept_.local.area.contains(p) ? kept_.local : kept_.levels;
        const double level = model.backgroundAt(p.x + 0.5, p.y + 0.5);
        if (level > 1.0) ratios.push_back(grey / level);
    }
    const double m = median(ratios);
    return std::isfinite(m) && m > 0.85 && m < 1.15;
}

cv::Rect AutomaticMeasurer::trackingWindow() const {
    // The last drop with room to grow, down below the surface far enough to see a reflection's symmetry
    // and the substrate's edge beside it.
    const cv::Rect& d = kept_.dropBox;
    const int margin = std::max(24, std::max(d.width, d.height) / 4);
    const double lowest =
        std::max(surfaceRowAt(kept_.surface, d.x - margin), surfaceRowAt(kept_.surface, d.x + d.width + margin));
    const int bottom = static_cast<int>(std::ceil(lowest)) + 12 +
                       static_cast<int>(std::clamp(0.15 * d.height, 6.0, 25.0)) +
                       static_cast<int>(std::ceil(4.0 * kept_.blurPx));
    cv::Rect window(d.x - margin, d.y - margin, d.width + 2 * margin, bottom - (d.y - margin));
    return window & cv::Rect(0, 0, kept_.area.width, kept_.area.height);
}

Status checkAutomaticSettings(const AutomaticSettings& settings, cv::Size frameSize) {
    // Messages are made only for a failure: this runs for every frame.
    const auto frame = [&] {
        return "the " + std::to_string(frameSize.width) + " x " + std::to_string(frameSize.height) + " frame";
    };
    cv::Rect area(0, 0, frameSize.width, frameSize.height);
    if (settings.roi) {
        const auto region = [&] { return "the region of interest " + formatRegionOfInterest(*settings.roi); };
        area &= *settings.roi;
        if (area.empty()) return Status::failure(region() + " lies outside " + frame());
        if (area.width < kMinimumRegionSide || area.height < kMinimumRegionSide)
            return Status::failure(region() + " overlaps " + frame() + " by only " + std::to_string(area.width) +
                                   " x " + std::to_string(area.height) + " pixels; at least " +
                                   std::to_string(kMinimumRegionSide) + " x " + std::to_string(kMinimumRegionSide) +
                                   " are needed");
    }
    if (settings.surface) {
        const SurfaceLine& line = *settings.surface;
        if (!isUsable(line))
            return Status::failure(
                "the surface line needs two points at least a pixel apart, within 60 degrees of horizontal");
        // The line's rows over the area's columns (it is straight: those at its two sides bound them) must
        // meet the area's rows.
        const double left = surfaceRowAt(line, area.x), right = surfaceRowAt(line, area.x + area.width);
        if (std::max(left, right) < area.y || std::min(left, right) > area.y + area.height)
            return Status::failure(
                "the surface line " + formatSurfaceLine(line) + " runs outside " +
                (settings.roi ? "the region of interest " + formatRegionOfInterest(*settings.roi) : frame()));
    }
    return {};
}

Status AutomaticMeasurer::measure(const cv::Mat& frame, const AutomaticSettings& settings, AutomaticMeasurement& out) {
    out = AutomaticMeasurement{};
    if (frame.empty()) return Status::failure("the frame is empty");
    if (frame.type() != CV_8UC3 && frame.type() != CV_8UC1)
        return Status::failure("the frame must be an 8-bit colour or grey image");
    if (Status fits = checkAutomaticSettings(settings, frame.size()); !fits) return fits;
    cv::Rect area(0, 0, frame.cols, frame.rows);
    if (settings.roi) area &= *settings.roi;
    const bool sameSurface = settings.surface.has_value() == kept_.givenSurface.has_value() &&
                             (!settings.surface || (settings.surface->p1 == kept_.givenSurface->p1 &&
                                                    settings.surface->p2 == kept_.givenSurface->p2));
    if (frame.size() != kept_.frameSize || area != kept_.area || !sameSurface) {
        reset();
        kept_.frameSize = frame.size();
        kept_.area = area;
        kept_.givenSurface = settings.surface;
    }
    if (grey_.size() != area.size()) {
        grey_.create(area.size(), CV_8U);
        mask_.create(area.size(), CV_8U);
        scratch_.create(area.size(), CV_8U);
    }
    std::optional<SurfaceLine> given;
    if (settings.surface) given = shifted(*settings.surface, -cv::Point2d(area.x, area.y));

    if (kept_.tracking && kept_.levelsValid && levelsStillFit(frame)) {
        if (measureIn(frame, trackingWindow(), given, false, out)) return {};
        out = AutomaticMeasurement{};
    }
    // The whole area, searched afresh.
    kept_.tracking = false;
    kept_.surfaceKind = SurfaceSource::None;
    measureIn(frame, cv::Rect(0, 0, area.width, area.height), given, true, out);
    return {};
}

bool AutomaticMeasurer::measureIn(const cv::Mat& frame, cv::Rect region, const std::optional<SurfaceLine>& givenInArea,
                                  bool cold, AutomaticMeasurement& out) {
    const cv::Rect& area = kept_.area;
    const cv::Point2d shift(region.x, region.y);
    const cv::Point2d offset(area.x + region.x, area.y + region.y);
    // From here on, coordinates are those of the region.
    cv::Mat grey = grey_(region);
    if (frame.channels() == 3)
        cv::cvtColor(frame(area)(region), grey, cv::COLOR_BGR2GRAY);
    else
        frame(area)(region).copyTo(grey);
    std::optional<SurfaceLine> given;
    if (givenInArea) given = shifted(*givenInArea, -shift);

    if (cold && (!kept_.levelsValid || !levelsStillFit(frame))) {
        cv::Mat excluded;
        if (given) {
            excluded = cv::Mat(grey.size(), CV_8U, cv::Scalar(255));
            clearBelow(excluded, *given, 0.0);
            cv::bitwise_not(excluded, excluded);
        }
        prepareLevels(excluded);
        kept_.shapeValid = false;
    }
    if (!kept_.levelsValid) {
        out.reason = "no contrast in the frame";
        return true;
    }
    cv::Mat mask = mask_(region);
    cv::compare(grey, kept_.detectLevel(region), mask, cv::CMP_LT);
    LevelModel levels = kept_.levels;
    levels.area -= cv::Point(region.x, region.y);
    LevelModel localLevels = kept_.local;
    localLevels.area -= cv::Point(region.x, region.y);
    localLevels.drop = levels.drop;
    cv::Mat scratch = scratch_(region);
    FrameWork w{grey,         kept_.localValid ? &localLevels : nullptr,
                levels,       mask,
                scratch,      {},
                kept_.blurPx, 0.5 + 2.0 * kept_.blurPx};
    const cv::Mat rawMask = kept_.dropLevelMeasured ? cv::Mat() : mask.clone();
    w.needles = removeNeedles(mask);
    // On a mirror, a needle's reflection enters from the bottom border: no part of the drop's reflection.
    removeNeedleReflections(mask, 2.0 + 2.0 * kept_.blurPx);

    // The surface and the drop standing on it.
    cv::Mat labels;
    std::optional<SurfaceLine> surface;
    std::optional<Component> drop;
    SurfaceSource kind = SurfaceSource::None;
    bool touchesBorder = false;
    const double cut = std::max(2.0, w.bandPx);
    const SurfaceLine keptSurface = shifted(kept_.surface, -shift);
    const cv::Rect keptBox = kept_.dropBox - cv::Point(region.x, region.y);
    if (given) {
        surface = given;
        kind = SurfaceSource::Given;
        drop = dropOnLine(mask, *surface, cut, w.scratch, &touchesBorder);
    } else if (!cold &&
               (kept_.surfaceKind == SurfaceSource::SubstrateEdge || kept_.surfaceKind == SurfaceSource::BesideEdge)) {
        // The substrate's edge stays where it was; it is checked beside the drop below.
        surface = keptSurface;
        kind = kept_.surfaceKind;
        drop = dropOnLine(mask, *surface, cut, w.scratch, &touchesBorder);
        if (drop && !edgeStillThere(grey, *surface, drop->box, w.blurPx)) return false;
    } else if (!cold && kept_.surfaceKind == SurfaceSource::Reflection) {
        // The mirror stays where it was; every 25th frame the symmetry of drop and reflection is looked at
        // again near it, and a line that moved is searched afresh.
        surface = keptSurface;
        kind = SurfaceSource::Reflection;
        drop = dropOnLine(mask, *surface, cut, w.scratch, &touchesBorder);
        if (++kept_.framesSinceCheck >= 25) {
            kept_.framesSinceCheck = 0;
            bool neck = false;
            double slope = 0, cost = 1e9;
            const cv::Point2d hints[2] = {kept_.contacts[0] - shift, kept_.contacts[1] - shift};
            const double angle = 0.5 * (kept_.angles[0] + kept_.angles[1]);
            const auto check =
                mirrorLine(w, keptBox, keptSurface, 3.0 + 2.0 * w.blurPx, 1.0, &neck, &slope, &cost, hints, angle);
            if (!check || std::abs(heightAboveSurface(keptSurface, check->p1)) > 1.5 ||
                std::abs(heightAboveSurface(keptSurface, check->p2)) > 1.5)
                return false;
        }
    } else {
        searchSurface(w, cut, labels, surface, kind, drop, touchesBorder);
    }
    if (!cold && (!drop || touchesBorder)) return false;
    if (surface) {
        out.surfaceFound = true;
        out.surfaceMethod = kind == SurfaceSource::Given           ? "given"
                            : kind == SurfaceSource::SubstrateEdge ? "dark substrate edge"
                            : kind == SurfaceSource::BesideEdge    ? "substrate edge"
                            : kind == SurfaceSource::Reflection    ? "reflection"
                                                                   : "drop base";
        out.surface = shifted(*surface, offset);
        out.tiltDeg = surfaceTiltDegrees(*surface);
    }
    if (!drop) {
        out.reason = touchesBorder ? "the drop touches the border of the searched area"
                     : surface     ? "no drop found on the surface"
                                   : "no drop found";
        return true;
    }
    if (!surface) {
        out.reason = "no surface line found";
        return true;
    }
    out.surface = shifted(surfaceBetweenColumns(*surface, drop->box.x, drop->box.x + drop->box.width), offset);

    // The sub-pixel outline; on the first frame of a video the drop's level is then measured on its rim and
    // the background modelled around the drop, and the outline refined again with them.
    const std::vector<cv::Point> contour = dropContour(mask, *drop, *surface, w.scratch);
    std::vector<EdgePoint> edge;
    refineContour(grey, contour, w.half(), 3.0 + 3.0 * w.blurPx, 1, edge);
    std::vector<double> slopes, rim;
    for (const EdgePoint& e : edge) {
        const double h = heightAboveSurface(*surface, e.point);
        if (h < 6.0 || w.inNeedle(e.point)) continue;
        const double contrast = w.contrastAt(e.point.x, e.point.y);
        if (e.slope > 0) slopes.push_back(contrast / (e.slope * std::sqrt(2 * kPi)));
        if (!kept_.dropLevelMeasured)
            rim.push_back(sampleGrey(grey, e.point.x - 3.0 * e.normal.x, e.point.y - 3.0 * e.normal.y));
    }
    if (!slopes.empty()) w.blurPx = std::clamp(median(slopes), 0.3, 10.0);
    w.bandPx = 0.5 + 2.0 * w.blurPx;
    kept_.blurPx = w.blurPx;
    if (!kept_.dropLevelMeasured && rim.size() >= 20) {
        const double level = median(rim);
        kept_.dropLevelMeasured = true;
        if (level < levels.backgroundAt(drop->box.x, drop->box.y) - 20.0) {
            kept_.levels.drop = level;
            w.levels.drop = level;
            const int grow = std::max(30, std::max(drop->box.width, drop->box.height) / 2);
            const cv::Rect aroundDrop(drop->box.x - grow, drop->box.y - grow, drop->box.width + 2 * grow,
                                      drop->box.height + 2 * grow);
            // Background: away from anything dark (the needle included) and above the surface's blur.
            cv::Mat usable;
            const int reach = 2 * static_cast<int>(std::ceil(2.0 + 3.0 * w.blurPx)) + 1;
            cv::dilate(rawMask, usable, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(reach, reach)));
            cv::bitwise_not(usable, usable);
            clearBelow(usable, *surface, 2.0 + 3.0 * w.blurPx);
            LevelModel around = w.levels;
            if (fitBackground(grey, usable, aroundDrop, around)) {
                localLevels = around;
                w.local = &localLevels;
                around.area += cv::Point(region.x, region.y);
                kept_.local = around;
                kept_.localValid = true;
            }
            refineContour(grey, contour, w.half(), 3.0 + 3.0 * w.blurPx, 1, edge);
        }
    }

    std::vector<cv::Point2d> points;
    for (const EdgePoint& e : edge) {
        const double h = heightAboveSurface(*surface, e.point);
        if (h < w.bandPx || w.inNeedle(e.point)) continue;
        if (e.point.x < 1.0 || e.point.y < 1.0 || e.point.x > grey.cols - 1.0 || e.point.y > grey.rows - 1.0) continue;
        points.push_back(e.point);
    }
    for (const auto& p : points) out.outline.push_back(p + offset);
    out.outlinePoints = static_cast<int>(points.size());
    double dropHeight = 0;
    for (const auto& p : points) dropHeight = std::max(dropHeight, heightAboveSurface(*surface, p));
    if (static_cast<int>(points.size()) < kMinOutlinePoints || dropHeight < kMinDropHeightPx) {
        out.reason = "the drop is too small to measure";
        return true;
    }

    // The axisymmetric fit: from the previous frame, or from a circle.
    const double surfaceTilt = surfaceTiltDegrees(*surface) * kDegree;
    DropShape shape;
    ShapeFitReport report;
    ShapeFitOptions options;
    options.tiltPrior = surfaceTilt;
    bool fitted = false;
    if (kept_.shapeValid) {
        shape = kept_.shape;
        shape.apex -= shift;
        fitted = fitDropShape(points, shape, options, report).ok() && report.rmsPx < kMaxRmsPx;
    }
    if (!fitted) {
        auto circle = fitCircle(points);
        if (!circle) {
            out.reason = "the outline is not a drop";
            return true;
        }
        double bestRms = 1e300;
        for (double bond : {0.0, 0.7, 2.5}) {
            DropShape start;
            start.tilt = surfaceTilt;
            start.r0 = circle->second;
            start.bond = bond;
            start.apex = circle->first + circle->second * surfaceUp(*surface);
            ShapeFitReport r;
            if (fitDropShape(points, start, options, r) && r.rmsPx < bestRms)
                bestRms = r.rmsPx, shape = start, report = r;
        }
        if (bestRms > 1e299) {
            out.reason = "the Young-Laplace fit failed";
            return true;
        }
    }
    out.rmsPx = report.rmsPx;
    out.bond = shape.bond;
    out.apex = shape.apex + offset;
    out.r0Px = shape.r0;

    // Each end on its own: a half-profile fit (apex and size free, Bond number and tilt kept) and a local
    // straight-line fit next to the contact point.
    const cv::Point2d e1(std::cos(shape.tilt), -std::sin(shape.tilt));
    std::vector<cv::Point2d> sidePoints[2];
    for (const auto& p : points) sidePoints[(p - shape.apex).dot(e1) < 0 ? 0 : 1].push_back(p);
    ContactEstimate half[2], local[2];
    DropShape halves[2] = {shape, shape};
    for (int s = 0; s < 2; ++s) {
        const DropSide side = s == 0 ? DropSide::Left : DropSide::Right;
        ShapeFitOptions halfOptions;
        halfOptions.fitBond = false;
        halfOptions.fitTilt = false;
        ShapeFitReport halfReport;
        // Every second point: the side's outline has plenty, and its fit starts at the whole drop's.
        std::vector<cv::Point2d> every2nd;
        for (size_t i = 0; i < sidePoints[s].size(); i += 2) every2nd.push_back(sidePoints[s][i]);
        if (fitDropShape(every2nd, halves[s], halfOptions, halfReport))
            half[s] = shapeContact(halves[s], side, *surface);
        if (!half[s].found) {
            halves[s] = shape;
            half[s] = shapeContact(shape, side, *surface);
        }
        if (!half[s].found) continue;
        // About a tenth of the outline from the contact to the apex, and not under 8 pixels.
        const double arc = std::max(8.0, 0.1 * (dropHeight + std::abs((half[s].point - shape.apex).dot(e1))));
        std::vector<cv::Point2d> near;
        const double reach = w.bandPx / std::max(0.1, std::sin(half[s].angleDeg * kDegree)) + arc + 2.0;
        for (const auto& p : sidePoints[s])
            if ((p - half[s].point).dot(p - half[s].point) < reach * reach) near.push_back(p);
        local[s] = localContact(near, halves[s], side, *surface, half[s], w.bandPx, arc);
    }
    if (half[0].found) out.leftProfileAngle = half[0].angleDeg;
    if (half[1].found) out.rightProfileAngle = half[1].angleDeg;
    if (local[0].found) out.leftLocalAngle = local[0].angleDeg;
    if (local[1].found) out.rightLocalAngle = local[1].angleDeg;
    out.leftAngle = out.leftProfileAngle;
    out.rightAngle = out.rightProfileAngle;
    if (half[0].found) out.leftContact = half[0].point + offset;
    if (half[1].found) out.rightContact = half[1].point + offset;
    if (half[0].found && local[0].found) out.leftDisagreementDeg = std::abs(half[0].angleDeg - local[0].angleDeg);
    if (half[1].found && local[1].found) out.rightDisagreementDeg = std::abs(half[1].angleDeg - local[1].angleDeg);
    for (int s = 0; s < 2; ++s) {
        if (!half[s].found) continue;
        const DropSide side = s == 0 ? DropSide::Left : DropSide::Right;
        std::vector<cv::Point2d>& poly = s == 0 ? out.leftProfile : out.rightProfile;
        const ShapeOutline outline(halves[s], side);
        for (double phi = 0; phi <= ProfileTable::kPhiMaxDeg * kDegree; phi += kDegree) {
            const cv::Point2d p = outline.at(phi);
            if (heightAboveSurface(*surface, p) < 0) break;
            poly.push_back(p + offset);
        }
        poly.push_back(half[s].point + offset);
    }

    // The verdict: the first check that fails names the reason.
    const bool insideDark = [&] {
        // The middle of the fitted drop must be dark: a front-lit transparent drop shows only its rim.
        std::vector<double> inside;
        const cv::Point2d up = surfaceUp(*surface);
        const cv::Point2d top = shape.apex;
        for (int i = 1; i <= 5; ++i) {
            const double depth = dropHeight * (0.15 + 0.14 * i);
            // Half the outline's width at that depth, from the points near it.
            double halfWidth = 0;
            const cv::Point2d onAxis = top - depth * up;
            for (const auto& p : points)
                if (std::abs((p - onAxis).dot(up)) < 1.5)
                    halfWidth = std::max(halfWidth, std::abs((p - onAxis).dot(e1)));
            for (int j = -3; j <= 3; ++j) {
                const cv::Point2d q = onAxis + (0.6 * halfWidth * j / 3.0) * e1;
                inside.push_back(sampleGrey(grey, q.x, q.y));
            }
        }
        return median(inside) < w.levels.drop + 0.5 * w.contrastAt(shape.apex.x, shape.apex.y);
    }();
    std::string reason;
    if (!insideDark)
        reason = "the drop is not dark inside (no silhouette: front-lit or transparent?)";
    else if (!half[0].found || !half[1].found)
        reason = "the fitted profile does not reach the surface";
    else if (report.rmsPx > kMaxRmsPx)
        reason = "fit residual " + oneDecimal(report.rmsPx) + " px above " + oneDecimal(kMaxRmsPx) + " px";
    else if (shape.bond >= ProfileTable::kBondMax - 1e-6)
        reason = "Bond number beyond " + oneDecimal(ProfileTable::kBondMax);
    else if (!local[0].found || !local[1].found)
        reason = "the local fit of an end failed";
    else if (out.leftDisagreementDeg > kMaxDisagreementDeg)
        reason = "left end: the two fits differ by " + oneDecimal(out.leftDisagreementDeg) + " degrees";
    else if (out.rightDisagreementDeg > kMaxDisagreementDeg)
        reason = "right end: the two fits differ by " + oneDecimal(out.rightDisagreementDeg) + " degrees";
    out.ok = reason.empty();
    out.reason = reason;
    if (!insideDark) {
        out.leftAngle = out.rightAngle = AutomaticMeasurement::kNaN;
        return true;
    }

    // Kept for the next frame.
    kept_.surface = shifted(*surface, shift);
    kept_.surfaceKind = kind;
    kept_.shape = shape;
    kept_.shape.apex += shift;
    kept_.shapeValid = report.rmsPx < kMaxRmsPx;
    kept_.dropBox = drop->box + cv::Point(region.x, region.y);
    kept_.tracking = half[0].found && half[1].found;
    if (kept_.tracking) {
        kept_.contacts[0] = half[0].point + shift;
        kept_.contacts[1] = half[1].point + shift;
        kept_.angles[0] = half[0].angleDeg;
        kept_.angles[1] = half[1].angleDeg;
    }
    return true;
}

}  // namespace meniskor
