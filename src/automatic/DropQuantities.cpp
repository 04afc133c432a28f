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
    // The sides part at the apex when it lies over the base, otherwise at the base's middle.
    double middle = 0.5 * (leftEnd + rightEnd);
    if (std::isfinite(m.apex.x) && std::isfinite(m.apex.y)) {
        const double apex = position(m.apex);
        if (apex > leftEnd && apex < rightEnd) middle = apex;
    }
    std::vector<std::pair<double, double>> sides[2];
    sides[0].emplace_back(0.0, leftEnd);
    sides[1].emplace_back(0.0, rightEnd);
    for (const cv::Point2d& p : m.outline) {
        const double h = heightAboveSurface(m.surface, p);
        if (!(h > 0)) continue;
        const double u = position(p);
        sides[u < middle ? 0 : 1].emplace_back(h, u);
    }
    if (sides[0].size() < kMinSidePoints + 1 || sides[1].size() < kMinSidePoints + 1) return q;
    const SideProfile leftSide(std::move(sides[0])), rightSide(std::move(sides[1]));
    const double top = std::max(leftSide.top(), rightSide.top());
    q.height = top;

    // Discs of the slices' widths: the volume by the trapezoid rule on the squared radius, the area as the
    // surface of revolution of the polyline through the slices' edges.
    const int slices = std::max(kMinSlices, static_cast<int>(std::ceil(top / kMaxSlicePx)));
    const double dh = top / slices;
    double volume = 0, area = 0;
    double previous = 0.5 * (rightEnd - leftEnd);
    for (int i = 1; i <= slices; ++i) {
        const double h = i * dh;
        const double r = std::max(0.0, 0.5 * (rightSide.at(h) - leftSide.at(h)));
        volume += 0.5 * (previous * previous + r * r) * dh;
        area += (previous + r) * std::hypot(r - previous, dh);
        previous = r;
    }
    q.volume = kPi * volume;
    q.area = kPi * area;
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
