/*
 * Checks the mapping from columns and heights to plot pixels, and the dots and curve built with
 * it, against hand-computed pixels. The mapping cases construct ProfilePlotMapping directly, while
 * the plot cases use traced() to fill a SideMeasurement by hand, so no image is scanned and no fit
 * is run.
 */
#include "classic/ProfilePlot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using meniskor::ProfilePlotMapping;

TEST(ProfilePlotMapping, SpansTheColumnsAndStepsWholePixelsPerRow) {
    // A span of 20 columns over 100 px gives 5 px per column, and 240 / 3 gives 80 px per row.
    const ProfilePlotMapping map({100, 110, 120}, 3, cv::Size(100, 240));
    EXPECT_EQ(map.columnMin(), 100);
    EXPECT_EQ(map.columnMax(), 120);
    EXPECT_EQ(map.map(100, 0), cv::Point(0, 240));   // smallest column, height 0: bottom-left corner
    EXPECT_EQ(map.map(120, 2), cv::Point(100, 80));  // largest column on the right border, 80 px per row
    EXPECT_EQ(map.map(105, 1), cv::Point(25, 160));
    EXPECT_EQ(map.map(90, 0), cv::Point(-50, 240));  // a fitted column outside: outside the plot
}

TEST(ProfilePlotMapping, RowsThatDoNotDivideTheHeightLeaveABandAbove) {
    const ProfilePlotMapping map({1, 2}, 7, cv::Size(100, 240));  // 240 / 7 = 34 px per row
    EXPECT_EQ(map.map(1, 6), cv::Point(0, 240 - 34 * 6));
}

TEST(ProfilePlotMapping, MoreRowsThanPixelsPutEverythingOnTheBottomBorder) {
    // 240 / 500 is 0 in integer division, so the height has no effect on y.
    const ProfilePlotMapping map({1, 2, 3}, 500, cv::Size(100, 240));
    for (int k : {0, 100, 499}) EXPECT_EQ(map.map(2, k).y, 240);
}

TEST(ProfilePlotMapping, EqualColumnsGoOnTheCentreLine) {
    const ProfilePlotMapping map({150, 150, 150}, 3, cv::Size(100, 240));
    EXPECT_EQ(map.map(150, 0), cv::Point(50, 240));
    EXPECT_EQ(map.map(160, 1).x, 50);
    const ProfilePlotMapping none({}, 3, cv::Size(100, 240));
    EXPECT_EQ(none.map(150, 0).x, 50);
}

TEST(ProfilePlotMapping, HugeAndNonFiniteValuesStayInRange) {
    const ProfilePlotMapping map({100, 101}, 3, cv::Size(100, 240));
    EXPECT_EQ(map.map(1e300, 0).x, ProfilePlotMapping::kPlotCoordinateLimit);
    EXPECT_EQ(map.map(-1e300, 0).x, -ProfilePlotMapping::kPlotCoordinateLimit);
    EXPECT_EQ(map.map(std::nan(""), 0).x, 50);
}

// The coefficients stay 0 here, so the fitted column equals contactX at every height until a test
// sets them.
meniskor::SideMeasurement traced(std::vector<double> heights, std::vector<double> columns, int rows) {
    meniskor::SideMeasurement side;
    side.fitRows = rows;
    side.heights = std::move(heights);
    side.columns = std::move(columns);
    side.contactX = side.columns.empty() ? std::nan("") : side.columns.front();
    return side;
}

TEST(MakeProfilePlot, DotsForTracedRowsAndACurveOverTheirHeights) {
    auto side = traced({0, 1, 3}, {100, 101, 103}, 4);
    // The fit passes column 102 at height 2, which has no dot; at 10 px per column and per row it
    // becomes the curve point (20, 20).
    side.coefficients[1] = 1.0;  // column = contact + h
    meniskor::ProfilePlot plot;
    meniskor::makeProfilePlot(side, cv::Size(30, 40), plot);
    EXPECT_EQ(plot.dots, (std::vector<cv::Point>{{0, 40}, {10, 30}, {30, 10}}));
    EXPECT_EQ(plot.curve, (std::vector<cv::Point>{{0, 40}, {10, 30}, {20, 20}, {30, 10}}));
}

TEST(MakeProfilePlot, OneRowIsOneDotAndNoCurve) {
    meniskor::ProfilePlot plot;
    meniskor::makeProfilePlot(traced({0}, {120}, 1), cv::Size(100, 240), plot);
    EXPECT_EQ(plot.dots.size(), 1u);
    EXPECT_TRUE(plot.curve.empty());
    // Reusing the plot shows that a side without edges also removes the dot of the previous call.
    meniskor::makeProfilePlot(traced({}, {}, 5), cv::Size(100, 240), plot);
    EXPECT_TRUE(plot.dots.empty());
    EXPECT_TRUE(plot.curve.empty());
}

}  // namespace
