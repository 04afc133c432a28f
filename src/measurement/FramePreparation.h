#pragma once

#include <opencv2/core.hpp>

namespace meniskor {

/// Turns a decoded video frame into the two images that one measurement works on.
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
/// @return false, with the outputs left as they were, when the frame is empty or not 8-bit with 1, 3 or
///         4 channels
bool prepareFrame(const cv::Mat& frame, int threshold, cv::Mat& thresholded, cv::Mat& annotated);

/// The first half of prepareFrame: the frame in grey with its histogram equalised (CV_8UC1).
/// @return false, with `equalised` left as it was, for a frame that prepareFrame refuses
bool equaliseFrame(const cv::Mat& frame, cv::Mat& equalised);

/// The second half of prepareFrame: thresholds an equalised grey image into `thresholded` and makes
/// the three-channel copy `annotated`.
void thresholdFrame(const cv::Mat& equalised, int threshold, cv::Mat& thresholded, cv::Mat& annotated);

}  // namespace meniskor
