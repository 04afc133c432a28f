#pragma once

#include <opencv2/core.hpp>

#include "core/Status.h"

namespace meniskor {

/// Turns a decoded video frame into the two images that one measurement works on, in the plain way:
/// equalised image first, then the threshold. The per-frame path (ClassicMeasurer) takes the faster
/// route of GreyFrame below, which gives the same pixels; this form is the reference it is tested
/// against.
///
/// The frame is converted to grey, its histogram is equalised and the equalised image is thresholded:
/// a pixel whose equalised grey value is greater than `threshold` becomes 255 (bright), every other
/// pixel 0 (dark). `thresholded` receives that one-channel image, `annotated` a continuous
/// three-channel copy of it to draw the results on. Both outputs keep their allocation from call to
/// call when the frame size does not change.
///
/// @param frame        the decoded frame: 8 bits per channel, 3 (B, G, R), 4 (B, G, R, A) or 1 channel
/// @param threshold    grey-level threshold, 0 to 255
/// @param thresholded  output, CV_8UC1, the frame's size, every pixel 0 or 255
/// @param annotated    output, CV_8UC3, the frame's size
/// @return a failure, with the outputs left as they were, when the frame is empty or not 8-bit with 1,
///         3 or 4 channels
Status prepareFrame(const cv::Mat& frame, int threshold, cv::Mat& thresholded, cv::Mat& annotated);

/// A frame in grey with the table that histogram equalisation maps its grey levels through.
///
/// Thresholding the equalised image at t is thresholding the grey image through the table, which
/// gives the same pixels without writing the equalised image: the per-frame path keeps this and
/// thresholds it afresh for every threshold.
struct GreyFrame {
    cv::Mat grey;                       ///< CV_8UC1, the frame's size
    unsigned char equalised[256] = {};  ///< grey level -> equalised level, as cv::equalizeHist maps it
    cv::Mat rowScratch;                 ///< working rows of makeGreyFrameRows, reused
};

/// Converts a frame to grey and computes its equalisation table.
/// @return a failure, with `out` left as it was, for a frame that prepareFrame refuses
Status makeGreyFrame(const cv::Mat& frame, GreyFrame& out);

/// Thresholds the equalised grey frame: a pixel whose equalised level is greater than `threshold`
/// becomes 255, every other 0; pixel for pixel what prepareFrame gives.
void thresholdGreyFrame(const GreyFrame& frame, int threshold, cv::Mat& thresholded);

/// makeGreyFrame for a measurement that reads only some rows: counts the grey levels of the whole
/// frame (the equalisation table is the same) but keeps only the rows in `rows` of out.grey (its other
/// rows are allocated and undefined), in one pass over the frame, a few rows at a time and on the
/// calling thread alone: no grey image of the whole frame is written, and no other core is taken (the
/// batch analyser's decoder runs there).
Status makeGreyFrameRows(const cv::Mat& frame, cv::Range rows, GreyFrame& out);

/// thresholdGreyFrame for the rows in `rows` only (clipped to the frame): those rows of `thresholded`
/// (allocated at the frame's size) are what thresholdGreyFrame gives, the others are left as they are.
void thresholdGreyFrameRows(const GreyFrame& frame, int threshold, cv::Range rows, cv::Mat& thresholded);

}  // namespace meniskor
