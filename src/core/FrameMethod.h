#pragma once

#include <opencv2/core.hpp>

#include <limits>
#include <memory>
#include <string>

#include "core/Status.h"

namespace meniskor {

/// The measuring methods.
enum class Method {
    Classic,    ///< the row scan: threshold, base rows, fit rows, a parabola per side
    Automatic,  ///< sub-pixel outline, surface found by itself, Young–Laplace fits, a verdict per frame
};

/// The name of a method as the batch analyser's --method and the data file's header write it:
/// "classic" or "auto".
const char* methodName(Method method);

/// What one frame's measurement gives, whatever the method.
struct FrameResult {
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    double leftAngle = kNaN;   ///< contact angle at the drop's left end, degrees (NaN: not measured)
    double rightAngle = kNaN;  ///< contact angle at the drop's right end, degrees (NaN: not measured)
    /// Whether the method judges its frames (the automatic method does; the row scan has no verdict).
    bool judged = false;
    /// The verdict: whether the angles can be trusted; always true for a method that does not judge.
    bool ok = true;
    /// Why the frame was flagged (short English text without line breaks; empty when ok).
    std::string reason;
};

/// One way of measuring the frames of a video. The movie analysis, the window and the batch analyser
/// use a method through this interface alone; each method folder holds one implementation
/// (ClassicMethod, AutomaticMethod), and the settings it measures with are given when it is made.
///
/// A method may keep working data between frames to save time, but a frame's result never depends on
/// which frames it measured before. A data file's row may depend on the frames around it (the automatic
/// method judges the contact lines' motion from them): such a method gives its rows late (takeRows,
/// finishRows). Not thread-safe: one method object per thread.
class FrameMethod {
public:
    virtual ~FrameMethod() = default;

    /// Which method this is.
    virtual Method method() const = 0;

    /// The data file's header for a video: every line ends in a line feed; `videoName` is the video's
    /// file name as the first line gives it (headerVideoName).
    virtual std::string dataHeader(const std::string& videoName) const = 0;

    /// Whether the method's settings can work on frames of `frameSize` pixels at all (a base row below
    /// the frame, a region of interest or a surface line outside it cannot): asked before any frame of a
    /// video is read, so that such a setting is said as what it is, never as a frame that failed.
    /// @return a failure that names the setting ("the region of interest 400,300,100,100 lies outside
    ///         the 320 x 240 frame")
    virtual Status checkFrameSize(cv::Size frameSize) const = 0;

    /// Measures one decoded frame.
    /// @param frame    the frame (8 bits per channel: BGR, BGRA or grey)
    /// @param frameId  the frame's identity (FrameSource::frameId(): the same non-zero id is the same
    ///                 decoded frame); 0 when unknown. Only used to reuse work, never to change a result.
    /// @return a failure only for a frame that cannot be measured at all (empty, of another type, or one
    ///         that the method's settings do not fit); a frame measured without a result is a success
    ///         whose result says so
    virtual Status measure(const cv::Mat& frame, long frameId) = 0;

    /// The last measurement as a row of the data file for frame number `frameNumber` (from 1), ending
    /// in a line feed: what this frame alone gives (the automatic method's motion columns read nan).
    virtual std::string dataRow(int frameNumber) const = 0;

    /// The data file's rows that the last measurement completes, in order, each ending in a line feed,
    /// when the frames of a video are measured one after another and `frameNumber` (1, 2, 3, ...) is the
    /// last one's number. A method whose rows need later frames holds rows back (at most a window of
    /// frames) and gives them when those frames are measured; the rest comes from finishRows(). By
    /// default the last measurement's row at once (dataRow).
    virtual std::string takeRows(int frameNumber) { return dataRow(frameNumber); }

    /// The rows still held back, once no further frame will be measured (the video's end, or a frame that
    /// cannot be read), judged from the frames there are; the next frame starts a new video. Empty for a
    /// method that holds nothing back.
    virtual std::string finishRows() { return {}; }

    /// A method of the same settings that measures frames on a thread of its own, for a movie analysis
    /// that measures several frames at once: only for a method whose result for a frame depends on that
    /// frame alone. nullptr (the default) where frames are measured one after another only.
    virtual std::unique_ptr<FrameMethod> worker() const { return nullptr; }

    /// Takes the last measurement of `worker` (made by this method's worker()) for this method's own, as
    /// if measure() had measured that frame here; `worker` is left without one.
    virtual void adopt(FrameMethod& worker) { (void)worker; }

    /// The last measurement's angles and verdict.
    virtual FrameResult result() const = 0;

    /// The last measured frame with its measurement drawn on it, for the window's view: CV_8UC3 of the
    /// frame's size (empty before the first measurement). Made on demand; valid until the next call of
    /// measure() or annotated(), and only while the measured frame is alive.
    virtual const cv::Mat& annotated() = 0;
};

}  // namespace meniskor
