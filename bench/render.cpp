// bench_render: how long the renderer takes per 1280x720 frame for each kind of scene, side by side with a
// plain free drop in the same run, and how long the meridian integrated from the contact line and its
// solves take. Prints figures; nothing is asserted. CPU time of this process, so that other programs on
// the machine count less.
//
// Usage: bench_render [--frames N]   (default 40 frames per scene)

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "automatic/ContactProfile.h"
#include "core/Numeric.h"
#include "core/Text.h"
#include "synthetic/SyntheticDrop.h"

namespace {

namespace sd = meniskor::synthetic;

// The start of the count is arbitrary, so differences between two calls are what matters. The
// factor 1000.0 comes first to make the arithmetic floating-point; dividing the integer ticks
// first could lose the fraction.
double cpuMs() { return 1000.0 * std::clock() / CLOCKS_PER_SEC; }

// `edit` receives a fresh base scene, so changes do not add up from row to row. The rows named
// "the same" thus vary the plain drop, without the Bond number of 0.8 in the row above them.
struct Kind {
    const char* name;
    std::function<void(sd::DropScene&)> edit;
};

// The plain free drop that the other scenes are compared with. Its angle of 85 degrees and radius
// of 220 px are repeated in the meridian timings at the end of main.
sd::DropScene baseScene() {
    sd::DropScene s;
    s.width = 1280;
    s.height = 720;
    s.baseRow = 480;
    s.angleDeg = 85.0;
    s.baseHalfWidth = 220.0;
    sd::setBackdrop(s, sd::Backdrop::DarkBlock);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 40;
    for (int i = 1; i < argc; ++i) {
        // If --frames is the last argument there is no value to take, and the usage text is
        // printed instead. The ++i in the next line steps over the value.
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            // The lower limit of 1 keeps the divisions by `frames` valid, and the upper one makes
            // the cast to int lossless.
            const auto n = meniskor::parseInteger(argv[++i], 1, 100000);
            if (!n) {
                std::fprintf(stderr, "bench_render: --frames needs a whole number of 1 or more\n");
                return 2;
            }
            frames = static_cast<int>(*n);
        } else {
            std::fprintf(stderr, "Usage: bench_render [--frames N]\n");
            return 2;
        }
    }

    // The first entry has to be the plain drop, because the first time measured becomes the
    // divisor of the ratios. The last entry repeats it: a ratio far from 1.00 there means that the
    // machine's speed drifted during the run.
    const std::vector<Kind> kinds = {
        {"free drop (plain)", [](sd::DropScene&) {}},
        {"free drop, Bond 0.8, blur 1, noise 3, JPEG 90",
         [](sd::DropScene& s) {
             s.bond = 0.8;
             s.blurSigma = 1.0;
             s.noiseSigma = 3.0;
             s.jpegQuality = 90;
         }},
        {"  the same, blur 1 only", [](sd::DropScene& s) { s.blurSigma = 1.0; }},
        {"  the same, noise 3 only", [](sd::DropScene& s) { s.noiseSigma = 3.0; }},
        {"  the same, JPEG 90 only", [](sd::DropScene& s) { s.jpegQuality = 90; }},
        {"flat drop, 10 deg, Bond 40",
         [](sd::DropScene& s) {
             s.angleDeg = 10.0;
             s.bond = 40.0;
             s.baseHalfWidth = 500.0;
         }},
        {"flat drop, 5 deg, Bond 50",
         [](sd::DropScene& s) {
             s.angleDeg = 5.0;
             s.bond = 50.0;
             s.baseHalfWidth = 450.0;
         }},
        {"held by a needle, neck 1.1",
         [](sd::DropScene& s) {
             // The needle's width of 14 px, the factor 1.1 and the capillary length of 300 px
             // match the needle solve timed at the end, which uses the radius of 7 px.
             s.needle = sd::Needle::Holding;
             s.needleWidth = 14.0;
             s.needleMeet = 1.1;
             s.capillaryLength = 300.0;
         }},
        {"held by a needle, two sides 80/111",
         [](sd::DropScene& s) {
             // The two halves differ in angle and in width: the contact line is 240 + 170 = 410 px
             // long, and the needle stands off its middle.
             s.needle = sd::Needle::Holding;
             s.needleWidth = 14.0;
             s.angleDeg = 80.0;
             s.rightAngleDeg = 111.0;
             s.baseHalfWidth = 240.0;
             s.rightHalfWidth = 170.0;
             s.capillaryLength = 300.0;
         }},
        {"two free halves 80/95, Bond 0.5",
         [](sd::DropScene& s) {
             s.angleDeg = 80.0;
             s.rightAngleDeg = 95.0;
             s.bond = 0.5;
         }},
        {"reflection band 25 px",
         [](sd::DropScene& s) {
             s.reflectionLevel = 60.0;
             s.reflectionBand = 25.0;
             s.angleDeg = 110.0;
         }},
        {"blocks and steps, both sides",
         [](sd::DropScene& s) {
             s.blocks = sd::Sides::Both;
             s.blockGap = 40.0;
             s.steps = sd::Sides::Both;
             s.stepGap = 120.0;
             s.stepHeight = -20.0;
         }},
        {"local tilt 4 deg, mirror",
         [](sd::DropScene& s) {
             // Replaces the dark block that baseScene() has set.
             sd::setBackdrop(s, sd::Backdrop::Mirror);
             s.localTiltDeg = 4.0;
         }},
        {"free drop (plain), once more", [](sd::DropScene&) {}},
    };

    std::printf("Rendering a 1280x720 frame, %d frames per scene (CPU ms per frame; ratio to the plain drop)\n\n",
                frames);
    std::printf("| scene | geometry (ms) | render (ms) | ratio |\n|---|---|---|---|\n");
    // 0 stands for "not measured yet"; the first scene fills it.
    double plain = 0.0;
    {
        // Before timing: the first frames pay for the allocator and the caches.
        cv::Mat image;
        for (int i = 0; i < 10; ++i) (void)sd::renderDrop(baseScene(), image);
    }
    for (const Kind& kind : kinds) {
        sd::DropScene s = baseScene();
        kind.edit(s);
        // Declared outside the loops, so that its buffer can be used again from frame to frame.
        cv::Mat image;
        sd::DropGeometry geometry;
        const double t0 = cpuMs();
        for (int i = 0; i < frames; ++i) {
            // The seeds run from 1 to `frames` for each scene, so the scenes meet the same series
            // of seeds and a run can be repeated.
            s.noiseSeed = static_cast<unsigned>(i + 1);
            if (const meniskor::Status placed = sd::dropGeometry(s, geometry); !placed) {
                std::printf("| %s | cannot be drawn: %s | | |\n", kind.name, placed.reason().c_str());
                break;
            }
        }
        const double t1 = cpuMs();
        // A loop of its own, so that the geometry and the rendering are timed apart: t1 - t0 is
        // the former, t2 - t1 the latter.
        for (int i = 0; i < frames; ++i) {
            s.noiseSeed = static_cast<unsigned>(i + 1);
            if (!sd::renderDrop(s, image)) break;
        }
        const double t2 = cpuMs();
        const double render = (t2 - t1) / frames;
        if (plain == 0.0) plain = render;
        // A scene of 12 ms beside a plain drop of 8 ms prints a ratio of 1.50.
        std::printf("| %s | %.2f | %.2f | %.2f |\n", kind.name, (t1 - t0) / frames, render, render / plain);
    }

    // The meridian from the contact line: one integration (as a fit would call it), and the solves.
    const int repeats = 200 * std::max(1, frames / 40);
    meniskor::MeridianSetup setup;
    setup.contactAngle = meniskor::radians(85.0);
    setup.contactRadius = 220.0;
    setup.capillaryLength = 300.0;
    double c0 = 0.0;
    double t0 = cpuMs();
    for (int i = 0; i < repeats; ++i)
        (void)meniskor::freeDropCurvature(setup.contactAngle, setup.contactRadius, setup.capillaryLength, c0);
    const double freeMs = (cpuMs() - t0) / repeats;
    setup.c0 = c0;
    // The needle's radius, where the integration ends; the last point of the meridian is therefore
    // the drop's height at the needle.
    setup.stopRadius = 7.0;
    meniskor::Meridian meridian;
    t0 = cpuMs();
    for (int i = 0; i < repeats; ++i) (void)meniskor::integrateMeridian(setup, meridian);
    const double integrateMs = (cpuMs() - t0) / repeats;
    // Asks for a meeting point 10 % higher than the free drop has at that radius, so the solve has
    // to find another curvature. It needs the points of the integration above.
    const double meet = 1.1 * meridian.points.back().h;
    t0 = cpuMs();
    // Overwrites `c0`, which does no harm to the setup: that holds its own copy of the free drop's
    // value.
    for (int i = 0; i < repeats; ++i)
        (void)meniskor::needleCurvature(setup.contactAngle, setup.contactRadius, setup.capillaryLength, 7.0, meet, c0);
    const double needleMs = (cpuMs() - t0) / repeats;
    std::printf(
        "\nMeridian from the contact line (85 deg, contact radius 220 px, capillary length 300 px, needle radius "
        "7 px):\n  one integration to the needle: %.3f ms (%zu points)\n  the free drop's c0: %.3f ms\n"
        "  the c0 that meets the needle 1.1 times as high: %.3f ms\n",
        integrateMs, meridian.points.size(), freeMs, needleMs);
    return 0;
}
