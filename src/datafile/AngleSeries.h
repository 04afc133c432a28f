#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace meniskor {

/// What a contact line does in a frame, judged from its motion over the frames around it.
enum class LinePhase : unsigned char {
    Unknown,    ///< not judged (too few contact points measured around the frame)
    Pinned,     ///< it stays where it is
    Advancing,  ///< it moves outwards: the drop spreads on that side
    Receding,   ///< it moves inwards: the drop withdraws on that side
};

/// A phase's name as the data file writes it: "pinned", "advancing", "receding", or "nan" for Unknown.
inline const char* linePhaseName(LinePhase phase) {
    switch (phase) {
        case LinePhase::Pinned: return "pinned";
        case LinePhase::Advancing: return "advancing";
        case LinePhase::Receding: return "receding";
        case LinePhase::Unknown: break;
    }
    return "nan";
}

/// The contact angles of one video against the frame number: what a data file holds, what an analysis
/// produces frame by frame, and what the angle plot shows. The vectors `frames`, `left` and `right` have
/// one entry per measured frame; `ok` and `reasons` are either empty or of the same length.
struct AngleSeries {
    /// The video's file name as the data file's first line gives it (UTF-8); empty when unknown.
    std::string videoName;
    /// The measuring method that the data file's header names ("auto"); empty for the classic file,
    /// whose header names none.
    std::string method;
    /// The video's frame rate in frames per second, > 0 when known; 0 when unknown (a data file does not
    /// hold it: whoever knows the video sets it).
    double framesPerSecond = 0.0;
    /// Frame numbers, from 1 (0 is accepted as a frame number too), strictly increasing.
    std::vector<int> frames;
    /// The left and right contact angles of each frame in degrees; NaN (or any non-finite value) where
    /// that side has no angle. Such points are gaps in the plot.
    std::vector<double> left, right;
    /// Whether each frame's measurement passed the automatic method's checks (false: flagged). Empty when
    /// the data has no such judgement (the classic method).
    std::vector<bool> ok;
    /// Why each frame was flagged, free text ("fit residual high"); empty strings for frames without a
    /// reason. Empty when the data has no reasons.
    std::vector<std::string> reasons;

    /// The automatic data file's drop size and contact-line motion, each read from its column (base,
    /// volume, left_position, right_position, left_phase, right_phase): one entry per frame when the file
    /// has the column, empty otherwise. Lengths in `lengthUnit`, volumes in `volumeUnit`.
    std::vector<double> base, volume, leftPosition, rightPosition;
    std::vector<LinePhase> leftPhase, rightPhase;
    /// The units of the lengths and of the volume as the header's "# units =" line gives them for the
    /// base and volume columns ("mm", "uL"; "px", "px^3"); empty when the file does not say.
    std::string lengthUnit, volumeUnit;
    /// The header's "# scale =" value ("52.3 px/mm (given)", "none: lengths in pixels"); empty when the
    /// file has none.
    std::string scale;

    /// The number of frames in the series.
    size_t size() const { return frames.size(); }
    bool empty() const { return frames.empty(); }
    /// Whether the series carries an ok/flagged judgement for each frame.
    bool hasFlags() const { return !ok.empty(); }
    /// Whether the frame at `index` (0 to size()-1) was flagged; false when the series has no flags.
    bool flagged(size_t index) const { return hasFlags() && !ok[index]; }
    /// The time of a frame in seconds since frame 1 ((frame - 1) / framesPerSecond); meaningful only when
    /// framesPerSecond > 0.
    double secondsOf(double frame) const { return (frame - 1.0) / framesPerSecond; }

    /// Adds a frame without a judgement (the classic method). `frame` must be larger than the last.
    void append(int frame, double leftAngle, double rightAngle) {
        frames.push_back(frame);
        left.push_back(leftAngle);
        right.push_back(rightAngle);
    }
    /// Adds a frame with the automatic method's judgement and its reason. One series uses one form of
    /// append() throughout.
    void append(int frame, double leftAngle, double rightAngle, bool frameOk, std::string reason) {
        append(frame, leftAngle, rightAngle);
        ok.push_back(frameOk);
        reasons.push_back(std::move(reason));
    }
};

}  // namespace meniskor
