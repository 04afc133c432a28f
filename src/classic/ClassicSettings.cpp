/*
 * Derives the setting ranges, the load defaults and the range check from what a video reports
 * about itself. The check and the default base rows take their limits from settingRangesFor, so a
 * change there reaches both.
 */
#include "classic/ClassicSettings.h"

#include <algorithm>

namespace meniskor {

SettingRanges settingRangesFor(const VideoInfo& video) {
    SettingRanges r;
    // A negative height counts as 0.
    const int height = std::max(video.height, 0);
    r.frameMax = std::max(video.frameCount, 1);
    r.fitRowsMax = std::max(height, 1);
    r.baseMax = std::max(height - 1, 0);
    return r;
}

ClassicSettings defaultSettingsFor(const VideoInfo& video) {
    const SettingRanges ranges = settingRangesFor(video);
    ClassicSettings s;
    s.threshold = kDefaultThreshold;
    // A height of 480 gives 80 fit rows, 50 gives 50, and 0 or less gives 1.
    s.fitRows = std::clamp(video.height, 1, kDefaultFitRows);
    s.baseLeft = s.baseRight = std::min(std::max(video.height, 0) / 2, ranges.baseMax);
    return s;
}

Status checkSettings(const ClassicSettings& s, const VideoInfo& video) {
    const SettingRanges r = settingRangesFor(video);
    // The order of this table decides which setting is named when several are out of range.
    const struct {
        const char* what;
        int value, minimum, maximum;
    } checks[] = {{"the threshold", s.threshold, 0, r.thresholdMax},
                  {"the left base row", s.baseLeft, 0, r.baseMax},
                  {"the right base row", s.baseRight, 0, r.baseMax},
                  {"the number of fit rows", s.fitRows, 1, r.fitRowsMax}};
    for (const auto& c : checks)
        if (c.value < c.minimum || c.value > c.maximum)
            return Status::failure(std::string(c.what) + " must lie between " + std::to_string(c.minimum) + " and " +
                                   std::to_string(c.maximum) + " for this video, not " + std::to_string(c.value));
    return {};
}

}  // namespace meniskor
