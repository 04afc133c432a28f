#pragma once

#include <opencv2/core.hpp>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "automatic/Levels.h"
#include "automatic/SurfaceLine.h"
#include "automatic/SurfaceSearch.h"
#include "automatic/YoungLaplaceFit.h"
#include "core/Status.h"

namespace meniskor {

/// What the user may give the automatic measurement; nothing at all is needed.
struct AutomaticSettings {
    /// Only this part of the frame is searched and measured (pixels, clipped to the frame); none: the
    /// whole frame.
    std::optional<cv::Rect> roi;
    /// The surface line, given instead of found (image pixels, any two distinct points of it, within 60
    /// degrees of horizontal); none: found in the frame.
    std::optional<SurfaceLine> surface;
};

/// The smallest part of the frame, in pixels each way, that a region of interest must leave to measure in.
constexpr int kMinimumRegionSide = 16;

/// Whether `settings` can work on frames of `frameSize` pixels at all, before any frame is read: a region
/// of interest must overlap the frame by kMinimumRegionSide pixels each way, a given surface line must be
/// usable (isUsable) and cross the part of the frame that is measured.
/// @return a failure that names the setting ("the region of interest 400,300,100,100 lies outside the
///         320 x 240 frame", "the surface line 0,500,320,500 runs outside the 320 x 240 frame")
Status checkAutomaticSettings(const AutomaticSettings& settings, cv::Size frameSize);

/// The automatic measurement of one frame. All positions are in image pixels of the whole frame (x to the
/// right, y downwards; the point (x, y) lies in pixel (floor x, floor y)); NaN marks what was not measured.
struct AutomaticMeasurement {
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    double leftAngle = kNaN;   ///< contact angle at the drop's left end, degrees inside the drop, 0 to 180
    double rightAngle = kNaN;  ///< contact angle at the drop's right end, degrees inside the drop, 0 to 180
    /// Whether every check passed: the angles can be trusted. False also when angles are given (then they
    /// are the best available, but `reason` says what is wrong with them).
    bool ok = false;
    /// Why the frame is flagged: short English text without line breaks (empty when ok), e.g. "no drop
    /// found", "fit residual 3.2 px above 1.0 px".
    std::string reason;

    double rmsPx = kNaN;    ///< root mean square distance of the outline points to the fitted profile, pixels
    int outlinePoints = 0;  ///< sub-pixel outline points that the fit used
    /// Whether a surface line was found (or given): `surface` and `tiltDeg` are then set.
    bool surfaceFound = false;
    /// The surface line found or given; from the drop's leftmost to its rightmost column when a drop was
    /// found.
    SurfaceLine surface;
    double tiltDeg = kNaN;  ///< tilt of the surface line, degrees, positive when its right end is higher
    /// How the surface line was found: "given", "dark substrate edge" (the edge of a dark substrate),
    /// "substrate edge" (the edge of a lighter substrate beside the drop), "reflection" (where drop and
    /// reflection are mirror-symmetric) or "drop base" (the bottom of the drop's silhouette).
    std::string surfaceMethod;
    double bond = kNaN;            ///< Bond number of the fitted Young–Laplace profile (on the apex radius), >= 0
    cv::Point2d apex{kNaN, kNaN};  ///< apex of the fitted profile
    double r0Px = kNaN;            ///< radius of curvature at the apex, pixels
    cv::Point2d leftContact{kNaN, kNaN};   ///< where the drop's left end meets the surface, sub-pixel
    cv::Point2d rightContact{kNaN, kNaN};  ///< where the drop's right end meets the surface, sub-pixel
    /// The angle of each end from its two fits, degrees: the half-profile Young–Laplace fit (the angle
    /// given above), and the local fit: that angle turned by how the outline next to the contact (a tenth
    /// of the contact-to-apex arc) turns away from the profile (localContact).
    double leftProfileAngle = kNaN;
    double rightProfileAngle = kNaN;
    double leftLocalAngle = kNaN;
    double rightLocalAngle = kNaN;
    /// The 95 % uncertainty of each end's angle, degrees (>= 0): the angle's true value lies within
    /// angle ± error with 95 % confidence. NaN where the end has no angle.
    double leftError = kNaN;
    double rightError = kNaN;
    /// Which model each end's angle comes from: "profile" (the Young–Laplace meridian fitted to the whole
    /// end from its contact line) or "local" (a quadratic through the end's lowest pixels, where the outline
    /// next to the contact leaves the profile); empty where the end has no angle.
    std::string leftModel;
    std::string rightModel;
    /// How far the two fits of each end disagree on its angle, degrees (>= 0).
    double leftDisagreementDeg = kNaN;
    double rightDisagreementDeg = kNaN;

    /// What the window draws: the sub-pixel outline points of the drop (above the surface), and the
    /// fitted profile of each end as a polyline from the apex to its contact point.
    std::vector<cv::Point2d> outline;
    std::vector<cv::Point2d> leftProfile;
    std::vector<cv::Point2d> rightProfile;
};

/// The automatic measurement of frames: finds the drop as the large dark region standing on the surface,
/// refines its outline to sub-pixel precision between smooth background and drop levels, finds the surface
/// line (on a dark substrate from its edge, on a mirror from the symmetry of drop and reflection, on a
/// bright substrate from the drop's base), fits an axisymmetric Young–Laplace profile to the whole outline
/// and each end on its own, and checks the result.
///
/// Each frame is measured on its own, as a list of steps (levels, dark mask, surface and drop, outline,
/// fits, ends, verdict): its result depends on the frame and the settings alone, never on the frames
/// measured before. What is kept is the last result, keyed by the frame's identity, so that the same
/// decoded frame shown again (a redraw) is not measured twice. Not thread-safe: one measurer per thread.
class AutomaticMeasurer {
public:
    /// Measures one decoded frame.
    /// @param frameBgr  CV_8UC3 (BGR) or CV_8UC1 (grey)
    /// @param out       the measurement; a frame that can be processed but not measured gives ok = false
    ///                  and a reason, not a failure
    /// @param frameId   the frame's identity (FrameSource::frameId(): the same non-zero id is the same
    ///                  decoded frame), 0 when unknown; a frame measured last time with the same id and
    ///                  settings gives the same result without being measured again
    /// @return a failure only for a frame that cannot be processed at all (empty, of another type, or
    ///         one that the settings do not fit: checkAutomaticSettings); `out` is then reset
    Status measure(const cv::Mat& frameBgr, const AutomaticSettings& settings, AutomaticMeasurement& out,
                   long frameId = 0);

    /// Forgets the last result.
    void reset();

private:
    /// The last measurement, for the frame it was made of.
    struct LastResult {
        long frameId = 0;  // 0: none
        AutomaticSettings settings;
        AutomaticMeasurement measurement;
    };
    LastResult last_;
    // Working images, reused from frame to frame for their allocation only.
    cv::Mat grey_;
    cv::Mat mask_;
    cv::Mat scratch_;
};

}  // namespace meniskor
