#pragma once

#include <opencv2/core.hpp>

namespace meniskor {

/// Scales an image of three 8-bit channels to `size` exactly as the toolkit's normal-quality scaling
/// (wxImage::Scale with wxIMAGE_QUALITY_NORMAL) does, pixel for pixel, at a fraction of its cost:
/// - a reduction by whole numbers in both directions averages each block of source pixels, every
///   channel's sum divided by the block's size and truncated;
/// - every other size takes the nearest source pixel, stepping through the source in 16.16 fixed
///   point: column i takes source column (i * ((W << 16) / w)) >> 16, and likewise for rows;
/// - the same size copies.
/// @param source  CV_8UC3, continuous or not, at least 1x1
/// @param size    the target size, both sides at least 1
/// @param target  output, CV_8UC3 of `size`, continuous (its allocation is reused)
void scaleLikeToolkit(const cv::Mat& source, cv::Size size, cv::Mat& target);

}  // namespace meniskor
