#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

#include "automatic/SurfaceLine.h"

namespace meniskor {

/// A needle (or another narrow dark bar) that enters the image from its top border.
struct Needle {
    double left = 0.0;    ///< leftmost column of the bar, pixels
    double right = 0.0;   ///< rightmost column + 1, pixels
    double bottom = 0.0;  ///< the row below its lowest removed row, pixels
};

/// Removes from a dark mask (CV_8UC1, non-zero = dark) every narrow dark bar that enters from the top (its
/// first row within the top 8 rows or 1/30 of the height, nothing dark above it): row by row downwards,
/// as long as its width stays within 1.5 times its width at the top (plus 3 pixels).
/// A bar that widens into a drop is cut where it widens; dark regions at the top wider than a quarter of
/// the image are left alone.
/// @return the bars removed
std::vector<Needle> removeNeedles(cv::Mat& mask);

/// Removes from a dark mask every straight bar that enters from the bottom border, as a needle's
/// reflection in a mirror does: from its run on the bottom row (at most an eighth of the image wide)
/// upwards as long as its width stays within `tolerancePx` of that run's width. Only a bar at least twice
/// as long as it is wide (and 10 rows) is removed: the bottom of a drop's reflection cut off by the border
/// changes its width sooner.
/// @return the number of bars removed
int removeNeedleReflections(cv::Mat& mask, double tolerancePx);

/// The straight top edge shared by most columns of a dark mask (CV_8UC1, non-zero = dark), such as a dark
/// substrate's edge: a RANSAC line through the first dark row (of at least 3 dark rows) of every
/// `columnStep`-th column, within 15 degrees of horizontal. Found when at least a fifth of the sampled
/// columns lie within 2 pixels of the line and the mask is dark below it in at least 80 % of those.
/// @param inlierColumns  the columns that agree with the line, when found
std::optional<SurfaceLine> findDarkTopEdge(const cv::Mat& mask, int columnStep, std::vector<int>* inlierColumns);

/// Where the grey level along the ray start + t · direction (t >= 0, a unit direction, starting on the
/// dark side) first rises from dark to bright, with sub-pixel precision: the first t at which it exceeds
/// `threshold`, then refined to where it crosses halfway between its local dark and bright levels
/// (medians of the samples `plateauPx` to `plateauPx` + 2 pixels before and after). Nothing when no
/// crossing lies within `maxT` or the two local levels differ by less than `minContrast` grey levels.
/// @param grey  CV_8UC1
std::optional<double> edgeAlongRay(const cv::Mat& grey, cv::Point2d start, cv::Point2d direction, double maxT,
                                   double threshold, double plateauPx, double minContrast);

/// A robust straight line through points (cv::fitLine with Huber weights), from the leftmost to the
/// rightmost point's column. Nothing for fewer than 2 points or a line steeper than 60 degrees.
std::optional<SurfaceLine> fitSurfaceLine(const std::vector<cv::Point2d>& points);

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
};

/// Finds, on one end of a dark blob made of a drop and its reflection, the height at which the outline is
/// mirror-symmetric: along lines parallel to `guess`, at heights from -`span` to +`span` pixels around it,
/// the outermost dark-to-bright crossing (edgeAlongRay, from `inside` outwards, with the blob's local
/// levels) gives the outline's lateral position; the height that best matches each height above with the
/// same distance below, over `minReach` to `maxReach` pixels, is the surface. Of the heights where the
/// mismatch is locally smallest, a neck with a mismatch within `neckCostPx` is taken first (above 90
/// degrees a drop's equators are mirror-symmetric too), otherwise the best of all.
/// @param inside  a point well inside the blob near the surface (e.g. the middle of the drop's base)
std::optional<SymmetryPoint> findMirrorPoint(const cv::Mat& grey, const SurfaceLine& guess, cv::Point2d inside,
                                             bool leftEnd, double span, double minReach, double maxReach,
                                             double threshold, double plateauPx, double maxOutwardPx,
                                             double neckCostPx);

}  // namespace meniskor
