/*
 * Turns a press and the mouse moves after it into a surface line or a region in frame coordinates.
 * begin settles which point stays and which one follows, moveTo shifts only the following one, and
 * surfaceLine and region derive their result from that pair whenever asked. Until the mouse has
 * gone kDragDistance from the press both give nothing, so appliedTo hands the settings back
 * unchanged.
 */
#include "automatic/SettingDrag.h"

#include <algorithm>
#include <cmath>

namespace meniskor {

namespace {

// Doubling before rounding keeps halves: 20.6 becomes 41.2, then 41, then 20.5.
double halfPixel(double v) { return std::round(2.0 * v) / 2.0; }

}  // namespace

cv::Point2d SettingDrag::inFrame(cv::Point2d viewPoint) const {
    const cv::Point2d p = transform_.toFrame(viewPoint);
    return {std::clamp(p.x, 0.0, static_cast<double>(frameSize_.width)),
            std::clamp(p.y, 0.0, static_cast<double>(frameSize_.height))};
}

std::optional<SettingDrag> SettingDrag::begin(DrawnSetting what, cv::Point2d viewPoint, const ViewTransform& transform,
                                              cv::Size frameSize, const AutomaticSettings& current) {
    if (frameSize.width < 1 || frameSize.height < 1 || !(transform.scale > 0)) return std::nullopt;
    SettingDrag drag(what, transform, frameSize);
    drag.pressedAt_ = viewPoint;
    // The ends that can be taken, each with the one that then stays.
    std::vector<std::pair<cv::Point2d, cv::Point2d>> ends;
    if (what == DrawnSetting::SurfaceLine && current.surface) {
        ends = {{current.surface->p1, current.surface->p2}, {current.surface->p2, current.surface->p1}};
    } else if (what == DrawnSetting::Region && current.roi) {
        const cv::Rect& r = *current.roi;
        const cv::Point2d tl(r.x, r.y), br(r.x + r.width, r.y + r.height);
        const cv::Point2d tr(br.x, tl.y), bl(tl.x, br.y);
        ends = {{tl, br}, {br, tl}, {tr, bl}, {bl, tr}};
    }
    // The limit shrinks to the best distance so far, so the nearest end wins; at equal distance
    // the later one in the list does.
    double nearest = kGrabDistance;
    for (const auto& [end, other] : ends) {
        const double distance = cv::norm(transform.toView(end) - viewPoint);
        if (distance <= nearest) {
            nearest = distance;
            drag.moving_ = end;
            drag.fixed_ = other;
            drag.movesAnEnd_ = true;
        }
    }
    // Only a new drawing has to start on the frame; an end on its border can also be taken from
    // just outside.
    if (!drag.movesAnEnd_) {
        const cv::Rect2d area = transform.frameArea(frameSize);
        if (viewPoint.x < area.x || viewPoint.y < area.y || viewPoint.x > area.br().x || viewPoint.y > area.br().y)
            return std::nullopt;
        drag.fixed_ = drag.moving_ = drag.inFrame(viewPoint);
    }
    return drag;
}

void SettingDrag::moveTo(cv::Point2d viewPoint) {
    // Once set, this stays set, even if the mouse returns to the press. Before that moving_ is
    // left alone, so a click on an end does not shift it.
    if (cv::norm(viewPoint - pressedAt_) >= kDragDistance) moved_ = true;
    if (moved_) moving_ = inFrame(viewPoint);
}

std::optional<SurfaceLine> SettingDrag::surfaceLine() const {
    const SurfaceLine line{{halfPixel(fixed_.x), halfPixel(fixed_.y)}, {halfPixel(moving_.x), halfPixel(moving_.y)}};
    if (!moved_ || !isUsable(line)) return std::nullopt;
    return line;
}

std::optional<cv::Rect> SettingDrag::region() const {
    if (!moved_) return std::nullopt;
    const int x0 = static_cast<int>(std::floor(std::min(fixed_.x, moving_.x)));
    const int y0 = static_cast<int>(std::floor(std::min(fixed_.y, moving_.y)));
    // At least one pixel wide: a vertical drag at x = 100 has floor and ceil both 100 and gives
    // columns 100 to 101.
    const int x1 = std::max(x0 + 1, static_cast<int>(std::ceil(std::max(fixed_.x, moving_.x))));
    const int y1 = std::max(y0 + 1, static_cast<int>(std::ceil(std::max(fixed_.y, moving_.y))));
    const cv::Rect region = cv::Rect(cv::Point(x0, y0), cv::Point(x1, y1)) & cv::Rect(cv::Point(0, 0), frameSize_);
    if (region.empty()) return std::nullopt;
    return region;
}

AutomaticSettings SettingDrag::appliedTo(AutomaticSettings current) const {
    if (what_ == DrawnSetting::SurfaceLine) {
        if (const auto line = surfaceLine()) current.surface = line;
    } else if (const auto drawn = region()) {
        current.roi = drawn;
    }
    return current;
}

}  // namespace meniskor
