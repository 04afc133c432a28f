#include "automatic/AutomaticMeasurer.h"
#include "automatic/Tuning.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <string>

#include "automatic/AutomaticDataFile.h"
#include "automatic/DropRegion.h"
#include "automatic/EndAngles.h"
#include "automatic/FrameWork.h"
#include "automatic/LocalSurface.h"
#include "automatic/MeridianFit.h"
#include "automatic/SubpixelOutline.h"
#include "automatic/SurfaceSearch.h"
#include "automatic/Verdict.h"
#include "automatic/YoungLaplaceFit.h"
#include "core/Numeric.h"

namespace meniskor {

namespace {

bool sameSettings(const AutomaticSettings& a, const AutomaticSettings& b) {
    const auto sameLine = [](const std::optional<SurfaceLine>& p, const std::optional<SurfaceLine>& q) {
        return p.has_value() == q.has_value() && (!p || (p->p1 == q->p1 && p->p2 == q->p2));
    };
    return a.roi == b.roi && sameLine(a.surface, b.surface);
}

// The steps of one frame's measurement, in order. Each takes what the steps before it found; coordinates
// are those of the measured area (the region of interest, or the whole frame) until the result is written.

/// Step 1: the frame in grey, cut to the measured area, and the surface the user gave in its coordinates.
struct Input {
    cv::Rect area;                     ///< the measured area, frame pixels
    cv::Point2d offset;                ///< the area's origin in the frame
    std::optional<SurfaceLine> given;  ///< the given surface line, area pixels
};

Status prepareInput(const cv::Mat& frame, const AutomaticSettings& settings, cv::Mat& grey, Input& in) {
    if (frame.empty()) return Status::failure("the frame is empty");
    if (frame.type() != CV_8UC3 && frame.type() != CV_8UC1)
        return Status::failure("the frame must be an 8-bit colour or grey image");
    if (Status fits = checkAutomaticSettings(settings, frame.size()); !fits) return fits;
    in.area = cv::Rect(0, 0, frame.cols, frame.rows);
    if (settings.roi) in.area &= *settings.roi;
    in.offset = cv::Point2d(in.area.x, in.area.y);
    if (settings.surface) in.given = shiftedLine(*settings.surface, -in.offset);
    if (frame.channels() == 3)
        cv::cvtColor(frame(in.area), grey, cv::COLOR_BGR2GRAY);
    else
        frame(in.area).copyTo(grey);
    return {};
}

/// Step 2: the levels of background and drop over the area (below a given surface nothing counts as
/// background). False: the frame has no contrast.
bool modelLevels(const cv::Mat& grey, const CoarseCopy& coarse, const Input& in, LevelModel& levels) {
    cv::Mat excluded;
    if (in.given) {
        excluded = cv::Mat(grey.size(), CV_8U, cv::Scalar(255));
        clearBelow(excluded, *in.given, 0.0);
        cv::bitwise_not(excluded, excluded);
    }
    return estimateLevels(grey, coarse, excluded, levels).ok() && levels.usable();
}

/// Step 3: the dark pixels of the area, needles taken off (and, on a mirror, their reflections).
/// `rawMask` receives the dark pixels before anything was taken off.
void findDark(const cv::Mat& grey, const LevelModel& levels, double blurPx, cv::Mat& mask, cv::Mat& rawMask,
              std::vector<Needle>& needles) {
    cv::Mat detect;
    levels.levelInto(tuning().detectShare, cv::Rect(0, 0, grey.cols, grey.rows), detect);
    cv::compare(grey, detect, mask, cv::CMP_LT);
    mask.copyTo(rawMask);
    needles = removeNeedles(mask);
    removeNeedleReflections(mask, 2.0 + 2.0 * blurPx);
}

/// Step 4a: where the drop is, found on a copy of the area about 320 pixels across (the search's
/// decisions need no finer pixels): the part of the area that the finer steps then work on, with room
/// around the drop for its surface, its reflection and the substrate beside it. The whole area when no
/// drop is found there (the search is then repeated on every pixel).
struct Located {
    cv::Rect region;
    /// A dark substrate's edge the drop stands on, as the coarse copy showed it (frame coordinates), and
    /// how far it may be off, pixels.
    std::optional<SurfaceLine> edge;
    double tolerance = 0.0;
};

Located locateDrop(const cv::Mat& grey, const CoarseCopy& copy, const LevelModel& levels,
                   const std::optional<SurfaceLine>& given) {
    const cv::Rect whole(0, 0, grey.cols, grey.rows);
    const int factor = copy.factor;
    if (factor < 2) return {whole, {}, 0.0};
    const cv::Mat& coarse = copy.image;
    cv::Mat mask, scratch(coarse.size(), CV_8U), raw;
    LevelModel coarseLevels = levels;
    coarseLevels.area = cv::Rect(levels.area.x / factor, levels.area.y / factor, levels.area.width / factor,
                                 levels.area.height / factor);
    FrameWork w{coarse, nullptr, coarseLevels, mask, scratch, {}, 1.0, 2.5};
    w.coarseCopy = true;
    findDark(coarse, coarseLevels, w.blurPx, mask, raw, w.needles);
    SurfaceAndDrop found;
    if (given) {
        const SurfaceLine line{given->p1 / factor, given->p2 / factor};
        found.surface = line;
        found.drop = dropOnLine(mask, line, 1.0, scratch, nullptr);
    } else {
        // Cut close to the surface: a flat drop is only a few pixels high on the coarse copy.
        found = searchSurface(w, 1.0);
    }
    if (!found.drop) return {whole, {}, 0.0};
    const cv::Rect box(found.drop->box.x * factor, found.drop->box.y * factor, found.drop->box.width * factor,
                       found.drop->box.height * factor);
    const int side = std::max(8 * factor, static_cast<int>(0.6 * box.width));
    const int above = std::max(8 * factor, static_cast<int>(0.3 * box.height));
    const int below = std::max(10 * factor, box.height);
    // Needles that enter the drop come from the top of the area: the region reaches up there too, so that
    // they still enter from its top border.
    const int top = found.drop->box.y <= 3 || w.needles.empty() ? box.y - above : 0;
    const cv::Rect region(box.x - side, top, box.width + 2 * side, box.y + box.height + below - top);
    Located out{region & whole, {}, 0.0};
    if (found.kind == SurfaceSource::SubstrateEdge && found.surface) {
        // Pixel centres of the coarse copy lie at the middle of each block of the frame.
        const cv::Point2d shift(0.5 * (factor - 1), 0.5 * (factor - 1));
        out.edge = SurfaceLine{found.surface->p1 * factor + shift, found.surface->p2 * factor + shift};
        out.tolerance = 1.5 * factor;
    }
    return out;
}

/// Step 5: the drop's sub-pixel outline, with the edge blur, the drop's level and the background around
/// the drop measured on it.
struct Outline {
    std::vector<cv::Point2d> points;  ///< above the band next to the surface, not on a needle, in order
    /// Whether the background just outside each point is as the model says: where it is darker (the
    /// substrate's blurred edge, a shadow, a band of the substrate), the halfway level that placed the
    /// point is wrong and the point is not used for an angle.
    std::vector<bool> clean;
    double heightPx = 0.0;  ///< of the highest point above the surface
};

Outline traceOutline(FrameWork& w, const cv::Mat& rawMask, const Component& drop, const SurfaceLine& surface,
                     LevelModel& localLevels) {
    const std::vector<cv::Point> contour = dropContour(w.mask, drop, surface, w.scratch);
    std::vector<EdgePoint> edge;
    refineContour(w.grey, contour, w.half(), 3.0 + 3.0 * w.blurPx, 1, edge);
    // The edge blur from the outline's steepness, and the drop's level on its rim.
    std::vector<double> slopes, rim;
    for (const EdgePoint& e : edge) {
        const double h = heightAboveSurface(surface, e.point);
        if (h < 6.0 || w.inNeedle(e.point)) continue;
        const double contrast = w.contrastAt(e.point.x, e.point.y);
        if (e.slope > 0) slopes.push_back(contrast / (e.slope * std::sqrt(2 * kPi)));
        rim.push_back(sampleGrey(w.grey, e.point.x - 3.0 * e.normal.x, e.point.y - 3.0 * e.normal.y));
    }
    if (!slopes.empty()) w.blurPx = std::clamp(median(slopes), 0.3, 10.0);
    w.bandPx = surfaceBandPx(w.blurPx);
    if (rim.size() >= 20) {
        const double level = median(rim);
        if (level < w.levels.backgroundAt(drop.box.x, drop.box.y) - 20.0) {
            w.levels.drop = level;
            const int grow = std::max(30, std::max(drop.box.width, drop.box.height) / 2);
            const cv::Rect aroundDrop(drop.box.x - grow, drop.box.y - grow, drop.box.width + 2 * grow,
                                      drop.box.height + 2 * grow);
            // Background: away from anything dark (the needle included) and above the surface's blur; only
            // around the drop, where the fit looks (the dilation of that part reads the mask beyond it too).
            cv::Mat usable = cv::Mat::zeros(rawMask.size(), CV_8U);
            const cv::Rect part = aroundDrop & cv::Rect(0, 0, rawMask.cols, rawMask.rows);
            if (!part.empty()) {
                const int reach = 2 * static_cast<int>(std::ceil(2.0 + 3.0 * w.blurPx)) + 1;
                cv::Mat dilated, target = usable(part);
                cv::dilate(rawMask(part), dilated, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(reach, reach)));
                cv::bitwise_not(dilated, target);
            }
            clearBelow(usable, surface, 2.0 + 3.0 * w.blurPx);
            LevelModel around = w.levels;
            if (fitBackground(w.grey, usable, aroundDrop, around)) {
                localLevels = around;
                w.local = &localLevels;
            }
            refineContour(w.grey, contour, w.half(), 3.0 + 3.0 * w.blurPx, 1, edge);
        }
    }
    Outline out;
    const double outside = 1.5 + 3.0 * w.blurPx;
    for (const EdgePoint& e : edge) {
        const double h = heightAboveSurface(surface, e.point);
        if (h < w.bandPx || w.inNeedle(e.point)) continue;
        if (e.point.x < 1.0 || e.point.y < 1.0 || e.point.x > w.grey.cols - 1.0 || e.point.y > w.grey.rows - 1.0)
            continue;
        const cv::Point2d q = e.point + outside * e.normal;
        const double background = 2.0 * w.halfAt(q.x, q.y) - w.levels.drop;
        const double contrast = std::max(1.0, background - w.levels.drop);
        const double beside = sampleGrey(w.grey, q.x, q.y);
        bool clean = (background - beside) / contrast < tuning().cleanBackgroundShare;
        cv::Point2d point = e.point;
        if (!clean) {
            // A background a little darker than the model but flat across the edge (a lit band behind the
            // drop, an uneven light): the point is placed again halfway between the levels on its two sides.
            // Where the background still falls away from the drop (the substrate's blurred edge, a shadow) or
            // is much darker (a reflection next to the contact) it stays out.
            const cv::Point2d further = q + 2.0 * e.normal;
            const double plateau = edgePlateauPx(w.blurPx);
            if (std::abs(sampleGrey(w.grey, further.x, further.y) - beside) < 0.03 * contrast &&
                (beside - w.levels.drop) > 0.8 * contrast) {
                const cv::Point2d start = e.point - (plateau + 2.0) * e.normal;
                if (auto t = edgeAlongRay(w.grey, start, e.normal, 2.0 * plateau + 6.0, 0.5 * (beside + w.levels.drop),
                                          plateau, 10.0)) {
                    point = start + *t * e.normal;
                    clean = true;
                }
            }
        }
        out.points.push_back(point);
        out.heightPx = std::max(out.heightPx, h);
        out.clean.push_back(clean);
    }
    return out;
}

/// The outline's lowest point above the surface on each side of its top: about where it meets the surface.
/// Points low on the outline where it runs along the surface (within 10 degrees: the edge of a piece of
/// substrate that stands higher than the line, joined to the drop) are passed over.
bool lowestPoints(const std::vector<cv::Point2d>& points, const SurfaceLine& surface, cv::Point2d out[2]) {
    if (points.size() < 8) return false;
    const cv::Point2d along = surfaceDirection(surface);
    double highest = -1e300, middle = 0.0;
    for (const auto& p : points)
        if (const double h = heightAboveSurface(surface, p); h > highest) highest = h, middle = p.dot(along);
    const double flat = std::cos(10.0 * kDegree);
    double lowest[2] = {1e300, 1e300};
    for (size_t i = 0; i < points.size(); ++i) {
        const cv::Point2d& p = points[i];
        const double h = heightAboveSurface(surface, p);
        if (i >= 3 && i + 3 < points.size() && h < 0.3 * highest) {
            const cv::Point2d d = points[i + 3] - points[i - 3];
            const double length = cv::norm(d);
            if (length > 0 && std::abs(d.dot(along)) / length > flat) continue;
        }
        const int side = p.dot(along) < middle ? 0 : 1;
        if (h < lowest[side]) lowest[side] = h, out[side] = p;
    }
    return lowest[0] < 1e299 && lowest[1] < 1e299;
}

/// Whether the drop goes on down to `line` below its lowest points `contacts`: a line lower than the
/// outline's lowest points is the drop's surface only where, in every row between (down to `bandPx` above
/// the line), most of the columns between the two contacts are dark in `rawMask` (non-zero = dark), as the
/// drop's foot is. Under a steep drop's overhang on a mirror, the edge beside the contact is the bottom of
/// the slit of light and its mirror image, below the contact, with the light mirror image of the drop's
/// foot between.
bool reachesDown(const cv::Mat& rawMask, const SurfaceLine& line, const cv::Point2d contacts[2], double bandPx) {
    const int first = std::max(0, static_cast<int>(std::floor(std::min(contacts[0].x, contacts[1].x))));
    const int last = std::min(rawMask.cols - 1, static_cast<int>(std::ceil(std::max(contacts[0].x, contacts[1].x))));
    if (last <= first) return true;
    for (int s = 0; s < 2; ++s) {
        const double gap = heightAboveSurface(line, contacts[s]) - bandPx;
        if (gap <= 1.0) continue;
        const int from = std::max(0, static_cast<int>(std::ceil(contacts[s].y)));
        const int to = std::min(rawMask.rows - 1, static_cast<int>(std::floor(contacts[s].y + gap)));
        for (int r = from; r <= to; ++r)
            if (2 * cv::countNonZero(rawMask.row(r).colRange(first, last + 1)) < last + 1 - first) return false;
    }
    return true;
}

/// The outermost points of the outline within a few pixels of its lowest: the ends of the drop's base,
/// left and right.
std::optional<std::array<cv::Point2d, 2>> baseEnds(const std::vector<cv::Point2d>& points, const SurfaceLine& surface) {
    if (points.empty()) return std::nullopt;
    double lowest = 1e300;
    for (const auto& p : points) lowest = std::min(lowest, heightAboveSurface(surface, p));
    const cv::Point2d along = surfaceDirection(surface);
    std::array<cv::Point2d, 2> ends{points.front(), points.front()};
    double first = 1e300, last = -1e300;
    for (const auto& p : points) {
        if (heightAboveSurface(surface, p) > lowest + 4.0) continue;
        const double t = p.dot(along);
        if (t < first) first = t, ends[0] = p;
        if (t > last) last = t, ends[1] = p;
    }
    if (last - first < 2.0) return std::nullopt;
    return ends;
}

/// Step 6: the axisymmetric Young–Laplace profile of the whole drop, from a circle through the outline at
/// a few Bond numbers. False: no fit.
bool fitWholeDrop(const Outline& outline, const SurfaceLine& surface, DropShape& shape, ShapeFitReport& report) {
    const auto circle = fitCircle(outline.points);
    if (!circle) return false;
    ShapeFitOptions options;
    options.tiltPrior = surfaceTiltDegrees(surface) * kDegree;
    // The starts are independent fits: two run on threads of their own beside the first (the same results
    // as one after the other, in less time).
    struct Trial {
        DropShape shape;
        ShapeFitReport report;
        bool fitted = false;
    };
    const auto trial = [&](double bond) {
        Trial t;
        t.shape.tilt = options.tiltPrior;
        t.shape.r0 = circle->second;
        t.shape.bond = bond;
        t.shape.apex = circle->first + circle->second * surfaceUp(surface);
        t.fitted = fitDropShape(outline.points, t.shape, options, t.report).ok();
        return t;
    };
    std::future<Trial> second = std::async(std::launch::async, trial, 0.7);
    std::future<Trial> third = std::async(std::launch::async, trial, 2.5);
    const Trial trials[3] = {trial(0.0), second.get(), third.get()};
    double bestRms = 1e300;
    for (const Trial& t : trials)
        if (t.fitted && t.report.rmsPx < bestRms) bestRms = t.report.rmsPx, shape = t.shape, report = t.report;
    return bestRms < 1e299;
}

/// The foot on the surface of the outline's top, where its two ends meet: the vertex of a parabola through
/// the points near the highest (an apex need not lie above the middle of the base: the ends of a drop that
/// is not axisymmetric differ).
cv::Point2d topFoot(const std::vector<cv::Point2d>& points, const SurfaceLine& surface) {
    const cv::Point2d along = surfaceDirection(surface), up = surfaceUp(surface);
    const cv::Point2d origin = surface.p1;
    double top = -1e300;
    for (const auto& p : points) top = std::max(top, heightAboveSurface(surface, p));
    const double within = std::max(2.0, 0.03 * top);
    cv::Matx33d normal = cv::Matx33d::zeros();
    cv::Vec3d rhs(0, 0, 0);
    double lowest = 1e300, highest = -1e300, sum = 0.0;
    int count = 0;
    for (const auto& p : points) {
        const double h = heightAboveSurface(surface, p);
        if (h < top - within) continue;
        const double t = (p - origin).dot(along);
        lowest = std::min(lowest, t), highest = std::max(highest, t), sum += t, ++count;
    }
    const double centre = count > 0 ? sum / count : 0.0;
    for (const auto& p : points) {
        const double h = heightAboveSurface(surface, p);
        if (h < top - within) continue;
        const double t = (p - origin).dot(along) - centre;
        const cv::Vec3d x(1.0, t, t * t);
        normal += x * x.t();
        rhs += h * x;
    }
    double vertex = centre;
    bool invertible = false;
    const cv::Matx33d inverse = normal.inv(cv::DECOMP_LU, &invertible);
    if (count >= 3 && invertible) {
        const cv::Vec3d c = inverse * rhs;
        if (c[2] < 0) vertex = std::clamp(centre - c[1] / (2.0 * c[2]), lowest, highest);
    }
    const cv::Point2d onLine = origin + vertex * along;
    return onLine - heightAboveSurface(surface, onLine) * up;
}

/// Step 7: each end's outline in order from its contact upward. The outline is a closed sequence with
/// gaps (the band, a needle); each end's run starts at its lowest point and goes the way that climbs,
/// until it crosses the drop's axis.
struct EndOutlines {
    std::vector<cv::Point2d> fromContact[2];  ///< left, right
    double arcPx[2] = {0.0, 0.0};             ///< their lengths
};

EndOutlines splitEnds(const std::vector<cv::Point2d>& points, const std::vector<bool>& clean,
                      const SurfaceLine& surface, cv::Point2d axisFoot) {
    EndOutlines out;
    const int n = static_cast<int>(points.size());
    if (n < 2) return out;
    const cv::Point2d along = surfaceDirection(surface);
    std::vector<double> lateral(static_cast<size_t>(n)), height(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        lateral[static_cast<size_t>(i)] = (points[static_cast<size_t>(i)] - axisFoot).dot(along);
        height[static_cast<size_t>(i)] = heightAboveSurface(surface, points[static_cast<size_t>(i)]);
    }
    for (int s = 0; s < 2; ++s) {
        const auto onSide = [&](int i) {
            return s == 0 ? lateral[static_cast<size_t>(i)] < 0 : lateral[static_cast<size_t>(i)] > 0;
        };
        int lowest = -1;
        for (int i = 0; i < n; ++i)
            if (onSide(i) && (lowest < 0 || height[static_cast<size_t>(i)] < height[static_cast<size_t>(lowest)]))
                lowest = i;
        if (lowest < 0) continue;
        std::vector<cv::Point2d> runs[2];
        for (int direction : {0, 1}) {
            for (int k = 0, i = lowest; k < n; ++k, i = direction == 0 ? (i + 1) % n : (i - 1 + n) % n) {
                if (!onSide(i)) break;
                // Next to the contact, points only from the first whose background is clean; above, each
                // point whose background is clean.
                if (!clean[static_cast<size_t>(i)]) continue;
                runs[direction].push_back(points[static_cast<size_t>(i)]);
            }
        }
        auto length = [](const std::vector<cv::Point2d>& run) {
            double arc = 0.0;
            for (size_t i = 1; i < run.size(); ++i) arc += cv::norm(run[i] - run[i - 1]);
            return arc;
        };
        const int climbing = length(runs[0]) >= length(runs[1]) ? 0 : 1;
        out.fromContact[s] = std::move(runs[climbing]);
        out.arcPx[s] = length(out.fromContact[s]);
    }
    return out;
}

/// Step 8: each end's angle from two models that pass through the pixels next to its contact: the meridian
/// of the Young–Laplace equation integrated from the contact line (over the whole end, apex or needle), and
/// a quadratic through the end's lowest pixels. Where they agree the meridian's angle is taken (it rests on
/// the whole end); where they do not, the one that follows the pixels next to the contact.
struct EndResult {
    bool found = false;
    double angleDeg = AutomaticMeasurement::kNaN;
    double errorDeg = AutomaticMeasurement::kNaN;  ///< 95 % uncertainty
    cv::Point2d contact{AutomaticMeasurement::kNaN, AutomaticMeasurement::kNaN};
    std::string model;                          ///< "profile" or "local"
    double rmsPx = AutomaticMeasurement::kNaN;  ///< of the end's points to the model the angle comes from
    double meridianDeg = AutomaticMeasurement::kNaN, localDeg = AutomaticMeasurement::kNaN;
    std::vector<cv::Point2d> polyline;
};

struct EndsResult {
    EndResult end[2];
    double capillaryLength = std::numeric_limits<double>::infinity();
    double meridianRmsPx = AutomaticMeasurement::kNaN;
    std::optional<cv::Point2d> axisFoot;  ///< where the meridians put the axis
};

/// The uncertainty of the surface line's height at a contact, pixels, by how it was found.
double surfaceHeightSigmaPx(SurfaceSource kind) {
    switch (kind) {
        case SurfaceSource::Given: return 0.0;
        case SurfaceSource::SubstrateEdge:
        case SurfaceSource::BesideEdge: return tuning().edgeHeightSigmaPx;
        case SurfaceSource::Reflection:
        case SurfaceSource::ReflectionBand: return tuning().reflectionHeightSigmaPx;
        case SurfaceSource::Base: return tuning().baseHeightSigmaPx;
        case SurfaceSource::ContactEdges: return tuning().contactEdgeHeightSigmaPx;
        case SurfaceSource::None: break;
    }
    return 0.5;
}

EndsResult measureEnds(const EndOutlines& ends, const SurfaceLine& surface, cv::Point2d axisFoot, double blurPx,
                       double needleRadius, double capillaryLength, SurfaceSource kind, bool dragged, double heightPx,
                       double surfaceDoubtPx, const std::array<double, 2>& heightSpreadPx) {
    EndsResult out;
    LocalEndFit local[2];
    for (int s = 0; s < 2; ++s) {
        const DropSide side = s == 0 ? DropSide::Left : DropSide::Right;
        const double window = std::clamp(0.15 * ends.arcPx[s], 4.0 + 3.0 * blurPx, 60.0);
        local[s] = fitEndLocally(ends.fromContact[s], surface, side, window);
        out.end[s].localDeg = local[s].found ? local[s].angleDeg : AutomaticMeasurement::kNaN;
    }
    MeridianFitInput input;
    input.surface = surface;
    input.axisFoot = axisFoot;
    input.needleRadius = needleRadius;
    input.capillaryLength = capillaryLength;
    input.fitGravity = true;
    MeridianFit fit;
    bool fitted = true;
    for (int s = 0; s < 2; ++s) {
        input.points[s] = ends.fromContact[s];
        if (ends.fromContact[s].empty()) {
            fitted = false;
            continue;
        }
        // Start where the local fit meets the surface, or below the lowest point.
        const cv::Point2d lowest = ends.fromContact[s].front();
        input.contact[s] =
            local[s].found ? local[s].contact : lowest - heightAboveSurface(surface, lowest) * surfaceUp(surface);
        input.angleDeg[s] = local[s].found ? local[s].angleDeg : 90.0;
    }
    // A drop dragged out of shape by a needle that holds it off its middle has no meridian: each end's
    // angle comes from the circle through its own pixels next to the contact.
    fitted = fitted && !dragged && fitMeridians(input, 4.0 + 3.0 * blurPx, fit).ok();
    const auto rmsOf = [](const MeridianFit& f) {
        double sum = 0.0;
        for (int s = 0; s < 2; ++s) sum += f.end[s].rmsPx * f.end[s].rmsPx;
        return std::sqrt(sum / 2.0);
    };
    // The whole drop's capillary length is a poor start where its fit fails (a flat drop, whose profile is
    // mostly its flat top): once more from that of a puddle of the drop's height and angle,
    // height = 2 lc sin(angle / 2).
    if (!dragged && !ends.fromContact[0].empty() && !ends.fromContact[1].empty() && heightPx > 0.0 &&
        (!fitted || !(rmsOf(fit) <= tuning().maxRmsPx))) {
        const double angle = 0.5 * (input.angleDeg[0] + input.angleDeg[1]) * kDegree;
        const double puddle = heightPx / (2.0 * std::sin(0.5 * angle));
        if (std::isfinite(puddle) && puddle > 0.0 && !(std::abs(puddle / capillaryLength - 1.0) < 0.2)) {
            MeridianFitInput again = input;
            again.capillaryLength = puddle;
            MeridianFit second;
            if (fitMeridians(again, 4.0 + 3.0 * blurPx, second).ok() && (!fitted || rmsOf(second) < rmsOf(fit))) {
                fit = second;
                fitted = true;
            }
        }
    }
    if (fitted) {
        out.capillaryLength = fit.capillaryLength;
        out.axisFoot = fit.axisFoot;
        double sum = 0.0;
        for (int s = 0; s < 2; ++s) sum += fit.end[s].rmsPx * fit.end[s].rmsPx;
        out.meridianRmsPx = std::sqrt(sum / 2.0);
    }
    for (int s = 0; s < 2; ++s) {
        EndResult& e = out.end[s];
        const MeridianEndFit* m = fitted && fit.end[s].found ? &fit.end[s] : nullptr;
        if (m) e.meridianDeg = m->angleDeg;
        const LocalEndFit* l = local[s].found ? &local[s] : nullptr;
        if (!m && !l) continue;
        e.found = true;
        e.rmsPx = m ? m->rmsPx : l->rmsPx;
        double sigma = 0.0, curvature = 0.0;
        // The outline next to the contact leaves the profile: by more than three times its noise and more
        // than the degree and a half that edge noise over a few pixels can fake.
        const bool turns = m && std::isfinite(m->turnDeg) &&
                           std::abs(m->turnDeg) > std::max(tuning().minTurnDeg, 3.0 * m->turnSigmaDeg);
        if (m) {
            const double a = std::abs((m->contact - axisFoot).dot(surfaceDirection(surface)));
            curvature = std::abs(m->c0 - std::sin(m->angleDeg * kDegree) / std::max(1.0, a));
            e.angleDeg = m->angleDeg;
            e.contact = m->contact;
            e.model = "profile";
            sigma = m->sigmaDeg;
            if (turns) {
                // The angle follows the pixels next to the contact; whether they turn with the contact line
                // (pinned, a foot) or with what lies behind them (the substrate's blurred edge, a shadow) the
                // outline cannot tell, so the bar reaches the meridian's angle too.
                e.angleDeg = m->angleDeg + m->turnDeg;
                e.model = "local";
                sigma = std::hypot(std::hypot(m->sigmaDeg, m->turnSigmaDeg), m->turnDeg / 1.96);
            }
        } else {
            e.angleDeg = l->angleDeg;
            e.contact = l->contact;
            e.model = "local";
            sigma = l->sigmaDeg;
        }
        // An end short against the blur (a small drop blurred by a few pixels): the blur reshapes all of it,
        // and the profile fitted to that shape may take a gravity that gives another angle, while the pixels
        // next to the contact part from it the other way. The bar reaches the local fit's angle too.
        if (m && l && !turns && ends.arcPx[s] < tuning().shortEndBlurs * blurPx)
            sigma = std::hypot(sigma, (l->angleDeg - m->angleDeg) / 1.96);
        if (m) e.polyline = m->polyline;
        // A surface line off by dh moves the contact dh / sin(angle) along the outline, which turns the
        // tangent by the outline's curvature times that.
        const double sinAngle = std::max(0.1, std::sin(e.angleDeg * kDegree));
        // Where the pixels leave the line's height open (a band of reflection taken by a margin, a drop
        // ending above the substrate's edge), the bar reaches the angle at either height. Where two ways of
        // finding the line part at this end, it may be off by as much as they part.
        const double heightSigma =
            std::max({surfaceHeightSigmaPx(kind), surfaceDoubtPx / 1.96, heightSpreadPx[static_cast<size_t>(s)]});
        const double surfaceSigma = curvature * heightSigma / sinAngle / kDegree;
        const double floor = tuning().angleFloorDeg;
        e.errorDeg = 1.96 * std::sqrt(sigma * sigma + surfaceSigma * surfaceSigma + floor * floor);
    }
    return out;
}

/// Which end (0 left, 1 right; -1 neither) of a drop on a dark substrate's edge goes on below that line:
/// the substrate lies just below the line next to each contact, so where it is light there, just outside the
/// drop's own outline continued below the line, the drop reaches lower (it stands in a trench, only its top
/// above the edges beside it) and its contacts are not on this line. Light further out is the substrate
/// falling away beyond a step or a tilted piece.
int endGoingOnBelow(const FrameWork& w, const SurfaceLine& surface, const EndsResult& ends) {
    const cv::Point2d along = surfaceDirection(surface), up = surfaceUp(surface);
    const double depth = 1.5 + 1.5 * w.blurPx;
    for (int s = 0; s < 2; ++s) {
        const double angle = std::clamp(ends.end[s].angleDeg, 5.0, 175.0) * kDegree;
        const double reach = std::max(0.0, depth / std::tan(angle)) + 3.0 + 2.0 * w.blurPx;
        const cv::Point2d outward = (s == 0 ? -1.0 : 1.0) * along;
        // Three light pixels in a row, the first within reach.
        int light = 0, first = 0;
        for (int t = 1; t <= static_cast<int>(reach) + 2 && light < 3; ++t) {
            const cv::Point2d p = ends.end[s].contact + t * outward - depth * up;
            if (p.x < 0 || p.y < 0 || p.x > w.grey.cols - 1 || p.y > w.grey.rows - 1) break;
            if (sampleGrey(w.grey, p.x, p.y) > w.halfAt(p.x, p.y)) {
                if (light++ == 0) first = t;
            } else {
                light = 0;
            }
        }
        if (light >= 3 && first <= reach) return s;
    }
    return -1;
}

/// The surface line's name in the measurement.
const char* surfaceMethodName(SurfaceSource kind) {
    switch (kind) {
        case SurfaceSource::Given: return "given";
        case SurfaceSource::SubstrateEdge: return "dark substrate edge";
        case SurfaceSource::BesideEdge: return "substrate edge";
        case SurfaceSource::Reflection: return "reflection";
        case SurfaceSource::ReflectionBand: return "reflection band";
        case SurfaceSource::Base: return "drop base";
        case SurfaceSource::ContactEdges: return "substrate edge at the contacts";
        case SurfaceSource::None: break;
    }
    return "";
}

}  // namespace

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

void AutomaticMeasurer::reset() { last_ = LastResult{}; }

Status AutomaticMeasurer::measure(const cv::Mat& frame, const AutomaticSettings& settings, AutomaticMeasurement& out,
                                  long frameId) {
    if (frameId != 0 && frameId == last_.frameId && sameSettings(settings, last_.settings)) {
        out = last_.measurement;
        return {};
    }
    last_ = LastResult{};
    out = AutomaticMeasurement{};
    Input in;
    if (Status prepared = prepareInput(frame, settings, grey_, in); !prepared) return prepared;
    const auto keep = [&] {
        last_.frameId = frameId;
        last_.settings = settings;
        last_.measurement = out;
    };

    LevelModel levels;
    const CoarseCopy coarse = coarseCopyOf(grey_);
    if (!modelLevels(grey_, coarse, in, levels)) {
        out.reason = "no contrast in the frame";
        keep();
        return {};
    }
    // From here on, coordinates are those of the region around the drop.
    const Located located = locateDrop(grey_, coarse, levels, in.given);
    const cv::Rect region = located.region;
    const cv::Point2d offset = in.offset + cv::Point2d(region.x, region.y);
    const cv::Mat grey = grey_(region);
    levels.area -= region.tl();
    if (in.given) in.given = shiftedLine(*in.given, -cv::Point2d(region.x, region.y));
    scratch_.create(grey.size(), CV_8U);
    LevelModel localLevels;
    FrameWork w{grey, nullptr, levels, mask_, scratch_, {}, 1.0, 2.5};
    cv::Mat rawMask;
    findDark(grey, levels, w.blurPx, mask_, rawMask, w.needles);

    // Step 4: the surface and the drop standing on it.
    const double cut = std::max(2.0, w.bandPx);
    SurfaceAndDrop found;
    if (in.given) {
        found.surface = in.given;
        found.kind = SurfaceSource::Given;
        found.atEnds = true;
        found.drop = dropOnLine(mask_, *in.given, cut, scratch_, &found.touchesBorder);
    } else {
        std::optional<SurfaceLine> coarseEdge;
        if (located.edge) coarseEdge = shiftedLine(*located.edge, -cv::Point2d(region.x, region.y));
        found = searchSurface(w, cut, coarseEdge, located.tolerance);
    }
    if (found.surface) {
        out.surfaceFound = true;
        out.surfaceMethod = surfaceMethodName(found.kind);
        out.surface = shiftedLine(*found.surface, offset);
        out.tiltDeg = surfaceTiltDegrees(*found.surface);
    }
    if (!found.drop || !found.surface) {
        out.reason = found.touchesBorder             ? "the drop touches the border of the searched area"
                     : found.surface                 ? "no drop found on the surface"
                     : found.drop || found.candidate ? "no surface line found"
                                                     : "no drop found";
        keep();
        return {};
    }
    Outline outline = traceOutline(w, rawMask, *found.drop, *found.surface, localLevels);
    // Where an edge was found, the substrate next to each contact point decides where the surface lies
    // there: a step, a block or a tilted piece beside the drop does not move it (twice: the contacts move
    // with the line).
    for (int round = 0;
         round < 2 && (found.kind == SurfaceSource::SubstrateEdge || found.kind == SurfaceSource::BesideEdge ||
                       found.kind == SurfaceSource::ContactEdges);
         ++round) {
        cv::Point2d contacts[2];
        if (!lowestPoints(outline.points, *found.surface, contacts)) break;
        const auto local = surfaceAtContacts(w, *found.surface, contacts);
        if (!local || !reachesDown(rawMask, *local, contacts, w.bandPx)) break;
        bool touches = false;
        auto moved = dropOnLine(mask_, *local, cut, scratch_, &touches);
        if (!moved) break;
        found.surface = local;
        found.kind = SurfaceSource::ContactEdges;
        found.atEnds = true;
        found.drop = moved;
        outline = traceOutline(w, rawMask, *found.drop, *found.surface, localLevels);
        out.surface = shiftedLine(*local, offset);
        out.tiltDeg = surfaceTiltDegrees(*local);
        out.surfaceMethod = surfaceMethodName(found.kind);
    }
    // A band of reflection seen only in the outline's shape, its top within three blur widths (now measured on
    // the outline) of the face's edge below it: there the blurred corner where a steep drop stands on the face
    // mirrors the outline next to it like a neck too, so the contacts may lie on the face's edge. So may they
    // under a band seen in the grey too that is less than one and a half blur widths high: its image reaches
    // no level of its own, and where its top lies is no sharper than the blur (a band of 3 px blurred by 4
    // was judged ok 1.2 degrees off with bars of 0.45).
    if (found.kind == SurfaceSource::ReflectionBand && found.bandHeightPx < (found.bandInGrey ? 1.5 : 3.0) * w.blurPx)
        found.surfaceDoubtPx = std::max(found.surfaceDoubtPx, found.bandHeightPx);
    const SurfaceLine& surface = *found.surface;
    const Component& drop = *found.drop;
    out.surface = shiftedLine(surfaceBetweenColumns(surface, drop.box.x, drop.box.x + drop.box.width), offset);

    for (const auto& p : outline.points) out.outline.push_back(p + offset);
    out.outlinePoints = static_cast<int>(outline.points.size());
    if (std::string small = tooSmall(outline.points.size(), outline.heightPx, w.bandPx); !small.empty()) {
        out.reason = std::move(small);
        keep();
        return {};
    }

    // The drop's axis: a holding needle's, or the whole drop's fit.
    std::optional<Needle> needle = holdingNeedle(w.needles, drop.box);
    bool dragged = false;
    const cv::Point2d up = surfaceUp(surface), along = surfaceDirection(surface);
    cv::Point2d axisFoot = topFoot(outline.points, surface);
    if (needle) {
        const cv::Point2d centre(needle->middle(), needle->bottom);
        axisFoot = centre - heightAboveSurface(surface, centre) * up;
    }
    // A drop dragged by its needle or its substrate is not axisymmetric: its needle and its top may stand
    // over one end, or beyond it. Its ends are then told apart in the middle of its base, and the needle
    // gives it no axis.
    const auto base = baseEnds(outline.points, surface);
    const auto central = [&](cv::Point2d p) {
        if (!base) return true;
        const double left = (*base)[0].dot(along), right = (*base)[1].dot(along), t = p.dot(along);
        return t > left + 0.2 * (right - left) && t < right - 0.2 * (right - left);
    };
    if (!central(axisFoot)) {
        // Measured by its ends alone only where the surface was found at the ends themselves.
        dragged = needle.has_value() && found.atEnds;
        needle.reset();
        axisFoot = topFoot(outline.points, surface);
        if (!central(axisFoot)) {
            const cv::Point2d middle = 0.5 * ((*base)[0] + (*base)[1]);
            axisFoot = middle - heightAboveSurface(surface, middle) * up;
        }
    }
    // The whole drop's axisymmetric profile, where the drop is free or held on its axis.
    DropShape shape;
    double capillaryLength = std::numeric_limits<double>::infinity();
    if (!dragged) {
        ShapeFitReport report;
        if (!fitWholeDrop(outline, surface, shape, report)) {
            out.reason = "the outline is not a drop";
            keep();
            return {};
        }
        out.rmsPx = report.rmsPx;
        out.bond = shape.bond;
        out.apex = shape.apex + offset;
        out.r0Px = shape.r0;
        if (shape.bond > 1e-6) capillaryLength = shape.r0 / std::sqrt(shape.bond);
    }
    const double needleRadius = needle ? needle->halfWidth() + 1.0 : 0.0;
    // Each end measured from the points on its side of `foot` (all of them, or `ends` as given).
    const auto measureFrom = [&](cv::Point2d foot, const EndOutlines* given = nullptr) {
        return measureEnds(given ? *given : splitEnds(outline.points, outline.clean, surface, foot), surface, foot,
                           w.blurPx, needleRadius, capillaryLength, found.kind, dragged, outline.heightPx,
                           found.surfaceDoubtPx, found.heightSpreadPx);
    };
    EndsResult ends = measureFrom(axisFoot);
    // The ends were told apart at the top's foot; where the meridians put the axis elsewhere (ends that
    // differ), the points between belong to the other end: once more, split there.
    if (!needle && ends.axisFoot && cv::norm(*ends.axisFoot - axisFoot) > 1.0 && central(*ends.axisFoot)) {
        axisFoot = *ends.axisFoot;
        capillaryLength = ends.capillaryLength;
        ends = measureFrom(axisFoot);
    }
    // A top that is nearly flat says little about where its highest point is, and the points between that
    // point and where the ends really meet hold each meridian to the other end's shape (the fit then keeps
    // the axis where the split put it). Where the ends differ, the meridians are fitted once more without
    // the top's flat part (within a quarter pixel of the apex circle's top), so that the axis settles where
    // they meet, and the ends are told apart there.
    if (!needle && !dragged && std::isfinite(ends.meridianRmsPx) && std::isfinite(shape.r0) &&
        std::abs(ends.end[0].angleDeg - ends.end[1].angleDeg) > tuning().freeAxisMinDifferenceDeg) {
        constexpr double kFlatDepthPx = 0.25;
        const double flat = std::sqrt(2.0 * shape.r0 * kFlatDepthPx);
        EndOutlines apart = splitEnds(outline.points, outline.clean, surface, axisFoot);
        for (auto& points : apart.fromContact)
            points.erase(std::remove_if(points.begin(), points.end(),
                                        [&](cv::Point2d p) { return std::abs((p - axisFoot).dot(along)) < flat; }),
                         points.end());
        const EndsResult free = measureFrom(axisFoot, &apart);
        if (free.axisFoot && std::abs((*free.axisFoot - axisFoot).dot(along)) > 0.5 && central(*free.axisFoot)) {
            axisFoot = *free.axisFoot;
            ends = measureFrom(axisFoot);
        }
    }
    for (int s = 0; s < 2; ++s) {
        const EndResult& e = ends.end[s];
        (s == 0 ? out.leftProfileAngle : out.rightProfileAngle) = e.meridianDeg;
        (s == 0 ? out.leftLocalAngle : out.rightLocalAngle) = e.localDeg;
        if (std::isfinite(e.meridianDeg) && std::isfinite(e.localDeg))
            (s == 0 ? out.leftDisagreementDeg : out.rightDisagreementDeg) = std::abs(e.meridianDeg - e.localDeg);
        if (!e.found) continue;
        (s == 0 ? out.leftAngle : out.rightAngle) = e.angleDeg;
        (s == 0 ? out.leftError : out.rightError) = e.errorDeg;
        (s == 0 ? out.leftContact : out.rightContact) = e.contact + offset;
        (s == 0 ? out.leftModel : out.rightModel) = e.model;
        std::vector<cv::Point2d>& poly = s == 0 ? out.leftProfile : out.rightProfile;
        for (const auto& p : e.polyline) poly.push_back(p + offset);
    }
    if (std::isfinite(ends.meridianRmsPx)) out.rmsPx = ends.meridianRmsPx;
    // A dragged drop's angles come from each end's own pixels: the residual is theirs.
    if (dragged) {
        const double a = ends.end[0].rmsPx, b = ends.end[1].rmsPx;
        if (std::isfinite(a) && std::isfinite(b)) out.rmsPx = std::sqrt(0.5 * (a * a + b * b));
    }
    if (std::isfinite(ends.capillaryLength) && std::isfinite(out.r0Px) && !needle)
        out.bond = (out.r0Px / ends.capillaryLength) * (out.r0Px / ends.capillaryLength);

    // Step 9: the verdict.
    const bool silhouette = darkInside(w, outline.points);
    out.reason =
        verdict(silhouette, {ends.end[0].found, ends.end[1].found}, out.rmsPx, {out.leftError, out.rightError});
    // On a dark substrate's edge, the drop must not go on below the line.
    int below = -1;
    if (out.reason.empty() &&
        (found.kind == SurfaceSource::SubstrateEdge || found.kind == SurfaceSource::ContactEdges)) {
        below = endGoingOnBelow(w, surface, ends);
        if (below >= 0)
            out.reason = std::string(below == 0 ? "left" : "right") + " end: the drop goes on below the surface line";
    }
    out.ok = out.reason.empty();
    // No angle where nothing measured one: no silhouette, a fit that does not follow the outline or an end
    // that no fit reaches (the ends are fitted together: the other end's angle comes from a wrong shape, a
    // spike in every plot). Ends that are only uncertain keep their angles beside their error bars.
    if (!silhouette || !(out.rmsPx <= tuning().maxRmsPx) || !ends.end[0].found || !ends.end[1].found || below >= 0) {
        out.leftAngle = out.rightAngle = AutomaticMeasurement::kNaN;
        out.leftError = out.rightError = AutomaticMeasurement::kNaN;
    }
    keep();
    return {};
}

}  // namespace meniskor
