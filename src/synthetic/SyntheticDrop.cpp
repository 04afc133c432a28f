#include "synthetic/SyntheticDrop.h"

#include "core/Numeric.h"
#include "core/ScanMargin.h"

#include "automatic/ContactProfile.h"
#include "automatic/YoungLaplace.h"
#include "synthetic/AreaCoverage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <locale>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

namespace meniskor::synthetic {
namespace {

constexpr int kMinSize = 16;
constexpr int kMaxSize = 8192;
constexpr double kMaxBond = 100.0;
constexpr double kMaxTilt = 45.0;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
/// Longest chord of an outline integrated from the contact line, pixels: its chords then lie within
/// 1/(16 R) px of the arc, far below what any measurement resolves.
constexpr double kChord = 0.5;

bool isLevel(double v) { return std::isfinite(v) && v >= 0.0 && v <= 255.0; }

bool isAngle(double deg) { return std::isfinite(deg) && deg > 0.0 && deg < 180.0; }

std::string formatNumber(double v) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << v;
    return out.str();
}

/// The drop's Young–Laplace profile scaled to pixels, in the surface's own frame: r along the surface
/// from the axis, h above the surface.
struct ScaledProfile {
    SessileProfile profile;
    double scale = 0.0;  // R0 in pixels
    double height = 0.0;
    double widest = 0.0;
    /// A profile point in pixels: (r, h) of the right half.
    cv::Point2d local(const ProfilePoint& p) const { return {scale * p.x, height - scale * p.z}; }
};

/// Largest distance between neighbouring profile points in pixels.
double largestStep(const ScaledProfile& shape) {
    const std::vector<ProfilePoint>& points = shape.profile.points();
    double largest = 0.0;
    for (size_t i = 1; i < points.size(); ++i)
        largest = std::max(largest, std::hypot(points[i].x - points[i - 1].x, points[i].z - points[i - 1].z));
    return largest * shape.scale;
}

/// The free profile of Bond number `bond` and angle `angleDeg` scaled to the contact radius `halfWidth`.
Status scaledProfile(double bond, double angleDeg, double halfWidth, ScaledProfile& out) {
    const double theta = radians(angleDeg);
    int steps = 400;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (Status computed = SessileProfile::compute(bond, theta, out.profile, steps); !computed) return computed;
        out.scale = halfWidth / out.profile.contactRadius();
        // Points at most half a pixel apart put the polygon's chords within 1/(16 R) px of the arc,
        // far below what any measurement resolves.
        const double step = largestStep(out);
        if (step <= kChord) break;
        steps = static_cast<int>(std::min(1e6, std::ceil(steps * step / kChord)));
    }
    if (bond == 0.0) {
        // The closed forms of the cap, so that a cap's frame size does not hang on the integration's
        // last digits.
        out.height = halfWidth * std::tan(theta / 2.0);
        out.widest = angleDeg > 90.0 ? halfWidth / std::sin(theta) : halfWidth;
    } else {
        out.height = out.scale * out.profile.height();
        out.widest = halfWidth;
        for (const ProfilePoint& p : out.profile.points()) out.widest = std::max(out.widest, out.scale * p.x);
    }
    return {};
}

/// A point of one side's outline in the surface's own frame: r the distance from the axis (also on the
/// left side), h the height above the surface, phi the outline's tangent angle (the contact angle at
/// the contact point, 0 at an apex).
struct LocalPoint {
    double r, h, phi;
};

/// One side of the drop.
struct Half {
    /// The outline from its top (the apex, or where it meets a holding needle) to the contact point.
    std::vector<LocalPoint> points;
    double halfWidth = 0.0;
    double widest = 0.0;  // largest r
    /// A free half's profile (its points are those of `points`); unused for a half held by a needle.
    ScaledProfile profile;
    double volume = 0.0, area = 0.0;  // of the solid of revolution of this half, the needle's part included
};

Half freeHalf(ScaledProfile profile) {
    Half half;
    half.points.reserve(profile.profile.points().size());
    for (const ProfilePoint& p : profile.profile.points()) {
        const cv::Point2d at = profile.local(p);
        half.points.push_back({at.x, at.y, p.phi});
    }
    half.halfWidth = half.points.back().r;
    half.widest = profile.widest;
    half.volume = profile.profile.volume() * std::pow(profile.scale, 3);
    half.area = profile.profile.area() * profile.scale * profile.scale;
    half.profile = std::move(profile);
    return half;
}

/// The drop of a scene in the surface's own frame: its two sides and what the truth says of it.
struct DropShape {
    Half left, right;
    bool held = false;    // by a needle (Needle::Holding)
    double height = 0.0;  // of the highest point
    double widest = 0.0;  // largest distance from the axis on either side
    double apexRadius = 0.0;
    double bond = 0.0;
    double capillaryLength = kInfinity;
    double volume = 0.0, area = 0.0;
    double meetHeight = kNaN;
};

double needleWidthOf(const DropScene& s) {
    return s.needleWidth > 0.0 ? s.needleWidth : std::max(3.0, 0.3 * s.baseHalfWidth);
}

double rightAngleOf(const DropScene& s) { return std::isnan(s.rightAngleDeg) ? s.angleDeg : s.rightAngleDeg; }

/// One side of a drop held by a needle of radius `needle`: the meridian from the contact line to where
/// it meets the needle at `meet`.
Status heldHalf(double angleDeg, double halfWidth, double capillaryLength, double needle, double meet, Half& out) {
    double c0 = 0.0;
    if (Status found = needleCurvature(radians(angleDeg), halfWidth, capillaryLength, needle, meet, c0); !found)
        return found;
    MeridianSetup setup;
    setup.contactAngle = radians(angleDeg);
    setup.contactRadius = halfWidth;
    setup.capillaryLength = capillaryLength;
    setup.c0 = c0;
    setup.stopRadius = needle;
    setup.maxStep = kChord;
    Meridian meridian;
    if (Status integrated = integrateMeridian(setup, meridian); !integrated) return integrated;
    out.points.clear();
    out.points.reserve(meridian.points.size());
    for (size_t i = meridian.points.size(); i-- > 0;)
        out.points.push_back({meridian.points[i].r, meridian.points[i].h, meridian.points[i].phi});
    out.halfWidth = halfWidth;
    out.widest = 0.0;
    for (const LocalPoint& p : out.points) out.widest = std::max(out.widest, p.r);
    out.volume = meridian.volume;
    out.area = meridian.area;
    return {};
}

/// Height at which the free drop of an angle, contact radius and capillary length crosses `radius`.
Status freeHeightAt(double angleDeg, double halfWidth, double capillaryLength, double radius, double& height) {
    MeridianSetup setup;
    setup.contactAngle = radians(angleDeg);
    setup.contactRadius = halfWidth;
    setup.capillaryLength = capillaryLength;
    setup.stopRadius = radius;
    if (Status found = freeDropCurvature(setup.contactAngle, halfWidth, capillaryLength, setup.c0); !found)
        return found;
    Meridian meridian;
    if (Status integrated = integrateMeridian(setup, meridian); !integrated) return integrated;
    height = meridian.points.back().h;
    return {};
}

/// The drop of a valid scene.
Status dropShape(const DropScene& s, DropShape& out) {
    const double leftAngle = s.angleDeg, rightAngle = rightAngleOf(s);
    DropShape shape;
    // The left side's free drop fixes the Bond number and the capillary length.
    shape.bond = s.bond;
    if (s.capillaryLength > 0.0) {
        FreeDrop free;
        if (Status found = freeDropOfContactRadius(radians(leftAngle), s.baseHalfWidth, s.capillaryLength, free);
            !found)
            return found;
        shape.bond = free.bond;
        if (!(shape.bond <= kMaxBond))
            return Status::failure("the capillary length " + formatNumber(s.capillaryLength) + " gives a Bond number " +
                                   formatNumber(shape.bond) + " above " + formatNumber(kMaxBond));
    }
    ScaledProfile left;
    if (Status computed = scaledProfile(shape.bond, leftAngle, s.baseHalfWidth, left); !computed) return computed;
    shape.apexRadius = left.scale;
    shape.capillaryLength = s.capillaryLength > 0.0 ? s.capillaryLength
                            : shape.bond > 0.0      ? left.scale / std::sqrt(shape.bond)
                                                    : kInfinity;

    if (s.needle == Needle::Holding) {
        shape.held = true;
        shape.apexRadius = kNaN;
        const double needle = needleWidthOf(s) / 2.0;
        const double rightWidth = std::isnan(s.rightHalfWidth) ? s.baseHalfWidth : s.rightHalfWidth;
        double leftFree = 0.0, rightFree = 0.0;
        if (Status found = freeHeightAt(leftAngle, s.baseHalfWidth, shape.capillaryLength, needle, leftFree); !found)
            return found;
        rightFree = leftFree;
        if (rightAngle != leftAngle || rightWidth != s.baseHalfWidth) {
            if (Status found = freeHeightAt(rightAngle, rightWidth, shape.capillaryLength, needle, rightFree); !found)
                return found;
        }
        // Between both sides' free heights: one is drawn up a little, the other pushed down. An outline
        // can be drawn up or pushed down only so far (a quarter or so of its free height, less for thin
        // needles): sides whose free heights differ much cannot meet one needle.
        shape.meetHeight = s.needleMeet * 0.5 * (leftFree + rightFree);
        if (!(s.needleDepth < shape.meetHeight))
            return Status::failure("the needle's tip, " + formatNumber(s.needleDepth) +
                                   " px below where the liquid meets it, would lie below the surface (it meets it " +
                                   formatNumber(shape.meetHeight) + " px above)");
        const auto hold = [&](double angle, double width, Half& half) {
            if (Status held = heldHalf(angle, width, shape.capillaryLength, needle, shape.meetHeight, half); !held)
                return Status::failure("the drop cannot meet the needle " + formatNumber(shape.meetHeight) +
                                       " px above the surface (needle meet " + formatNumber(s.needleMeet) +
                                       "): " + held.reason());
            return Status{};
        };
        if (Status held = hold(leftAngle, s.baseHalfWidth, shape.left); !held) return held;
        if (rightAngle == leftAngle && rightWidth == s.baseHalfWidth)
            shape.right = shape.left;
        else if (Status held = hold(rightAngle, rightWidth, shape.right); !held)
            return held;
        // The needle's part of the solid of revolution below the meeting line.
        const double inNeedle = kPi * needle * needle * s.needleDepth;
        shape.volume = 0.5 * (shape.left.volume + shape.right.volume) - inNeedle;
        shape.area = 0.5 * (shape.left.area + shape.right.area);
        for (const Half* half : {&shape.left, &shape.right})
            for (const LocalPoint& p : half->points) shape.height = std::max(shape.height, p.h);
    } else {
        shape.height = left.height;
        shape.left = freeHalf(std::move(left));
        if (rightAngle == leftAngle) {
            shape.right = shape.left;
        } else {
            // The right half: the free drop of its angle as high as the left.
            FreeDrop free;
            if (Status found = freeDropOfHeight(radians(rightAngle), shape.height, shape.capillaryLength, free); !found)
                return Status::failure("no free drop of " + formatNumber(rightAngle) + " degrees is " +
                                       formatNumber(shape.height) + " px high, as the left half is: " + found.reason());
            ScaledProfile right;
            if (Status computed = scaledProfile(free.bond, rightAngle, free.contactRadius, right); !computed)
                return computed;
            shape.right = freeHalf(std::move(right));
        }
        shape.volume = 0.5 * (shape.left.volume + shape.right.volume);
        shape.area = 0.5 * (shape.left.area + shape.right.area);
    }
    shape.widest = std::max(shape.left.widest, shape.right.widest);
    out = std::move(shape);
    return {};
}

/// Maps the surface's own frame (r along the surface, h above it, pixels) to the image.
struct Placement {
    cv::Point2d origin;  // the foot of the drop's axis
    cv::Point2d along, up;
    cv::Point2d operator()(double r, double h) const { return origin + r * along + h * up; }
    cv::Point2d operator()(cv::Point2d local) const { return (*this)(local.x, local.y); }
};

Placement placementOf(const DropScene& s, double tiltDeg) {
    const double tilt = radians(tiltDeg);
    // Image y grows downwards: a surface rising to the right runs towards smaller y.
    return {{dropAxisX(s), static_cast<double>(s.baseRow)},
            {std::cos(tilt), -std::sin(tilt)},
            {-std::sin(tilt), -std::cos(tilt)}};
}

/// The frame of the substrate beside the drop.
Placement groundOf(const DropScene& s) { return placementOf(s, s.tiltDeg); }

/// The frame of the drop and the surface under it.
Placement dropFrameOf(const DropScene& s) { return placementOf(s, s.tiltDeg + s.localTiltDeg); }

/// The tangent angle (radians) at which a free half's profile first reaches `radius` pixels from the
/// apex; the radius grows monotonically up to there, since `radius` is less than the half-width.
double phiAtRadius(const ScaledProfile& shape, double radius) {
    const std::vector<ProfilePoint>& points = shape.profile.points();
    size_t i = 1;
    while (i + 1 < points.size() && shape.scale * points[i].x < radius) ++i;
    double low = points[i - 1].phi, high = points[i].phi;
    for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (low + high);
        (shape.scale * shape.profile.at(mid).x < radius ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

/// The dark parts above the surface in the drop's own frame: the drop, joined by the needle when it
/// enters it, and a separate needle when it ends above the apex. `far` is a height beyond the frame.
/// Without a drop, only the needle: ending above where the apex would be, at it, or at a holding
/// needle's tip.
std::vector<std::vector<cv::Point2d>> darkShapes(const DropScene& s, const DropShape& shape, double far) {
    const double halfNeedle = needleWidthOf(s) / 2.0;
    const double gap = s.needleGap >= 0.0 ? s.needleGap : std::max(3.0, 0.15 * shape.height);
    const auto needleTo = [&](double tip) {
        return std::vector<cv::Point2d>{{halfNeedle, tip}, {halfNeedle, far}, {-halfNeedle, far}, {-halfNeedle, tip}};
    };
    if (s.noDrop) {
        switch (s.needle) {
            case Needle::None: return {};
            case Needle::Above: return {needleTo(shape.height + gap)};
            case Needle::Inside: return {needleTo(shape.height)};
            case Needle::Holding: return {needleTo(shape.meetHeight - s.needleDepth)};
        }
    }
    const std::vector<LocalPoint>& right = shape.right.points;
    const std::vector<LocalPoint>& left = shape.left.points;
    std::vector<cv::Point2d> drop;
    drop.reserve(right.size() + left.size() + 4);
    if (s.needle == Needle::Inside) {
        // The needle's sides cross the outline where its radius is half the needle's width; above
        // there, needle and drop are one dark shape.
        const double phiRight = phiAtRadius(shape.right.profile, halfNeedle);
        const double phiLeft = phiAtRadius(shape.left.profile, halfNeedle);
        const cv::Point2d crossRight = shape.right.profile.local(shape.right.profile.profile.at(phiRight));
        const cv::Point2d crossLeft = shape.left.profile.local(shape.left.profile.profile.at(phiLeft));
        for (size_t i = right.size(); i-- > 0 && right[i].phi > phiRight;) drop.push_back({right[i].r, right[i].h});
        drop.push_back({halfNeedle, crossRight.y});
        drop.push_back({halfNeedle, far});
        drop.push_back({-halfNeedle, far});
        drop.push_back({-halfNeedle, crossLeft.y});
        for (const LocalPoint& p : left)
            if (p.phi > phiLeft) drop.push_back({-p.r, p.h});
        return {drop};
    }
    for (size_t i = right.size(); i-- > 0;) drop.push_back({right[i].r, right[i].h});
    if (shape.held) {
        // From where the right side meets the needle up its side, and down the other to the left side.
        drop.push_back({halfNeedle, far});
        drop.push_back({-halfNeedle, far});
        for (const LocalPoint& p : left) drop.push_back({-p.r, p.h});
        return {drop};
    }
    // The halves meet at the apex, the right half's first point.
    for (size_t i = 1; i < left.size(); ++i) drop.push_back({-left[i].r, left[i].h});
    if (s.needle != Needle::Above) return {drop};
    return {drop, needleTo(shape.height + gap)};
}

/// The bright inside of one front-lit half in the drop's own frame, from its top to the surface: the
/// outline moved inwards by the rim's width along its normal, where that lies more than the rim's width
/// above the surface.
std::vector<cv::Point2d> clearHalf(const DropScene& s, const Half& half) {
    std::vector<cv::Point2d> inner;
    for (const LocalPoint& p : half.points) {
        const cv::Point2d at(p.r - s.rimWidth * std::sin(p.phi), p.h - s.rimWidth * std::cos(p.phi));
        if (at.x >= 0.0 && at.y > s.rimWidth) inner.push_back(at);
    }
    return inner;
}

/// The bright inside of a front-lit drop in the drop's own frame. Empty when the rim fills the drop.
std::vector<cv::Point2d> clearInside(const DropScene& s, const DropShape& shape) {
    std::vector<cv::Point2d> inside = clearHalf(s, shape.right);
    const std::vector<cv::Point2d> left = clearHalf(s, shape.left);
    if (inside.size() < 2 || left.size() < 2) return {};
    for (size_t i = left.size(); i-- > 0;) inside.push_back({-left[i].x, left[i].y});
    return inside;
}

std::vector<cv::Point2d> placed(const Placement& place, const std::vector<cv::Point2d>& local, bool mirrored) {
    std::vector<cv::Point2d> out;
    out.reserve(local.size());
    for (const cv::Point2d& p : local) out.push_back(place(p.x, mirrored ? -p.y : p.y));
    return out;
}

/// The part of a polygon (local coordinates) at or above the height `lowest` (Sutherland–Hodgman on one
/// edge; where the clipped polygon runs twice along the cut, the two runs cancel in the area).
std::vector<cv::Point2d> above(const std::vector<cv::Point2d>& polygon, double lowest) {
    std::vector<cv::Point2d> out;
    for (size_t i = 0, n = polygon.size(); i < n; ++i) {
        const cv::Point2d& a = polygon[i];
        const cv::Point2d& b = polygon[(i + 1) % n];
        const bool aIn = a.y >= lowest, bIn = b.y >= lowest;
        if (aIn) out.push_back(a);
        if (aIn != bIn) out.push_back(a + (b - a) * ((lowest - a.y) / (b.y - a.y)));
    }
    return out;
}

/// One block beside the drop in the ground's frame: from r0 to r1 along the surface, standing on `base`.
struct Block {
    double r0, r1, base;
};

/// Where the substrate beside the drop differs from one flat line: its top in the ground's frame from
/// the far left to the far right, the blocks standing on it, and the piece tilted with the drop.
struct Ground {
    std::vector<cv::Point2d> top;
    std::vector<Block> blocks;
    bool flat = true;
};

/// The substrate's top and blocks of a scene, after checking that they keep clear of the drop.
Status layGround(const DropScene& s, const DropShape& shape, double far, Ground& out) {
    Ground g;
    const double localTilt = radians(s.localTiltDeg);
    const double cosTilt = std::cos(localTilt), sinTilt = std::sin(localTilt);
    const double piece = s.localHalfLength > 0.0 ? s.localHalfLength : shape.widest + 20.0;
    const bool tilted = s.localTiltDeg != 0.0;
    if (tilted && piece < shape.widest)
        return Status::failure("the tilted piece of substrate (half-length " + formatNumber(piece) +
                               ") does not reach the drop's widest point (" + formatNumber(shape.widest) + ")");
    const auto has = [](Sides sides, bool leftSide) {
        return sides == Sides::Both || sides == (leftSide ? Sides::Left : Sides::Right);
    };
    // Per side: where the contact point lies along the ground, and how far beyond it the drop reaches.
    struct Side {
        bool left;
        const Half* half;
    };
    double edge[2] = {far, far};  // distance of each step's edge from the axis along the ground
    for (const Side side : {Side{true, &shape.left}, Side{false, &shape.right}}) {
        const char* name = side.left ? "left" : "right";
        const double contact = side.half->halfWidth * cosTilt;
        const double reach = side.half->widest * cosTilt;
        const double pieceEnd = tilted ? piece * cosTilt : 0.0;
        if (has(s.steps, side.left)) {
            const double at = contact + s.stepGap;
            if (at < reach || at < pieceEnd)
                return Status::failure(std::string("the ") + name +
                                       " step's edge lies within the drop's widest reach or the tilted piece");
            edge[side.left ? 0 : 1] = at;
        }
        if (has(s.blocks, side.left)) {
            const double inner = contact + s.blockGap, outer = inner + s.blockWidth;
            if (inner < reach || inner < pieceEnd)
                return Status::failure(std::string("the ") + name +
                                       " block begins within the drop's widest reach or the tilted piece");
            const double stepEdge = edge[side.left ? 0 : 1];
            if (inner < stepEdge && outer > stepEdge)
                return Status::failure(std::string("the ") + name + " block stands across its step's edge");
            const double base = has(s.steps, side.left) && inner >= stepEdge ? s.stepHeight : 0.0;
            g.blocks.push_back(side.left ? Block{-outer, -inner, base} : Block{inner, outer, base});
        }
    }
    const bool leftStep = has(s.steps, true), rightStep = has(s.steps, false);
    g.flat = !tilted && !leftStep && !rightStep;
    g.top.push_back({-far, leftStep ? s.stepHeight : 0.0});
    if (leftStep) {
        g.top.push_back({-edge[0], s.stepHeight});
        g.top.push_back({-edge[0], 0.0});
    }
    if (tilted) {
        g.top.push_back({-piece * cosTilt, 0.0});
        g.top.push_back({-piece * cosTilt, -piece * sinTilt});
        g.top.push_back({piece * cosTilt, piece * sinTilt});
        g.top.push_back({piece * cosTilt, 0.0});
    }
    if (rightStep) {
        g.top.push_back({edge[1], 0.0});
        g.top.push_back({edge[1], s.stepHeight});
    }
    g.top.push_back({far, rightStep ? s.stepHeight : 0.0});
    out = std::move(g);
    return {};
}

}  // namespace

Status checkScene(const DropScene& s) {
    if (s.width < kMinSize || s.width > kMaxSize || s.height < kMinSize || s.height > kMaxSize)
        return Status::failure("frame size " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                               " is outside " + std::to_string(kMinSize) + " to " + std::to_string(kMaxSize));
    if (!isAngle(s.angleDeg))
        return Status::failure("contact angle " + formatNumber(s.angleDeg) +
                               " is not strictly between 0 and 180 degrees");
    if (!(std::isfinite(s.baseHalfWidth) && s.baseHalfWidth > 0.0))
        return Status::failure("half-width " + formatNumber(s.baseHalfWidth) + " is not positive");
    if (!std::isfinite(s.centerX)) return Status::failure("centre x is not a number");
    if (s.baseRow < 1 || s.baseRow > s.height - 1)
        return Status::failure("base row " + std::to_string(s.baseRow) + " is outside 1 to " +
                               std::to_string(s.height - 1));
    if (!(s.bond >= 0.0 && s.bond <= kMaxBond))
        return Status::failure("Bond number " + formatNumber(s.bond) + " is outside 0 to " + formatNumber(kMaxBond));
    if (!(std::fabs(s.tiltDeg) <= kMaxTilt))
        return Status::failure("tilt " + formatNumber(s.tiltDeg) + " is outside -" + formatNumber(kMaxTilt) + " to " +
                               formatNumber(kMaxTilt) + " degrees");
    if (!(std::isfinite(s.needleWidth) && s.needleWidth >= 0.0))
        return Status::failure("needle width " + formatNumber(s.needleWidth) + " is negative");
    if (!std::isfinite(s.needleGap)) return Status::failure("needle gap is not a number");
    if (!(std::isfinite(s.rimWidth) && s.rimWidth > 0.0))
        return Status::failure("rim width " + formatNumber(s.rimWidth) + " is not positive");
    if (s.frontLit && (s.needle == Needle::Inside || s.needle == Needle::Holding))
        return Status::failure("a front-lit drop cannot have the needle inside (it would show through)");
    if (!std::isnan(s.rightAngleDeg) && !isAngle(s.rightAngleDeg))
        return Status::failure("right contact angle " + formatNumber(s.rightAngleDeg) +
                               " is not strictly between 0 and 180 degrees");
    if (!std::isnan(s.rightHalfWidth)) {
        if (!(std::isfinite(s.rightHalfWidth) && s.rightHalfWidth > 0.0))
            return Status::failure("right half-width " + formatNumber(s.rightHalfWidth) + " is not positive");
        if (s.needle != Needle::Holding)
            return Status::failure(
                "only a drop held by a needle has its right half-width given (a free drop's follows from its "
                "angles)");
    }
    const double narrowest = std::min(s.baseHalfWidth, std::isnan(s.rightHalfWidth) ? kInfinity : s.rightHalfWidth);
    if (s.needle != Needle::None && !(needleWidthOf(s) < 2.0 * narrowest))
        return Status::failure("needle width " + formatNumber(needleWidthOf(s)) +
                               " is not less than the contact line's length " + formatNumber(2.0 * narrowest));
    if (!(std::isfinite(s.capillaryLength) && s.capillaryLength >= 0.0))
        return Status::failure("capillary length " + formatNumber(s.capillaryLength) + " is negative");
    if (s.capillaryLength > 0.0 && s.bond != 0.0)
        return Status::failure("give the Bond number or the capillary length, not both");
    if (!(std::isfinite(s.needleMeet) && s.needleMeet > 0.0))
        return Status::failure("needle meet " + formatNumber(s.needleMeet) + " is not positive");
    if (!(std::isfinite(s.needleDepth) && s.needleDepth >= 0.0))
        return Status::failure("needle depth " + formatNumber(s.needleDepth) + " is negative");
    if (!(std::isfinite(s.blurSigma) && s.blurSigma >= 0.0))
        return Status::failure("blur " + formatNumber(s.blurSigma) + " is negative");
    if (!(std::isfinite(s.noiseSigma) && s.noiseSigma >= 0.0))
        return Status::failure("noise " + formatNumber(s.noiseSigma) + " is negative");
    if (s.jpegQuality < 0 || s.jpegQuality > 100)
        return Status::failure("JPEG quality " + std::to_string(s.jpegQuality) + " is outside 0 to 100");
    if (!isLevel(s.dropLevel) || !isLevel(s.reflectionLevel) || !isLevel(s.substrateLevel) ||
        !isLevel(s.backgroundLevel) || !(s.bandLevel < 0.0 || isLevel(s.bandLevel)))
        return Status::failure("grey levels must lie in 0 to 255");
    if (s.reflection && !(s.dropLevel < s.reflectionLevel && s.reflectionLevel < s.substrateLevel &&
                          s.substrateLevel <= s.backgroundLevel))
        return Status::failure(
            "grey levels must rise from drop to reflection to substrate, which is at most the background");
    if (!(s.dropLevel < s.substrateLevel && s.substrateLevel <= s.backgroundLevel))
        return Status::failure("grey levels must rise from drop to substrate, which is at most the background");
    if (!(std::isfinite(s.reflectionBand) && s.reflectionBand >= 0.0 && s.reflectionBand <= kMaxSize))
        return Status::failure("reflection band " + formatNumber(s.reflectionBand) + " is outside 0 to " +
                               std::to_string(kMaxSize));
    if (s.reflectionBand > 0.0) {
        if (s.reflection) return Status::failure("a reflection band and a mirror substrate exclude each other");
        const double band = s.bandLevel < 0.0 ? s.backgroundLevel : s.bandLevel;
        if (!(s.dropLevel < s.reflectionLevel && s.reflectionLevel < band && band <= s.backgroundLevel))
            return Status::failure(
                "grey levels must rise from drop to reflection to the band, which is at most the background");
    }
    if (s.blocks != Sides::None && !(std::isfinite(s.blockGap) && s.blockGap >= 0.0 && std::isfinite(s.blockWidth) &&
                                     s.blockWidth > 0.0 && std::isfinite(s.blockHeight) && s.blockHeight > 0.0))
        return Status::failure("blocks need a gap of 0 or more and a positive width and height");
    if (s.steps != Sides::None &&
        !(std::isfinite(s.stepGap) && s.stepGap >= 0.0 && std::fabs(s.stepHeight) <= kMaxSize))
        return Status::failure("steps need a gap of 0 or more and a height within -8192 to 8192");
    if (!(std::fabs(s.localTiltDeg) <= kMaxTilt))
        return Status::failure("local tilt " + formatNumber(s.localTiltDeg) + " is outside -" + formatNumber(kMaxTilt) +
                               " to " + formatNumber(kMaxTilt) + " degrees");
    if (!(std::isfinite(s.localHalfLength) && s.localHalfLength >= 0.0))
        return Status::failure("local half-length " + formatNumber(s.localHalfLength) + " is negative");
    if (!(s.lightGradient >= 0.0 && s.lightGradient < s.backgroundLevel))
        return Status::failure("light gradient " + formatNumber(s.lightGradient) +
                               " is outside 0 to the background level " + formatNumber(s.backgroundLevel) +
                               " (exclusive)");
    return {};
}

double dropRadius(const DropScene& scene) { return scene.baseHalfWidth / std::sin(radians(scene.angleDeg)); }

double dropHeight(const DropScene& scene) {
    DropGeometry geometry;
    return dropGeometry(scene, geometry) ? geometry.height : std::numeric_limits<double>::quiet_NaN();
}

void setBackdrop(DropScene& scene, Backdrop backdrop) {
    scene.backgroundLevel = 215;
    scene.dropLevel = 25;
    scene.reflection = backdrop != Backdrop::DarkBlock;
    scene.substrateLevel = backdrop == Backdrop::DarkBlock ? 45 : backdrop == Backdrop::Mirror ? 165 : 215;
    scene.reflectionLevel = backdrop == Backdrop::Mirror ? 55 : 45;
}

double baseHalfWidthForWidest(const DropScene& scene, double widestHalfWidth) {
    DropScene bare = scene;
    bare.needle = Needle::None;
    bare.rightHalfWidth = std::numeric_limits<double>::quiet_NaN();
    DropGeometry geometry;
    if (!(widestHalfWidth > 0.0) || !dropGeometry(bare, geometry)) return std::numeric_limits<double>::quiet_NaN();
    // The profile is scaled to the half-width: its widest point scales with it.
    return scene.baseHalfWidth * widestHalfWidth / geometry.widestHalfWidth;
}

double dropAxisX(const DropScene& scene) { return scene.centerX < 0.0 ? scene.width / 2.0 : scene.centerX; }

Status dropGeometry(const DropScene& scene, DropGeometry& out) {
    if (Status valid = checkScene(scene); !valid) return valid;
    DropShape shape;
    if (Status computed = dropShape(scene, shape); !computed) return computed;
    const Placement place = dropFrameOf(scene);
    DropGeometry g;
    g.apexRadius = shape.apexRadius;
    g.height = shape.height;
    g.widestHalfWidth = shape.widest;
    g.leftContact = place(-shape.left.halfWidth, 0.0);
    g.rightContact = place(shape.right.halfWidth, 0.0);
    g.apex = place(0.0, shape.height);
    g.along = place.along;
    g.up = place.up;
    g.leftHalfWidth = shape.left.halfWidth;
    g.rightHalfWidth = shape.right.halfWidth;
    g.leftAngleDeg = scene.angleDeg;
    g.rightAngleDeg = rightAngleOf(scene);
    g.bond = shape.bond;
    g.capillaryLength = shape.capillaryLength;
    g.volume = shape.volume;
    g.area = shape.area;
    g.needleMeet = shape.meetHeight;
    g.needleWidth = scene.needle == Needle::None ? 0.0 : needleWidthOf(scene);
    out = g;
    return {};
}

Status renderDrop(const DropScene& scene, cv::Mat& image) {
    if (Status valid = checkScene(scene); !valid) return valid;
    DropShape shape;
    if (Status computed = dropShape(scene, shape); !computed) return computed;

    const Placement ground = groundOf(scene), place = dropFrameOf(scene);
    // Far enough from the drop's axis to lie beyond every border.
    double far =
        shape.height + 2.0 * (scene.width + scene.height) + std::fabs(place.origin.x) + std::fabs(place.origin.y);
    if (scene.steps != Sides::None) far += std::fabs(scene.stepHeight);
    Ground substrate;
    if (Status laid = layGround(scene, shape, far, substrate); !laid) return laid;
    const bool band = scene.reflectionBand > 0.0;
    const double bandLevel = scene.bandLevel < 0.0 ? scene.backgroundLevel : scene.bandLevel;
    // The band's depth across the drop's own (perhaps tilted) surface: it hangs below the ground's top.
    const double bandDepth = scene.reflectionBand * std::cos(radians(scene.localTiltDeg));

    AreaCoverage levels(scene.width, scene.height);
    // Each part adds its level's difference to the part it lies in: the substrate to the background,
    // the dark parts to the background above the surface, their reflection to the substrate below.
    if (substrate.flat) {
        levels.addPolygon(placed(ground, {{-far, 0.0}, {far, 0.0}, {far, -2.0 * far}, {-far, -2.0 * far}}, false),
                          scene.substrateLevel - scene.backgroundLevel);
    } else {
        std::vector<cv::Point2d> solid = substrate.top;
        solid.push_back({far, -2.0 * far});
        solid.push_back({-far, -2.0 * far});
        levels.addPolygon(placed(ground, solid, false), scene.substrateLevel - scene.backgroundLevel);
    }
    if (band) {
        // The top face between the substrate's top and the same line lowered by the band.
        std::vector<cv::Point2d> face = substrate.top;
        for (size_t i = substrate.top.size(); i-- > 0;)
            face.push_back({substrate.top[i].x, substrate.top[i].y - scene.reflectionBand});
        levels.addPolygon(placed(ground, face, false), bandLevel - scene.substrateLevel);
    }
    const auto addReflection = [&](const Placement& frame, const std::vector<cv::Point2d>& local, double level,
                                   double behind) {
        if (scene.reflection) levels.addPolygon(placed(frame, local, true), level - behind);
        if (band) {
            std::vector<cv::Point2d> mirrored;
            mirrored.reserve(local.size());
            for (const cv::Point2d& p : local) mirrored.push_back({p.x, -p.y});
            levels.addPolygon(placed(frame, above(mirrored, -bandDepth), false), level - behind);
        }
    };
    const double reflectionBehind = band ? bandLevel : scene.substrateLevel;
    for (const std::vector<cv::Point2d>& dark : darkShapes(scene, shape, far)) {
        levels.addPolygon(placed(place, dark, false), scene.dropLevel - scene.backgroundLevel);
        addReflection(place, dark, scene.reflectionLevel, reflectionBehind);
    }
    if (scene.frontLit && !scene.noDrop) {
        // The clear inside gives back what the dark drop took there.
        const std::vector<cv::Point2d> inside = clearInside(scene, shape);
        if (!inside.empty()) {
            levels.addPolygon(placed(place, inside, false), scene.backgroundLevel - scene.dropLevel);
            addReflection(place, inside, reflectionBehind, scene.reflectionLevel);
        }
    }
    for (const Block& block : substrate.blocks) {
        const double top = block.base + scene.blockHeight;
        levels.addPolygon(
            placed(ground, {{block.r0, block.base}, {block.r1, block.base}, {block.r1, top}, {block.r0, top}}, false),
            scene.dropLevel - scene.backgroundLevel);
        // Mirrored about the substrate it stands on.
        const double bottom =
            block.base - (band ? std::min(scene.blockHeight, scene.reflectionBand) : scene.blockHeight);
        if (scene.reflection || band)
            levels.addPolygon(
                placed(ground, {{block.r0, block.base}, {block.r1, block.base}, {block.r1, bottom}, {block.r0, bottom}},
                       false),
                scene.reflectionLevel - reflectionBehind);
    }
    cv::Mat grey = levels.image(scene.backgroundLevel);

    if (scene.lightGradient > 0.0) {
        // The light behind the scene dims towards the right: every level is scaled by the same factor
        // in a column, so the background falls by lightGradient from the first column to the last.
        cv::Mat factor(1, scene.width, CV_32F);
        for (int x = 0; x < scene.width; ++x)
            factor.at<float>(x) =
                static_cast<float>(1.0 - scene.lightGradient / scene.backgroundLevel * x / (scene.width - 1));
        for (int y = 0; y < scene.height; ++y) {
            cv::Mat row = grey.row(y);
            cv::multiply(row, factor, row);
        }
    }
    if (scene.blurSigma > 0.0)
        cv::GaussianBlur(grey, grey, cv::Size(0, 0), scene.blurSigma, scene.blurSigma, cv::BORDER_REPLICATE);
    if (scene.noiseSigma > 0.0) {
        cv::Mat noise(grey.size(), CV_32F);
        cv::RNG rng(scene.noiseSeed);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, scene.noiseSigma);
        grey += noise;
    }

    cv::Mat grey8;
    grey.convertTo(grey8, CV_8U);
    if (scene.jpegQuality > 0) {
        std::vector<uchar> bytes;
        cv::imencode(".jpg", grey8, bytes, {cv::IMWRITE_JPEG_QUALITY, scene.jpegQuality});
        grey8 = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
    }
    cv::cvtColor(grey8, image, cv::COLOR_GRAY2BGR);
    return {};
}

Status checkDropVideo(const DropVideo& video) {
    if (Status valid = checkScene(video.scene); !valid) return valid;
    if (video.frames < 0) return Status::failure("frame count " + std::to_string(video.frames) + " is negative");
    if (!std::isnan(video.angleEnd) && !isAngle(video.angleEnd))
        return Status::failure("end angle " + formatNumber(video.angleEnd) +
                               " is not strictly between 0 and 180 degrees");
    if (!std::isnan(video.halfWidthEnd) && !(std::isfinite(video.halfWidthEnd) && video.halfWidthEnd > 0.0))
        return Status::failure("end half-width " + formatNumber(video.halfWidthEnd) + " is not positive");
    if (!std::isnan(video.centerXEnd) && !std::isfinite(video.centerXEnd))
        return Status::failure("end centre x is not a number");
    // Every value changes linearly, so the frames between two valid ends are valid too.
    if (video.program.empty() && video.frames > 1) {
        if (Status last = checkScene(sceneForFrame(video, video.frames - 1)); !last)
            return Status::failure("last frame: " + last.reason());
    }
    if (!video.program.empty()) {
        if (!std::isnan(video.angleEnd) || !std::isnan(video.halfWidthEnd))
            return Status::failure("a program gives the ends of its phases: no end angle or half-width with it");
        int frames = 1;
        for (size_t k = 0; k < video.program.size(); ++k) {
            const ProgramPhase& phase = video.program[k];
            const std::string which = "phase " + std::to_string(k + 1) + ": ";
            if (phase.frames < 1)
                return Status::failure(which + "frame count " + std::to_string(phase.frames) + " is less than 1");
            if (!isAngle(phase.leftAngleDeg) || !(std::isnan(phase.rightAngleDeg) || isAngle(phase.rightAngleDeg)))
                return Status::failure(which + "an angle is not strictly between 0 and 180 degrees");
            if (!(std::isfinite(phase.leftHalfWidth) && phase.leftHalfWidth > 0.0) ||
                !(std::isnan(phase.rightHalfWidth) ||
                  (std::isfinite(phase.rightHalfWidth) && phase.rightHalfWidth > 0.0)))
                return Status::failure(which + "a half-width is not positive");
            if (phase.frames > INT_MAX - frames) return Status::failure("the program is longer than a video can be");
            frames += phase.frames;
            if (Status end = checkScene(sceneForFrame(video, frames - 1)); !end)
                return Status::failure(which + end.reason());
        }
        if (video.frames != programFrames(video.program))
            return Status::failure("the program has " + std::to_string(frames) +
                                   " frames (one, then its phases'), not " + std::to_string(video.frames));
    }
    for (const auto& [name, size] : {std::pair{"width", video.scene.width}, std::pair{"height", video.scene.height}})
        if (size % 2 != 0)
            return Status::failure(std::string("frame ") + name + " " + std::to_string(size) +
                                   " is odd: the video writer stores even sizes only (it would write " +
                                   std::to_string(size - 1) + "); give an even " + name);
    if (!(std::isfinite(video.fps) && video.fps > 0.0))
        return Status::failure("frame rate " + formatNumber(video.fps) + " is not positive");
    if (video.fourcc.size() != 4) return Status::failure("codec \"" + video.fourcc + "\" is not four characters");
    if (video.path.empty()) return Status::failure("no output file given");
    return {};
}

DropScene sceneThatFits(DropScene scene) {
    const auto roundUp = [](double v, int multiple) { return static_cast<int>(std::ceil(v / multiple)) * multiple; };
    scene.centerX = -1.0;
    DropShape shape;
    if (!checkScene(scene) || !dropShape(scene, shape)) return scene;
    // How far the drop reaches above the surface's middle and to either side of the axis.
    double above = shape.height, aside = shape.widest;
    if (scene.tiltDeg + scene.localTiltDeg != 0.0) {
        const Placement place = dropFrameOf(scene);
        above = aside = 0.0;
        DropScene dropAlone = scene;
        dropAlone.needle = Needle::None;
        for (const std::vector<cv::Point2d>& dark : darkShapes(dropAlone, shape, shape.height))
            for (const cv::Point2d& p : placed(place, dark, false)) {
                above = std::max(above, place.origin.y - p.y);
                aside = std::max(aside, std::fabs(p.x - place.origin.x));
            }
    }
    const int usualHeight = scene.height + scene.height % 2, usualWidth = scene.width + scene.width % 2;
    scene.baseRow = std::max(usualHeight / 2, roundUp(above + 20.0, 8));
    scene.height = std::max(usualHeight, 2 * scene.baseRow);
    scene.width = std::max(usualWidth, roundUp(2.5 * aside + 2 * kScanMargin, 16));
    return scene;
}

DropScene sceneThatFits(double angleDeg, double baseHalfWidth, cv::Size usualSize) {
    DropScene scene;
    scene.angleDeg = angleDeg;
    scene.baseHalfWidth = baseHalfWidth;
    scene.width = usualSize.width;
    scene.height = usualSize.height;
    scene.baseRow = usualSize.height / 2;
    return sceneThatFits(scene);
}

}  // namespace meniskor::synthetic
