#pragma once

#include <opencv2/core.hpp>

#include <optional>

#include "automatic/AutomaticMeasurer.h"
#include "core/ViewTransform.h"

namespace meniskor {

/// What a drag on the view draws.
enum class DrawnSetting {
    SurfaceLine,  ///< the surface line, by two points
    Region,       ///< the region of interest, by two opposite corners
};

/// A mouse drag on the view that draws the automatic method's surface line or region of interest, or
/// moves one end of it. Positions come in as view points and are kept as frame points inside the frame
/// (0 to width, 0 to height), through the view's transform.
class SettingDrag {
public:
    /// How near (view pixels) an end of the line or a corner of the region must be to be taken.
    static constexpr double kGrabDistance = 8.0;
    /// How far (view pixels) the mouse must move before a press becomes a drag; less is a click.
    static constexpr double kDragDistance = 4.0;

    /// Starts a drag where the mouse button went down, `viewPoint`. Within kGrabDistance of an end of
    /// the current line (or a corner of the current region; the nearest) the drag moves that end and
    /// the other stays; elsewhere on the frame it draws anew from there. Off the frame nothing starts.
    static std::optional<SettingDrag> begin(DrawnSetting what, cv::Point2d viewPoint, const ViewTransform& transform,
                                            cv::Size frameSize, const AutomaticSettings& current);

    /// Follows the mouse to `viewPoint` (kept inside the frame).
    void moveTo(cv::Point2d viewPoint);

    DrawnSetting what() const { return what_; }
    /// Whether the drag moves an end of the current line or a corner of the current region (rather than
    /// drawing anew).
    bool movesAnEnd() const { return movesAnEnd_; }
    /// Whether the mouse went at least kDragDistance from where it was pressed: a drag, not a click.
    bool moved() const { return moved_; }
    /// The point that stays (the other end, the opposite corner) and the one that follows the mouse,
    /// frame pixels.
    cv::Point2d fixedPoint() const { return fixed_; }
    cv::Point2d movingPoint() const { return moving_; }

    /// The surface line as drawn now, each coordinate rounded to half a pixel; nothing when it is no
    /// usable line (under a pixel long, or steeper than 60 degrees: isUsable).
    std::optional<SurfaceLine> surfaceLine() const;
    /// The region as drawn now: the whole pixels that the rectangle between the two points touches;
    /// nothing for a click.
    std::optional<cv::Rect> region() const;
    /// `current` with what this drag draws in place of its line or region (unchanged for a click or an
    /// unusable line).
    AutomaticSettings appliedTo(AutomaticSettings current) const;

private:
    SettingDrag(DrawnSetting what, const ViewTransform& transform, cv::Size frameSize)
        : what_(what), transform_(transform), frameSize_(frameSize) {}
    cv::Point2d inFrame(cv::Point2d viewPoint) const;

    DrawnSetting what_;
    ViewTransform transform_;
    cv::Size frameSize_;
    cv::Point2d pressedAt_;  // view point
    cv::Point2d fixed_, moving_;
    bool moved_ = false;
    bool movesAnEnd_ = false;
};

}  // namespace meniskor
