/*
 * Compares coverage images with areas found independently: every pixel square is clipped by each
 * edge of a convex polygon, and the area left is what the pixel should hold. A table of polygons
 * inside, across and outside the borders runs through this check, in both orientations for some.
 * Two further tests take the sum of weighted shapes and polygons without area. Clipping by
 * half-planes works for convex shapes alone, so the table must not hold others.
 */
#include "synthetic/AreaCoverage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using meniskor::synthetic::AreaCoverage;
using meniskor::synthetic::signedArea;
using Polygon = std::vector<cv::Point2d>;

constexpr double kPi = 3.14159265358979323846;

/// The part of `polygon` on the left of the directed line a→b (x right, y down), by the textbook
/// clipping of a polygon against a half-plane.
Polygon clipAgainst(const Polygon& polygon, cv::Point2d a, cv::Point2d b, double sign) {
    // With `sign` 1 the result is positive below an edge that runs to the right: a = (0, 0), b =
    // (1, 0), p = (0, 1) gives 1. That is the inner side of a polygon with positive signedArea; -1
    // serves the other orientation.
    const auto side = [&](cv::Point2d p) { return sign * ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)); };
    Polygon out;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const cv::Point2d p = polygon[i], q = polygon[(i + 1) % polygon.size()];
        const double sp = side(p), sq = side(q);
        if (sp >= 0) out.push_back(p);
        // One of sp and sq is negative and the other is not, so the divisor cannot be zero. For sp
        // = 1, sq = -3 the cut lies a quarter of the way from p to q.
        if ((sp >= 0) != (sq >= 0)) out.push_back(p + (q - p) * (sp / (sp - sq)));
    }
    return out;
}

/// The exact area of pixel (col, row) inside a convex polygon: the pixel square clipped by every edge.
double pixelArea(const Polygon& convex, int col, int row) {
    Polygon square{
        {double(col), double(row)}, {col + 1.0, double(row)}, {col + 1.0, row + 1.0}, {double(col), row + 1.0}};
    const double sign = signedArea(convex) > 0 ? 1.0 : -1.0;
    for (size_t i = 0; i < convex.size() && !square.empty(); ++i)
        square = clipAgainst(square, convex[i], convex[(i + 1) % convex.size()], sign);
    return square.size() < 3 ? 0.0 : std::fabs(signedArea(square));
}

struct ConvexCase {
    const char* name;
    Polygon polygon;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConvexCase; failures then show the case's name instead of its bytes.
void PrintTo(const ConvexCase& c, std::ostream* os) { *os << c.name; }

// As y points down, growing angles run clockwise on the screen and signedArea is positive.
Polygon regular(int corners, cv::Point2d centre, double radius, double turn) {
    Polygon p;
    for (int k = 0; k < corners; ++k) {
        const double a = turn + 2 * kPi * k / corners;
        p.push_back(centre + radius * cv::Point2d(std::cos(a), std::sin(a)));
    }
    return p;
}

Polygon reversed(Polygon p) {
    std::reverse(p.begin(), p.end());
    return p;
}

class ConvexPolygon : public testing::TestWithParam<ConvexCase> {};

TEST_P(ConvexPolygon, EveryPixelGetsTheExactAreaItHasInside) {
    constexpr int kWidth = 12, kHeight = 9;
    const Polygon& polygon = GetParam().polygon;
    AreaCoverage coverage(kWidth, kHeight);
    // A weight other than 1 and a base other than 0 make a mix-up of the two, or a lost factor,
    // visible.
    coverage.addPolygon(polygon, 2.0);
    const cv::Mat image = coverage.image(10.0);
    ASSERT_EQ(image.size(), cv::Size(kWidth, kHeight));
    for (int row = 0; row < kHeight; ++row)
        for (int col = 0; col < kWidth; ++col)
            // Float output: 10 + 2 × area to about 1e-6.
            EXPECT_NEAR(image.at<float>(row, col), 10.0 + 2.0 * pixelArea(polygon, col, row), 4e-6)
                << "pixel " << col << ", " << row;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvexPolygon,
    testing::Values(ConvexCase{"rectangle", {{1.25, 0.5}, {3.5, 0.5}, {3.5, 2.75}, {1.25, 2.75}}},
                    ConvexCase{"rectangleOtherWay", reversed({{1.25, 0.5}, {3.5, 0.5}, {3.5, 2.75}, {1.25, 2.75}})},
                    ConvexCase{"insidePixel", {{4.2, 3.1}, {4.9, 3.3}, {4.4, 3.8}}},
                    ConvexCase{"slantedTriangle", {{0.3, 0.2}, {11.7, 3.9}, {2.1, 8.6}}},
                    ConvexCase{"heptagon", regular(7, {6.3, 4.4}, 3.7, 0.3)},
                    ConvexCase{"heptagonOtherWay", reversed(regular(7, {6.3, 4.4}, 3.7, 0.3))},
                    ConvexCase{"beyondEveryBorder", regular(5, {6.1, 4.2}, 9.0, 0.1)},
                    ConvexCase{"leftOfTheImage", {{-30.0, -5.0}, {-20.0, -5.0}, {-20.0, 20.0}, {-30.0, 20.0}}},
                    ConvexCase{"crossingTheLeftBorder", {{-3.3, 1.2}, {5.6, 2.9}, {-1.7, 7.4}}},
                    ConvexCase{"crossingTheRightBorder", {{9.4, -2.0}, {20.0, 3.3}, {10.2, 8.8}}},
                    ConvexCase{"thinSliver", {{0.0, 4.0}, {12.0, 4.05}, {12.0, 4.1}}}),
    [](const testing::TestParamInfo<ConvexCase>& info) { return std::string(info.param.name); });

// The sum equals weight times area because both shapes lie wholly inside the image. They do not
// overlap either: their centres are about 17.4 pixels apart, their radii add up to 14.5.
TEST(AreaCoverage, WeightedPolygonsAddUpAndTheirTotalIsTheirArea) {
    AreaCoverage coverage(40, 30);
    const Polygon big = regular(40, {20.2, 14.9}, 11.3, 0.05), small = regular(6, {5.5, 5.5}, 3.2, 0.2);
    coverage.addPolygon(big, -3.0);
    coverage.addPolygon(reversed(small), 5.0);
    const cv::Mat image = coverage.image(0.0);
    EXPECT_NEAR(cv::sum(image)[0], -3.0 * std::fabs(signedArea(big)) + 5.0 * std::fabs(signedArea(small)), 1e-3);
    // A pixel deep inside each shape carries its weight alone.
    EXPECT_NEAR(image.at<float>(15, 20), -3.0f, 1e-6);
    EXPECT_NEAR(image.at<float>(5, 5), 5.0f, 1e-6);
    EXPECT_NEAR(image.at<float>(29, 0), 0.0f, 1e-6);
}

// The first two polygons have too few vertices. The third goes along a diagonal and back, so its
// edges cancel; the fourth has horizontal edges alone, which add nothing.
TEST(AreaCoverage, DegeneratePolygonsCoverNothing) {
    AreaCoverage coverage(8, 8);
    coverage.addPolygon({}, 1.0);
    coverage.addPolygon({{1.0, 1.0}, {5.0, 5.0}}, 1.0);
    coverage.addPolygon({{1.0, 1.0}, {3.0, 3.0}, {5.0, 5.0}}, 1.0);
    coverage.addPolygon({{0.0, 2.0}, {8.0, 2.0}, {4.0, 2.0}}, 1.0);
    const cv::Mat image = coverage.image(7.0);
    double low = 0, high = 0;
    cv::minMaxLoc(image, &low, &high);
    EXPECT_NEAR(low, 7.0, 1e-9);
    EXPECT_NEAR(high, 7.0, 1e-9);
}

}  // namespace
