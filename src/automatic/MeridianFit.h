#pragma once

#include <opencv2/core.hpp>

#include <limits>
#include <vector>

#include "automatic/SurfaceLine.h"
#include "core/Status.h"

namespace meniskor {

/// What the fit of both ends' meridians starts from and works on. All positions in image pixels.
struct MeridianFitInput {
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    /// The surface line the drop stands on.
    SurfaceLine surface;
    /// The foot of the drop's axis on the surface line: the meridians' r is measured from it along the line.
    cv::Point2d axisFoot;
    /// The outline points of each end (0 left, 1 right), in order from the contact upward; those of a
    /// needle and of the band next to the surface left out.
    std::vector<cv::Point2d> points[2];
    /// Where each end's meridian starts: its contact point on the surface line, and its contact angle in
    /// degrees (a first estimate, e.g. a local fit's).
    cv::Point2d contact[2];
    double angleDeg[2] = {90.0, 90.0};
    /// The radius of a needle that holds the drop, pixels (the meridians end there); 0 for a free drop.
    double needleRadius = 0.0;
    /// The capillary length in pixels to start from (infinity: no gravity).
    double capillaryLength = std::numeric_limits<double>::infinity();
    /// Whether the capillary length is fitted (shared by both ends) or kept as given.
    bool fitGravity = true;
    /// Residuals beyond this many pixels count linearly instead of squared (Huber), > 0.
    double huberPx = 0.5;
};

/// One end's meridian as fitted.
struct MeridianEndFit {
    bool found = false;
    double angleDeg = std::numeric_limits<double>::quiet_NaN();  ///< contact angle inside the drop, degrees
    /// Standard error of the angle from the fit's covariance, degrees.
    double sigmaDeg = std::numeric_limits<double>::quiet_NaN();
    cv::Point2d contact;                                      ///< where the meridian starts on the surface line
    double c0 = 0.0;                                          ///< curvature sum at the substrate, 1/pixels
    double rmsPx = std::numeric_limits<double>::quiet_NaN();  ///< of the end's points to its meridian
    /// How the outline next to the contact turns away from the meridian, degrees: a straight line through
    /// the signed distances (positive outside the liquid) of the end's lowest points (within
    /// `nearContactPx` of arc of the lowest) to the meridian, against their arc length; its slope turns the
    /// meridian's tangent (positive: the outline leans further out above the contact, a larger angle).
    /// NaN when too few points lie there.
    double turnDeg = std::numeric_limits<double>::quiet_NaN();
    /// Standard error of that turn, degrees.
    double turnSigmaDeg = std::numeric_limits<double>::quiet_NaN();
    /// The fitted meridian in image pixels, from the contact up to where the points end.
    std::vector<cv::Point2d> polyline;
};

/// Both ends' meridians.
struct MeridianFit {
    MeridianEndFit end[2];
    double capillaryLength = std::numeric_limits<double>::infinity();  ///< pixels, as fitted or given
    /// The foot of the drop's axis on the surface line, as fitted (a free drop) or given (a needle's).
    cv::Point2d axisFoot;
};

/// Fits to each end of a drop the meridian of the Young–Laplace equation integrated from its contact line
/// (ContactProfile.h): per end the contact point's place along the surface line, the contact angle and the
/// curvature at the substrate c0, and, shared by both ends, the capillary length. Such a meridian needs no
/// apex: it fits a free drop, one held by a needle inside it, and ends that differ from each other (a drop
/// that is not axisymmetric, pinned or moving). Least squares of the points' distances to the meridians
/// (Levenberg–Marquardt, Huber-reweighted).
/// @param nearContactPx  how much arc above the band counts as next to the contact for nearContactOffsetPx
/// @return a failure for inputs that cannot be fitted (too few points on an end, a start that is not
///         finite); an end whose fit failed has found = false
Status fitMeridians(const MeridianFitInput& input, double nearContactPx, MeridianFit& out);

}  // namespace meniskor
