/*
 * Renders small plots from hand-made measurements and checks them by counting pixels of clear
 * colours, which tolerates small differences in how edges are drawn.
 */
#include "gui/ProfileView.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include "testing/support/GuiTestSupport.h"

namespace {

// Builds a side from its traced rows; the contact is the first column, or 0 when nothing was
// traced. The coefficients are left as they are, so a test that needs a sloped curve sets them
// afterwards.
meniskor::SideMeasurement traced(std::vector<double> heights, std::vector<double> columns, int fitRows) {
    meniskor::SideMeasurement side;
    side.heights = std::move(heights);
    side.columns = std::move(columns);
    side.fitRows = fitRows;
    side.contactX = side.columns.empty() ? 0.0 : side.columns.front();
    return side;
}

struct Counts {
    int white = 0, red = 0, blue = 0, dark = 0;
};

/// Pixels that are clearly white, red, blue or black (anti-aliased edges count as none).
Counts count(const wxImage& image) {
    // The thresholds exclude each other, so a pixel adds to one tally at most.
    Counts n;
    const unsigned char* p = image.GetData();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 3) {
        n.white += p[0] > 240 && p[1] > 240 && p[2] > 240;
        n.red += p[0] > 200 && p[1] < 60 && p[2] < 60;
        n.blue += p[0] < 60 && p[1] < 60 && p[2] > 200;
        n.dark += p[0] < 60 && p[1] < 60 && p[2] < 60;
    }
    return n;
}

TEST(DrawProfilePlot, BlueDotsWithABlackRimAndARedCurveOnWhite) {
    auto side = traced({0, 1, 2, 3}, {100, 102, 104, 106}, 4);
    side.coefficients[1] = 2.0;  // column = contact + 2h: the curve runs through the dots
    const wxImage image = drawProfilePlot(side, wxSize(60, 80)).ConvertToImage();
    ASSERT_EQ(image.GetSize(), wxSize(60, 80));
    const Counts n = count(image);
    EXPECT_GT(n.blue, 20);
    EXPECT_GT(n.dark, 10);
    EXPECT_GT(n.red, 20);
    EXPECT_GT(n.white, 60 * 80 / 2);
    // Dots at (0,80), (20,60), (40,40), (60,20): inside the second dot, off the curve, it is blue.
    const unsigned char* inside = image.GetData() + 3 * (62 * 60 + 22);
    // The offset is pixel (22,62) in rows of 60 pixels. The dot around (20,60) reaches 4 pixels
    // each way and so covers it, while the curve climbs away to the upper right.
    EXPECT_GT(inside[2], 200);
    EXPECT_LT(inside[0], 60);
}

TEST(DrawProfilePlot, OneRowDrawsOneDotAndNoCurveAndNoEdgeNothing) {
    const Counts one = count(drawProfilePlot(traced({0}, {120}, 1), wxSize(100, 240)).ConvertToImage());
    EXPECT_EQ(one.red, 0);
    EXPECT_GT(one.blue, 0);
    const Counts none = count(drawProfilePlot(traced({}, {}, 10), wxSize(30, 30)).ConvertToImage());
    // With nothing traced, all 900 pixels stay background.
    EXPECT_EQ(none.white, 30 * 30);
}

}  // namespace
