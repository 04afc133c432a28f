#pragma once

#include <limits>
#include <string>

#include "datafile/AngleSeries.h"

namespace meniskor {

/// What a surface scientist reports for one video: how many frames were measured and trusted, the
/// advancing and receding contact angles of each side and their hysteresis, the mean base diameter and
/// volume, and the scale they are measured with.
struct VideoSummary {
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    std::string video;  ///< the video's file name, as the data file's first line gives it
    int frames = 0;     ///< rows of the data file
    int okFrames = 0;   ///< rows judged ok
    /// Per side (0 left, 1 right): the advancing angle, the median angle of the ok frames in which that
    /// side advances, and the receding angle likewise, degrees; NaN where there is no such frame.
    double advancing[2] = {kNaN, kNaN};
    double receding[2] = {kNaN, kNaN};
    /// Advancing minus receding angle per side, degrees; NaN where either is.
    double hysteresis[2] = {kNaN, kNaN};
    /// The ok frames in which each side advances, and recedes.
    int advancingFrames[2] = {0, 0};
    int recedingFrames[2] = {0, 0};
    /// The mean base diameter and volume of the ok frames where they were measured, in `lengthUnit` and
    /// `volumeUnit`; NaN where none was.
    double meanBase = kNaN;
    double meanVolume = kNaN;
    std::string lengthUnit, volumeUnit;  ///< as the data file gives them ("mm", "uL"; "px", "px^3")
    /// Pixels per millimetre (NaN without a scale) and the data file's description of the scale.
    double pxPerMm = kNaN;
    std::string scale;
};

/// The summary of an automatic data file read into `series` (the classic file has no verdicts or phases:
/// its angles then count as neither ok nor moving).
VideoSummary summarize(const AngleSeries& series);

/// The first line of a summary file: the columns' names, separated by commas, ending in a line feed:
/// video, frames, ok_frames, advancing_left, advancing_right, receding_left, receding_right,
/// hysteresis_left, hysteresis_right, advancing_frames_left, advancing_frames_right,
/// receding_frames_left, receding_frames_right, base_mean, base_unit, volume_mean, volume_unit, px_per_mm,
/// scale.
std::string summaryHeader();

/// One video's line of a summary file, ending in a line feed: CSV as the header names it; numbers with a
/// decimal point in every locale (angles, base and volume with 6 decimals, "nan" where not known); text
/// in double quotes where it holds a comma, a quote or a line break (a quote doubled).
std::string formatSummaryRow(const VideoSummary& summary);

}  // namespace meniskor
