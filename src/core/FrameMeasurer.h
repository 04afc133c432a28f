#pragma once

#include <opencv2/core.hpp>

#include "core/EdgeTrace.h"
#include "core/FramePreparation.h"
#include "core/Settings.h"
#include "core/Status.h"

namespace meniskor {

/// Measures decoded frames with the row scan, keeping its working images from call to call.
///
/// The grey image of a frame and its equalisation table depend on the frame alone, so they are kept and
/// reused while the same frame is measured again with another threshold or other settings.
class FrameMeasurer {
public:
    /// Prepares and measures one frame.
    /// @param frame     the decoded frame (see prepareFrame for the accepted types)
    /// @param frameId   the frame's identity (FrameSource::frameId()): a call with the same non-zero id
    ///                  as the previous one reuses the grey image; 0 always prepares the frame afresh
    /// @param settings  threshold, fit rows and base rows
    /// @return a failure when the frame cannot be prepared; the last result then stays as it was
    Status measure(const cv::Mat& frame, long frameId, const ClassicSettings& settings);

    /// The last measurement.
    const DropMeasurement& result() const { return result_; }
    /// The last thresholded frame (CV_8UC1, pixels 0 or 255).
    const cv::Mat& thresholded() const { return thresholded_; }
    /// The last thresholded frame in three channels with the measurement drawn on it (annotate()):
    /// made on demand, for the frames that are shown.
    const cv::Mat& annotated();

private:
    long frameId_ = 0;
    GreyFrame grey_;
    cv::Mat thresholded_;
    cv::Mat annotated_;
    DropMeasurement result_;
};

}  // namespace meniskor
