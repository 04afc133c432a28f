#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <string>

#include "measurement/DataFile.h"
#include "measurement/EdgeTrace.h"
#include "measurement/FramePreparation.h"
#include "measurement/FrameSource.h"

namespace meniskor {

/// Measures decoded frames, keeping its working images from call to call.
///
/// The grey image of a frame and its equalisation table depend on the frame alone, so they are kept and
/// reused while the same frame is measured again with another threshold or other settings.
class FrameMeasurer {
public:
    /// Prepares and measures one frame.
    /// @param frame         the decoded frame (see prepareFrame for the accepted types)
    /// @param frameId       identifies the frame's pixels: a call with the same id as the previous one
    ///                      reuses the grey image; pass -1 to force a new preparation
    /// @param threshold     grey-level threshold, 0 to 255
    /// @param settings      fit rows and base rows
    /// @param makeAnnotated also make the three-channel image to draw on (annotated())
    /// @return false when the frame cannot be prepared; the last result then stays as it was
    bool measure(const cv::Mat& frame, long frameId, int threshold, const DropSettings& settings,
                 bool makeAnnotated);
    /// Forgets the kept frame, so that the next call prepares its frame afresh.
    void reset() { frameId_ = -1; }

    const DropMeasurement& result() const { return result_; }
    const cv::Mat& thresholded() const { return thresholded_; }
    /// The thresholded frame in three channels, to draw on; valid after a measure() that made it.
    cv::Mat& annotated() { return annotated_; }

private:
    long frameId_ = -1;
    GreyFrame grey_;
    cv::Mat thresholded_;
    cv::Mat annotated_;
    DropMeasurement result_;
};

/// Settings of a whole-movie analysis.
struct AnalysisSettings {
    int threshold = 110;
    DropSettings drop;
};

/// How a movie analysis ended.
struct AnalysisResult {
    enum class Outcome {
        Complete,        ///< every frame measured and every line written
        FrameUnreadable, ///< frame `framesWritten + 1` could not be read; the rows before it are written
        WriteFailed,     ///< a line could not be written (see the writer's error)
        Cancelled,       ///< the progress callback asked to stop
    };
    Outcome outcome = Outcome::Complete;
    int framesWritten = 0;  ///< rows written, frames 1 to framesWritten
};

/// Called after each frame with the number of frames done and the frame count; returning false stops
/// the analysis.
using AnalysisProgress = std::function<bool(int framesDone, int frameCount)>;

/// Measures frames 1 to the reported frame count of `source`, in order, and writes the data file's
/// header and one row per frame to `writer`, which must be open; the caller commits or discards it.
/// Stops at the first frame that cannot be read: no row is ever written for a frame that was not
/// measured. A second thread decodes the next frames while one is measured; the progress callback
/// runs on the calling thread.
AnalysisResult analyzeMovie(FrameSource& source, const std::string& videoName, const AnalysisSettings& settings,
                            AtomicFileWriter& writer, const AnalysisProgress& progress = {});

}  // namespace meniskor
