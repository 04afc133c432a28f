#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <string>

#include "automatic/AutomaticMeasurer.h"
#include "classic/ClassicMeasurer.h"
#include "classic/ClassicSettings.h"
#include "core/Status.h"
#include "video/FrameSource.h"

namespace meniskor {

/// The measuring methods.
enum class Method {
    Classic,    ///< the row scan that the sliders drive: threshold, base rows, fit rows, a parabola
    Automatic,  ///< sub-pixel outline, surface found by itself, Young–Laplace fit, a verdict per frame
};

/// One frame of a movie analysis, as the per-frame callback sees it: measured, and its row written.
struct AnalysedFrame {
    int number = 0;        ///< the frame's number, from 1
    int frameCount = 0;    ///< the number of frames that the video reports (an estimate; 0 unknown)
    const cv::Mat& frame;  ///< the decoded frame
    Method method;         ///< which of the two measurements below holds the frame's
    /// The row scan's measurement and images (measurer.annotated() draws on demand); Method::Classic.
    ClassicMeasurer& measurer;
    /// The automatic measurement; Method::Automatic.
    const AutomaticMeasurement& automatic;
    double leftAngle = 0.0, rightAngle = 0.0;  ///< the row's angles, degrees (NaN: not measured)
    bool ok = true;  ///< the automatic method's verdict; always true for the row scan, which has none
};

/// Called after each frame; returning false stops the analysis (outcome Cancelled).
using FrameCallback = std::function<bool(AnalysedFrame& frame)>;

/// What a movie analysis is asked to do.
struct MovieAnalysisRequest {
    /// How every frame is measured.
    Method method = Method::Classic;
    /// The row scan's settings, which the header names and every frame is measured with (Method::Classic).
    ClassicSettings settings;
    /// The automatic method's region and surface, if given (Method::Automatic).
    AutomaticSettings automatic;
    /// Whether a data file that exists at the end may be replaced. Without it, a data file that appeared
    /// while the analysis ran is left as it is and the analysis fails.
    bool mayReplace = true;
    /// Decode the next frames on a second thread while one is measured (the batch analyser); without it
    /// the frames are read through the source itself, which keeps the last one for display (the window).
    bool readAhead = false;
};

/// How a movie analysis ended.
struct AnalysisOutcome {
    enum class Kind {
        /// Every frame the video holds measured, every row written, the data file in place.
        Complete,
        /// Frame framesWritten + 1 could not be read though frames follow it: the data file was not
        /// written (an earlier one stays), the rows before it are kept in `partialPath`.
        FrameUnreadable,
        /// The callback asked to stop: nothing was written, an earlier data file stays.
        Cancelled,
        /// Nothing was written, an earlier data file stays; `status` says why.
        Failed,
    };
    Kind kind = Kind::Complete;
    int framesWritten = 0;    ///< rows written, frames 1 to framesWritten
    int framesReported = 0;   ///< the frame count that the video reported (0 when it reported none)
    std::string dataPath;     ///< the data file
    std::string partialPath;  ///< FrameUnreadable: the file that holds the rows written; empty when none
    Status status;            ///< why it did not complete (FrameUnreadable and Failed)
};

/// Whether the video's data file may be written at all: not when it would be the video itself.
/// @return a failure naming the data file ("The data file drop.txt would replace the video itself")
Status checkDataFileFor(const std::string& videoPath);

/// The header of the video's data file for `request`: the row scan's five lines, or the automatic
/// method's comment lines.
std::string dataFileHeaderFor(const std::string& videoPath, const MovieAnalysisRequest& request);

/// Whether the video's data file exists (as a file, a link or anything else of that name).
bool dataFileExists(const std::string& videoPath);

/// The movie analysis of both programs: measures every frame of `source` (open) in order, from the first
/// until the decoder has no more (the count that the video reports is only an estimate and serves the
/// progress display), one measurement each with `request.settings`, and writes the data file
/// (dataFilePathFor the source's path) through an AtomicFileWriter: its header and one row per frame.
/// A frame that cannot be delivered while frames follow it ends the analysis (FrameUnreadable): no row is
/// ever written for a frame that was not measured, and a failed run never replaces a data file.
/// Exceptions from the measurement, the decoder or the callback end the analysis as Failed.
AnalysisOutcome analyzeMovie(FrameSource& source, const MovieAnalysisRequest& request,
                             const FrameCallback& onFrame = {});

}  // namespace meniskor
