/*
 * Takes a frame through grey conversion, thresholding and the row scan, keeping each stage in a
 * member so that a later call can start part way. Both measuring paths write the same working
 * images and result, and rowsOnlyFrame_ records that rows outside the traced band still have to be
 * filled in before the picture is drawn.
 */
#include "classic/ClassicMeasurer.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

#include "classic/ClassicAnnotation.h"

namespace meniskor {

Status ClassicMeasurer::measure(const cv::Mat& frame, long frameId, const ClassicSettings& settings) {
    if (frameId == 0 || frameId != frameId_) {
        // Cleared before the conversion, so that a failure leaves no id that would let a later
        // call reuse the grey image.
        frameId_ = 0;
        if (Status prepared = makeGreyFrame(frame, grey_); !prepared) return prepared;
        frameId_ = frameId;
    }
    rowsOnlyFrame_ = nullptr;
    threshold_ = settings.threshold;
    thresholdGreyFrame(grey_, settings.threshold, thresholded_);
    measureDrop(thresholded_, settings, result_);
    return {};
}

// Base rows 100 and 120 with 80 fit rows give Range(20, 120), rows 20 to 119.
Status ClassicMeasurer::measureRowsOnly(const cv::Mat& frame, const ClassicSettings& settings) {
    // The rows that the two sides trace: fitRows rows above each base row.
    const cv::Range rows(std::min(settings.baseLeft, settings.baseRight) - settings.fitRows,
                         std::max(settings.baseLeft, settings.baseRight));
    frameId_ = 0;  // the grey image is not whole
    if (Status prepared = makeGreyFrameRows(frame, rows, grey_); !prepared) return prepared;
    rowsOnlyFrame_ = &frame;
    threshold_ = settings.threshold;
    thresholdGreyFrameRows(grey_, settings.threshold, rows, thresholded_);
    measureDrop(thresholded_, settings, result_);
    return {};
}

void ClassicMeasurer::thresholdWholeFrame() {
    if (!rowsOnlyFrame_) return;
    // The frame is valid: makeGreyFrameRows accepted it.
    if (makeGreyFrame(*rowsOnlyFrame_, grey_)) thresholdGreyFrame(grey_, threshold_, thresholded_);
    rowsOnlyFrame_ = nullptr;
}

const cv::Mat& ClassicMeasurer::annotated() {
    thresholdWholeFrame();
    if (thresholded_.empty()) return annotated_;  // nothing measured yet
    cv::cvtColor(thresholded_, annotated_, cv::COLOR_GRAY2BGR);
    annotate(annotated_, result_);
    return annotated_;
}

}  // namespace meniskor
