/*
 * Turns a decoded frame into a grey, equalised image and then into a black-and-white one with a
 * three-channel copy. prepareFrame joins the two halves through a local image, and equaliseFrame
 * refuses a frame before its first write, so a refusal leaves the caller's images untouched.
 */
#include "measurement/FramePreparation.h"

#include <opencv2/imgproc.hpp>

namespace meniskor {

bool equaliseFrame(const cv::Mat& frame, cv::Mat& equalised) {
    if (frame.empty() || frame.depth() != CV_8U) return false;
    switch (frame.channels()) {
        case 3:
            cv::cvtColor(frame, equalised, cv::COLOR_BGR2GRAY);
            break;
        case 4:
            cv::cvtColor(frame, equalised, cv::COLOR_BGRA2GRAY);
            break;
        case 1:
            // A real copy is needed because the equalisation below works in place and would
            // otherwise change the caller's frame.
            frame.copyTo(equalised);
            break;
        default:
            return false;
    }
    cv::equalizeHist(equalised, equalised);
    return true;
}

void thresholdFrame(const cv::Mat& equalised, int threshold, cv::Mat& thresholded, cv::Mat& annotated) {
    cv::threshold(equalised, thresholded, static_cast<double>(threshold), 255.0, cv::THRESH_BINARY);
    cv::cvtColor(thresholded, annotated, cv::COLOR_GRAY2BGR);
}

bool prepareFrame(const cv::Mat& frame, int threshold, cv::Mat& thresholded, cv::Mat& annotated) {
    cv::Mat equalised;
    if (!equaliseFrame(frame, equalised)) return false;
    thresholdFrame(equalised, threshold, thresholded, annotated);
    return true;
}

}  // namespace meniskor
