#pragma once

#include <string>

#include "core/ScanMargin.h"  // kScanMargin, the row scan's margin
#include "core/Status.h"
#include "video/VideoInfo.h"

namespace meniskor {

/// The grey-level threshold that every load sets, 0 to 255.
constexpr int kDefaultThreshold = 110;
/// The number of fit rows that a load sets, unless the frame is lower.
constexpr int kDefaultFitRows = 80;

/// The settings of the row-scan measurement: the frame is equalised and thresholded, each side of the
/// drop traced over `fitRows` rows above its base row and fitted by a parabola. One struct is read from
/// the sliders (or the command line) once per measurement or per run and handed to the core.
struct ClassicSettings {
    int threshold = kDefaultThreshold;  ///< grey-level threshold on the equalised frame, 0 to 255
    int fitRows = 1;                    ///< n: rows traced above each base row and points fitted per side, at least 1
    int baseLeft = 0;                   ///< bL: image row of the base line at the drop's left end (row 0 is the top)
    int baseRight = 0;                  ///< bR: image row of the base line at the drop's right end
};

/// The ranges of the settings for a video. Every range holds at least one value, whatever the video
/// reports: a frame count below 1 gives frames 1 to 1, a height of 0 rows 0 to 0 and fit rows 1 to 1.
struct SettingRanges {
    int frameMax = 1;        ///< frames 1 to frameMax
    int thresholdMax = 255;  ///< threshold 0 to thresholdMax
    int fitRowsMax = 1;      ///< fit rows 1 to fitRowsMax (the height)
    int baseMax = 0;         ///< base rows 0 to baseMax (the height - 1)
};

/// The ranges of the settings for a video.
SettingRanges settingRangesFor(const VideoInfo& video);

/// The settings that a load gives: threshold kDefaultThreshold, fit rows the smaller of the height and
/// kDefaultFitRows (at least 1), both base rows height / 2.
ClassicSettings defaultSettingsFor(const VideoInfo& video);

/// Checks that every setting lies in its range for the video; the failure names the first that does
/// not ("the left base row must lie between 0 and 239 for this video, not 240").
Status checkSettings(const ClassicSettings& settings, const VideoInfo& video);

}  // namespace meniskor
