#pragma once

#include <opencv2/core.hpp>

#include "core/Status.h"

namespace meniskor {

/// Smooth models of the grey levels of a backlit scene: the bright background (a quadratic surface over
/// the frame, so that a light gradient does no harm) and the dark drop (one level).
struct LevelModel {
    /// Coefficients of the background's quadratic in coordinates normalised to `area`, u = (x - area.x) /
    /// area.width - 0.5, v = (y - area.y) / area.height - 0.5: c0 + c1 u + c2 v + c3 u² + c4 u v + c5 v²,
    /// grey levels (0 to 255).
    double coefficients[6] = {0, 0, 0, 0, 0, 0};
    cv::Rect area;      ///< the part of the image the model was fitted on, pixels
    double drop = 0.0;  ///< grey level of the drop's silhouette, 0 to 255
    /// Grey level of the background at pixel coordinates (x, y).
    double backgroundAt(double x, double y) const;
    /// The background over `area` (CV_32F, area.size()).
    cv::Mat backgroundImage() const;
    /// Writes the background of the pixels of `rect` (image coordinates) into `out` (CV_32F, rect's size).
    void backgroundInto(cv::Rect rect, cv::Mat& out) const;
    /// The level `share` (0 to 1) of the way from the drop to the background at each pixel of `rect`, the
    /// background taken as at least 20 above the drop and at most 255: CV_8U, rect's size, into `out`.
    void levelInto(double share, cv::Rect rect, cv::Mat& out) const;
    /// Halfway between the background (as in levelInto) and the drop at the point (x, y).
    double halfAt(double x, double y) const;
    /// Whether the model was estimated and the background is clearly brighter than the drop.
    bool usable() const;
};

/// A copy of a grey frame about 320 pixels across (area-averaged over `factor` x `factor` pixels; the frame
/// itself below 480 pixels), on which the smooth level model and the search for the drop need no finer
/// pixels. Made once per frame and shared by both.
struct CoarseCopy {
    cv::Mat image;
    int factor = 1;
};
CoarseCopy coarseCopyOf(const cv::Mat& grey);

/// Estimates the level model of a grey frame (CV_8UC1): the background from the pixels brighter than the
/// split between the two main grey-level classes (Otsu), fitted by a quadratic with the darker ones
/// left out again and again, and the drop's level from the darker class. `excluded` (CV_8UC1, same size,
/// or empty) marks pixels that must not count as background (e.g. below a known surface).
/// @return a failure when the frame has no contrast (all pixels of about one level)
Status estimateLevels(const cv::Mat& grey, const cv::Mat& excluded, LevelModel& out);
/// The same, on the frame's coarse copy made before (coarseCopyOf(grey)).
Status estimateLevels(const cv::Mat& grey, const CoarseCopy& coarse, const cv::Mat& excluded, LevelModel& out);

/// Fits the background's quadratic anew on one part of a grey frame (CV_8UC1): on the pixels of `area`
/// that `usable` (CV_8UC1, the frame's size) marks, with the darker ones left out again and again. The
/// drop's level is kept. A model of the neighbourhood of the drop follows a light gradient and a vignette
/// closely where the outline is measured.
/// @return a failure when fewer than 50 usable pixels remain; `out` then stays as it was
Status fitBackground(const cv::Mat& grey, const cv::Mat& usable, cv::Rect area, LevelModel& out);

}  // namespace meniskor
