#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <memory>
#include <string>

#include "automatic/AutomaticDataFile.h"
#include "automatic/AutomaticMeasurer.h"
#include "classic/ClassicSettings.h"
#include "core/FrameMethod.h"
#include "core/Status.h"
#include "video/FrameSource.h"

namespace meniskor {

/// A method and the settings it measures with, as the window's menu and sliders or the batch analyser's
/// options choose them.
struct MethodChoice {
    Method method = Method::Classic;
    ClassicSettings classic;      ///< the row scan's settings (Method::Classic)
    AutomaticSettings automatic;  ///< the automatic method's region and surface, if given (Method::Automatic)
    /// The automatic data file's length scale and the video's frame rate (Method::Automatic): lengths in
    /// pixels and speeds per frame unless set.
    ReportSettings report;
};

/// What a method made by makeFrameMethod is for.
enum class MethodUse {
    Display,   ///< the window's view of the selected frame: everything a view draws is prepared
    Analysis,  ///< a movie analysis: only what the data file's rows need; a shown frame is completed on demand
};

/// The one place that turns a choice into a method object.
std::unique_ptr<FrameMethod> makeFrameMethod(const MethodChoice& choice, MethodUse use);

/// One frame of a movie analysis, as the per-frame callback sees it: measured, and its row written.
struct AnalysedFrame {
    int number = 0;        ///< the frame's number, from 1
    int frameCount = 0;    ///< the number of frames that the video reports (an estimate; 0 unknown)
    const cv::Mat& frame;  ///< the decoded frame
    /// The method that measured it (its annotated() and, by its kind, its full measurement); valid during
    /// the callback.
    FrameMethod& method;
    FrameResult result;  ///< the row's angles and verdict
};

/// Called after each frame; returning false stops the analysis (outcome Cancelled).
using FrameCallback = std::function<bool(AnalysedFrame& frame)>;

/// How a movie analysis runs, beyond its method.
struct AnalysisOptions {
    /// Whether a data file that exists at the end may be replaced. Without it, a data file that appeared
    /// while the analysis ran is left as it is and the analysis fails.
    bool mayReplace = true;
    /// Decode the next frames on a second thread while one is measured; without it the frames are read
    /// through the source itself, which keeps the last one (the window shows it).
    bool readAhead = false;
    /// With readAhead, how many frames are measured at once, each on a thread of its own, for a method
    /// that can (FrameMethod::worker): 0 for one per core (availableCores), at most maxFramesAtOnce().
    /// The rows, the callbacks and the data file are the same as one frame at a time; 1 measures on this
    /// thread.
    unsigned threads = 0;
};

/// How a movie analysis ended.
struct AnalysisOutcome {
    enum class Kind {
        /// Every frame the video holds measured, every row written, the data file in place.
        Complete,
        /// Frame framesWritten + 1 could not be read though frames follow it (`status` says why: "Frame 4
        /// could not be read", "Frame 4 could not be read: img4.png is ..."): the data file was not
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

/// Whether the video's data file for `method` may be written at all: not when it would be the video
/// itself.
/// @return a failure naming the data file ("The data file drop.txt would replace the video itself")
Status checkDataFileFor(const std::string& videoPath, Method method);

/// The header that `method` writes into the video's data file.
std::string dataFileHeaderFor(const std::string& videoPath, const FrameMethod& method);

/// Whether the video's data file for `method` exists (as a file, a link or anything else of that name).
bool dataFileExists(const std::string& videoPath, Method method);

/// How the data file that exists for a video compares with what an analysis would write.
struct DataFileVerdict {
    enum class Kind {
        Missing,     ///< there is none: an analysis makes it
        Complete,    ///< the header of this run and one row for every frame that the video holds
        Incomplete,  ///< the header of this run, but not a row for every frame (or more rows, or a cut line)
        /// A file that this run must not replace unasked: the other method's, another video's, one of
        /// other settings, or no data file at all.
        Foreign,
    };
    Kind kind = Kind::Missing;
    /// Incomplete and Foreign: what the data file is, as the end of a sentence that begins "the data file
    /// NAME ": "holds 45 of 100 frames", "was written with other settings ('# thresh = 90', this run
    /// '# thresh = 110')", "was written by the automatic method", "is not a contact-angle data file".
    std::string reason;
};

/// Judges the data file of the video open in `source` against what `method` (with its settings) would
/// write: Complete only when it holds exactly that header and rows 1 to N, N the number of frames that
/// the video holds. The count that the video reports is taken for N when the data file has exactly that
/// many rows (what a complete analysis of a video that reports its count rightly leaves); otherwise the
/// frames are counted by decoding the video once without measuring them (FrameSource::countFrames, much
/// cheaper than an analysis), unless the data file is incomplete whatever the count (a cut line).
DataFileVerdict judgeDataFile(FrameSource& source, const FrameMethod& method);

/// The processor cores this process may run on (its CPU affinity, as a batch system's allotment sets
/// it), at least 1.
unsigned availableCores();

/// The most frames one analysis measures at once (AnalysisOptions::threads), whatever the cores: each
/// holds a decoded frame and a worker's buffers.
unsigned maxFramesAtOnce();

/// The movie analysis of both programs: measures every frame of `source` (open), from the first
/// until the decoder has no more (the count that the video reports is only an estimate and serves the
/// progress display), one measurement each by `method`, and writes the data file
/// (dataFilePathFor the source's path and the method) through an AtomicFileWriter: its header and one row per frame.
/// A frame that cannot be delivered while frames follow it ends the analysis (FrameUnreadable): no row is
/// ever written for a frame that was not measured, and a failed run never replaces a data file. Settings
/// that do not fit the frames' size (FrameMethod::checkFrameSize) fail the analysis before any frame is
/// read, with the reason of the check.
/// Exceptions from the measurement, the decoder or the callback end the analysis as Failed.
AnalysisOutcome analyzeMovie(FrameSource& source, FrameMethod& method, const AnalysisOptions& options,
                             const FrameCallback& onFrame = {});

/// analyzeMovie with a method made for the analysis from `choice` (makeFrameMethod).
AnalysisOutcome analyzeMovie(FrameSource& source, const MethodChoice& choice, const AnalysisOptions& options,
                             const FrameCallback& onFrame = {});

}  // namespace meniskor
