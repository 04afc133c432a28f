/*
 * Checks the chart's layout, its drawing, its image files and the texts and names that go with it.
 * The layout tests turn frames and angles into pixels and back. The drawing tests render a plot
 * into memory through Drawn, then look up pixels where that same plot's xOfFrame and yOfAngle
 * place the data. Several tests share the series from sixtyFrames() and aim at its gap in frame 30
 * and its flags on frames 40 to 42. The file tests write into a temporary folder and read the
 * result back.
 */
#include "plot/AnglePlot.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "datafile/DataFile.h"
#include "testing/support/TestSupport.h"

namespace {

using meniskor::AnglePlot;
using meniskor::AngleSeries;
using meniskor::AngleSide;

// Marks a frame without an angle on one side. NaN is unequal even to itself, so the tests look for
// its effect, a gap, and do not compare the value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Channels run from 0 to 255 and are signed, so near() can subtract them in either order.
struct Rgb {
    int r, g, b;
};
// The curve colours the drawing has to produce. Their red channels lie 213 apart, so no pixel can
// be within the usual tolerance of 40 of both, and a match tells the sides apart.
constexpr Rgb kLeft{0, 114, 178};
constexpr Rgb kRight{213, 94, 0};
constexpr Rgb kWhite{255, 255, 255};

/// A chart drawn into an image, to look at its pixels.
class Drawn {
public:
    // Draws once; at() then reads the finished pixels. A cairo context keeps its first error, so
    // the single status check after draw() covers each call made on it.
    Drawn(const AnglePlot& plot, int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy) {
        cairo_t* cr = cairo_create(surface_.get());
        plot.draw(cr);
        EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
        cairo_destroy(cr);
        // Cairo may hold back drawing; the flush is required before the pixel memory is read
        // directly.
        cairo_surface_flush(surface_.get());
    }
    // Truncates x and y to whole pixels and does no range check, so both must lie inside the
    // image.
    Rgb at(double x, double y) const {
        const unsigned char* data = cairo_image_surface_get_data(surface_.get());
        // A row may be longer than width * 4 bytes, so rows are stepped by the stride.
        const int stride = cairo_image_surface_get_stride(surface_.get());
        const uint32_t pixel =
            *reinterpret_cast<const uint32_t*>(data + static_cast<int>(y) * stride + static_cast<int>(x) * 4);
        // An RGB24 pixel is one 32-bit word in native byte order, with red in bits 16 to 23. For
        // 0x0072B2 the shifts give 0, 114 and 178, which is kLeft.
        return {int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF)};
    }
    /// Whether any pixel within `radius` of (x, y) is near `colour`.
    bool hasNear(double x, double y, const Rgb& colour, int radius = 1) const {
        // Searches a square of 2 * radius + 1 pixels a side, 9 pixels for radius 1, so a thin line
        // still counts when rounding puts it in the next column.
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (near(at(x + dx, y + dy), colour)) return true;
        return false;
    }
    // Compares channel by channel. The default tolerance lets blended edge pixels pass; the white
    // checks pass 3 or 0 to notice even a faint tint.
    static bool near(const Rgb& a, const Rgb& b, int tolerance = 40) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
    }

private:
    // The deleter's type is a plain function pointer, so the constructor has to pass
    // cairo_surface_destroy along with the surface.
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface_;
};

/// 60 frames: left 60°, right 120°, no left angle in frame 30, frames 40 to 42 flagged.
AngleSeries sixtyFrames() {
    AngleSeries series;
    series.videoName = "drop.avi";
    series.framesPerSecond = 25;
    // Frame f gets index f - 1. The fourth argument is false for frames 40, 41 and 42, which flags
    // them; only 41 carries a reason, so both kinds of flag can be tested.
    for (int f = 1; f <= 60; ++f)
        series.append(f, f == 30 ? kNaN : 60.0, 120.0, f < 40 || f > 42, f == 41 ? "fit residual high" : "");
    return series;
}

TEST(AnglePlot, MapsFramesAndAnglesToPixelsAndBack) {
    const AngleSeries series = sixtyFrames();
    const AnglePlot plot(series, 1200, 700);
    const meniskor::PlotRect& area = plot.area();
    ASSERT_GT(area.width, 900);
    ASSERT_GT(area.height, 450);
    // Every frame and angle lies inside the axes; the angle axis runs upwards.
    EXPECT_LT(plot.frameMin(), 1);
    EXPECT_GT(plot.frameMax(), 60);
    EXPECT_LE(plot.angleMin(), 60);
    EXPECT_GE(plot.angleMax(), 120);
    // Pixel y grows downwards, so the largest angle belongs to the top edge, area.y.
    EXPECT_DOUBLE_EQ(plot.yOfAngle(plot.angleMax()), area.y);
    EXPECT_DOUBLE_EQ(plot.yOfAngle(plot.angleMin()), area.y + area.height);
    EXPECT_GT(plot.xOfFrame(1), area.x);
    EXPECT_LT(plot.xOfFrame(60), area.x + area.width);
    const double middle = area.y + area.height / 2;
    for (int f = 1; f <= 60; ++f) {
        EXPECT_EQ(plot.frameAt(plot.xOfFrame(f), middle), f);
        // A column 0.4 frames to the right still rounds back to f. For f = 60 this also needs a
        // right margin of at least 0.4 frames, since frameAt gives nothing outside the area.
        EXPECT_EQ(plot.frameAt(plot.xOfFrame(f + 0.4), middle), f);
    }
    // The margins hold the nearest frame on the axis; outside the area there is none.
    EXPECT_EQ(plot.frameAt(area.x, middle), 1);
    // PlotRect::contains includes both edges, so the rightmost column still counts; one pixel
    // beyond the left edge does not.
    EXPECT_EQ(plot.frameAt(area.x + area.width, middle), 60);
    EXPECT_EQ(plot.frameAt(area.x - 1, middle), std::nullopt);
    EXPECT_EQ(plot.frameAt(plot.xOfFrame(10), area.y - 1), std::nullopt);
}

TEST(AnglePlot, TheViewWidensTheFrameAxis) {
    AngleSeries series;
    series.append(1, 80, 81);
    series.append(2, 80, 81);
    // The view asks for frames 1 to 500 while the series holds only two, as in the middle of an
    // analysis.
    const AnglePlot filling(series, 1000, 600, {1, 500, 0, std::nullopt});
    EXPECT_GT(filling.frameMax(), 500);
    // Frame 2 lies 1/499, about 0.2 %, along the requested span, which leaves the rest of the 3 %
    // for the margin. An axis fitted to the series alone would put it near the right end.
    EXPECT_LT(filling.xOfFrame(2), filling.area().x + 0.03 * filling.area().width);
}

TEST(AnglePlot, FindsTheNearestMeasuredPoint) {
    const AngleSeries series = sixtyFrames();
    const AnglePlot plot(series, 1200, 700);
    // The offset of 3 and 2 pixels is a distance of about 3.6, inside the default radius of 6.
    const auto left = plot.nearestPoint(plot.xOfFrame(10) + 3, plot.yOfAngle(60) - 2);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->frame, 10);
    // The index counts from 0 and the frame from 1, hence 9 for frame 10.
    EXPECT_EQ(left->index, 9u);
    EXPECT_EQ(left->side, AngleSide::Left);
    EXPECT_EQ(left->angle, 60.0);
    const auto right = plot.nearestPoint(plot.xOfFrame(11), plot.yOfAngle(120));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->frame, 11);
    EXPECT_EQ(right->side, AngleSide::Right);
    // Nothing far from every point, and no point where a frame has no angle.
    EXPECT_FALSE(plot.nearestPoint(plot.xOfFrame(10), plot.yOfAngle(90)));
    EXPECT_FALSE(plot.nearestPoint(plot.xOfFrame(30), plot.yOfAngle(60)));
    // A gap belongs to one side: frame 30 has no left angle, yet its right angle is still found.
    EXPECT_TRUE(plot.nearestPoint(plot.xOfFrame(30), plot.yOfAngle(120)));
}

TEST(AnglePlot, DrawsBothSidesGapsAndFlaggedFrames) {
    const AngleSeries series = sixtyFrames();
    // The two zeros leave the frame axis to the series; 21 is the selected frame.
    const AnglePlot plot(series, 1200, 700, {0, 0, 21, std::nullopt});
    const Drawn image(plot, 1200, 700);
    EXPECT_TRUE(Drawn::near(image.at(plot.xOfFrame(10), plot.yOfAngle(60)), kLeft));
    EXPECT_TRUE(Drawn::near(image.at(plot.xOfFrame(10), plot.yOfAngle(120)), kRight));
    // Between two points on a curve: the line.
    EXPECT_TRUE(Drawn::near(image.at(plot.xOfFrame(10.5), plot.yOfAngle(60)), kLeft));
    // Frame 30 has no left angle: no line from frame 29 to 31 through it.
    EXPECT_TRUE(Drawn::near(image.at(plot.xOfFrame(30), plot.yOfAngle(60)), kWhite, 3));
    // Flagged frames lie on a pale red band; others on white.
    const Rgb flagged = image.at(plot.xOfFrame(41), plot.yOfAngle(95));
    // Red must exceed green by more than 20 for a visible tint, while green stays above 150 so
    // that the band is pale. At 95° the pixel lies between the curves at 60° and 120°.
    EXPECT_GT(flagged.r - flagged.g, 20) << flagged.r << " " << flagged.g << " " << flagged.b;
    EXPECT_GT(flagged.g, 150);
    EXPECT_TRUE(Drawn::near(image.at(plot.xOfFrame(43.6), plot.yOfAngle(95)), kWhite, 3));
    // The selected frame's dashed line.
    bool line = false;
    // The line is dashed, so one row could fall into a gap; eight rows in the same column are
    // tried.
    for (int dy = 0; dy < 8; ++dy) {
        const Rgb pixel = image.at(std::round(plot.xOfFrame(21)), plot.yOfAngle(95) + dy);
        // Darker than white and with red close to blue means grey, which rules out both the
        // background and the curve colours.
        line = line || (pixel.r < 200 && std::abs(pixel.r - pixel.b) < 10);
    }
    EXPECT_TRUE(line);
}

// At most 1200 columns share 100000 frames, over 83 frames each, so a curve thinned by skipping
// frames could lose the one at 150°.
TEST(AnglePlot, KeepsEverySpikeOfManyFramesToAPixel) {
    AngleSeries series;
    for (int f = 1; f <= 100000; ++f) series.append(f, f == 50000 ? 150.0 : 60.0, 120.0);
    const AnglePlot plot(series, 1200, 700);
    const Drawn image(plot, 1200, 700);
    const double x = plot.xOfFrame(50000);
    // 140° and 100° both lie on the way from 60° up to the spike, so the whole rise has to be
    // drawn, not just its tip.
    EXPECT_TRUE(image.hasNear(x, plot.yOfAngle(140), kLeft));
    EXPECT_TRUE(image.hasNear(x, plot.yOfAngle(100), kLeft));
    // The control: away from the spike, the same height shows no left colour.
    EXPECT_FALSE(image.hasNear(plot.xOfFrame(20000), plot.yOfAngle(100), kLeft));
}

// A single finite angle between gaps has no neighbour to draw a line to, so it must become visible
// in another way.
TEST(AnglePlot, ShowsALonePointAmongGaps) {
    AngleSeries series;
    for (int f = 1; f <= 10000; ++f) series.append(f, f == 5000 ? 80.0 : kNaN, kNaN);
    const AnglePlot plot(series, 1200, 700);
    const Drawn image(plot, 1200, 700);
    EXPECT_TRUE(image.hasNear(plot.xOfFrame(5000), plot.yOfAngle(80), kLeft));
}

TEST(AnglePlot, DrawsAnEmptySeriesAndAnyCornerCase) {
    const AngleSeries empty;
    const AnglePlot emptyPlot(empty, 800, 400);
    // Without any angle to fit, the axis falls back to the full 0 to 180 degrees.
    EXPECT_EQ(emptyPlot.angleMin(), 0);
    EXPECT_EQ(emptyPlot.angleMax(), 180);
    // The temporary is drawn and discarded; the check is the cairo status inside its constructor.
    Drawn(emptyPlot, 800, 400);
    AngleSeries odd;
    // Two far apart angles in one frame stretch the axis over at least 2e7 degrees; the next frame
    // adds infinity, which is a gap just like NaN.
    odd.append(7, 1e7, -1e7);
    odd.append(8, std::numeric_limits<double>::infinity(), kNaN);
    const AnglePlot oddPlot(odd, 300, 200);
    EXPECT_LE(oddPlot.angleMin(), -1e7);
    EXPECT_GE(oddPlot.angleMax(), 1e7);
    Drawn(oddPlot, 300, 200);
    // Too small for a plot area: only the background.
    const AnglePlot tiny(sixtyFrames(), 40, 30);
    const Drawn tinyImage(tiny, 40, 30);
    EXPECT_TRUE(Drawn::near(tinyImage.at(20, 15), kWhite, 0));
}

TEST(AnglePlot, WritesAPngOfTheAskedSize) {
    meniskor::test::TempDir dir;
    const std::string path = dir.file("drop.png");
    const meniskor::Status written = meniskor::writeAnglePlotPng(path, sixtyFrames(), 1200, 700);
    ASSERT_TRUE(written.ok()) << written.reason();
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports a failed load through the surface's status and not by a null pointer, so this
    // comes before the size is read.
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 1200);
    EXPECT_EQ(cairo_image_surface_get_height(png), 700);
    cairo_surface_destroy(png);
}

TEST(AnglePlot, WritesAnSvg) {
    meniskor::test::TempDir dir;
    const std::string path = dir.file("drop.svg");
    const meniskor::Status written = meniskor::writeAnglePlotSvg(path, sixtyFrames(), 1000, 600);
    ASSERT_TRUE(written.ok()) << written.reason();
    const std::string svg = meniskor::test::readFile(path);
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("width=\"1000pt\" height=\"600pt\""), std::string::npos);
    // The closing tag shows that the document was finished before it was saved.
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST(AnglePlot, WriteFailuresNameTheFile) {
    meniskor::test::TempDir dir;
    const std::string missing = dir.file("no/such/folder/drop.png");
    const meniskor::Status png = meniskor::writeAnglePlotPng(missing, sixtyFrames(), 1200, 700);
    ASSERT_FALSE(png.ok());
    EXPECT_NE(png.reason().find(missing), std::string::npos) << png.reason();
    const meniskor::Status svg = meniskor::writeAnglePlotSvg(missing, sixtyFrames(), 1200, 700);
    EXPECT_NE(svg.reason().find(missing), std::string::npos) << svg.reason();
    // 199 is one below the smallest size. The refusal comes before any file is opened, so none may
    // exist afterwards.
    const meniskor::Status small = meniskor::writeAnglePlotPng(dir.file("small.png"), sixtyFrames(), 199, 700);
    EXPECT_EQ(small.reason(), "Cannot write the plot '" + dir.file("small.png") +
                                  "': its size must lie between 200 and 20000 pixels each way, not 199x700");
    EXPECT_FALSE(meniskor::test::fileExists(dir.file("small.png")));
}

TEST(DescribePoint, NamesFrameTimeSideAngleAndFlag) {
    AngleSeries series = sixtyFrames();
    // The time is 9 / 25 = 0.360 s, so the first frame is at zero.
    EXPECT_EQ(meniskor::describePoint(series, {9, 10, AngleSide::Left, 60.0}), "frame 10 (0.360 s): left 60.00\u00b0");
    EXPECT_EQ(meniskor::describePoint(series, {40, 41, AngleSide::Right, 120.0}),
              "frame 41 (1.600 s): right 120.00\u00b0, flagged: fit residual high");
    // Frame 40 is flagged without a reason, so the text ends after the word, with no colon.
    EXPECT_EQ(meniskor::describePoint(series, {39, 40, AngleSide::Right, 120.0}),
              "frame 40 (1.560 s): right 120.00\u00b0, flagged");
    // A rate of 0 means unknown, and the time in brackets is dropped.
    series.framesPerSecond = 0;
    EXPECT_EQ(meniskor::describePoint(series, {0, 1, AngleSide::Right, 85.126}), "frame 1: right 85.13\u00b0");
}

TEST(PlotPath, IsTheDataFilesNameWithAnglesPng) {
    EXPECT_EQ(meniskor::plotPathForDataFile("/v/drop.txt"), "/v/drop.angles.png");
    // Only the final ".txt" gives way; ".auto" stays, so plots of different data files keep
    // different names.
    EXPECT_EQ(meniskor::plotPathForDataFile("/v/drop.auto.txt"), "/v/drop.auto.angles.png");
    // A dot in a folder's name must not be taken for the start of the extension.
    EXPECT_EQ(meniskor::plotPathForDataFile("/v.d/movie.txt"), "/v.d/movie.angles.png");
    // Beside a still image analysed, its plot never takes its name.
    EXPECT_EQ(meniskor::plotPathForDataFile(meniskor::dataFilePathFor("/v/photo.png", meniskor::Method::Classic)),
              "/v/photo.angles.png");
}

TEST(AnglePlotPng, IsKnownByItsTextChunkAndNothingElseIs) {
    meniskor::test::TempDir dir;
    AngleSeries series = sixtyFrames();
    // A name with a two-byte UTF-8 letter. The second escape ends by itself because p is no
    // hexadecimal digit.
    series.videoName = "dr\xc3\xb6p.avi";
    ASSERT_TRUE(meniskor::writeAnglePlotPng(dir.file("plot.png"), series, 400, 300));
    EXPECT_TRUE(meniskor::isAnglePlotPng(dir.file("plot.png")));
    // The image stays a PNG that the image library reads, of its size.
    const cv::Mat read = cv::imread(dir.file("plot.png"));
    EXPECT_EQ(read.size(), cv::Size(400, 300));
    const std::string bytes = meniskor::test::readFile(dir.file("plot.png"));
    // In a text chunk a zero byte parts the keyword from its text. It is added as a char, since a
    // zero inside the literal would end the string early.
    EXPECT_NE(bytes.find(std::string("tEXtSoftware") + '\0' + "Meniskor"), std::string::npos);
    EXPECT_NE(bytes.find("Contact angles of dr\xc3\xb6p.avi"), std::string::npos);

    // A photograph, a plot whose mark another program changed, a plot cut short and other files are not.
    cv::imwrite(dir.file("photo.png"), cv::Mat(30, 40, CV_8UC3, cv::Scalar(10, 200, 30)));
    std::string edited = bytes;
    // Changes one letter but leaves the chunk's length and stored checksum as they were.
    edited[edited.find("Meniskor")] = 'm';
    meniskor::test::writeFile(dir.file("edited.png"), edited);
    // The signature and header chunk fill 33 bytes, so 40 bytes end inside the next chunk, before
    // its type is complete.
    meniskor::test::writeFile(dir.file("cut.png"), bytes.substr(0, 40));
    meniskor::test::writeFile(dir.file("notes.png"), "Software Meniskor\n");
    for (const char* name : {"photo.png", "edited.png", "cut.png", "notes.png", "missing.png"})
        EXPECT_FALSE(meniskor::isAnglePlotPng(dir.file(name))) << name;
    // A folder can't be read as an image and has to give false as well.
    EXPECT_FALSE(meniskor::isAnglePlotPng(dir.path()));
}

}  // namespace
