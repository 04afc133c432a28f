#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "automatic/SurfaceLine.h"
#include "automatic/YoungLaplaceFit.h"

namespace meniskor {

/// Where one end of a fitted outline meets the surface, and its contact angle.
struct ContactEstimate {
    bool found = false;       ///< false when the outline does not reach the surface (the rest is then NaN)
    cv::Point2d point;        ///< the contact point, pixels
    double angleDeg = 0.0;    ///< contact angle inside the drop, degrees, 0 to 180
    cv::Point2d towardsApex;  ///< unit tangent at the contact point, pointing up along the outline
};

/// Where the outline of `shape` on `side` first reaches `surface`, going down from the apex, and its angle
/// against the surface. Not found when the apex lies below the surface or the tabulated profile (up to
/// ProfileTable::kPhiMaxDeg) ends above it.
ContactEstimate shapeContact(const DropShape& shape, DropSide side, const SurfaceLine& surface);

/// How the outline next to one end's contact point turns away from a fitted profile, as a contact angle: the
/// outline points' signed distances to the profile `shape` (on `side`), against their position along the
/// profile's tangent at the contact `guess` (shapeContact of the same shape), are fitted by a straight line
/// (RANSAC, then Huber weights, so that a few points bent by what touches the drop next to the surface do
/// not count); its slope turns the profile's tangent. An outline that follows the profile gives the
/// profile's angle; one that flares out or bends in next to the contact, a smaller or larger one.
///
/// @param points    outline points of this end of the drop (any order); only those with a height above the
///                  surface between `bandPx` and `bandPx + lengthPx · sin(angle)` and within
///                  `bandPx / sin(angle) + lengthPx` of the contact point are used
/// @param bandPx    height above the surface left out, pixels (where blur mixes drop and substrate)
/// @param lengthPx  length of outline fitted above the band, pixels, > 0
/// @return not found when fewer than 5 points qualify, they span less than a quarter of lengthPx, or fewer
///         than 5 agree with a straight line
ContactEstimate localContact(const std::vector<cv::Point2d>& points, const DropShape& shape, DropSide side,
                             const SurfaceLine& surface, const ContactEstimate& guess, double bandPx, double lengthPx);

}  // namespace meniskor
