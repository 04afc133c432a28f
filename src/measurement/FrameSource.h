#pragma once

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <memory>
#include <string>

namespace meniskor {

/// What the video capture reports about an open video, truncated toward zero and clamped to 0 to
/// INT_MAX (a backend may report a negative, huge or not-a-number value).
struct VideoInfo {
    int width = 0;       ///< frame width in pixels
    int height = 0;      ///< frame height in pixels
    int frameCount = 0;  ///< number of frames; may be 0 for a stream that does not know it
};

/// Converts a value that the capture reports into an int: truncated toward zero, NaN and negatives to
/// 0, values beyond INT_MAX to INT_MAX.
int captureValueToInt(double value);

/// Ranges and start values of the five sliders for a freshly opened video. Every range is non-empty
/// (minimum <= maximum), whatever the video reports.
struct SliderSetup {
    int frameMax = 1;           ///< frame slider: 1 to frameMax, starts at 1
    int fitRowsMax = 1;         ///< fit-rows slider: 1 to fitRowsMax
    int fitRowsValue = 1;       ///< min(height, 80), at least 1
    int baseMax = 0;            ///< both base sliders: 0 to baseMax
    int baseValue = 0;          ///< height / 2, within 0 to baseMax
};

/// The slider setup for a video: frames 1 to frameCount, fit rows 1 to height starting at min(height,
/// 80), base rows 0 to height - 1 starting at height / 2; a frame count below 1 or a height of 0 gives
/// the ranges 1 to 1 and 0 to 0 instead of inverted ones.
SliderSetup slidersForVideo(const VideoInfo& info);

/// A video capture that decodes only what it must.
///
/// frame(i) returns the decoded frame with the zero-based index i. Asking for the frame that was
/// decoded last returns it again without decoding; asking for the frame right after it reads on
/// without seeking; any other index seeks first. The decoded frame's buffer is reused from call to
/// call.
class FrameSource {
public:
    FrameSource();
    FrameSource(FrameSource&&) noexcept;
    FrameSource& operator=(FrameSource&&) noexcept;
    ~FrameSource();

    /// Opens a video (a narrow path in the process locale's encoding) in place of the current one.
    /// On failure the source stays as it was, the current video still open.
    bool open(const std::string& path);
    void close();
    bool isOpened() const { return capture_ && capture_->isOpened(); }
    /// The video's size and frame count as reported when it was opened.
    const VideoInfo& info() const { return info_; }

    /// The frame with the zero-based index `index`, or nullptr when it cannot be read (no video open, a
    /// negative index, past the last frame, a damaged frame). The pointer is valid until the next call
    /// of frame(), open() or close().
    const cv::Mat* frame(int index);

    /// Decodes the frame with the zero-based index `index` into `out` (its buffer reused), seeking only
    /// when the capture is not positioned there; the kept frame of frame() is forgotten.
    /// @return false when the frame cannot be read
    bool read(int index, cv::Mat& out);

    /// Number of seeks and of decoded frames since the video was opened (for tests and benchmarks).
    long seekCount() const { return seeks_; }
    long decodeCount() const { return decodes_; }

private:
    std::unique_ptr<cv::VideoCapture> capture_;
    VideoInfo info_;
    cv::Mat frame_;
    int frameIndex_ = -1;  // index of the frame held in frame_, -1 for none
    int position_ = 0;     // index of the frame that the next read delivers, -1 when unknown
    long seeks_ = 0;
    long decodes_ = 0;
};

}  // namespace meniskor
