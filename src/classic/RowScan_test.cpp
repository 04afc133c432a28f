/*
 * Exercises the row scan and its angles on small synthetic images whose edges are known exactly.
 * drop() paints a dark band from two column functions, measureDrop traces it, and the tests
 * compare edges, contact columns, fitted columns and angles. Other tests use black, white or
 * sparsely marked images to probe the scan ranges, missing rows and bands that leave the image.
 * contactAngleFromSlope is also checked on its own.
 */
#include "classic/RowScan.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using meniskor::ClassicSettings;
using meniskor::contactAngleFromSlope;
using meniskor::DropMeasurement;
using meniskor::kVerticalTangentAngle;
using meniskor::measureDrop;
using meniskor::Side;

/// A white image with a dark band in rows base-rows to base-1: in the row at height k the dark run
/// goes from left(k) to right(k).
cv::Mat drop(int width, int height, int base, int rows, const std::function<int(int)>& left,
             const std::function<int(int)>& right) {
    cv::Mat image(height, width, CV_8UC1, cv::Scalar(255));
    for (int k = 0; k < rows; ++k) {
        const int row = base - 1 - k;
        if (row < 0 || row >= height) continue;
        // The run is clamped to the image's columns, so an outline may lean past a border without
        // a write outside the matrix.
        for (int x = std::max(left(k), 0); x <= std::min(right(k), width - 1); ++x) image.at<unsigned char>(row, x) = 0;
    }
    return image;
}

TEST(ContactAngleFromSlope, FollowsTheSideAndTheSignOfTheSlope) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Side side;
        double slope, angle;
    } cases[] = {
        {Side::Left, 1.0, 45.0},
        {Side::Left, -1.0, 135.0},
        {Side::Right, -1.0, 45.0},
        {Side::Right, 1.0, 135.0},
        {Side::Left, std::sqrt(3.0), 30.0},
        {Side::Right, -std::sqrt(3.0), 30.0},
        {Side::Left, -1 / std::sqrt(3.0), 120.0},
        {Side::Right, 1e-12, 180.0 - 90.0},
    };
    // The tolerance of 1e-5 is wider than the shift of about 1e-7 degrees that the 8-decimal π
    // causes, so round angles can serve as expected values.
    for (const Case& c : cases) EXPECT_NEAR(contactAngleFromSlope(c.side, c.slope), c.angle, 1e-5) << c.slope;
    // A zero slope of either sign is the vertical tangent, just above 90, on both sides.
    for (Side side : {Side::Left, Side::Right})
        for (double zero : {0.0, -0.0}) EXPECT_EQ(contactAngleFromSlope(side, zero), kVerticalTangentAngle);
    EXPECT_GT(kVerticalTangentAngle, 90.0);
    EXPECT_NEAR(kVerticalTangentAngle, 90.0000001, 1e-8);
    // Exact equality holds because the constant is computed with the same operations in the same
    // order.
    EXPECT_EQ(kVerticalTangentAngle, std::atan(inf) * 180.0 / 3.14159265);
    EXPECT_TRUE(std::isnan(contactAngleFromSlope(Side::Left, std::nan(""))));
}

// One outline for the parameterised test, with the angles that follow from its steps. The name
// becomes part of the test's name, so it may hold only letters, digits and underscores.
struct ShapeCase {
    const char* name;
    int leftStep, rightStep;  // columns the edge moves per row upwards: + to the right
    double leftAngle, rightAngle;
};

class TraceShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(TraceShape, GivesTheAnglesOfTheOutline) {
    const ShapeCase& c = GetParam();
    // Height 0 is row 149. Thirty rows are painted but only 20 traced, so the band stays within
    // the shape.
    const cv::Mat image = drop(
        400, 200, 150, 30, [&](int k) { return 120 + c.leftStep * k; }, [&](int k) { return 280 + c.rightStep * k; });
    DropMeasurement m;
    measureDrop(image, ClassicSettings{meniskor::kDefaultThreshold, 20, 150, 150}, m);
    // These two assertions stop the test on a wrong size, because the loop below indexes 20
    // elements.
    ASSERT_EQ(m.left.columns.size(), 20u);
    ASSERT_EQ(m.right.columns.size(), 20u);
    EXPECT_EQ(m.left.contactX, 120);
    EXPECT_EQ(m.right.contactX, 280);
    EXPECT_NEAR(m.left.angle, c.leftAngle, 1e-6);
    EXPECT_NEAR(m.right.angle, c.rightAngle, 1e-6);
    EXPECT_GT(m.left.angle, 0.0);
    EXPECT_GT(m.right.angle, 0.0);
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(m.left.heights[k], k);
        EXPECT_NEAR(m.left.fittedColumn(k), 120 + c.leftStep * k, 1e-6);
        EXPECT_NEAR(m.right.fittedColumn(k), 280 + c.rightStep * k, 1e-6);
    }
}

// In the leaning case both edges move 2 columns to the right per row, so the left angle is
// atan(1/2), about 26.57 degrees, and the right one its supplement, about 153.43.
INSTANTIATE_TEST_SUITE_P(Shapes, TraceShape,
                         ::testing::Values(ShapeCase{"narrowing", 1, -1, 45.0, 45.0},
                                           ShapeCase{"bulging", -1, 1, 135.0, 135.0},
                                           ShapeCase{"vertical", 0, 0, kVerticalTangentAngle, kVerticalTangentAngle},
                                           ShapeCase{"leaning", 2, 2, std::atan(0.5) * 180 / 3.14159265,
                                                     180 - std::atan(0.5) * 180 / 3.14159265}),
                         [](const auto& info) { return std::string(info.param.name); });

// One or two points leave the parabola's normal matrix singular, so the fit returns slope 0 and
// the painted lean of 3 and -5 columns per row does not show in the angles.
TEST(Trace, OneOrTwoRowsGiveTheVerticalTangent) {
    const cv::Mat image = drop(
        400, 200, 150, 30, [](int k) { return 120 + 3 * k; }, [](int k) { return 280 - 5 * k; });
    for (int rows : {1, 2}) {
        DropMeasurement m;
        measureDrop(image, ClassicSettings{meniskor::kDefaultThreshold, rows, 150, 150}, m);
        EXPECT_EQ(m.left.columns.size(), static_cast<size_t>(rows));
        EXPECT_EQ(m.left.angle, kVerticalTangentAngle);
        EXPECT_EQ(m.right.angle, kVerticalTangentAngle);
    }
}

// At width 300 the left scan covers columns 50 to 249 and the right scan 250 down to 51, so column
// 50 is seen only from the left and column 250 only from the right.
TEST(Trace, TheScanRangesAreNotMirrorImages) {
    const int width = 300;
    struct Case {
        int column;
        bool left, right;
    } cases[] = {{49, false, false},       {50, true, false},         {51, true, true},
                 {width - 51, true, true}, {width - 50, false, true}, {width - 49, false, false}};
    for (const Case& c : cases) {
        cv::Mat image(100, width, CV_8UC1, cv::Scalar(255));
        // Base row 50 with one traced row examines just row 49, where the single dark pixel lies.
        image.at<unsigned char>(49, c.column) = 0;
        DropMeasurement m;
        measureDrop(image, ClassicSettings{meniskor::kDefaultThreshold, 1, 50, 50}, m);
        EXPECT_EQ(m.left.hasEdge(), c.left) << c.column;
        EXPECT_EQ(m.right.hasEdge(), c.right) << c.column;
        // Without an edge contactX is NaN, which compares equal to nothing, so it is checked only
        // where an edge is expected.
        if (c.left) {
            EXPECT_EQ(m.left.contactX, c.column);
        }
        if (c.right) {
            EXPECT_EQ(m.right.contactX, c.column);
        }
    }
}

TEST(Trace, AnImageAHundredColumnsWideHasNoEdge) {
    // At width 100 the left range would run from 50 up to 49 and the right from 50 down to 51;
    // both are empty although every pixel is dark.
    for (int width : {100, 60, 1}) {
        const cv::Mat black(50, width, CV_8UC1, cv::Scalar(0));
        DropMeasurement m;
        measureDrop(black, ClassicSettings{meniskor::kDefaultThreshold, 10, 40, 40}, m);
        EXPECT_FALSE(m.left.hasEdge());
        EXPECT_FALSE(m.right.hasEdge());
    }
    // One column more and each side sees one column: the left 50, the right 51.
    const cv::Mat black(50, 101, CV_8UC1, cv::Scalar(0));
    DropMeasurement m;
    measureDrop(black, ClassicSettings{meniskor::kDefaultThreshold, 10, 40, 40}, m);
    EXPECT_EQ(m.left.contactX, 50);
    EXPECT_EQ(m.right.contactX, 51);
}

TEST(Trace, ASideWithoutAnyEdgeHasNoAngle) {
    const cv::Mat white(100, 300, CV_8UC1, cv::Scalar(255));
    DropMeasurement m;
    measureDrop(white, ClassicSettings{meniskor::kDefaultThreshold, 20, 60, 60}, m);
    EXPECT_FALSE(m.left.hasEdge());
    EXPECT_TRUE(std::isnan(m.left.angle));
    EXPECT_TRUE(std::isnan(m.right.angle));
    EXPECT_TRUE(std::isnan(m.left.contactX));
}

TEST(Trace, RowsWithoutAnEdgeAreLeftOutOfTheFit) {
    // The outline leans one column per row, but rows at heights 0 and 3 have no dark pixel.
    cv::Mat image = drop(
        400, 200, 150, 30, [](int k) { return 120 + k; }, [](int k) { return 280 - k; });
    // With base row 150, rows 149 and 146 are the heights 0 and 3.
    image.row(149).setTo(255);
    image.row(146).setTo(255);
    DropMeasurement m;
    measureDrop(image, ClassicSettings{meniskor::kDefaultThreshold, 10, 150, 150}, m);
    EXPECT_EQ(m.left.heights, (std::vector<double>{1, 2, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(m.left.contactX, 121);  // the lowest row with an edge
    EXPECT_NEAR(m.left.angle, 45.0, 1e-6);
    EXPECT_NEAR(m.right.angle, 45.0, 1e-6);
    // The fit extrapolates below its lowest point: height 0 has no edge, yet the line through the
    // other rows gives 120 there.
    EXPECT_NEAR(m.left.fittedColumn(0), 120.0, 1e-6);
}

TEST(Trace, BaseRowsOfTheTwoSidesTraceTheirOwnBands) {
    // Dark only in rows 10-19 left of the middle and rows 60-69 right of it.
    cv::Mat image(100, 300, CV_8UC1, cv::Scalar(255));
    image(cv::Rect(100, 10, 50, 10)).setTo(0);
    image(cv::Rect(160, 60, 50, 10)).setTo(0);
    DropMeasurement m;
    // Base rows 20 and 70 select rows 10-19 and 60-69. The left scan stops at the first block's
    // left border, 100, and the right scan at the second block's right border, 160 + 50 - 1 = 209.
    measureDrop(image, ClassicSettings{meniskor::kDefaultThreshold, 10, 20, 70}, m);
    EXPECT_EQ(m.left.columns, std::vector<double>(10, 100));
    EXPECT_EQ(m.right.columns, std::vector<double>(10, 209));
    // With the base rows swapped each side meets the other block, since a scan does not stop at
    // the middle: the left one reaches 160, the right one 149.
    measureDrop(image, ClassicSettings{meniskor::kDefaultThreshold, 10, 70, 20}, m);
    EXPECT_EQ(m.left.columns, std::vector<double>(10, 160));
    EXPECT_EQ(m.right.columns, std::vector<double>(10, 149));
}

TEST(Trace, RowsOutsideTheImageAreNeverRead) {
    const cv::Mat black(100, 300, CV_8UC1, cv::Scalar(0));
    DropMeasurement m;
    // The band reaches 15 rows above the top of the image.
    measureDrop(black, ClassicSettings{meniskor::kDefaultThreshold, 20, 5, 5}, m);
    EXPECT_EQ(m.left.heights, (std::vector<double>{0, 1, 2, 3, 4}));
    // A base row below a smaller decoded frame: only the rows inside are traced.
    measureDrop(black, ClassicSettings{meniskor::kDefaultThreshold, 30, 110, 0}, m);
    // Base row 110 puts heights 0 to 9 on rows 109 to 100, below the 100-row image. Tracing
    // therefore begins at height 10 (row 99) and ends at height 29 (row 80).
    ASSERT_EQ(m.left.heights.size(), 20u);
    EXPECT_EQ(m.left.heights.front(), 10);
    EXPECT_EQ(m.left.heights.back(), 29);
    // Base row 0 puts height 0 on row -1, so the right trace ends at once.
    EXPECT_FALSE(m.right.hasEdge());
    // A band of as many rows as the image is high on its last row.
    measureDrop(black, ClassicSettings{meniskor::kDefaultThreshold, 100, 99, 99}, m);
    // Height 98 is row 0 and height 99 would be row -1, so 99 of the 100 requested rows have an
    // edge.
    EXPECT_EQ(m.left.heights.size(), 99u);
}

}  // namespace
