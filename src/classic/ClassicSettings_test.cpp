/*
 * Checks the setting ranges, the load defaults and the wording of range failures with tables of
 * small cases. The first test feeds the defaults back into the check, so ranges and defaults
 * cannot drift apart unnoticed; the second compares whole messages, so a change of wording fails
 * it too.
 */
#include "classic/ClassicSettings.h"

#include <gtest/gtest.h>

namespace {

using meniskor::ClassicSettings;
using meniskor::VideoInfo;

TEST(Settings, RangesAndLoadDefaultsFollowTheVideoWithoutInvertedRanges) {
    struct Case {
        VideoInfo video;
        // Expected values: 481 rows give a last base row of 480 and a default base row of 481 / 2
        // = 240.
        int frameMax, fitRowsMax, fitRows, baseMax, base;
    } cases[] = {
        {{640, 480, 60}, 60, 480, 80, 479, 240},
        {{640, 481, 10}, 10, 481, 80, 480, 240},  // odd height
        {{200, 50, 1}, 1, 50, 50, 49, 25},        // lower than 80 rows
        {{640, 480, 0}, 1, 480, 80, 479, 240},    // no frame count
        {{640, 0, 5}, 5, 1, 1, 0, 0},             // no height
        {{640, 1, 5}, 5, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const meniskor::SettingRanges r = meniskor::settingRangesFor(c.video);
        const ClassicSettings s = meniskor::defaultSettingsFor(c.video);
        EXPECT_EQ(r.frameMax, c.frameMax);
        EXPECT_EQ(r.thresholdMax, 255);
        EXPECT_EQ(r.fitRowsMax, c.fitRowsMax);
        EXPECT_EQ(r.baseMax, c.baseMax);
        EXPECT_EQ(s.threshold, meniskor::kDefaultThreshold);
        EXPECT_EQ(s.fitRows, c.fitRows);
        EXPECT_EQ(s.baseLeft, c.base);
        EXPECT_EQ(s.baseRight, c.base);
        EXPECT_TRUE(meniskor::checkSettings(s, c.video)) << "the defaults lie in the ranges";
    }
}

TEST(Settings, CheckNamesTheFirstSettingOutsideItsRange) {
    // A height of 240 allows base rows 0 to 239 but fit rows 1 to 240.
    const VideoInfo video{320, 240, 5};
    // Each case puts one setting a single step outside its range and keeps the others valid, so
    // the message can only come from that setting.
    const struct {
        ClassicSettings settings;
        const char* reason;
    } cases[] = {
        {{256, 10, 100, 100}, "the threshold must lie between 0 and 255 for this video, not 256"},
        {{110, 10, 240, 100}, "the left base row must lie between 0 and 239 for this video, not 240"},
        {{110, 10, 100, -1}, "the right base row must lie between 0 and 239 for this video, not -1"},
        {{110, 0, 100, 100}, "the number of fit rows must lie between 1 and 240 for this video, not 0"},
        {{110, 241, 100, 100}, "the number of fit rows must lie between 1 and 240 for this video, not 241"},
    };
    for (const auto& c : cases) EXPECT_EQ(meniskor::checkSettings(c.settings, video).reason(), c.reason);
}

}  // namespace
