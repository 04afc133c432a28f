/*
 * Turns a frame grey in place, then paints an automatic measurement over it in colour. The marks
 * go on in a fixed order, surface line, outline, profiles, tangents with labels, flag border, and
 * later ones cover earlier ones where they meet. The helpers take sub-pixel coordinates and pass
 * them to OpenCV as fixed-point integers, skipping values that are not finite, so a partly filled
 * measurement can be drawn.
 */
#include "automatic/AutomaticAnnotation.h"

#include "core/Numeric.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "core/Text.h"

namespace meniskor {

namespace {

constexpr int kShift = 4;  // fractional bits of the drawing coordinates
constexpr double kScale = 1 << kShift;

bool finite(cv::Point2d p) { return std::isfinite(p.x) && std::isfinite(p.y); }

/// A point in the fixed-point coordinates of the drawing functions, where pixel (c, r) has its centre at
/// (c + 0.5, r + 0.5); clamped far outside the image instead of overflowing.
cv::Point fixedPoint(cv::Point2d p) {
    // With 4 fractional bits 10.75 becomes (10.75 - 0.5) * 16 = 164. The limit of 1e8 fits an int,
    // but NaN passes through the clamp, so callers test with finite() first.
    auto convert = [](double v) { return static_cast<int>(std::lround(std::clamp((v - 0.5) * kScale, -1e8, 1e8))); };
    return {convert(p.x), convert(p.y)};
}

void drawPolyline(cv::Mat& image, const std::vector<cv::Point2d>& points, const cv::Scalar& colour, int thickness) {
    std::vector<cv::Point> fixed;
    // A dropped point leaves no gap: its neighbours are joined directly.
    for (const auto& p : points)
        if (finite(p)) fixed.push_back(fixedPoint(p));
    if (fixed.size() >= 2) cv::polylines(image, fixed, false, colour, thickness, cv::LINE_8, kShift);
}

void drawEnd(cv::Mat& image, cv::Point2d contact, double angle, bool left, const SurfaceLine& surface, double length) {
    if (!finite(contact) || !std::isfinite(angle)) return;
    // The tangent turns from the surface (pointing into the drop) by the angle, upwards.
    const double a = radians(angle);
    const cv::Point2d along = surfaceDirection(surface), up = surfaceUp(surface);
    // Inward is the way into the drop, so one formula serves both ends: 90 degrees points straight
    // up from the surface, and 120 leans outwards because cos(120) = -0.5.
    const cv::Point2d inward = left ? along : -along;
    const cv::Point2d tangent = std::cos(a) * inward + std::sin(a) * up;
    drawPolyline(image, {contact, contact + length * tangent}, autocolour::kTangent, 1);
    // The label stands outside the drop, so the left one starts further away to leave room for its
    // text.
    const cv::Point2d labelAt = contact + cv::Point2d(left ? -70.0 : 12.0, -6.0);
    cv::putText(image, angleLabel(angle), cv::Point(static_cast<int>(labelAt.x), static_cast<int>(labelAt.y)),
                cv::FONT_HERSHEY_SIMPLEX, 0.5, autocolour::kTangent, 1, cv::LINE_AA);
}

}  // namespace

void drawAutomaticAnnotation(cv::Mat& bgr, const AutomaticMeasurement& m) {
    if (bgr.empty()) return;
    cv::Mat grey;
    // For a one-channel frame grey shares the pixels. The conversion back then gives bgr a new
    // buffer, as the type changes, while grey keeps the old one alive.
    if (bgr.channels() == 3)
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    else
        grey = bgr;
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);

    if (m.surfaceFound && isUsable(m.surface)) {
        // The surface across the drop and a little beyond.
        const double left = std::min(m.surface.p1.x, m.surface.p2.x), right = std::max(m.surface.p1.x, m.surface.p2.x);
        // A drop 104 px wide gets the minimum of 20 px on each side, one 200 px wide gets 30.
        const double extra = std::max(20.0, 0.15 * (right - left));
        const SurfaceLine shown = surfaceBetweenColumns(m.surface, left - extra, right + extra);
        drawPolyline(bgr, {shown.p1, shown.p2}, autocolour::kSurface, 1);
    }
    // The radius is in fixed-point units too, so kScale means one pixel.
    for (const auto& p : m.outline)
        if (finite(p))
            cv::circle(bgr, fixedPoint(p), static_cast<int>(kScale), autocolour::kOutline, 1, cv::LINE_8, kShift);
    drawPolyline(bgr, m.leftProfile, autocolour::kProfile, 1);
    drawPolyline(bgr, m.rightProfile, autocolour::kProfile, 1);
    if (m.surfaceFound && isUsable(m.surface)) {
        const double width = std::abs(m.rightContact.x - m.leftContact.x);
        // A width of 104 px gives tangents of 31.2 px; an unknown width gives 60.
        const double length = std::clamp(std::isfinite(width) ? 0.3 * width : 60.0, 30.0, 150.0);
        drawEnd(bgr, m.leftContact, m.leftAngle, true, m.surface, length);
        drawEnd(bgr, m.rightContact, m.rightAngle, false, m.surface, length);
    }
    if (!m.ok) {
        // The line is centred on the image's edge, so about half its width is visible. A 320 x 240
        // frame gives thickness 2 and a 4 px line.
        const int thickness = std::max(2, std::min(bgr.cols, bgr.rows) / 120);
        cv::rectangle(bgr, cv::Rect(0, 0, bgr.cols, bgr.rows), autocolour::kFlag, 2 * thickness);
        cv::putText(bgr, m.reason, cv::Point(3 * thickness, 3 * thickness + 14), cv::FONT_HERSHEY_SIMPLEX, 0.5,
                    autocolour::kFlag, 1, cv::LINE_AA);
    }
}

}  // namespace meniskor
