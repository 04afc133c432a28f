#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

#include "automatic/SurfaceLine.h"

namespace meniskor {

/// A dark component of a mask.
struct Component {
    int label = 0;  ///< in the labels of darkComponents; 0 for a component found by its contour
    cv::Rect box;
    int area = 0;
    std::vector<cv::Point> contour;  ///< its outer contour, when found by it
};

/// The 8-connected dark components of a mask (CV_8UC1, non-zero = dark), with their labels in `labels`.
std::vector<Component> darkComponents(const cv::Mat& mask, cv::Mat& labels);

/// A mask of 0 and 255 opened by a column of `length` pixels (odd): each column's dark runs shorter than
/// `length` cleared, those at the top or bottom border shorter than half of it plus one, as cv::morphologyEx
/// does it (MORPH_OPEN with a 1 x `length` rectangle, its default borders), several columns at a time. A
/// part of a larger mask is opened on its own, as if it were the whole. `out` must not be `mask`.
void openColumns(const cv::Mat& mask, cv::Mat& out, int length);

/// Whether a box touches the left, right or top border of an area of `size`.
bool touchesSidesOrTop(const cv::Rect& box, cv::Size size);

/// Clears the pixels of `mask` whose centre lies less than `cut` pixels above `line` (or below it).
void clearBelow(cv::Mat& mask, const SurfaceLine& line, double cut);

/// The drop standing on `line`: the largest dark region of the mask above it (cleared up to `cut`) whose
/// lowest row reaches the cut and that does not touch the area's sides or top. `scratch` (the mask's size,
/// CV_8U) is overwritten. `touchesBorder`, when not null, says whether the only such region touches them.
std::optional<Component> dropOnLine(const cv::Mat& mask, const SurfaceLine& line, double cut, cv::Mat& scratch,
                                    bool* touchesBorder);

/// The outer contour of the drop down to half a pixel above the surface: the drop was found in a mask cut
/// further above the surface (so that it stays apart from a substrate's blurred edge or a reflection),
/// which would lose the thin ends of a flat drop. Within the drop's columns (and a few more), the mask is
/// cut again just above the surface, and the contour of the region that holds the drop is taken.
std::vector<cv::Point> dropContour(const cv::Mat& mask, const Component& drop, const SurfaceLine& surface,
                                   cv::Mat& scratch);

}  // namespace meniskor
