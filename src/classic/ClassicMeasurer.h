#pragma once

#include <opencv2/core.hpp>

#include "classic/ClassicSettings.h"
#include "classic/FramePreparation.h"
#include "classic/RowScan.h"
#include "core/Status.h"

namespace meniskor {

/// Measures decoded frames with the row scan, keeping its working images from call to call.
///
/// The grey image of a frame and its equalisation table depend on the frame alone, so they are kept and
/// reused while the same frame is measured again with another threshold or other settings.
class ClassicMeasurer {
public:
    /// Prepares and measures one frame.
    /// @param frame     the decoded frame (see prepareFrame for the accepted types)
    /// @param frameId   the frame's identity (FrameSource::frameId()): a call with the same non-zero id
    ///                  as the previous one reuses the grey image; 0 always prepares the frame afresh
    /// @param settings  threshold, fit rows and base rows
    /// @return a failure when the frame cannot be prepared; the last result then stays as it was
    Status measure(const cv::Mat& frame, long frameId, const ClassicSettings& settings);

    /// Measures one frame as measure() does, with the same result, preparing only what the row scan
    /// reads: the grey levels of the whole frame are counted, but only the rows of the traced bands are
    /// kept and thresholded, on the calling thread alone (the movie analysis, where most frames are
    /// never shown). annotated() still works while `frame` stays alive.
    Status measureRowsOnly(const cv::Mat& frame, const ClassicSettings& settings);

    /// The last measurement.
    const DropMeasurement& result() const { return result_; }
    /// The last thresholded frame (CV_8UC1, pixels 0 or 255).
    const cv::Mat& thresholded() const { return thresholded_; }
    /// The last thresholded frame in three channels with the measurement drawn on it (annotate()):
    /// made on demand, for the frames that are shown.
    const cv::Mat& annotated();

private:
    /// Thresholds the whole frame where measureRowsOnly() did only the bands.
    void thresholdWholeFrame();

    long frameId_ = 0;
    const cv::Mat* rowsOnlyFrame_ = nullptr;  // the frame that measureRowsOnly() measured, until annotated
    int threshold_ = 0;                       // the threshold of the last measurement
    GreyFrame grey_;
    cv::Mat thresholded_;
    cv::Mat annotated_;
    DropMeasurement result_;
};

}  // namespace meniskor
