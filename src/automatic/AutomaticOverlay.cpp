/*
 * Paints an automatic measurement, or the user's given settings, onto a view that already holds
 * the frame, and hands back the label texts instead of writing them. Frame points go through the
 * ViewTransform to view pixels and then through fixedPoint to sixteenths of a pixel for the OpenCV
 * calls. Painting order decides what stays visible: surface line and tangents first, then outline
 * and profiles, and the flag border last. Non-finite contacts, angles and curve points are
 * skipped, since NaN has no meaningful integer coordinate.
 */
#include "automatic/AutomaticOverlay.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "automatic/AutomaticAnnotation.h"
#include "automatic/AutomaticSummary.h"
#include "core/Numeric.h"

namespace meniskor {

namespace {

constexpr int kShift = 4;  // fractional bits of the drawing coordinates
constexpr double kScale = 1 << kShift;

bool finite(cv::Point2d p) { return std::isfinite(p.x) && std::isfinite(p.y); }

/// A view point in the fixed-point coordinates of the drawing functions, where pixel (c, r) has its centre
/// at (c + 0.5, r + 0.5); clamped far outside the view instead of overflowing.
cv::Point fixedPoint(cv::Point2d p) {
    // The shift of 0.5 moves pixel centres to whole numbers: 10.5 gives 10 * 16 = 160, the centre
    // of pixel 10. The limit of 1e8 fits a 32-bit int, but NaN passes through std::clamp, so it
    // has to be filtered out beforehand.
    auto convert = [](double v) { return static_cast<int>(std::lround(std::clamp((v - 0.5) * kScale, -1e8, 1e8))); };
    return {convert(p.x), convert(p.y)};
}

/// Line width in whole pixels for the drawing functions (anti-aliased lines look their width).
int thicknessOf(double width) { return std::max(1, static_cast<int>(std::lround(width))); }

void drawPolyline(cv::Mat& view, const std::vector<cv::Point2d>& points, const ViewTransform& t,
                  const cv::Scalar& colour, double width) {
    std::vector<cv::Point> fixed;
    fixed.reserve(points.size());
    // A skipped point leaves no gap: its neighbours are joined by a straight line.
    for (const auto& p : points)
        if (finite(p)) fixed.push_back(fixedPoint(t.toView(p)));
    if (fixed.size() >= 2) cv::polylines(view, fixed, false, colour, thicknessOf(width), cv::LINE_AA, kShift);
}

void drawSegment(cv::Mat& view, cv::Point2d a, cv::Point2d b, const cv::Scalar& colour, double width) {
    cv::line(view, fixedPoint(a), fixedPoint(b), colour, thicknessOf(width), cv::LINE_AA, kShift);
}

void drawHandle(cv::Mat& view, cv::Point2d at, const cv::Scalar& colour) {
    // Floor, not rounding, because pixel c covers c up to c + 1: 10.7 lies in pixel 10.
    const cv::Point c(static_cast<int>(std::floor(at.x)), static_cast<int>(std::floor(at.y)));
    const cv::Point half(kHandleHalfSide, kHandleHalfSide);
    cv::rectangle(view, c - half, c + half, cv::Scalar(0, 0, 0), cv::FILLED);
    // Both corners are inclusive, so a half side of 4 gives a black square of 9 pixels with a
    // coloured one of 7 inside, leaving a dark rim of one pixel.
    cv::rectangle(view, c - half + cv::Point(1, 1), c + half - cv::Point(1, 1), colour, cv::FILLED);
}

/// The tangent of one end on the view and its label beside it, on the drop's outer side.
void drawEnd(cv::Mat& view, std::vector<OverlayLabel>& labels, const AutomaticMeasurement& m, bool left,
             const ViewTransform& t, double length, double width) {
    const cv::Point2d contact = left ? m.leftContact : m.rightContact;
    const double angle = left ? m.leftAngle : m.rightAngle;
    // An end without an angle gets neither tangent nor label, so "no angle" does not appear on the
    // view.
    if (!finite(contact) || !std::isfinite(angle)) return;
    // The tangent turns from the surface (pointing into the drop) by the angle, upwards. The transform
    // keeps directions, so the frame's directions serve on the view.
    const double a = radians(angle);
    const cv::Point2d along = surfaceDirection(m.surface), up = surfaceUp(m.surface);
    // The right end mirrors the surface direction. With along (1, 0) and up (0, -1), a left angle
    // of 60 gives (0.5, -0.87); a right angle of 120 gives the same vector, there leaning away
    // from the drop.
    const cv::Point2d tangent = std::cos(a) * (left ? along : -along) + std::sin(a) * up;
    // The length is added after toView, so it counts view pixels at any scale.
    const cv::Point2d from = t.toView(contact), to = from + length * tangent;
    drawSegment(view, from, to, autocolour::kTangent, width);
    // The shift applies to the radius too, hence 3 * kScale for 3 pixels.
    cv::circle(view, fixedPoint(from), static_cast<int>(3 * kScale), autocolour::kTangent, 1, cv::LINE_AA, kShift);

    constexpr double kGap = 8.0;
    OverlayLabel label;
    label.text = angleText(angle, left ? m.leftError : m.rightError);
    label.colour = autocolour::kTangent;
    label.at.y = 0.5 * (from.y + to.y);
    if (left) {
        // An obtuse angle makes the tangent lean outwards past the contact, so the outermost of
        // its two ends is what the text must clear.
        label.at.x = std::min(from.x, to.x) - kGap;
        label.align = OverlayLabel::Align::End;
    } else {
        label.at.x = std::max(from.x, to.x) + kGap;
        label.align = OverlayLabel::Align::Start;
    }
    labels.push_back(label);
}

}  // namespace

std::vector<OverlayLabel> drawAutomaticOverlay(cv::Mat& view, const AutomaticMeasurement& m, const ViewTransform& t,
                                               cv::Size frameSize, const OverlayStyle& style) {
    std::vector<OverlayLabel> labels;
    if (view.empty()) return labels;
    // The tangents are turned from the surface, so without a usable line they are left out even
    // when the angles are known.
    const bool surface = m.surfaceFound && isUsable(m.surface);
    if (surface) {
        // The surface across the drop and a little beyond.
        const double left = std::min(m.surface.p1.x, m.surface.p2.x), right = std::max(m.surface.p1.x, m.surface.p2.x);
        const double extra = std::max(20.0, 0.15 * (right - left));
        const SurfaceLine shown = surfaceBetweenColumns(m.surface, left - extra, right + extra);
        drawSegment(view, t.toView(shown.p1), t.toView(shown.p2), autocolour::kSurface, style.lineWidth);
        // The tangents under the profile and the outline, which they continue.
        double length = style.tangentLength;
        if (length <= 0) {
            const double width = t.scale * std::abs(m.rightContact.x - m.leftContact.x);
            // With one contact missing the width is NaN, and the other end still gets a tangent,
            // 60 pixels long.
            length = std::clamp(std::isfinite(width) ? 0.3 * width : 60.0, 40.0, 160.0);
        }
        // Left goes before right, but an end may add no label, so a label's index alone does not
        // tell its side.
        if (style.ends != OverlayStyle::Ends::Right) drawEnd(view, labels, m, true, t, length, style.lineWidth);
        if (style.ends != OverlayStyle::Ends::Left) drawEnd(view, labels, m, false, t, length, style.lineWidth);
    }
    const int dotRadius = std::max(1, static_cast<int>(std::lround(style.outlineDotRadius * kScale)));
    const auto drawOutline = [&] {
        for (const auto& p : m.outline)
            if (finite(p))
                cv::circle(view, fixedPoint(t.toView(p)), dotRadius, autocolour::kOutline, cv::FILLED, cv::LINE_AA,
                           kShift);
    };
    if (!style.outlineAbove) drawOutline();
    drawPolyline(view, m.leftProfile, t, autocolour::kProfile, style.lineWidth);
    drawPolyline(view, m.rightProfile, t, autocolour::kProfile, style.lineWidth);
    if (style.outlineAbove) drawOutline();
    if (!m.ok && style.flagBorder) {
        const cv::Rect2d area = t.frameArea(frameSize) & cv::Rect2d(0, 0, view.cols, view.rows);
        // The second corner is the last pixel inside the area, so box.br() is itself drawn on. An
        // area from row 81.25 to 418.75 gives rows 81 to 418.
        const cv::Rect box(
            cv::Point(static_cast<int>(std::lround(area.x)), static_cast<int>(std::lround(area.y))),
            cv::Point(static_cast<int>(std::lround(area.br().x)) - 1, static_cast<int>(std::lround(area.br().y)) - 1));
        constexpr int kBorder = 3;
        // Nested one-pixel rectangles grow inwards, whereas one thick line would spread over both
        // sides of the edge. The size test stops before the corners of a small box cross.
        for (int i = 0; i < kBorder && box.width > 2 * i && box.height > 2 * i; ++i)
            cv::rectangle(view, box.tl() + cv::Point(i, i), box.br() - cv::Point(i, i), autocolour::kFlag, 1);
        OverlayLabel reason;
        // The position is the text's vertical middle, so 8 more pixels go below the border's
        // margin.
        reason.at = cv::Point2d(box.x + 3 * kBorder, box.y + 3 * kBorder + 8);
        reason.text = m.reason.empty() ? std::string("flagged") : "flagged: " + m.reason;
        reason.colour = autocolour::kFlag;
        labels.push_back(reason);
    }
    return labels;
}

void drawGivenSettings(cv::Mat& view, const AutomaticSettings& settings, const ViewTransform& t, bool handles) {
    if (view.empty()) return;
    if (settings.roi) {
        const cv::Rect& r = *settings.roi;
        const cv::Point2d tl = t.toView(cv::Point2d(r.x, r.y)), br = t.toView(cv::Point2d(r.br()));
        // Along the view pixels just inside the region's edges.
        const cv::Point first(static_cast<int>(std::lround(tl.x)), static_cast<int>(std::lround(tl.y)));
        const cv::Point last(static_cast<int>(std::lround(br.x)) - 1, static_cast<int>(std::lround(br.y)) - 1);
        // A region that shrinks to less than a pixel would put last before first; the maximum
        // keeps at least one pixel.
        cv::rectangle(view, first, cv::Point(std::max(first.x, last.x), std::max(first.y, last.y)), autocolour::kGiven,
                      1, cv::LINE_8);
        if (handles)
            for (const cv::Point2d& c : {tl, br, cv::Point2d(br.x, tl.y), cv::Point2d(tl.x, br.y)})
                drawHandle(view, c, autocolour::kGiven);
    }
    if (handles && settings.surface) {
        const cv::Point2d a = t.toView(settings.surface->p1), b = t.toView(settings.surface->p2);
        drawSegment(view, a, b, autocolour::kGiven, 1.0);
        drawHandle(view, a, autocolour::kGiven);
        drawHandle(view, b, autocolour::kGiven);
    }
}

}  // namespace meniskor
