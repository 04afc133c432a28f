#pragma once

#include <opencv2/core.hpp>

#include <optional>

#include "automatic/FrameWork.h"
#include "automatic/SurfaceLine.h"

namespace meniskor {

/// Result of a mirror-symmetry search on one end of a drop standing on a mirror.
struct SymmetryPoint {
    cv::Point2d point;   ///< the outline point where drop and reflection meet, pixels
    double cost = 0.0;   ///< root mean square mismatch of outline and mirrored outline, pixels
    double reach = 0.0;  ///< how far above and below the point the outlines were compared, pixels
    /// Whether the outline is narrowest there (a neck between a drop above 90 degrees and its reflection)
    /// rather than widest (below 90 degrees, or a drop's equator).
    bool neck = false;
    /// Mean |lateral change per height| of the outline next to the point: about cot(angle) at a contact
    /// below 90 degrees, near 0 at a smooth equator.
    double slope = 0.0;
    /// The same within the nearest third of that reach: about the same as `slope` at a corner (a contact
    /// below 90 degrees), much less at a smooth widest point (a drop's equator).
    double nearSlope = 0.0;
};

/// Finds, on one end of a dark blob made of a drop and its reflection, the height at which the outline is
/// mirror-symmetric: along lines parallel to `guess`, at heights from -`span` to +`span` pixels around it,
/// the outermost dark-to-bright crossing (edgeAlongRay, from `inside` outwards, with the blob's local
/// levels) gives the outline's lateral position; the height that best matches each height above with the
/// same distance below, over `minReach` to `maxReach` pixels, is the surface. Of the heights where the
/// mismatch is locally smallest, a neck with a mismatch within `neckCostPx` is taken first (above 90
/// degrees a drop's equators are mirror-symmetric too), otherwise the best of all. A height counts where at
/// least `minComparedPx` pixels of outline above and below it were compared.
/// @param inside  a point well inside the blob near the surface (e.g. the middle of the drop's base)
std::optional<SymmetryPoint> findMirrorPoint(const cv::Mat& grey, const SurfaceLine& guess, cv::Point2d inside,
                                             bool leftEnd, double span, double minReach, double maxReach,
                                             double threshold, double plateauPx, double maxOutwardPx, double neckCostPx,
                                             double minComparedPx = 3.5);

/// A line where both ends of a blob are mirror-symmetric, and the shape of the outline there.
struct MirrorLine {
    SurfaceLine line;
    bool neck = false;   ///< both ends narrowest there
    double slope = 0.0;  ///< the lesser of the two ends' SymmetryPoint::slope
    double cost = 0.0;   ///< the larger of the two ends' mismatch, pixels
};

/// The surface of a drop on a mirror: where each end of the blob of drop and reflection is mirror-symmetric.
/// Without `hints` the outline is searched from the middle of the blob outwards; with them (the last
/// frame's contact points and angle) only near those points.
std::optional<MirrorLine> mirrorLine(const FrameWork& w, const cv::Rect& blob, SurfaceLine guess, double span,
                                     double neckCost, const cv::Point2d* hints = nullptr, double hintAngleDeg = 90.0);

/// Refines the surface of a drop on a mirror, found where the outline is mirror-symmetric, with the drop's
/// shape: the Young–Laplace profile fitted to the outline above it, mirrored at the surface, must match the
/// reflection's outline below it. The two ends of the line are moved up and down (a quarter pixel at a
/// time, within three pixels) to where the reflection's outline lies closest to the mirrored profile. Where
/// drop and reflection meet without a corner (near 90 degrees) their local symmetry says little; the
/// profile's curvature over the whole reflection says more.
SurfaceLine matchReflection(const FrameWork& w, const cv::Rect& blob, const SurfaceLine& line);

}  // namespace meniskor
