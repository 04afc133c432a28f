#include "plot/AngleBasePlot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "testing/support/TestSupport.h"

namespace {

using meniskor::AngleBasePlot;
using meniskor::AngleSeries;
using meniskor::LinePhase;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Rgb {
    int r, g, b;
};
constexpr Rgb kAdvancing{0, 158, 115}, kReceding{204, 121, 167}, kPinned{128, 128, 128}, kWhite{255, 255, 255};

/// The chart drawn into an image, and its pixels.
class Drawn {
public:
    Drawn(const AngleBasePlot& plot, int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy) {
        cairo_t* cr = cairo_create(surface_.get());
        plot.draw(cr);
        EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
        cairo_destroy(cr);
        cairo_surface_flush(surface_.get());
    }
    Rgb at(double x, double y) const {
        const unsigned char* data = cairo_image_surface_get_data(surface_.get());
        const int stride = cairo_image_surface_get_stride(surface_.get());
        const uint32_t pixel =
            *reinterpret_cast<const uint32_t*>(data + static_cast<int>(y) * stride + static_cast<int>(x) * 4);
        return {int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF)};
    }

private:
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface_;
};

bool near(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 30 && std::abs(a.g - b.g) <= 30 && std::abs(a.b - b.b) <= 30;
}

/// A drop advancing on both sides from a base of 4 to 5 mm at 95°, then receding from 5 to 4 mm at 60°,
/// each point at the middle of a pinned stretch between; frame 3 flagged.
AngleSeries loop() {
    AngleSeries s;
    s.videoName = "cycle.avi";
    s.lengthUnit = "mm";
    const struct {
        double base, angle;
        LinePhase phase;
    } rows[] = {{4.0, 95, LinePhase::Advancing},
                {5.0, 95, LinePhase::Advancing},
                {5.0, 78, LinePhase::Pinned},
                {5.0, 60, LinePhase::Receding},
                {4.0, 60, LinePhase::Receding}};
    for (const auto& r : rows) {
        s.append(static_cast<int>(s.size()) + 1, r.angle, r.angle, s.size() != 2, "");
        s.base.push_back(r.base);
        s.leftPhase.push_back(r.phase);
        s.rightPhase.push_back(r.phase);
    }
    return s;
}

// Every point inside the axes, at its base diameter and angle, in its phase's colour; a flagged frame's
// marker hollow.
TEST(AngleBasePlot, PointsAtTheirBaseAndAngleInTheirPhasesColour) {
    const AngleSeries series = loop();
    const AngleBasePlot plot(series, 900, 600);
    ASSERT_TRUE(plot.hasPoints());
    const meniskor::PlotRect& area = plot.area();
    for (double base : {4.0, 5.0})
        for (double angle : {60.0, 95.0}) EXPECT_TRUE(area.contains(plot.xOfBase(base), plot.yOfAngle(angle)));
    EXPECT_LT(plot.xOfBase(4.0), plot.xOfBase(5.0));
    EXPECT_GT(plot.yOfAngle(60.0), plot.yOfAngle(95.0));  // angles run upwards
    const Drawn drawn(plot, 900, 600);
    EXPECT_TRUE(near(drawn.at(plot.xOfBase(4.0), plot.yOfAngle(95)), kAdvancing));
    EXPECT_TRUE(near(drawn.at(plot.xOfBase(4.0), plot.yOfAngle(60)), kReceding));
    EXPECT_TRUE(near(drawn.at(plot.xOfBase(5.0), plot.yOfAngle(60)), kReceding));
    // The flagged pinned frame: its outline is grey, its inside white (beside the line through it).
    const double r = 0.3 * std::clamp(std::min(900 / 60.0, 600 / 36.0), 9.0, 18.0);
    EXPECT_TRUE(near(drawn.at(plot.xOfBase(5.0) + r / 2, plot.yOfAngle(78)), kWhite));
    bool ring = false;
    for (double dx = -r - 1; dx <= r + 1; dx += 0.5)
        ring = ring || near(drawn.at(plot.xOfBase(5.0) + dx, plot.yOfAngle(78)), kPinned);
    EXPECT_TRUE(ring);
}

// A series without base diameters (the row scan's) has no points: the chart says so instead.
TEST(AngleBasePlot, WithoutBaseDiametersNoPoints) {
    AngleSeries classic;
    classic.append(1, 80, 81);
    EXPECT_FALSE(AngleBasePlot(classic, 600, 400).hasPoints());
    AngleSeries gaps = loop();
    for (double& b : gaps.base) b = kNaN;
    const AngleBasePlot plot(gaps, 600, 400);
    EXPECT_FALSE(plot.hasPoints());
    const Drawn drawn(plot, 600, 400);  // draws its message without failing
}

TEST(AngleBasePlot, WritesAPng) {
    meniskor::test::TempDir dir;
    ASSERT_TRUE(meniskor::writeAngleBasePlotPng(dir.file("loop.png"), loop(), 800, 500).ok());
    EXPECT_EQ(meniskor::test::readFile(dir.file("loop.png")).substr(1, 3), "PNG");
    EXPECT_FALSE(meniskor::writeAngleBasePlotPng(dir.file("none/loop.png"), loop(), 800, 500).ok());
}

}  // namespace
