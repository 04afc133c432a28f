#include "automatic/SettingDrag.h"

#include <gtest/gtest.h>

namespace {

using meniskor::AutomaticSettings;
using meniskor::DrawnSetting;
using meniskor::SettingDrag;
using meniskor::SurfaceLine;

// A 640x480 frame at half size on a 320x300 view: from view row 30 to 270.
const cv::Size kFrame(640, 480);
const meniskor::ViewTransform kView = meniskor::letterbox(kFrame, {320, 300});

/// Presses at `from`, moves through `path` and returns the drag (which must start).
SettingDrag dragged(DrawnSetting what, cv::Point2d from, std::vector<cv::Point2d> path,
                    const AutomaticSettings& current = {}) {
    std::optional<SettingDrag> drag = SettingDrag::begin(what, from, kView, kFrame, current);
    EXPECT_TRUE(drag);
    if (!drag) return *SettingDrag::begin(what, {160, 150}, kView, kFrame, {});
    for (const cv::Point2d& p : path) drag->moveTo(p);
    return *drag;
}

bool sameLine(const std::optional<SurfaceLine>& a, const SurfaceLine& b) { return a && a->p1 == b.p1 && a->p2 == b.p2; }

TEST(SettingDrag, DrawsASurfaceLineInFramePixelsToHalfAPixel) {
    const SettingDrag drag = dragged(DrawnSetting::SurfaceLine, {10.3, 130.1}, {{100, 140}, {300.2, 135.4}});
    EXPECT_TRUE(drag.moved());
    EXPECT_TRUE(sameLine(drag.surfaceLine(), {{20.5, 200}, {600.5, 211}}));
    AutomaticSettings current;
    current.roi = cv::Rect(1, 2, 3, 4);
    const AutomaticSettings applied = drag.appliedTo(current);
    EXPECT_TRUE(sameLine(applied.surface, {{20.5, 200}, {600.5, 211}}));
    EXPECT_EQ(applied.roi, current.roi);  // the region stays
}

TEST(SettingDrag, WhatIsNoLineOrNoDragChangesNothing) {
    AutomaticSettings current;
    current.surface = SurfaceLine{{0, 300}, {640, 300}};
    const struct {
        const char* what;
        cv::Point2d from;
        std::vector<cv::Point2d> path;
        bool moved;
    } cases[] = {
        {"a click", {100, 100}, {{101, 101}}, false},
        {"steeper than 60 degrees", {100, 50}, {{120, 200}}, true},
        {"to the same point again", {100, 100}, {{150, 100}, {100, 100}}, true},
    };
    for (const auto& c : cases) {
        const SettingDrag drag = dragged(DrawnSetting::SurfaceLine, c.from, c.path, current);
        EXPECT_EQ(drag.moved(), c.moved) << c.what;
        EXPECT_FALSE(drag.surfaceLine()) << c.what;
        EXPECT_TRUE(sameLine(drag.appliedTo(current).surface, *current.surface)) << c.what;
    }
}

TEST(SettingDrag, TakesTheNearestEndAndKeepsTheOther) {
    AutomaticSettings current;
    current.surface = SurfaceLine{{40, 400}, {600, 410}};  // on the view (20, 230) and (300, 235)
    // Near the right end: it moves, the left end stays.
    SettingDrag drag = dragged(DrawnSetting::SurfaceLine, {305, 231}, {{305, 220}}, current);
    EXPECT_TRUE(drag.movesAnEnd());
    EXPECT_EQ(drag.fixedPoint(), cv::Point2d(40, 400));
    EXPECT_TRUE(sameLine(drag.surfaceLine(), {{40, 400}, {610, 380}}));
    // Just beyond the grab distance: a new line from there.
    drag = dragged(DrawnSetting::SurfaceLine, {20, 239}, {{100, 239}}, current);
    EXPECT_FALSE(drag.movesAnEnd());
    EXPECT_TRUE(sameLine(drag.surfaceLine(), {{40, 418}, {200, 418}}));
}

TEST(SettingDrag, PointsStayInsideTheFrameAndNothingStartsOffIt) {
    // A press in the bar above the frame starts nothing.
    EXPECT_FALSE(SettingDrag::begin(DrawnSetting::SurfaceLine, {100, 20}, kView, kFrame, {}));
    EXPECT_FALSE(SettingDrag::begin(DrawnSetting::Region, {100, 290}, kView, kFrame, {}));
    // A drag that leaves the frame ends on its border.
    const SettingDrag drag = dragged(DrawnSetting::SurfaceLine, {100, 200}, {{-50, 210}});
    EXPECT_TRUE(sameLine(drag.surfaceLine(), {{200, 340}, {0, 360}}));
    const SettingDrag region = dragged(DrawnSetting::Region, {200, 100}, {{400, 400}});
    EXPECT_EQ(region.region(), cv::Rect(400, 140, 240, 340));
}

TEST(SettingDrag, DrawsARegionOfWholePixelsFromAnyCornerAndMovesACorner) {
    // Drawn from bottom right to top left: the pixels the rectangle touches.
    SettingDrag drag = dragged(DrawnSetting::Region, {200.2, 130.3}, {{150, 100}, {50.3, 60.6}});
    EXPECT_EQ(drag.region(), cv::Rect(100, 61, 301, 140));
    AutomaticSettings current;
    current.roi = cv::Rect(100, 60, 300, 140);  // corners on the view (50, 60) and (200, 130)
    current.surface = SurfaceLine{{0, 300}, {640, 300}};
    // The top right corner moves; the bottom left one stays.
    drag = dragged(DrawnSetting::Region, {198, 62}, {{250, 40}}, current);
    EXPECT_EQ(drag.fixedPoint(), cv::Point2d(100, 200));
    const AutomaticSettings applied = drag.appliedTo(current);
    EXPECT_EQ(applied.roi, cv::Rect(100, 20, 400, 180));
    EXPECT_TRUE(sameLine(applied.surface, *current.surface));
    // A click keeps the region.
    drag = dragged(DrawnSetting::Region, {100, 100}, {});
    EXPECT_FALSE(drag.region());
    EXPECT_EQ(drag.appliedTo(current).roi, current.roi);
}

}  // namespace
