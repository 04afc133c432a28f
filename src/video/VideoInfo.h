#pragma once

namespace meniskor {

/// What the video capture reports about an open video, truncated toward zero and clamped to 0 to
/// INT_MAX (a backend may report a negative, huge or not-a-number value).
struct VideoInfo {
    int width = 0;                 ///< frame width in pixels
    int height = 0;                ///< frame height in pixels
    int frameCount = 0;            ///< number of frames; an estimate, 0 for a stream that does not know it
    double framesPerSecond = 0.0;  ///< frame rate, 0 when the video does not report one
};

/// Converts a value that the capture reports into an int: truncated toward zero, NaN and negatives to
/// 0, values beyond INT_MAX to INT_MAX.
int captureValueToInt(double value);

}  // namespace meniskor
