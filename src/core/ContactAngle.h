#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "core/SurfaceLine.h"
#include "core/YoungLaplaceFit.h"

namespace meniskor {

/// Where one end of a fitted outline meets the surface, and its contact angle.
struct ContactEstimate {
    bool found = false;        ///< false when the outline does not reach the surface (the rest is then NaN)
    cv::Point2d point;         ///< the contact point, pixels
    double angleDeg = 0.0;     ///< contact angle inside the drop, degrees, 0 to 180
    cv::Point2d towardsApex;   ///< unit tangent at the contact point, pointing up along the outline
};

/// Where the outline of `shape` on `side` first reaches `surface`, going down from the apex, and its angle
/// against the surface. Not found when the apex lies below the surface or the tabulated profile (up to
/// ProfileTable::kPhiMaxDeg) ends above it.
ContactEstimate shapeContact(const DropShape& shape, DropSide side, const SurfaceLine& surface);

/// A fit of one end of the drop on its own, independent of any drop model: a quadratic through the outline
/// points near the contact point, in a frame turned to the tangent `guess` (a contact found otherwise, e.g.
/// shapeContact), extrapolated to the surface.
///
/// @param points       outline points of this end of the drop (any order); only those with a height above the
///                     surface between `bandPx` and `bandPx + lengthPx · sin(angle)` and within
///                     `bandPx + lengthPx` of the guessed contact point are used
/// @param bandPx       height above the surface left out, pixels (where blur mixes drop and substrate)
/// @param lengthPx     length of outline fitted above the band, pixels, > 0
/// @return not found when fewer than 5 points qualify or they span less than a quarter of lengthPx
ContactEstimate localContact(const std::vector<cv::Point2d>& points, bool leftEnd, const SurfaceLine& surface,
                             const ContactEstimate& guess, double bandPx, double lengthPx);

}  // namespace meniskor
