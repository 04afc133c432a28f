#include "core/AutoMeasurer.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/ContactAngle.h"
#include "core/SurfaceSearch.h"
#include "core/Text.h"

namespace meniskor {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

/// The checks of a frame's verdict.
constexpr double kMaxRmsPx = 1.0;
constexpr int kMinOutlinePoints = 40;
constexpr double kMinDropHeightPx = 8.0;
constexpr double kMaxDisagreementDeg = 2.5;
/// When searching the drop, a pixel is dark below this share of the way from the drop's level to the
/// background's: near the drop's level, so that a reflection, a shadow or a darker band of the substrate
/// joins it less often than at half way.
constexpr double kDetectShare = 0.3;

/// A dark component of a mask.
struct Component {
    int label = 0;
    cv::Rect box;
    int area = 0;
};

std::vector<Component> darkComponents(const cv::Mat& mask, cv::Mat& labels) {
    cv::Mat stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    std::vector<Component> out;
    for (int i = 1; i < count; ++i)
        out.push_back({i,
                       {stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                        stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT)},
                       stats.at<int>(i, cv::CC_STAT_AREA)});
    return out;
}

bool touchesSidesOrTop(const cv::Rect& box, cv::Size size) {
    return box.x <= 0 || box.y <= 0 || box.x + box.width >= size.width;
}

/// The outer contour of one component.
std::vector<cv::Point> outerContour(const cv::Mat& labels, const Component& c) {
    const cv::Rect padded(c.box.x - 1, c.box.y - 1, c.box.width + 2, c.box.height + 2);
    cv::Mat part(padded.size(), CV_8U, cv::Scalar(0));
    const cv::Rect inside = padded & cv::Rect(0, 0, labels.cols, labels.rows);
    cv::Mat sub = part(inside - padded.tl());
    cv::compare(labels(inside), c.label, sub, cv::CMP_EQ);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(part, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, padded.tl());
    size_t best = 0;
    for (size_t i = 1; i < contours.size(); ++i)
        if (contours[i].size() > contours[best].size()) best = i;
    return contours.empty() ? std::vector<cv::Point>{} : contours[best];
}

/// Clears the pixels of `mask` whose centre lies less than `cut` pixels above `line` (or below it).
void clearBelow(cv::Mat& mask, const SurfaceLine& line, double cut);

/// The outer contour of the drop down to half a pixel above the surface: the drop was found in a mask cut
/// further above the surface (so that it stays apart from a substrate's blurred edge or a reflection),
/// which would lose the thin ends of a flat drop. Within the drop's columns (and a few more), the mask is
/// cut again just above the surface, and the contour of the region that holds the drop is taken.
std::vector<cv::Point> dropContour(const cv::Mat& mask, const cv::Mat& labels, const Component& drop,
                                   const SurfaceLine& surface) {
    const int margin = 4;
    const double bottomRow = std::max(surfaceRowAt(surface, drop.box.x), surfaceRowAt(surface, drop.box.x + drop.box.width));
    cv::Rect part(drop.box.x - margin, drop.box.y - margin, drop.box.width + 2 * margin,
                  static_cast<int>(std::ceil(bottomRow)) + 2 - (drop.box.y - margin));
    part &= cv::Rect(0, 0, mask.cols, mask.rows);
    cv::Mat near = mask(part).clone();
    const SurfaceLine local{surface.p1 - cv::Point2d(part.x, part.y), surface.p2 - cv::Point2d(part.x, part.y)};
    clearBelow(near, local, 0.5);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(near, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, part.tl());
    // The contour that holds a pixel of the drop's component.
    cv::Point inside(-1, -1);
    for (int y = drop.box.y; y < drop.box.y + drop.box.height && inside.x < 0; ++y)
        for (int x = drop.box.x; x < drop.box.x + drop.box.width; ++x)
            if (labels.at<int>(y, x) == drop.label) {
                inside = {x, y};
                break;
            }
    size_t best = contours.size();
    for (size_t i = 0; i < contours.size(); ++i)
        if (cv::pointPolygonTest(contours[i], cv::Point2f(inside.x + 0.5f, inside.y + 0.5f), false) >= 0 &&
            (best == contours.size() || contours[i].size() > contours[best].size()))
            best = i;
    if (best == contours.size()) return outerContour(labels, drop);
    return contours[best];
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

double median(std::vector<double> v) {
    if (v.empty()) return std::nan("");
    auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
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
    const cv::Mat& halfLevel;
    const LevelModel& levels;
    cv::Mat& mask;
    std::vector<Needle> needles;
    double blurPx = 1.0;
    double bandPx = 2.0;

    double contrastAt(double x, double y) const { return levels.backgroundAt(x, y) - levels.drop; }
    double detectAt(double x, double y) const { return levels.drop + kDetectShare * contrastAt(x, y); }

    bool inNeedle(cv::Point2d p) const {
        const double margin = 2.0 + 2.0 * blurPx;
        for (const Needle& n : needles)
            if (p.x > n.left - margin && p.x < n.right + margin && p.y < n.bottom + margin) return true;
        return false;
    }
};

/// The drop standing on `line`: the largest dark component of the mask above it (cleared up to `cut`)
/// whose lowest row reaches the cut and that does not touch the area's sides or top.
std::optional<Component> dropOnLine(const cv::Mat& mask, const SurfaceLine& line, double cut, cv::Mat& labels,
                                    bool* touchesBorder) {
    cv::Mat above = mask.clone();
    clearBelow(above, line, cut);
    std::optional<Component> best;
    for (const Component& c : darkComponents(above, labels)) {
        if (c.area < 30 || c.box.height < 3) continue;
        const double bottom = c.box.y + c.box.height;
        const double lineRow = surfaceRowAt(line, c.box.x + c.box.width / 2.0);
        if (bottom < lineRow - cut - 3.0) continue;
        if (touchesSidesOrTop(c.box, mask.size())) {
            if (touchesBorder && (!best || c.area > best->area)) *touchesBorder = true;
            continue;
        }
        if (!best || c.area > best->area) best = c;
    }
    if (best && touchesBorder) *touchesBorder = false;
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
    if (std::getenv("AUTO_DEBUG"))
        std::fprintf(stderr, "dark top edge: %d (%.2f) left, %d (%.2f) right of drop box %d..%d, line %.1f..%.1f\n",
                     left, leftShare, right, rightShare, drop.box.x, drop.box.x + drop.box.width, edge.p1.y, edge.p2.y);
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
    if (std::getenv("AUTO_DEBUG")) {
        std::fprintf(stderr, "beside: %zu points:", points.size());
        for (size_t i = 0; i < points.size(); i += 10) std::fprintf(stderr, " (%.0f,%.1f)", points[i].x, points[i].y);
        std::fprintf(stderr, "\n");
    }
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
    if (std::sqrt(sum / points.size()) > 1.0) return std::nullopt;
    return surfaceBetweenColumns(*line, blob.x, blob.x + blob.width);
}

/// The surface of a drop on a mirror: where each end of the blob of drop and reflection is mirror-symmetric.
std::optional<SurfaceLine> mirrorLine(const FrameWork& w, const cv::Rect& blob, SurfaceLine guess, double span,
                                      double neckCost, bool* neck, double* slope, double* cost) {
    const double plateau = 1.0 + 2.0 * w.blurPx;
    const double maxReach = std::clamp(0.15 * blob.height, 6.0, 25.0);
    std::optional<SymmetryPoint> left, right;
    for (int round = 0; round < 3; ++round) {
        const cv::Point2d middle(blob.x + blob.width / 2.0, surfaceRowAt(guess, blob.x + blob.width / 2.0));
        const cv::Point2d inside = middle - 0.0 * surfaceUp(guess);
        const double threshold = w.detectAt(middle.x, blob.y);
        left = findMirrorPoint(w.grey, guess, inside, true, span, w.bandPx, maxReach, threshold, plateau,
                               blob.width, neckCost);
        right = findMirrorPoint(w.grey, guess, inside, false, span, w.bandPx, maxReach, threshold, plateau,
                                blob.width, neckCost);
        if (std::getenv("AUTO_DEBUG")) {
            if (left) std::fprintf(stderr, "  mirror round %d left (%.2f, %.2f) cost %.3f reach %.1f neck %d slope %.3f\n", round, left->point.x, left->point.y, left->cost, left->reach, left->neck, left->slope);
            if (right) std::fprintf(stderr, "  mirror round %d right (%.2f, %.2f) cost %.3f reach %.1f neck %d slope %.3f\n", round, right->point.x, right->point.y, right->cost, right->reach, right->neck, right->slope);
        }
        if (!left || !right || std::abs(right->point.x - left->point.x) < 2.0) return std::nullopt;
        const SurfaceLine found{left->point, right->point};
        if (!isUsable(found)) return std::nullopt;
        const double change = std::max(std::abs(heightAboveSurface(guess, left->point)),
                                       std::abs(heightAboveSurface(guess, right->point)));
        guess = found;
        span = 4.0;
        if (change < 0.05) break;
    }
    if (neck) *neck = left->neck && right->neck;
    if (slope) *slope = std::min(left->slope, right->slope);
    if (cost) *cost = std::max(left->cost, right->cost);
    return guess;
}

}  // namespace

void AutoMeasurer::reset() { kept_ = Kept{}; }

void AutoMeasurer::prepareLevels(const cv::Mat& excluded) {
    kept_.levelsValid = false;
    kept_.localValid = false;
    kept_.dropLevelMeasured = false;
    if (!estimateLevels(grey_, excluded, kept_.levels) || !kept_.levels.usable()) return;
    cv::Mat background = kept_.levels.backgroundImage();
    cv::max(background, kept_.levels.drop + 20.0, background);
    cv::min(background, 255.0, background);
    cv::Mat detect = kept_.levels.drop + kDetectShare * (background - kept_.levels.drop);
    detect.convertTo(kept_.detectLevel, CV_8U);
    rebuildHalfLevel();
    kept_.levelsValid = true;
}

void AutoMeasurer::rebuildHalfLevel() {
    // Halfway between the background and the drop: from the model of the whole frame, and from the model
    // of the drop's neighbourhood where there is one.
    const double drop = kept_.levels.drop;
    cv::Mat background = kept_.levels.backgroundImage();
    if (kept_.localValid) {
        const cv::Rect region = kept_.local.area & cv::Rect(0, 0, background.cols, background.rows);
        for (int y = region.y; y < region.y + region.height; ++y) {
            float* row = background.ptr<float>(y);
            for (int x = region.x; x < region.x + region.width; ++x)
                row[x] = static_cast<float>(kept_.local.backgroundAt(x + 0.5, y + 0.5));
        }
    }
    cv::max(background, drop + 20.0, background);
    cv::min(background, 255.0, background);
    kept_.halfLevel = 0.5 * (background + drop);
}

bool AutoMeasurer::levelsStillFit() const {
    // The background along the top rows and at the top corners, where a drop rarely is, compared with
    // the model: a change of the light (or another scene) makes it re-estimated.
    std::vector<double> ratios;
    const int step = std::max(1, grey_.cols / 32);
    for (int y : {grey_.rows / 10, grey_.rows / 5})
        for (int x = step / 2; x < grey_.cols; x += step) {
            const double model = kept_.levels.backgroundAt(x + 0.5, y + 0.5);
            if (model > 1.0) ratios.push_back(grey_.at<uchar>(y, x) / model);
        }
    const double m = median(ratios);
    return std::isfinite(m) && m > 0.85 && m < 1.15;
}

Status AutoMeasurer::measure(const cv::Mat& frame, const AutoSettings& settings, AutoMeasurement& out) {
    out = AutoMeasurement{};
    if (frame.empty()) return Status::failure("the frame is empty");
    if (frame.type() != CV_8UC3 && frame.type() != CV_8UC1)
        return Status::failure("the frame must be an 8-bit colour or grey image");
    cv::Rect area(0, 0, frame.cols, frame.rows);
    if (settings.roi) {
        area &= *settings.roi;
        if (area.width < 16 || area.height < 16)
            return Status::failure("the region of interest must overlap the frame by at least 16 x 16 pixels");
    }
    if (settings.surface && !isUsable(*settings.surface))
        return Status::failure("the surface line needs two points at least a pixel apart, within 60 degrees of "
                               "horizontal");
    const bool sameSurface =
        settings.surface.has_value() == kept_.givenSurface.has_value() &&
        (!settings.surface || (settings.surface->p1 == kept_.givenSurface->p1 && settings.surface->p2 == kept_.givenSurface->p2));
    if (frame.size() != kept_.frameSize || area != kept_.area || !sameSurface) {
        reset();
        kept_.frameSize = frame.size();
        kept_.area = area;
        kept_.givenSurface = settings.surface;
    }
    if (frame.channels() == 3)
        cv::cvtColor(frame(area), grey_, cv::COLOR_BGR2GRAY);
    else
        frame(area).copyTo(grey_);
    const cv::Point2d offset(area.x, area.y);
    std::optional<SurfaceLine> given;
    if (settings.surface) given = SurfaceLine{settings.surface->p1 - offset, settings.surface->p2 - offset};

    if (!kept_.levelsValid || !levelsStillFit()) {
        cv::Mat excluded;
        if (given) {
            excluded = cv::Mat(grey_.size(), CV_8U, cv::Scalar(255));
            clearBelow(excluded, *given, 0.0);
            cv::bitwise_not(excluded, excluded);
        }
        prepareLevels(excluded);
        kept_.surfaceKind = SurfaceKind::None;
        kept_.shapeValid = false;
    }
    if (!kept_.levelsValid) {
        out.reason = "no contrast in the frame";
        return {};
    }
    cv::compare(grey_, kept_.detectLevel, mask_, cv::CMP_LT);
    FrameWork w{grey_, kept_.halfLevel, kept_.levels, mask_, {}, 1.0, 2.0};
    const cv::Mat rawMask = mask_.clone();
    w.needles = removeNeedles(mask_);
    if (const char* dump = std::getenv("AUTO_DUMP")) cv::imwrite(dump, mask_);

    // The surface and the drop standing on it.
    cv::Mat labels;
    std::optional<SurfaceLine> surface;
    std::optional<Component> drop;
    SurfaceKind kind = SurfaceKind::None;
    bool touchesBorder = false;
    const double cut = std::max(2.0, w.bandPx);
    if (given) {
        surface = given;
        kind = SurfaceKind::Given;
        drop = dropOnLine(mask_, *surface, cut, labels, &touchesBorder);
    } else {
        std::vector<int> columns;
        if (auto rough = findDarkTopEdge(mask_, 2, &columns)) {
            auto d = dropOnLine(mask_, *rough, cut, labels, &touchesBorder);
            if (d && !isDarkSubstrateDrop(mask_, *rough, cut, *d, columns)) d.reset();
            touchesBorder = false;
            if (d) {
                if (auto fine = refineSubstrateEdge(w, *rough, d->box, columns)) {
                    surface = fine;
                    kind = SurfaceKind::SubstrateEdge;
                    drop = dropOnLine(mask_, *surface, cut, labels, &touchesBorder);
                }
            }
        }
        if (!surface) {
            // A drop that stands free in the mask: on a mirror with its reflection, or on a bright substrate.
            // Of the sizeable dark regions that do not touch the sides or the top, the highest: dark bands
            // of a substrate lie lower.
            // Thin horizontal structures (a dotted surface line, a thin band) are opened away first, so that
            // they do not join the drop to the sides.
            std::optional<Component> blob;
            int largest = 0;
            cv::Mat opened;
            cv::morphologyEx(mask_, opened, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, 5)));
            const std::vector<Component> all = darkComponents(opened, labels);
            for (const Component& c : all)
                if (!touchesSidesOrTop(c.box, mask_.size())) largest = std::max(largest, c.area);
            for (const Component& c : all) {
                if (c.area < std::max(30, largest / 10) || c.box.height < 3) continue;
                if (touchesSidesOrTop(c.box, mask_.size())) continue;
                if (!blob || c.box.y < blob->box.y) blob = c;
            }
            if (blob) {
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
                    agree = mirror && cost < 0.5 &&
                            std::abs(heightAboveSurface(*beside, mirror->p1)) < 1.5 &&
                            std::abs(heightAboveSurface(*beside, mirror->p2)) < 1.5;
                }
                if (!agree) {
                    // Over the whole height of the blob, from a line across its middle (tilted like the
                    // substrate's edge, if there is one).
                    SurfaceLine middle{{double(box.x), box.y + box.height / 2.0},
                                       {double(box.x + box.width), box.y + box.height / 2.0}};
                    if (beside) {
                        const double shift = box.y + box.height / 2.0 - surfaceRowAt(*beside, centre);
                        middle = {beside->p1 + cv::Point2d(0, shift), beside->p2 + cv::Point2d(0, shift)};
                    }
                    mirror = mirrorLine(w, box, middle, box.height / 2.0 - 2.0, 1.0, &neck, &slope, &cost);
                }
                if (std::getenv("AUTO_DEBUG")) {
                    std::fprintf(stderr, "blob %d,%d %dx%d; beside %s", box.x, box.y, box.width, box.height,
                                 beside ? "yes" : "no");
                    if (beside) std::fprintf(stderr, " (%.2f)", surfaceRowAt(*beside, centre));
                    std::fprintf(stderr, "; mirror %s", mirror ? "yes" : "no");
                    if (mirror)
                        std::fprintf(stderr, " (%.2f, cost %.3f, neck %d, slope %.3f, agree %d)", surfaceRowAt(*mirror, centre),
                                     cost, neck, slope, agree);
                    std::fprintf(stderr, "\n");
                }
                if (agree) {
                    // Drop and reflection meet at the substrate's edge, which is the more precise line.
                    surface = beside;
                    kind = SurfaceKind::BesideEdge;
                } else if (mirror && cost < 0.5 && (neck || slope > 0.05)) {
                    surface = mirror;
                    kind = SurfaceKind::Reflection;
                } else if (beside && box.y + box.height <= surfaceRowAt(*beside, centre) + w.bandPx + 2.0) {
                    // The drop ends at the substrate's edge: a bright substrate without reflection.
                    surface = beside;
                    kind = SurfaceKind::BesideEdge;
                } else if (auto base = baseOfBlob(w, box, labels, blob->label)) {
                    surface = base;
                    kind = SurfaceKind::Base;
                } else if (mirror && cost < 0.5) {
                    surface = mirror;
                    kind = SurfaceKind::Reflection;
                }
                if (surface) drop = dropOnLine(mask_, *surface, cut, labels, &touchesBorder);
            }
        }
    }
    if (surface) {
        out.surfaceFound = true;
        out.surfaceMethod = kind == SurfaceKind::Given           ? "given"
                            : kind == SurfaceKind::SubstrateEdge ? "dark substrate edge"
                            : kind == SurfaceKind::BesideEdge    ? "substrate edge"
                            : kind == SurfaceKind::Reflection    ? "reflection"
                                                                 : "drop base";
        out.surface = {surface->p1 + offset, surface->p2 + offset};
        out.tiltDeg = surfaceTiltDegrees(*surface);
    }
    if (!drop) {
        out.reason = touchesBorder ? "the drop touches the border of the searched area"
                     : surface     ? "no drop found on the surface"
                                   : "no drop found";
        return {};
    }
    if (!surface) {
        out.reason = "no surface line found";
        return {};
    }
    kept_.surfaceKind = kind;
    kept_.surface = *surface;

    // The sub-pixel outline: refined once with the first drop level, then the drop's level measured on
    // its rim and the outline refined again.
    const std::vector<cv::Point> contour = dropContour(mask_, labels, *drop, *surface);
    std::vector<EdgePoint> edge;
    refineContour(grey_, contour, kept_.halfLevel, 6.0, 1, edge);
    std::vector<double> slopes, rim;
    for (const EdgePoint& e : edge) {
        const double h = heightAboveSurface(*surface, e.point);
        if (h < 6.0 || w.inNeedle(e.point)) continue;
        const double contrast = w.contrastAt(e.point.x, e.point.y);
        if (e.slope > 0) slopes.push_back(contrast / (e.slope * std::sqrt(2 * kPi)));
        rim.push_back(sampleGrey(grey_, e.point.x - 3.0 * e.normal.x, e.point.y - 3.0 * e.normal.y));
    }
    if (!slopes.empty()) w.blurPx = std::clamp(median(slopes), 0.3, 10.0);
    w.bandPx = 0.5 + 2.0 * w.blurPx;
    if (!kept_.dropLevelMeasured && rim.size() >= 20) {
        // The first frame of a video: the drop's own level replaces the dark class's, and the background
        // is modelled again on the neighbourhood of the drop, where the outline is measured.
        const double level = median(rim);
        kept_.dropLevelMeasured = true;
        if (level < kept_.levels.backgroundAt(drop->box.x, drop->box.y) - 20.0) {
            kept_.levels.drop = level;
            LevelModel local = kept_.levels;
            const int grow = std::max(30, std::max(drop->box.width, drop->box.height) / 2);
            const cv::Rect region(drop->box.x - grow, drop->box.y - grow, drop->box.width + 2 * grow,
                                  drop->box.height + 2 * grow);
            // Background: away from anything dark (the needle included) and above the surface's blur.
            cv::Mat usable;
            const int reach = 2 * static_cast<int>(std::ceil(2.0 + 3.0 * w.blurPx)) + 1;
            cv::dilate(rawMask, usable, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(reach, reach)));
            cv::bitwise_not(usable, usable);
            clearBelow(usable, *surface, 2.0 + 3.0 * w.blurPx);
            if (fitBackground(grey_, usable, region, local)) {
                kept_.local = local;
                kept_.localValid = true;
            }
            rebuildHalfLevel();
            refineContour(grey_, contour, kept_.halfLevel, 6.0, 1, edge);
        }
    }

    std::vector<cv::Point2d> points;
    for (const EdgePoint& e : edge) {
        const double h = heightAboveSurface(*surface, e.point);
        if (h < w.bandPx || w.inNeedle(e.point)) continue;
        if (e.point.x < 1.0 || e.point.y < 1.0 || e.point.x > grey_.cols - 1.0 || e.point.y > grey_.rows - 1.0)
            continue;
        points.push_back(e.point);
    }
    for (const auto& p : points) out.outline.push_back(p + offset);
    out.outlinePoints = static_cast<int>(points.size());
    double dropHeight = 0;
    for (const auto& p : points) dropHeight = std::max(dropHeight, heightAboveSurface(*surface, p));
    if (static_cast<int>(points.size()) < kMinOutlinePoints || dropHeight < kMinDropHeightPx) {
        out.reason = "the drop is too small to measure";
        return {};
    }

    // The axisymmetric fit: from the previous frame, or from a circle.
    const double surfaceTilt = surfaceTiltDegrees(*surface) * kDegree;
    DropShape shape;
    ShapeFitReport report;
    ShapeFitOptions options;
    bool fitted = false;
    if (kept_.shapeValid) {
        shape = kept_.shape;
        fitted = fitDropShape(points, shape, options, report).ok() && report.rmsPx < kMaxRmsPx;
    }
    if (!fitted) {
        auto circle = fitCircle(points);
        if (!circle) {
            out.reason = "the outline is not a drop";
            return {};
        }
        double bestRms = 1e300;
        for (double bond : {0.0, 0.7, 2.5}) {
            DropShape start;
            start.tilt = surfaceTilt;
            start.r0 = circle->second;
            start.bond = bond;
            start.apex = circle->first + circle->second * surfaceUp(*surface);
            ShapeFitReport r;
            if (fitDropShape(points, start, options, r) && r.rmsPx < bestRms) bestRms = r.rmsPx, shape = start, report = r;
        }
        if (bestRms > 1e299) {
            out.reason = "the Young-Laplace fit failed";
            return {};
        }
    }
    kept_.shape = shape;
    kept_.shapeValid = report.rmsPx < kMaxRmsPx;
    out.rmsPx = report.rmsPx;
    out.bond = shape.bond;
    out.apex = shape.apex + offset;
    out.r0Px = shape.r0;

    if (std::getenv("AUTO_DEBUG_LOWER")) {
        for (double share : {0.8, 0.6, 0.4, 0.25}) {
            std::vector<cv::Point2d> lower;
            for (const auto& p : points)
                if (heightAboveSurface(*surface, p) < share * dropHeight) lower.push_back(p);
            DropShape l = shape;
            ShapeFitReport r;
            ShapeFitOptions o;
            (void)fitDropShape(lower, l, o, r);
            std::fprintf(stderr, "lower %.2f: %zu points bond %.3f r0 %.2f rms %.3f angles %.2f %.2f\n", share, lower.size(), l.bond,
                         l.r0, r.rmsPx, shapeContact(l, DropSide::Left, *surface).angleDeg,
                         shapeContact(l, DropSide::Right, *surface).angleDeg);
        }
    }
    if (std::getenv("AUTO_DEBUG_RES")) {
        for (const auto& p : points) {
            const double h = heightAboveSurface(*surface, p);
            if (h < 60) std::fprintf(stderr, "res h %.2f  x %.2f y %.2f  r %.3f\n", h, p.x, p.y, distanceToShape(shape, p));
        }
    }
    // Each end on its own: a half-profile fit (apex and size free, Bond number and tilt kept) and a local
    // polynomial.
    const cv::Point2d e1(std::cos(shape.tilt), -std::sin(shape.tilt));
    std::vector<cv::Point2d> sidePoints[2];
    for (const auto& p : points) sidePoints[(p - shape.apex).dot(e1) < 0 ? 0 : 1].push_back(p);
    ContactEstimate whole[2], half[2], local[2];
    DropShape halves[2] = {shape, shape};
    for (int s = 0; s < 2; ++s) {
        const DropSide side = s == 0 ? DropSide::Left : DropSide::Right;
        whole[s] = shapeContact(shape, side, *surface);
        ShapeFitOptions halfOptions;
        halfOptions.fitBond = false;
        halfOptions.fitTilt = false;
        ShapeFitReport halfReport;
        const Status halfStatus = fitDropShape(sidePoints[s], halves[s], halfOptions, halfReport);
        if (halfStatus) half[s] = shapeContact(halves[s], side, *surface);
        if (std::getenv("AUTO_DEBUG"))
            std::fprintf(stderr, "half %d: %s points %zu apex (%.3f, %.3f) r0 %.3f (full %.3f, %.3f, %.3f) rms %.3f evals %d\n", s,
                         halfStatus ? "ok" : halfStatus.reason().c_str(), sidePoints[s].size(), halves[s].apex.x, halves[s].apex.y,
                         halves[s].r0, shape.apex.x, shape.apex.y, shape.r0, halfReport.rmsPx, halfReport.evaluations);
        if (!half[s].found) half[s] = whole[s], halves[s] = shape;
        // About a tenth of the outline from the contact to the apex, and not under 8 pixels.
        const double arc = std::max(8.0, 0.1 * (dropHeight + std::abs((half[s].point - shape.apex).dot(e1))));
        // The local fit's own bias (a quadratic is not the profile's shape) is measured on the fitted
        // profile itself: the same fit of the points moved onto it. What remains of the difference is how
        // the outline next to the contact departs from the profile.
        const ContactEstimate actual = localContact(sidePoints[s], s == 0, *surface, half[s], w.bandPx, arc);
        std::vector<cv::Point2d> onProfile;
        onProfile.reserve(sidePoints[s].size());
        for (const auto& p : sidePoints[s]) {
            cv::Point2d foot;
            distanceToShape(halves[s], p, &foot);
            onProfile.push_back(foot);
        }
        const ContactEstimate model = localContact(onProfile, s == 0, *surface, half[s], w.bandPx, arc);
        if (actual.found && model.found) {
            local[s] = actual;
            local[s].angleDeg = half[s].angleDeg + (actual.angleDeg - model.angleDeg);
        }
    }
    if (std::getenv("AUTO_DEBUG"))
        std::fprintf(stderr, "angles: whole %.3f %.3f  half %.3f %.3f  local %.3f %.3f  band %.2f blur %.2f\n", whole[0].angleDeg,
                     whole[1].angleDeg, half[0].angleDeg, half[1].angleDeg, local[0].angleDeg, local[1].angleDeg, w.bandPx, w.blurPx);
    if (half[0].found) out.leftProfileAngle = half[0].angleDeg;
    if (half[1].found) out.rightProfileAngle = half[1].angleDeg;
    if (local[0].found) out.leftLocalAngle = local[0].angleDeg;
    if (local[1].found) out.rightLocalAngle = local[1].angleDeg;
    out.leftAngle = half[0].found ? half[0].angleDeg : AutoMeasurement::kNaN;
    out.rightAngle = half[1].found ? half[1].angleDeg : AutoMeasurement::kNaN;
    if (half[0].found) out.leftContact = half[0].point + offset;
    if (half[1].found) out.rightContact = half[1].point + offset;
    if (half[0].found && local[0].found) out.leftDisagreementDeg = std::abs(half[0].angleDeg - local[0].angleDeg);
    if (half[1].found && local[1].found) out.rightDisagreementDeg = std::abs(half[1].angleDeg - local[1].angleDeg);
    for (int s = 0; s < 2; ++s) {
        if (!half[s].found) continue;
        const DropSide side = s == 0 ? DropSide::Left : DropSide::Right;
        // The tangent angle at the contact, from where the profile meets the surface.
        const cv::Point2d c = half[s].point;
        std::vector<cv::Point2d>& poly = s == 0 ? out.leftProfile : out.rightProfile;
        double last = 0;
        for (double phi = 0; phi <= ProfileTable::kPhiMaxDeg * kDegree; phi += 0.5 * kDegree) {
            const cv::Point2d p = shapePoint(halves[s], side, phi);
            if (heightAboveSurface(*surface, p) < 0) break;
            poly.push_back(p + offset);
            last = phi;
        }
        (void)last;
        poly.push_back(c + offset);
    }

    // The verdict: the first check that fails names the reason.
    const bool insideDark = [&] {
        // The middle of the fitted drop must be dark: a front-lit transparent drop shows only its rim.
        std::vector<double> inside;
        const cv::Point2d up = surfaceUp(*surface);
        const cv::Point2d base = shape.apex - dropHeight * up;
        for (int i = 1; i <= 5; ++i)
            for (int j = -3; j <= 3; ++j) {
                const double height = dropHeight * (0.15 + 0.14 * i);
                const cv::Point2d onAxis = base + height * up;
                // Half the fitted width at that height, roughly: the distance to the outline along e1.
                double halfWidth = 0;
                for (const auto& p : points)
                    if (std::abs(heightAboveSurface(*surface, p) - height) < 1.5)
                        halfWidth = std::max(halfWidth, std::abs((p - onAxis).dot(e1)));
                const cv::Point2d q = onAxis + (0.6 * halfWidth * j / 3.0) * e1;
                inside.push_back(sampleGrey(grey_, q.x, q.y));
            }
        const double m = median(inside);
        return m < kept_.levels.drop + 0.5 * w.contrastAt(shape.apex.x, shape.apex.y);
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
    if (!insideDark) out.leftAngle = out.rightAngle = AutoMeasurement::kNaN;
    (void)whole;
    return {};
}

}  // namespace meniskor
