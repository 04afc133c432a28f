/*
 * Takes a frame through grey preparation, thresholding and measurement, keeping the grey stage so
 * that a repeated call on one frame starts at the threshold.
 */
#include "core/FrameMeasurer.h"

#include <opencv2/imgproc.hpp>

#include "core/Annotation.h"

namespace meniskor {

Status FrameMeasurer::measure(const cv::Mat& frame, long frameId, const ClassicSettings& settings) {
    if (frameId == 0 || frameId != frameId_) {
        // Cleared first, so that after a failed preparation the next call cannot take grey_ for
        // the earlier frame's image.
        frameId_ = 0;
        if (Status prepared = makeGreyFrame(frame, grey_); !prepared) return prepared;
        frameId_ = frameId;
    }
    thresholdGreyFrame(grey_, settings.threshold, thresholded_);
    measureDrop(thresholded_, settings, result_);
    return {};
}

const cv::Mat& FrameMeasurer::annotated() {
    if (thresholded_.empty()) return annotated_;  // nothing measured yet
    cv::cvtColor(thresholded_, annotated_, cv::COLOR_GRAY2BGR);
    annotate(annotated_, result_);
    return annotated_;
}

}  // namespace meniskor
