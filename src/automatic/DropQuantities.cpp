#include "automatic/DropQuantities.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "core/Numeric.h"
#include "core/Text.h"

namespace meniskor {

namespace {

/// Fewest outline points on a side for a volume.
constexpr size_t kMinSidePoints = 8;
/// The slices' thickness: at most this many pixels, and at least this many slices.
constexpr double kMaxSlicePx = 0.25;
constexpr int kMinSlices = 200;

/// One side of the outline as a function of the height: the position along the surface at each height,
/// linear between the outline's points taken in the order of their heights.
class SideProfile {
public:
    /// `points`: (height, position) pairs, the contact point among them; sorted here.
    explicit SideProfile(std::vector<std::pair<double, double>> points) : points_(std::move(points)) {
        std::sort(points_.begin(), points_.end());
    }

    double top() const { return points_.back().first; }

    /// The volume and area of the solid of revolution of this side about the axis at `axis` (along the
    /// surface), from the surface to the side's top: π ∫ r² dh by the trapezoid rule on slices of at most
    /// kMaxSlicePx, and 2π ∫ r ds along the polyline through the slices' edges.
    std::pair<double, double> solidAbout(double axis) const {
        const int slices = std::max(kMinSlices, static_cast<int>(std::ceil(top() / kMaxSlicePx)));
        const double dh = top() / slices;
        double volume = 0, area = 0;
        double previous = std::abs(at(0.0) - axis);
        for (int i = 1; i <= slices; ++i) {
            const double r = std::abs(at(i * dh) - axis);
            volume += 0.5 * (previous * previous + r * r) * dh;
            area += (previous + r) * std::hypot(r - previous, dh);
            previous = r;
        }
        return {kPi * volume, kPi * area};
    }

    /// The position at height `h`; the topmost point's above the side's top.
    double at(double h) const {
        if (h <= points_.front().first) return points_.front().second;
        if (h >= points_.back().first) return points_.back().second;
        const auto above = std::lower_bound(points_.begin(), points_.end(), std::make_pair(h, -1e300));
        const auto below = above - 1;
        const double span = above->first - below->first;
        if (span <= 0) return above->second;
        const double t = (h - below->first) / span;
        return below->second + t * (above->second - below->second);
    }

private:
    std::vector<std::pair<double, double>> points_;
};

/// The outline's points within this many pixels of its top find the axis.
constexpr double kTopBandPx = 2.0;
/// A gap in the outline's top wider than this (pixels along the surface) is a needle's.
constexpr double kNeedleGapPx = 4.0;

/// Where the drop's axis stands along the surface, from the outline's points (position, height) near its
/// top: the middle of a gap there (a needle holds the drop, or enters it), otherwise the apex of two
/// parabolas that meet at a common top, h = H - k (u - a)^2 with k of its own on each side (the halves of
/// a drop whose ends differ curve differently), a found on a grid of quarter pixels, H and both k by least
/// squares. The middle of the base when too few points lie near the top.
double axisOf(const std::vector<std::pair<double, double>>& points, double leftEnd, double rightEnd) {
    double top = 0;
    for (const auto& p : points) top = std::max(top, p.second);
    std::vector<std::pair<double, double>> near;
    for (const auto& p : points)
        if (p.second >= top - kTopBandPx) near.push_back(p);
    std::sort(near.begin(), near.end());
    if (near.size() < 5) return 0.5 * (leftEnd + rightEnd);
    size_t gapAt = 0;
    double gap = 0;
    for (size_t i = 1; i < near.size(); ++i)
        if (near[i].first - near[i - 1].first > gap) gap = near[i].first - near[i - 1].first, gapAt = i;
    if (gap > kNeedleGapPx) return 0.5 * (near[gapAt - 1].first + near[gapAt].first);

    double best = 0.5 * (near.front().first + near.back().first), bestResidual = 1e300;
    for (double a = near.front().first; a <= near.back().first; a += 0.25) {
        // h = H - kL dL - kR dR, dL = (u - a)^2 on the left (0 on the right) and dR likewise.
        cv::Mat A(static_cast<int>(near.size()), 3, CV_64F), b(static_cast<int>(near.size()), 1, CV_64F);
        for (int i = 0; i < A.rows; ++i) {
            const double d = near[static_cast<size_t>(i)].first - a;
            A.at<double>(i, 0) = 1.0;
            A.at<double>(i, 1) = d < 0 ? -d * d : 0.0;
            A.at<double>(i, 2) = d < 0 ? 0.0 : -d * d;
            b.at<double>(i) = near[static_cast<size_t>(i)].second;
        }
        cv::Mat x;
        if (!cv::solve(A, b, x, cv::DECOMP_SVD)) continue;
        const double residual = cv::norm(A * x - b);
        if (residual < bestResidual) bestResidual = residual, best = a;
    }
    return best;
}

/// The shortest decimal that reads back as `value`, with a point in every locale.
std::string shortest(double value) {
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : formatDecimal(value, 6);
}

}  // namespace

DropQuantities measureDropQuantities(const AutomaticMeasurement& m) {
    DropQuantities q;
    const cv::Point2d left = m.leftContact, right = m.rightContact;
    if (!std::isfinite(left.x) || !std::isfinite(left.y) || !std::isfinite(right.x) || !std::isfinite(right.y))
        return q;
    q.base = cv::norm(right - left);
    if (!m.surfaceFound || !isUsable(m.surface)) return q;

    // Positions along the surface from its first point, heights above it.
    const cv::Point2d along = surfaceDirection(m.surface);
    const cv::Point2d origin = m.surface.p1;
    const auto position = [&](cv::Point2d p) { return (p - origin).dot(along); };
    const double leftEnd = position(left), rightEnd = position(right);
    if (!(rightEnd > leftEnd)) return q;
    std::vector<std::pair<double, double>> points;  // (position, height) above the surface
    for (const cv::Point2d& p : m.outline) {
        const double h = heightAboveSurface(m.surface, p);
        if (h > 0) points.emplace_back(position(p), h);
    }
    if (points.empty()) return q;
    const double axis = axisOf(points, leftEnd, rightEnd);

    std::vector<std::pair<double, double>> sides[2];
    sides[0].emplace_back(0.0, leftEnd);
    sides[1].emplace_back(0.0, rightEnd);
    for (const auto& [u, h] : points) sides[u < axis ? 0 : 1].emplace_back(h, u);
    if (sides[0].size() < kMinSidePoints + 1 || sides[1].size() < kMinSidePoints + 1) return q;
    const SideProfile leftSide(std::move(sides[0])), rightSide(std::move(sides[1]));
    q.height = std::max(leftSide.top(), rightSide.top());

    // Each side turned about the axis, the two solids averaged.
    const auto [leftVolume, leftArea] = leftSide.solidAbout(axis);
    const auto [rightVolume, rightArea] = rightSide.solidAbout(axis);
    q.volume = 0.5 * (leftVolume + rightVolume);
    q.area = 0.5 * (leftArea + rightArea);
    return q;
}

double contactPosition(const AutomaticMeasurement& m, cv::Point2d contact) {
    if (!m.surfaceFound || !isUsable(m.surface) || !std::isfinite(contact.x) || !std::isfinite(contact.y))
        return DropQuantities::kNaN;
    const cv::Point2d origin(0.0, surfaceRowAt(m.surface, 0.0));
    return (contact - origin).dot(surfaceDirection(m.surface));
}

LengthScale LengthScale::given(double pxPerMm) {
    LengthScale s;
    s.source = Source::Given;
    s.pxPerMm = pxPerMm;
    return s;
}

LengthScale LengthScale::fromNeedle(double widthPx, double diameterMm) {
    LengthScale s;
    s.source = Source::Needle;
    s.pxPerMm = widthPx / diameterMm;
    s.needleWidthPx = widthPx;
    s.needleDiameterMm = diameterMm;
    return s;
}

LengthUnits unitsOf(const LengthScale& scale) {
    if (scale.known()) return {"mm", "uL", "mm^2"};
    return {"px", "px^3", "px^2"};
}

std::string describeScale(const LengthScale& scale) {
    switch (scale.source) {
        case LengthScale::Source::None: return "none: lengths in pixels";
        case LengthScale::Source::Given: return shortest(scale.pxPerMm) + " px/mm (given)";
        case LengthScale::Source::Needle:
            return formatDecimal(scale.pxPerMm, 3) + " px/mm (needle " + formatDecimal(scale.needleWidthPx, 3) +
                   " px wide, diameter " + shortest(scale.needleDiameterMm) + " mm)";
    }
    return {};
}

double lengthInUnitsOf(double lengthPx, const LengthScale& scale) {
    return scale.known() ? lengthPx / scale.pxPerMm : lengthPx;
}

DropQuantities inUnitsOf(const DropQuantities& q, const LengthScale& scale) {
    if (!scale.known()) return q;
    const double s = scale.pxPerMm;
    DropQuantities out;
    out.base = q.base / s;
    out.height = q.height / s;
    out.volume = q.volume / (s * s * s);
    out.area = q.area / (s * s);
    return out;
}

}  // namespace meniskor
