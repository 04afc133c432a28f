#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

#include "automatic/DropRegion.h"
#include "automatic/FrameWork.h"
#include "automatic/SurfaceLine.h"

namespace meniskor {

/// The straight top edge shared by most columns of a dark mask (CV_8UC1, non-zero = dark), such as a dark
/// substrate's edge: a RANSAC line through the first dark row (of at least 3 dark rows) of every
/// `columnStep`-th column, within 15 degrees of horizontal. Found when at least a fifth of the sampled
/// columns lie within 2 pixels of the line and the mask is dark below it in at least 80 % of those. A line
/// further down whose columns lie on both sides of that one's (a tenth of the columns, a twentieth on each
/// side) is taken instead: the first was a flat drop's top.
/// With `lowest`, only lines that no more than a fiftieth of the columns' first dark rows lie more than 3
/// pixels below are candidates: the lowest straight edge (a flat drop that covers most of the width holds
/// more columns along its flanks than the substrate beside it).
/// @param inlierColumns  the columns that agree with the line, when found
std::optional<SurfaceLine> findDarkTopEdge(const cv::Mat& mask, int columnStep, std::vector<int>* inlierColumns,
                                           bool lowest = false);

/// The dark top edge near `guess` (found on a coarse copy of the frame, within `tolerance` pixels): a
/// straight line through the first dark rows (of at least 3) of the columns whose first dark row lies near
/// the guess: the line most of them lie within 2 pixels of, fitted to those. Nothing when fewer than four
/// columns remain.
std::optional<SurfaceLine> darkTopEdgeNear(const cv::Mat& mask, const SurfaceLine& guess, double tolerance,
                                           int columnStep, std::vector<int>* inlierColumns);

/// Whether a drop found on a dark top edge stands on a dark substrate: the edge runs on each side of it
/// where the area leaves room (in 40 % of the columns within one and a half drop widths where nothing dark
/// stands on the edge, when there are 30 or more of those), and no larger dark region lies above the edge
/// (a dark band of a substrate below a free-standing drop is not its surface).
bool isDarkSubstrateDrop(const cv::Mat& mask, const SurfaceLine& edge, double cut, const Component& drop,
                         const std::vector<int>& columns);

/// The dark substrate's edge refined to sub-pixel precision in the columns beside the drop.
std::optional<SurfaceLine> refineSubstrateEdge(const FrameWork& w, const SurfaceLine& rough, const cv::Rect& drop,
                                               const std::vector<int>& columns);

/// A surface edge beside a free-standing dark blob: the first clear darkening below the background in
/// the columns on both sides, as a robust line through sub-pixel edges. Nothing when too few columns
/// show one or the line does not meet the blob's lower part.
std::optional<SurfaceLine> surfaceBeside(const FrameWork& w, const cv::Rect& blob);

/// The bottom edge of a free-standing blob (a drop on a bright substrate without reflection), through
/// its middle 60 %.
std::optional<SurfaceLine> baseOfBlob(const FrameWork& w, const cv::Rect& blob, const cv::Mat& labels, int label);

}  // namespace meniskor
