/*
 * Renders a sessile drop whose outline comes from a computed profile, together with the true
 * positions of its apex and contact points. The scene is checked, the dimensionless profile is
 * scaled to pixels and turned into polygons, and each polygon becomes a map of covered area per
 * pixel. These maps are blended into a float image from back to front: background, substrate,
 * reflection, drop, needle. Blur, noise, rounding to 8 bits and JPEG compression follow in that
 * order. The truth comes from the same geometry as the polygons, so the image effects do not touch
 * it.
 */
#include "testing/ProfileDrop.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/YoungLaplace.h"

namespace meniskor::profiledrop {

namespace {

constexpr double kPi = 3.14159265358979323846;
// With 64 samples per pixel, coverage moves in steps of 1/64: between levels 215 and 25 that is
// about 3 grey levels.
constexpr int kSamples = 8;  // samples per pixel along each axis

/// Adds the area of `polygon` (image coordinates, closed implicitly) inside each pixel to `coverage`
/// (CV_32F), sampling kSamples × kSamples points per pixel at their centres (even-odd rule).
void addCoverage(const std::vector<cv::Point2d>& polygon, cv::Mat& coverage) {
    // An edge runs downwards from y0 to y1, with y0 < y1; x0 is its x at y0 and slope the change
    // of x per unit of y.
    struct Edge {
        double y0, y1, x0, slope;
    };
    std::vector<Edge> edges;
    double top = 1e300, bottom = -1e300;
    for (size_t i = 0; i < polygon.size(); ++i) {
        cv::Point2d a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        // A horizontal edge never separates inside from outside along a scan line, and its slope
        // would divide by zero.
        if (a.y == b.y) continue;
        if (a.y > b.y) std::swap(a, b);
        edges.push_back({a.y, b.y, a.x, (b.x - a.x) / (b.y - a.y)});
        top = std::min(top, a.y);
        bottom = std::max(bottom, b.y);
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    // The range is cut to the frame, so polygons may reach far outside it. A top at 10.3 starts at
    // sub-row 82, whose centre is 10.3125.
    const int firstSub = std::max(0, static_cast<int>(std::floor(top * kSamples)));
    const int endSub = std::min(coverage.rows * kSamples, static_cast<int>(std::ceil(bottom * kSamples)) + 1);
    const double weight = 1.0 / (kSamples * kSamples);
    // Points into `edges`, which must not grow or be reordered from here on.
    std::vector<const Edge*> active;
    std::vector<double> crossings;
    size_t next = 0;
    const int maxSub = coverage.cols * kSamples;
    for (int sub = firstSub; sub < endSub; ++sub) {
        // Edges are sorted by y0, so each enters the active list once; the first sub-row also
        // collects those that began above the frame.
        const double y = (sub + 0.5) / kSamples;
        while (next < edges.size() && edges[next].y0 <= y) active.push_back(&edges[next++]);
        // An edge counts from y0 up to but not including y1. A vertex shared by two edges is thus
        // not counted twice on the way through, and the crossings stay paired.
        active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge* e) { return e->y1 <= y; }),
                     active.end());
        crossings.clear();
        for (const Edge* e : active)
            if (e->y0 <= y && y < e->y1) crossings.push_back(e->x0 + (y - e->y0) * e->slope);
        std::sort(crossings.begin(), crossings.end());
        float* row = coverage.ptr<float>(sub / kSamples);
        // Sorted crossings alternate between entering and leaving the polygon, so each pair bounds
        // an inside stretch.
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            // Sample columns whose centres lie in [left, right).
            const int i0 = std::clamp(static_cast<int>(std::ceil(crossings[k] * kSamples - 0.5)), 0, maxSub);
            const int i1 = std::clamp(static_cast<int>(std::ceil(crossings[k + 1] * kSamples - 0.5)), 0, maxSub);
            if (i1 <= i0) continue;
            // i1 is exclusive, hence i1 - 1; otherwise a stretch ending at the right border would
            // index past the row. Crossings at 2.0 and 3.3 give samples 16 to 25: 8 of them in
            // pixel 2 and 2 in pixel 3.
            const int p0 = i0 / kSamples, p1 = (i1 - 1) / kSamples;
            if (p0 == p1) {
                row[p0] += static_cast<float>((i1 - i0) * weight);
                continue;
            }
            row[p0] += static_cast<float>((kSamples * (p0 + 1) - i0) * weight);
            row[p1] += static_cast<float>((i1 - kSamples * p1) * weight);
            // A pixel between the two ends gets 8/64 from this sub-row, so eight such sub-rows
            // fill it.
            for (int p = p0 + 1; p < p1; ++p) row[p] += static_cast<float>(kSamples * weight);
        }
    }
}

// A polygon of fewer than three points covers nothing, which render() relies on when a thick rim
// leaves no interior. The cap at 1 keeps paint()'s inverse from going negative.
cv::Mat coverageOf(const std::vector<cv::Point2d>& polygon, cv::Size size) {
    cv::Mat c(size, CV_32F, cv::Scalar(0));
    if (polygon.size() >= 3) addCoverage(polygon, c);
    cv::min(c, 1.0, c);
    return c;
}

/// image = image · (1 - c) + level · c
void paint(cv::Mat& image, const cv::Mat& c, double level) {
    // A quarter covered pixel of level 215 painted with 25 becomes 215 · 0.75 + 25 · 0.25 = 167.5.
    cv::Mat inverse = 1.0 - c;
    cv::multiply(image, inverse, image);
    cv::scaleAdd(c, level, image, image);
}

}  // namespace

Status render(const Scene& s, cv::Mat& bgr, Truth* truth) {
    if (s.width < 32 || s.width > 8192 || s.height < 32 || s.height > 8192)
        return Status::failure("the frame must be 32 to 8192 pixels wide and high");
    // This and the checks below on floating-point fields are written as negated conditions so that
    // NaN, which fails every comparison, is refused too.
    if (!(s.angleDeg >= 1.0 && s.angleDeg <= 179.0)) return Status::failure("the angle must lie in 1 to 179 degrees");
    if (!(s.bond >= 0.0 && s.bond <= 50.0)) return Status::failure("the Bond number must lie in 0 to 50");
    if (!(s.halfWidth > 1.0)) return Status::failure("the half-width must exceed 1 pixel");
    if (!(std::abs(s.tiltDeg) <= 20.0)) return Status::failure("the tilt must lie in -20 to 20 degrees");
    if (!(s.blurSigma >= 0.0 && s.noiseSigma >= 0.0)) return Status::failure("blur and noise must not be negative");
    if (s.jpegQuality < 0 || s.jpegQuality > 100) return Status::failure("the JPEG quality must lie in 0 to 100");

    SessileProfile profile;
    if (Status st = SessileProfile::compute(s.bond, s.angleDeg * kPi / 180.0, profile); !st) return st;
    double widest = 0.0;
    for (const auto& p : profile.points()) widest = std::max(widest, p.x);
    // The profile is in units of the apex radius, so this ratio is that radius in pixels. At Bond
    // number 0 and 30 degrees the widest x is 0.5, and a half-width of 200 gives 400.
    const double r0 = s.halfWidth / widest;
    const double h = profile.height() * r0;

    const cv::Point2d c(s.contact.x < 0 ? s.width / 2.0 : s.contact.x, s.contact.y < 0 ? 0.62 * s.height : s.contact.y);
    const double t = s.tiltDeg * kPi / 180.0;
    // y grows downwards, so a positive tilt gives e1 a negative y and raises the right end.
    const cv::Point2d e1(std::cos(t), -std::sin(t)), e2(std::sin(t), std::cos(t));  // along the surface; down the axis
    // Placing the apex h up the axis puts the middle of the contact line exactly on `c`, whatever
    // the tilt.
    const cv::Point2d apex = c - h * e2;
    auto place = [&](double lateral, double depth) { return apex + lateral * e1 + depth * e2; };

    // The drop's outline: right side from the apex to the contact, then the left side back up.
    std::vector<cv::Point2d> drop, reflection, inner;
    const auto& pts = profile.points();
    for (const auto& p : pts) drop.push_back(place(p.x * r0, p.z * r0));
    for (auto it = pts.rbegin(); it != pts.rend(); ++it) drop.push_back(place(-it->x * r0, it->z * r0));
    // Depth z becomes 2h - z: the contact stays at h and the apex moves to 2h, as far below the
    // surface as it was above.
    for (const auto& p : pts) reflection.push_back(place(p.x * r0, 2 * h - p.z * r0));
    for (auto it = pts.rbegin(); it != pts.rend(); ++it) reflection.push_back(place(-it->x * r0, 2 * h - it->z * r0));
    if (s.transparent) {
        // The outline moved inwards by the rim's width along its normal, cut off the rim's width above
        // the surface.
        std::vector<cv::Point2d> right;
        for (const auto& p : pts) {
            // phi is the outline's slope angle: at the apex (0) the point moves straight down, at
            // the equator (90 degrees) straight towards the axis.
            const double x = p.x * r0 - s.rimWidth * std::sin(p.phi), z = p.z * r0 + s.rimWidth * std::cos(p.phi);
            // Points pushed across the axis are dropped, as the mirrored left side would otherwise
            // cross the right one.
            if (z < h - s.rimWidth && x >= 0) right.emplace_back(x, z);
        }
        for (const auto& p : right) inner.push_back(place(p.x, p.y));
        for (auto it = right.rbegin(); it != right.rend(); ++it) inner.push_back(place(-it->x, it->y));
    }
    // Long enough for the substrate's side and bottom edges, and the needle's upper end, to lie
    // beyond the frame for a contact point within it, even when tilted.
    const double far = 4.0 * (s.width + s.height);
    const std::vector<cv::Point2d> substrate = {c - far * e1, c + far * e1, c + far * e1 + far * e2,
                                                c - far * e1 + far * e2};

    const cv::Size size(s.width, s.height);
    cv::Mat image(size, CV_32F);
    for (int x = 0; x < s.width; ++x) {
        const double level = s.backgroundLevel * (1.0 + s.gradient * (0.5 - (x + 0.5) / s.width));
        image.col(x).setTo(level);
    }
    paint(image, coverageOf(substrate, size), s.substrateLevel);
    if (!s.noDrop) {
        if (s.substrate == Substrate::Mirror) {
            // The reflection shows only on the substrate.
            cv::Mat r = coverageOf(reflection, size);
            paint(image, r, s.reflectionLevel);
        }
        cv::Mat d = coverageOf(drop, size);
        // Subtracting the interior leaves the rim, so the background shows through the middle.
        if (s.transparent) d -= coverageOf(inner, size);
        paint(image, d, s.dropLevel);
    }
    if (s.needle) {
        const double half = s.needleWidth / 2.0;
        const double bottom = s.needleDepth;  // above the apex
        const cv::Point2d axisTop = apex - far * e2 + s.needleOffset * e1;
        const cv::Point2d axisBottom = apex - bottom * e2 + s.needleOffset * e1;
        paint(image,
              coverageOf({axisTop - half * e1, axisTop + half * e1, axisBottom + half * e1, axisBottom - half * e1},
                         size),
              s.dropLevel);
    }
    // An empty size lets OpenCV derive the kernel from sigma. Blurring comes before the noise,
    // which would otherwise be smoothed.
    if (s.blurSigma > 0) cv::GaussianBlur(image, image, cv::Size(), s.blurSigma, s.blurSigma, cv::BORDER_REPLICATE);
    if (s.noiseSigma > 0) {
        cv::Mat noise(size, CV_32F);
        cv::RNG rng(0x9E3779B9u ^ s.seed);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, s.noiseSigma);
        image += noise;
    }
    cv::Mat grey;
    image.convertTo(grey, CV_8U);  // rounds and saturates
    // The round trip through memory leaves compression artefacts in the pixels; quality 0 skips
    // it.
    if (s.jpegQuality > 0) {
        std::vector<uchar> bytes;
        cv::imencode(".jpg", grey, bytes, {cv::IMWRITE_JPEG_QUALITY, s.jpegQuality});
        grey = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
    }
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    // Above 90 degrees the contact radius is smaller than the half-width: at Bond number 0, 120
    // degrees and half-width 200 it is about 173.
    if (truth) {
        truth->apexRadius = r0;
        truth->apex = apex;
        truth->dropHeight = h;
        truth->rightContact = place(profile.contactRadius() * r0, h);
        truth->leftContact = place(-profile.contactRadius() * r0, h);
    }
    return {};
}

}  // namespace meniskor::profiledrop
