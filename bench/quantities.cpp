// Benchmark of what the automatic data file reports beyond the angles: the drop's size on rendered drops of
// known scale (base diameter, volume, area, height), the scale from a rendered needle's width, and the
// advancing and receding angles and contact-line phases of a rendered cycle of a drop that grows and shrinks;
// on ../shared/realdrops (when present) the needle widths of the photographs and the phases of the real video
// needle_moving.avi. Prints figures; asserts nothing.
//
//   bench_quantities [--quick] [--no-size] [--no-needle] [--no-cycle] [--no-real] [--help]

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/VideoSummary.h"
#include "automatic/AutomaticMethod.h"
#include "automatic/NeedleWidth.h"
#include "core/Numeric.h"
#include "datafile/DataFile.h"
#include "synthetic/SyntheticDrop.h"

namespace {

using meniskor::AutomaticMeasurement;
using meniskor::LinePhase;
namespace sd = meniskor::synthetic;

/// The scale of the rendered drops: pixels per millimetre.
constexpr double kPxPerMm = 50.0;

/// A backlit 1280x720 frame of a drop `widest` pixels at its widest, as bench_auto_method draws it.
sd::DropScene scene(double angle, double bond, double widest, sd::Backdrop backdrop, bool degraded, sd::Needle needle,
                    unsigned pattern) {
    // Fields not set here keep the defaults of DropScene. The baseline at row 504 is 70 % of the
    // frame's height, and the centre lies off the whole pixels, so that the drop is not symmetric
    // about a pixel column.
    sd::DropScene s;
    s.width = 1280;
    s.height = 720;
    s.angleDeg = angle;
    s.bond = bond;
    s.centerX = 647.3;
    s.baseRow = 504;
    sd::setBackdrop(s, backdrop);
    // The helper works from the scene as filled so far, so the angle and the Bond number have to
    // be set before this call. At Bond 0 the outline is a circle: for `widest` 200 and 150 degrees
    // its radius is 100 px and the base half-width 100 * sin(150) = 50 px, while below 90 degrees
    // the base itself is the widest part.
    s.baseHalfWidth = sd::baseHalfWidthForWidest(s, widest);
    s.needle = needle;
    // A drop 200 px wide gets a needle of 24 px and one of 80 px a needle of 9.6 px; the floor of
    // 8 px takes effect below a width of about 67 px.
    s.needleWidth = std::max(8.0, 0.12 * widest);
    if (degraded) {
        s.blurSigma = 1.0;
        s.noiseSigma = 3.0;
        s.jpegQuality = 90;
    }
    // The caller passes a running number, so the scenes of a run differ in their noise while a
    // second run with the same options uses the same seeds.
    s.noiseSeed = pattern;
    return s;
}

// Signed errors of the ok frames: base, volume and area in per cent, height in pixels. `height`
// can hold fewer entries than the other three. `frames` counts the measured frames, ok or not, and
// `flagged` those that were not ok, so the ok ones are their difference.
struct Errors {
    std::vector<double> base, volume, area, height;
    int flagged = 0, frames = 0;
};

// An empty list gives NaN, not 0, so that a column without data prints as nan and cannot be taken
// for a perfect result.
double meanAbs(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += std::abs(x);
    return v.empty() ? std::nan("") : s / v.size();
}
// Gives NaN for an empty list, as meanAbs does. A NaN inside the list is passed over, because
// std::max keeps `m` when the comparison with NaN is false; in meanAbs the same entry turns the
// whole mean into NaN.
double maxAbs(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::abs(x));
    return v.empty() ? std::nan("") : m;
}

/// Base, volume and area of rendered drops against the renderer's truth, in per cent; the height in pixels.
void runSize(bool quick) {
    std::printf("Drop size on rendered drops, 1280x720, %g px/mm: error of the ok frames, mean |e| / max |e|\n",
                kPxPerMm);
    std::printf("%-30s %7s  %15s  %15s  %15s  %15s\n", "condition", "ok", "base %", "volume %", "area %", "height px");
    std::vector<double> angles = {20, 30, 45, 60, 75, 90, 105, 120, 135, 150, 160};
    std::vector<double> bonds = {0.0, 0.5, 1.0, 2.0};
    std::vector<double> sizes = {80.0, 200.0};
    // The full grid has 2 * 4 * 11 = 88 scenes per condition, the quick one 2 * 2 * 5 = 20.
    if (quick) {
        angles = {30, 60, 90, 120, 150};
        bonds = {0.0, 1.0};
    }
    struct Condition {
        const char* name;
        sd::Backdrop backdrop;
        bool degraded;
        sd::Needle needle;
        double rightAngleOffset;  // the right half's angle less the left's; 0: an axisymmetric drop
    };
    // The first two rows differ in `degraded` alone, so the gap between their printed lines is
    // what blur, noise and JPEG cost together.
    const Condition conditions[] = {
        {"dark, clean", sd::Backdrop::DarkBlock, false, sd::Needle::None, 0},
        {"dark, blur+noise+jpeg", sd::Backdrop::DarkBlock, true, sd::Needle::None, 0},
        {"mirror, blur+noise+jpeg", sd::Backdrop::Mirror, true, sd::Needle::None, 0},
        {"bright mirror, b+n+j", sd::Backdrop::BrightMirror, true, sd::Needle::None, 0},
        {"dark, needle into drop, b+n+j", sd::Backdrop::DarkBlock, true, sd::Needle::Inside, 0},
        {"dark, held by a needle, b+n+j", sd::Backdrop::DarkBlock, true, sd::Needle::Holding, 0},
        {"dark, halves 10 deg apart, b+n+j", sd::Backdrop::DarkBlock, true, sd::Needle::None, 10},
    };
    Errors all;
    // Runs on through all the conditions and is the noise seed of the next scene. A condition or
    // angle inserted in the middle shifts the seeds of the scenes after it, which can move their
    // figures slightly.
    unsigned pattern = 1;
    for (const Condition& c : conditions) {
        Errors e;
        for (double size : sizes)
            for (double bond : bonds)
                for (double angle : angles) {
                    // Keeps the steeper right half below 170 degrees: with the offset of 10 the
                    // angle 160 is left out, so that condition has 80 scenes in the full grid
                    // instead of 88.
                    if (c.rightAngleOffset != 0 && angle + c.rightAngleOffset >= 170) continue;
                    sd::DropScene s = scene(angle, bond, size, c.backdrop, c.degraded, c.needle, pattern++);
                    // Set after scene() has derived the base half-width from the left angle, so
                    // `size` holds for a drop with that angle on both sides; with a steeper right
                    // half the drop can come out wider.
                    if (c.rightAngleOffset != 0) s.rightAngleDeg = angle + c.rightAngleOffset;
                    cv::Mat frame;
                    sd::DropGeometry g;
                    // A scene that cannot be drawn, or has no truth to compare with, enters
                    // neither the ok count nor the total.
                    if (!sd::renderDrop(s, frame) || !sd::dropGeometry(s, g)) continue;
                    // A new measurer for each scene, so that nothing kept from one drop can
                    // influence the measurement of the next, unrelated one.
                    meniskor::AutomaticMeasurer measurer;
                    AutomaticMeasurement m;
                    if (!measurer.measure(frame, {}, m)) continue;
                    ++e.frames;
                    // A frame that was measured but not accepted stays in the total and lowers the
                    // ok count; its sizes are kept out of the errors.
                    if (!m.ok) {
                        ++e.flagged;
                        continue;
                    }
                    const meniskor::DropQuantities q = meniskor::measureDropQuantities(m);
                    // The true base is the straight distance between the contact points. A
                    // measured 202 px against a true 200 px gives 100 * (202 / 200 - 1) = +1 %.
                    e.base.push_back(100 * (q.base / cv::norm(g.rightContact - g.leftContact) - 1));
                    e.volume.push_back(100 * (q.volume / g.volume - 1));
                    e.area.push_back(100 * (q.area / g.area - 1));
                    // With a needle in the top of the drop there is no free apex to compare, so
                    // the two needle conditions add no heights and their last column prints nan.
                    if (c.needle == sd::Needle::None) e.height.push_back(q.height - g.height);
                }
        std::printf("%-30s %3d/%-3d  %6.3f / %6.3f  %6.3f / %6.3f  %6.3f / %6.3f  %6.3f / %6.3f\n", c.name,
                    e.frames - e.flagged, e.frames, meanAbs(e.base), maxAbs(e.base), meanAbs(e.volume),
                    maxAbs(e.volume), meanAbs(e.area), maxAbs(e.area), meanAbs(e.height), maxAbs(e.height));
        // Adds the single errors, not the means of the conditions, so in the last line a condition
        // weighs by its number of ok frames, and the maximum is that of the whole run. The pairs
        // hold pointers, so the inserts reach the vectors in `all` themselves.
        for (auto [to, from] : {std::pair{&all.base, &e.base}, std::pair{&all.volume, &e.volume},
                                std::pair{&all.area, &e.area}, std::pair{&all.height, &e.height}})
            to->insert(to->end(), from->begin(), from->end());
        all.frames += e.frames;
        all.flagged += e.flagged;
        // Shows the finished line at once even when the output goes to a pipe or a file; a
        // condition can take a while.
        std::fflush(stdout);
    }
    std::printf("%-30s %3d/%-3d  %6.3f / %6.3f  %6.3f / %6.3f  %6.3f / %6.3f  %6.3f / %6.3f\n\n", "all",
                all.frames - all.flagged, all.frames, meanAbs(all.base), maxAbs(all.base), meanAbs(all.volume),
                maxAbs(all.volume), meanAbs(all.area), maxAbs(all.area), meanAbs(all.height), maxAbs(all.height));
}

/// The needle's width found in rendered frames against the width drawn: the scale's error in per cent.
void runNeedle(bool quick) {
    std::printf("Scale from a rendered needle's width (640x480): error of the width found, per cent\n");
    std::printf("%-28s %s\n", "condition", "widths 6 8.4 12 16.25 20 31.7 px");
    // The header above spells these widths out by hand, so a change to this list has to be made
    // there too.
    std::vector<double> widths = {6.0, 8.4, 12.0, 16.25, 20.0, 31.7};
    // Blur, noise and JPEG quality are separate here, unlike the single flag in runSize, so that a
    // row can raise the blur to 2 and leave the other two as they are.
    const struct {
        const char* name;
        sd::Needle needle;
        double tilt, blur, noise;
        int jpeg;
        sd::Backdrop backdrop;
    } conditions[] = {
        {"in drop, clean", sd::Needle::Inside, 0, 0, 0, 0, sd::Backdrop::DarkBlock},
        {"in drop, blur1+noise3+jpeg", sd::Needle::Inside, 0, 1, 3, 90, sd::Backdrop::Mirror},
        {"in drop, blur2+noise3+jpeg", sd::Needle::Inside, 0, 2, 3, 90, sd::Backdrop::DarkBlock},
        {"above, tilt 5, b+n+j", sd::Needle::Above, 5, 1, 3, 90, sd::Backdrop::BrightMirror},
    };
    double worst = 0;
    for (const auto& c : conditions) {
        std::printf("%-28s", c.name);
        for (double w : widths) {
            // The exact comparison of doubles works because `w` is a copy of the same literals.
            if (quick && (w == 8.4 || w == 16.25)) continue;
            sd::DropScene s;
            s.width = 640;
            s.height = 480;
            s.angleDeg = 85;
            s.bond = 0.3;
            s.baseRow = 330;
            s.centerX = 321.37;
            // The drop has the same size for all widths and conditions, so within a row the
            // needle's width is all that changes.
            s.baseHalfWidth = 110;
            s.tiltDeg = c.tilt;
            sd::setBackdrop(s, c.backdrop);
            s.needle = c.needle;
            s.needleWidth = w;
            s.blurSigma = c.blur;
            s.noiseSigma = c.noise;
            s.jpegQuality = c.jpeg;
            cv::Mat frame;
            meniskor::NeedleWidth found;
            // The order matters: the measurement reads the frame that renderDrop fills. If either
            // step fails the cell says none, and `worst` stays as it was, so the largest error
            // covers the widths found and not the misses.
            if (!sd::renderDrop(s, frame) || !meniskor::measureNeedleWidth(frame, {}, found)) {
                std::printf("   none ");
                continue;
            }
            // The scale is the width in pixels divided by the needle's known width in millimetres,
            // so both have the same relative error: 12.06 px found for 12 px drawn is +0.50 % in
            // the scale as well.
            const double error = 100 * (found.widthPx / w - 1);
            worst = std::max(worst, std::abs(error));
            std::printf(" %+6.2f", error);
        }
        std::printf("\n");
    }
    std::printf("largest |error| %.2f %%\n\n", worst);
}

/// The rows that an automatic method gives for `frames` (measured in order), read back as a data file.
meniskor::AngleSeries analyse(const std::vector<cv::Mat>& frames, const meniskor::ReportSettings& report) {
    // Goes through the text of a data file instead of reading the method's results directly, so
    // the figures include whatever the writing and parsing do to them. The header has to come
    // first, then the rows in frame order.
    meniskor::AutomaticMethod method({}, report);
    std::string text = method.dataHeader("cycle.avi");
    for (size_t i = 0; i < frames.size(); ++i) {
        // A frame that fails is reported, but the loop still asks for its rows, so the numbering
        // passed on stays in step with the video. The printed and passed numbers start at 1.
        if (!method.measure(frames[i], 0)) std::printf("  frame %zu cannot be measured\n", i + 1);
        text += method.takeRows(static_cast<int>(i) + 1);
    }
    // Collects the rows that the method still holds back after the last frame, so it has to follow
    // the loop; without it the end of the series could be missing.
    text += method.finishRows();
    meniskor::AngleSeries series;
    // If the text cannot be parsed the reason is printed and the series is returned as the parser
    // left it. Callers therefore take their loop bounds from the series and not from the number of
    // frames.
    if (const meniskor::Status read = meniskor::parseDataFile(text, "cycle", series); !read)
        std::printf("  %s\n", read.reason().c_str());
    return series;
}

/// The renderer's volume program of advancing and receding angles: pinned while the angle rises, advancing,
/// pinned while it falls, receding; its truth says each frame's phases.
void runCycle(bool quick) {
    std::printf(
        "Advancing and receding on the renderer's volume program (640x480, blur 1, noise 3, JPEG 90, 121 frames: "
        "pinned while\nthe angle rises, advancing as the contact radius grows by 30 px, pinned while it falls, "
        "receding; the angles as the method measures them today)\n");
    std::printf("%-34s %5s  %-25s  %-25s  %s\n", "video", "ok", "advancing L / R (truth)", "receding L / R (truth)",
                "phases right L / R");
    // `receding` and `advancing` are the true angles in degrees, and `halfWidth` is the contact
    // radius at the start, in pixels, before it grows by 30.
    struct Case {
        const char* name;
        double receding, advancing, bond, halfWidth;
        sd::Needle needle;
        sd::Backdrop backdrop;
    };
    // The steep case starts from 60 px to stay in the picture. As a circular cap at 140 degrees, a
    // radius of 90 px is about 247 px high and fits above the baseline at row 330; the 130 px that
    // the other cases reach would need about 357 px.
    std::vector<Case> cases = {
        {"60-95, dark", 60, 95, 0.3, 100, sd::Needle::None, sd::Backdrop::DarkBlock},
        {"60-95, mirror", 60, 95, 0.3, 100, sd::Needle::None, sd::Backdrop::Mirror},
        {"60-95, needle into the drop", 60, 95, 0.3, 100, sd::Needle::Inside, sd::Backdrop::DarkBlock},
        {"60-95, drop held by a needle", 60, 95, 0.3, 100, sd::Needle::Holding, sd::Backdrop::DarkBlock},
        {"30-50, flat, dark", 30, 50, 0.8, 100, sd::Needle::None, sd::Backdrop::DarkBlock},
        {"110-140, steep, mirror", 110, 140, 0.2, 60, sd::Needle::None, sd::Backdrop::Mirror},
    };
    // Keeps the first two cases, the same drop on two backdrops.
    if (quick) cases.resize(2);
    for (const Case& c : cases) {
        sd::DropVideo video;
        // A reference, so the lines below fill the video's own scene. The angle starts at the
        // receding value, from which the program raises it.
        sd::DropScene& s = video.scene;
        s.width = 640;
        s.height = 480;
        s.baseRow = 330;
        s.centerX = 318.6;
        s.bond = c.bond;
        s.angleDeg = c.receding;
        sd::setBackdrop(s, c.backdrop);
        s.baseHalfWidth = c.halfWidth;
        s.needle = c.needle;
        s.needleWidth = 14;
        s.blurSigma = 1.0;
        s.noiseSigma = 3.0;
        s.jpegQuality = 90;
        video.frames = 121;
        // Derived from the scene and the frame count, so both have to be complete by now. In the
        // first case the angle goes between 60 and 95 degrees and the contact radius from 100 to
        // 130 px.
        video.program = sd::advancingRecedingProgram(s, c.advancing, c.halfWidth + 30, video.frames);
        std::vector<cv::Mat> frames(static_cast<size_t>(video.frames));
        std::vector<sd::FrameTruth> truth(frames.size());
        // Turns false at the first frame that cannot be drawn or has no truth; the && then skips
        // the work for the remaining frames, and the whole case is dropped.
        bool drawn = true;
        for (int i = 0; i < video.frames; ++i)
            drawn = drawn && sd::renderDrop(sd::sceneForFrame(video, i), frames[static_cast<size_t>(i)]) &&
                    sd::frameTruth(video, i, truth[static_cast<size_t>(i)]);
        if (!drawn) {
            std::printf("%-34s cannot be drawn\n", c.name);
            continue;
        }
        meniskor::ReportSettings report;
        report.scale = meniskor::LengthScale::given(kPxPerMm);
        report.framesPerSecond = 25;
        const meniskor::AngleSeries series = analyse(frames, report);
        const meniskor::VideoSummary summary = meniskor::summarize(series);
        // Counts of correctly judged frames, not the right side: index 0 is the left contact
        // point, index 1 the right one.
        int right[2] = {0, 0};
        // The method and the renderer each have their own phase type, so the names are compared; a
        // phase spelled differently on one side would count as wrong throughout. The std::string
        // makes == compare text rather than pointers.
        for (size_t i = 0; i < truth.size() && i < series.size(); ++i) {
            right[0] += std::string(meniskor::linePhaseName(series.leftPhase[i])) == sd::phaseName(truth[i].leftPhase);
            right[1] +=
                std::string(meniskor::linePhaseName(series.rightPhase[i])) == sd::phaseName(truth[i].rightPhase);
        }
        // Divides by the frames drawn, not by the rows read back, so a missing row counts as a
        // wrong phase: 110 matches of 121 give 90.9 %.
        const double n = static_cast<double>(truth.size());
        std::printf("%-34s %3d/%-3zu %6.2f / %6.2f (%5.1f)  %6.2f / %6.2f (%5.1f)  %5.1f %% / %5.1f %%\n", c.name,
                    summary.okFrames, truth.size(), summary.advancing[0], summary.advancing[1], c.advancing,
                    summary.receding[0], summary.receding[1], c.receding, 100 * right[0] / n, 100 * right[1] / n);
        std::fflush(stdout);
    }
    std::printf("\n");
}

/// The needle widths of the photographs with a needle, and the phases of needle_moving.avi.
void runReal() {
    const std::string folder = std::string(MENISKOR_SOURCE_DIR) + "/../shared/realdrops/";
    // Serves both as the test for the folder and as the source of the frames read further down. If
    // it cannot be opened, the photographs are skipped as well.
    cv::VideoCapture probe(folder + "needle_moving.avi");
    if (!probe.isOpened()) {
        std::printf("Real drops: %s is not here; skipped\n", folder.c_str());
        return;
    }
    std::printf("Real photographs: the needle's width found (pixels, rows measured)\n");
    for (const char* name : {"opendrop_111.png", "opendrop_114.png", "opendrop_120.png", "opendrop_121.png",
                             "conan_113.png", "conan_114.png", "conan_115.png", "pydsa.png", "menipy_sessile3.png"}) {
        const cv::Mat image = cv::imread(folder + name);
        // imread gives an empty image for a file it cannot read, so a folder with part of the
        // photographs still works and the absent ones print no line.
        if (image.empty()) continue;
        meniskor::NeedleWidth w;
        const meniskor::Status found = meniskor::measureNeedleWidth(image, {}, w);
        if (found)
            std::printf("  %-22s %7.2f px  %4d rows  axis %+.2f deg\n", name, w.widthPx, w.rows, w.axisTiltDeg);
        else
            std::printf("  %-22s %s\n", name, found.reason().c_str());
    }
    std::vector<cv::Mat> frames;
    // push_back of a cv::Mat shares its pixels, and the next read may write into the same buffer;
    // without clone() the stored frames could all end up showing the same picture.
    for (cv::Mat frame; probe.read(frame) && !frame.empty();) frames.push_back(frame.clone());
    meniskor::ReportSettings report;
    // No length scale and no frame rate are given here, so the motion below is stated in pixels
    // per frame.
    report.framesPerSecond = 0;
    const meniskor::AngleSeries series = analyse(frames, report);
    // First index the side, second the numeric value of LinePhase. The print below relies on the
    // order 0 not judged, 1 pinned, 2 advancing, 3 receding; a change to the enum has to be
    // carried over here, and a fifth value would need a wider array.
    int counts[2][4] = {};
    for (size_t i = 0; i < series.size(); ++i) {
        ++counts[0][static_cast<int>(series.leftPhase[i])];
        ++counts[1][static_cast<int>(series.rightPhase[i])];
    }
    const meniskor::VideoSummary summary = meniskor::summarize(series);
    std::printf(
        "needle_moving.avi (%zu frames, %d ok; the left end recedes, the right advances):\n"
        "  left:  receding %d, advancing %d, pinned %d, not judged %d frames\n"
        "  right: receding %d, advancing %d, pinned %d, not judged %d frames\n"
        "  advancing right %.2f, receding left %.2f degrees\n",
        series.size(), summary.okFrames, counts[0][3], counts[0][2], counts[0][1], counts[0][0], counts[1][3],
        counts[1][2], counts[1][1], counts[1][0], summary.advancing[1], summary.receding[0]);
    // Sums the steps between neighbouring frames where both positions are finite. Positions 100,
    // 101, NaN, 104, 105 give two steps of +1 and a mean of +1; the jump across the gap is not
    // counted.
    double speed[2] = {0, 0};
    int judged[2] = {0, 0};
    for (size_t i = 1; i < series.size(); ++i)
        for (int side = 0; side < 2; ++side) {
            const auto& p = side == 0 ? series.leftPosition : series.rightPosition;
            if (std::isfinite(p[i]) && std::isfinite(p[i - 1])) speed[side] += p[i] - p[i - 1], ++judged[side];
        }
    // The lower bound of 1 avoids dividing by zero: a side without a single judged step prints 0.
    std::printf("  mean motion of the smoothed positions: left %+.3f, right %+.3f px per frame (to the right)\n",
                speed[0] / std::max(1, judged[0]), speed[1] / std::max(1, judged[1]));
}

}  // namespace

int main(int argc, char** argv) {
    // All the parts run unless switched off, and the options can be combined. They are read
    // completely before the first part starts, so a mistyped one ends the program at once.
    bool quick = false, size = true, needle = true, cycle = true, real = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick")
            quick = true;
        else if (a == "--no-size")
            size = false;
        else if (a == "--no-needle")
            needle = false;
        else if (a == "--no-cycle")
            cycle = false;
        else if (a == "--no-real")
            real = false;
        else {
            std::printf("usage: bench_quantities [--quick] [--no-size] [--no-needle] [--no-cycle] [--no-real]\n");
            // Asking for help is a success; an unknown option prints the same text but returns 2,
            // so that a script notices it.
            return a == "--help" ? 0 : 2;
        }
    }
    if (size) runSize(quick);
    if (needle) runNeedle(quick);
    if (cycle) runCycle(quick);
    if (real) runReal();
    return 0;
}
