#pragma once

#include <array>
#include <deque>
#include <limits>
#include <vector>

#include "datafile/AngleSeries.h"

namespace meniskor {

/// What one contact line does in one frame.
struct LineMotion {
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    /// The contact point's position along the surface line, pixels to the right, smoothed: the window's
    /// line at this frame. NaN when the window holds too few measured positions.
    double position = kNaN;
    /// The contact line's speed, pixels per frame, positive outwards (advancing: the drop spreads on this
    /// side), negative inwards (receding). NaN like the position.
    double speed = kNaN;
    /// Advancing, receding or pinned; Unknown where the speed is NaN.
    LinePhase phase = LinePhase::Unknown;
};

/// Both contact lines of one frame.
struct FrameMotion {
    LineMotion left, right;
};

/// The motion of a drop's two contact lines through a video, frame by frame, with memory for a window of
/// frames only: each frame's motion is known once the frames after it in its window are measured, so it is
/// given that many frames late (the first frames a whole window late: they wait for the first full window's
/// scatter).
///
/// Each frame's window is the 9 frames centred on it (4 before, 4 after; fewer at the video's ends). A
/// robust straight line through the measured positions of a side in the window (Theil–Sen: the median of
/// the slopes between every two points, the median intercept) gives the smoothed position and the speed;
/// a frame whose window holds fewer than 5 measured positions on a side has none there. A side is pinned
/// when its speed lies within three standard errors of zero plus a floor of kPinnedFloorPxPerFrame (for the
/// slow creep that a changing angle gives a measured contact point); otherwise it advances or recedes by
/// the speed's sign. The standard error follows from the positions' scatter about their lines: the median
/// over the side's last 101 windows of each window's robust scatter (1.4826 times its median absolute
/// residual), divided by the root of the sum of squared frame offsets from the window's mean frame (√60 for
/// a full window), times 1.44 (for normal noise that median is 0.755 of the true scatter, and Theil–Sen's
/// slope varies 1.085 times as much as a least-squares one). A pinned line is then called moving in about
/// 3 of 1000 frames.
class ContactLineMotion {
public:
    /// Frames on each side of a frame in its window.
    static constexpr int kHalfWindow = 4;
    /// Fewest measured positions of a side in a window for a speed.
    static constexpr int kMinPositions = 5;
    /// Standard errors of the speed within which a side is pinned.
    static constexpr double kPinnedStandardErrors = 3.0;
    /// Speed (pixels per frame) below which a side is pinned whatever the scatter.
    static constexpr double kPinnedFloorPxPerFrame = 0.02;
    /// Windows whose scatter makes the scatter used for the threshold.
    static constexpr int kScatterWindows = 101;

    /// Adds the next frame's contact positions along the surface line (pixels to the right; NaN where not
    /// measured).
    /// @return the motion of the frames that this one completes, oldest first: none for the first
    ///         2 kHalfWindow frames, then frames 1 to kHalfWindow + 1 at once, then one frame each time, the
    ///         frame kHalfWindow before this one
    std::vector<FrameMotion> add(double leftPosition, double rightPosition);

    /// The motion of the frames not given yet, oldest first, their windows cut at the last frame; starts
    /// a new video.
    std::vector<FrameMotion> finish();

private:
    /// The motion of both sides of frame `frame` (from 0), in its window cut at the newest frame.
    FrameMotion motionOf(int frame);
    LineMotion sideMotion(int side, int frame);

    std::deque<std::array<double, 2>> positions_;  // the newest frames, up to one window
    int added_ = 0;                                // frames added since the start
    int given_ = 0;                                // frames whose motion was given
    std::deque<double> scatter_[2];                // the last full windows' scatter of each side, pixels
};

}  // namespace meniskor
