#include "automatic/AutomaticMeasurer.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

#include "automatic/DropRegion.h"
#include "automatic/EndAngles.h"
#include "automatic/FrameWork.h"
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
    in.area = cv::Rect(0, 0, frame.cols, frame.rows);
    if (settings.roi) {
        in.area &= *settings.roi;
        if (in.area.width < 16 || in.area.height < 16)
            return Status::failure("the region of interest must overlap the frame by at least 16 x 16 pixels");
    }
    if (settings.surface && !isUsable(*settings.surface))
        return Status::failure(
            "the surface line needs two points at least a pixel apart, within 60 degrees of horizontal");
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
bool modelLevels(const cv::Mat& grey, const Input& in, LevelModel& levels) {
    cv::Mat excluded;
    if (in.given) {
        excluded = cv::Mat(grey.size(), CV_8U, cv::Scalar(255));
        clearBelow(excluded, *in.given, 0.0);
        cv::bitwise_not(excluded, excluded);
    }
    return estimateLevels(grey, excluded, levels).ok() && levels.usable();
}

/// Step 3: the dark pixels of the area, needles taken off (and, on a mirror, their reflections).
/// `rawMask` receives the dark pixels before anything was taken off.
void findDark(const cv::Mat& grey, const LevelModel& levels, double blurPx, cv::Mat& mask, cv::Mat& rawMask,
              std::vector<Needle>& needles) {
    cv::Mat detect;
    levels.levelInto(kDetectShare, cv::Rect(0, 0, grey.cols, grey.rows), detect);
    cv::compare(grey, detect, mask, cv::CMP_LT);
    mask.copyTo(rawMask);
    needles = removeNeedles(mask);
    removeNeedleReflections(mask, 2.0 + 2.0 * blurPx);
}

/// Step 5: the drop's sub-pixel outline, with the edge blur, the drop's level and the background around
/// the drop measured on it.
struct Outline {
    std::vector<cv::Point2d> points;  ///< above the band next to the surface, not on a needle
    double heightPx = 0.0;            ///< of the highest point above the surface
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
    w.bandPx = 0.5 + 2.0 * w.blurPx;
    if (rim.size() >= 20) {
        const double level = median(rim);
        if (level < w.levels.backgroundAt(drop.box.x, drop.box.y) - 20.0) {
            w.levels.drop = level;
            const int grow = std::max(30, std::max(drop.box.width, drop.box.height) / 2);
            const cv::Rect aroundDrop(drop.box.x - grow, drop.box.y - grow, drop.box.width + 2 * grow,
                                      drop.box.height + 2 * grow);
            // Background: away from anything dark (the needle included) and above the surface's blur.
            cv::Mat usable;
            const int reach = 2 * static_cast<int>(std::ceil(2.0 + 3.0 * w.blurPx)) + 1;
            cv::dilate(rawMask, usable, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(reach, reach)));
            cv::bitwise_not(usable, usable);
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
    for (const EdgePoint& e : edge) {
        const double h = heightAboveSurface(surface, e.point);
        if (h < w.bandPx || w.inNeedle(e.point)) continue;
        if (e.point.x < 1.0 || e.point.y < 1.0 || e.point.x > w.grey.cols - 1.0 || e.point.y > w.grey.rows - 1.0)
            continue;
        out.points.push_back(e.point);
        out.heightPx = std::max(out.heightPx, h);
    }
    return out;
}

/// Step 6: the axisymmetric Young–Laplace profile of the whole drop, from a circle through the outline at
/// a few Bond numbers. False: no fit.
bool fitWholeDrop(const Outline& outline, const SurfaceLine& surface, DropShape& shape, ShapeFitReport& report) {
    const auto circle = fitCircle(outline.points);
    if (!circle) return false;
    ShapeFitOptions options;
    options.tiltPrior = surfaceTiltDegrees(surface) * kDegree;
    double bestRms = 1e300;
    for (double bond : {0.0, 0.7, 2.5}) {
        DropShape start;
        start.tilt = options.tiltPrior;
        start.r0 = circle->second;
        start.bond = bond;
        start.apex = circle->first + circle->second * surfaceUp(surface);
        ShapeFitReport r;
        if (fitDropShape(outline.points, start, options, r) && r.rmsPx < bestRms)
            bestRms = r.rmsPx, shape = start, report = r;
    }
    return bestRms < 1e299;
}

/// Step 7: each end on its own: a half-profile fit (apex and size free, Bond number and tilt kept) gives
/// its angle, and a local straight-line fit next to the contact point checks it.
struct Ends {
    ContactEstimate half[2], local[2];  ///< left, right
    DropShape halves[2];
};

Ends measureEnds(const Outline& outline, const DropShape& shape, const SurfaceLine& surface, double bandPx) {
    Ends ends;
    const cv::Point2d e1(std::cos(shape.tilt), -std::sin(shape.tilt));
    std::vector<cv::Point2d> sidePoints[2];
    for (const auto& p : outline.points) sidePoints[(p - shape.apex).dot(e1) < 0 ? 0 : 1].push_back(p);
    for (int s = 0; s < 2; ++s) {
        const DropSide side = s == 0 ? DropSide::Left : DropSide::Right;
        ShapeFitOptions halfOptions;
        halfOptions.fitBond = false;
        halfOptions.fitTilt = false;
        ShapeFitReport halfReport;
        ends.halves[s] = shape;
        // Every second point: the side's outline has plenty, and its fit starts at the whole drop's.
        std::vector<cv::Point2d> every2nd;
        for (size_t i = 0; i < sidePoints[s].size(); i += 2) every2nd.push_back(sidePoints[s][i]);
        if (fitDropShape(every2nd, ends.halves[s], halfOptions, halfReport))
            ends.half[s] = shapeContact(ends.halves[s], side, surface);
        if (!ends.half[s].found) {
            ends.halves[s] = shape;
            ends.half[s] = shapeContact(shape, side, surface);
        }
        if (!ends.half[s].found) continue;
        // About a tenth of the outline from the contact to the apex, and not under 8 pixels.
        const double arc =
            std::max(8.0, 0.1 * (outline.heightPx + std::abs((ends.half[s].point - shape.apex).dot(e1))));
        std::vector<cv::Point2d> near;
        const double reach = bandPx / std::max(0.1, std::sin(ends.half[s].angleDeg * kDegree)) + arc + 2.0;
        for (const auto& p : sidePoints[s])
            if ((p - ends.half[s].point).dot(p - ends.half[s].point) < reach * reach) near.push_back(p);
        ends.local[s] = localContact(near, ends.halves[s], side, surface, ends.half[s], bandPx, arc);
    }
    return ends;
}

/// The surface line's name in the measurement.
const char* surfaceMethodName(SurfaceSource kind) {
    switch (kind) {
        case SurfaceSource::Given: return "given";
        case SurfaceSource::SubstrateEdge: return "dark substrate edge";
        case SurfaceSource::BesideEdge: return "substrate edge";
        case SurfaceSource::Reflection: return "reflection";
        case SurfaceSource::Base: return "drop base";
        case SurfaceSource::None: break;
    }
    return "";
}

/// The fitted profile of one end as a polyline from the apex to its contact point, frame pixels.
std::vector<cv::Point2d> profilePolyline(const DropShape& half, DropSide side, const ContactEstimate& contact,
                                         const SurfaceLine& surface, cv::Point2d offset) {
    std::vector<cv::Point2d> poly;
    const ShapeOutline outline(half, side);
    for (double phi = 0; phi <= ProfileTable::kPhiMaxDeg * kDegree; phi += kDegree) {
        const cv::Point2d p = outline.at(phi);
        if (heightAboveSurface(surface, p) < 0) break;
        poly.push_back(p + offset);
    }
    poly.push_back(contact.point + offset);
    return poly;
}

}  // namespace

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
    const cv::Point2d offset = in.offset;
    const auto keep = [&] {
        last_.frameId = frameId;
        last_.settings = settings;
        last_.measurement = out;
    };

    LevelModel levels;
    if (!modelLevels(grey_, in, levels)) {
        out.reason = "no contrast in the frame";
        keep();
        return {};
    }
    scratch_.create(grey_.size(), CV_8U);
    LevelModel localLevels;
    FrameWork w{grey_, nullptr, levels, mask_, scratch_, {}, 1.0, 2.5};
    cv::Mat rawMask;
    findDark(grey_, levels, w.blurPx, mask_, rawMask, w.needles);

    // Step 4: the surface and the drop standing on it.
    const double cut = std::max(2.0, w.bandPx);
    SurfaceAndDrop found;
    if (in.given) {
        found.surface = in.given;
        found.kind = SurfaceSource::Given;
        found.drop = dropOnLine(mask_, *in.given, cut, scratch_, &found.touchesBorder);
    } else {
        found = searchSurface(w, cut);
    }
    if (found.surface) {
        out.surfaceFound = true;
        out.surfaceMethod = surfaceMethodName(found.kind);
        out.surface = shiftedLine(*found.surface, offset);
        out.tiltDeg = surfaceTiltDegrees(*found.surface);
    }
    if (!found.drop || !found.surface) {
        out.reason = !found.drop ? (found.touchesBorder ? "the drop touches the border of the searched area"
                                    : found.surface     ? "no drop found on the surface"
                                                        : "no drop found")
                                 : "no surface line found";
        keep();
        return {};
    }
    const SurfaceLine& surface = *found.surface;
    const Component& drop = *found.drop;
    out.surface = shiftedLine(surfaceBetweenColumns(surface, drop.box.x, drop.box.x + drop.box.width), offset);

    const Outline outline = traceOutline(w, rawMask, drop, surface, localLevels);
    for (const auto& p : outline.points) out.outline.push_back(p + offset);
    out.outlinePoints = static_cast<int>(outline.points.size());
    if (!largeEnough(outline.points.size(), outline.heightPx)) {
        out.reason = "the drop is too small to measure";
        keep();
        return {};
    }

    DropShape shape;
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

    const Ends ends = measureEnds(outline, shape, surface, w.bandPx);
    for (int s = 0; s < 2; ++s) {
        const DropSide side = s == 0 ? DropSide::Left : DropSide::Right;
        double& profileAngle = s == 0 ? out.leftProfileAngle : out.rightProfileAngle;
        double& localAngle = s == 0 ? out.leftLocalAngle : out.rightLocalAngle;
        double& disagreement = s == 0 ? out.leftDisagreementDeg : out.rightDisagreementDeg;
        if (ends.half[s].found) {
            profileAngle = ends.half[s].angleDeg;
            (s == 0 ? out.leftContact : out.rightContact) = ends.half[s].point + offset;
            (s == 0 ? out.leftProfile : out.rightProfile) =
                profilePolyline(ends.halves[s], side, ends.half[s], surface, offset);
        }
        if (ends.local[s].found) localAngle = ends.local[s].angleDeg;
        if (ends.half[s].found && ends.local[s].found)
            disagreement = std::abs(ends.half[s].angleDeg - ends.local[s].angleDeg);
    }
    out.leftAngle = out.leftProfileAngle;
    out.rightAngle = out.rightProfileAngle;

    // Step 8: the verdict.
    const bool silhouette = darkInside(w, outline.points, shape, surface, outline.heightPx);
    out.reason = verdict(silhouette, ends.half[0].found && ends.half[1].found, report.rmsPx, shape.bond,
                         ends.local[0].found && ends.local[1].found, out.leftDisagreementDeg, out.rightDisagreementDeg);
    out.ok = out.reason.empty();
    if (!silhouette) out.leftAngle = out.rightAngle = AutomaticMeasurement::kNaN;
    keep();
    return {};
}

}  // namespace meniskor
