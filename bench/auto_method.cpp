// Development benchmark of the automatic measurement: accuracy on Young–Laplace drops of known angle
// rendered by synthetic/SyntheticDrop.h, over a matrix of angles, Bond numbers, sizes, substrates and conditions; the
// results on the photographs of real drops in ../shared/realdrops (when present); and the time per 1280x720 frame side
// by side with decoding such a frame from an MJPG and an H.264 video. Prints figures; asserts nothing.
//
//   bench_auto_method [--quick] [--no-speed] [--no-photos] [--no-matrix] [--help]
//   bench_auto_method --image FILE [--annotated OUT.png] [--roi X,Y,W,H] [--surface X1,Y1,X2,Y2]
//   bench_auto_method --scene ANGLE BOND HALFWIDTH dark|mirror|bright CONDITION [--annotated OUT.png]
//
// For development: AUTO_ONLY="mirror +tilt3" runs one row of the matrix, AUTO_VERBOSE=1 lists its flagged
// and wrong frames (and the flagged frames of the speed videos), AUTO_SEED=N picks the noise of --scene.
// --annotated writes the annotation with its bytes read as red, green, blue (as the window shows it).

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "automatic/AutomaticAnnotation.h"
#include "automatic/AutomaticMeasurer.h"
#include "core/Text.h"
#include "synthetic/SyntheticDrop.h"

namespace {

using meniskor::AutomaticMeasurement;
using meniskor::AutomaticMeasurer;
using meniskor::AutomaticSettings;
namespace sd = meniskor::synthetic;

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

/// A condition of the matrix: how a frame is degraded beyond the drop itself.
struct Condition {
    const char* name;
    double blur, noise;
    int jpeg;
    double tilt;
    bool gradient;  // uneven light, ±25 % about the middle
    sd::Needle needle;
    double needleGap;  // pixels above the apex
};
const Condition kConditions[] = {
    {"clean", 0, 0, 0, 0, false, sd::Needle::None, 0},
    {"blur1+noise3+jpeg", 1.0, 3.0, 90, 0, false, sd::Needle::None, 0},
    {"+tilt3", 1.0, 3.0, 90, 3.0, false, sd::Needle::None, 0},
    {"+gradient", 1.0, 3.0, 90, 0, true, sd::Needle::None, 0},
    {"+needle above", 1.0, 3.0, 90, 0, false, sd::Needle::Above, 25},
    {"+needle in drop", 1.0, 3.0, 90, 0, false, sd::Needle::Inside, 0},
};

/// The substrates of the matrix: a dark block, a mirror whose substrate is darker than the background, and
/// a mirror as bright as the background.
using Substrate = sd::Backdrop;

/// A 1280x720 frame of a drop `halfWidth` pixels at its widest, dark (25) before a background of 215.
sd::DropScene sceneFor(double angle, double bond, double halfWidth, Substrate substrate, const Condition& c,
                       unsigned pattern) {
    sd::DropScene s;
    s.width = 1280;
    s.height = 720;
    s.angleDeg = angle;
    s.bond = bond;
    s.centerX = 640.0 + 7.3;
    s.baseRow = 504;
    sd::setBackdrop(s, substrate);
    if (c.gradient) {
        // From 255 at the left border to 153 at the right, every level with the background.
        if (substrate == Substrate::BrightMirror) s.substrateLevel = 255;
        s.backgroundLevel = 255;
        s.lightGradient = 102;
    }
    s.baseHalfWidth = sd::baseHalfWidthForWidest(s, halfWidth);
    s.blurSigma = c.blur;
    s.noiseSigma = c.noise;
    s.jpegQuality = c.jpeg;
    s.tiltDeg = c.tilt;
    s.needle = c.needle;
    s.needleGap = c.needleGap;
    s.needleWidth = std::max(8.0, 0.12 * halfWidth);
    s.noiseSeed = pattern;
    return s;
}

/// Renders the scene and where its drop lies; false for a scene that cannot be drawn.
bool render(const sd::DropScene& s, cv::Mat& frame, sd::DropGeometry& truth) {
    return sd::renderDrop(s, frame) && sd::dropGeometry(s, truth);
}

struct Stats {
    double sum = 0, largest = 0;
    int sides = 0, frames = 0, flagged = 0, okButBad = 0, missing = 0;
    void add(double error) {
        sum += error;
        largest = std::max(largest, error);
        ++sides;
    }
};

void printStats(const std::string& name, const Stats& s) {
    std::printf("%-34s %7.3f / %6.2f   frames %4d  flagged %3d  ok-but->2deg %2d  no angle %2d\n", name.c_str(),
                s.sides ? s.sum / s.sides : std::nan(""), s.largest, s.frames, s.flagged, s.okButBad, s.missing);
}

void printMeasurement(const AutomaticMeasurement& m) {
    std::printf("  left %.3f  right %.3f  ok %d  reason '%s'\n", m.leftAngle, m.rightAngle, m.ok ? 1 : 0,
                m.reason.c_str());
    std::printf("  rms %.3f px  points %d  tilt %.3f deg  bond %.4f  r0 %.2f  apex (%.2f, %.2f)\n", m.rmsPx,
                m.outlinePoints, m.tiltDeg, m.bond, m.r0Px, m.apex.x, m.apex.y);
    std::printf("  surface from %s\n", m.surfaceMethod.c_str());
    std::printf("  surface (%.2f, %.3f)-(%.2f, %.3f)  contacts (%.2f, %.2f) (%.2f, %.2f)  disagreement %.2f / %.2f\n",
                m.surface.p1.x, m.surface.p1.y, m.surface.p2.x, m.surface.p2.y, m.leftContact.x, m.leftContact.y,
                m.rightContact.x, m.rightContact.y, m.leftDisagreementDeg, m.rightDisagreementDeg);
}

void saveAnnotated(const cv::Mat& frame, const AutomaticMeasurement& m, const std::string& path) {
    cv::Mat shown = frame.clone();
    meniskor::drawAutomaticAnnotation(shown, m);
    cv::cvtColor(shown, shown, cv::COLOR_RGB2BGR);  // the annotation's bytes are red, green, blue
    cv::imwrite(path, shown);
}

void runMatrix(bool quick) {
    std::vector<double> angles = {10, 20, 30, 45, 60, 75, 90, 105, 120, 135, 150, 160, 170};
    std::vector<double> bonds = {0.0, 0.5, 1.0, 2.0};
    std::vector<double> sizes = {80.0, 200.0};
    if (quick) {
        angles = {10, 30, 60, 90, 120, 150, 170};
        bonds = {0.0, 1.0, 2.0};
    }
    std::map<std::string, Stats> byCondition, profileBy, localBy;
    Stats all, allProfile, allLocal;
    unsigned pattern = 1;
    double worst = 0;
    std::string worstName;
    for (const Substrate substrate : {Substrate::DarkBlock, Substrate::Mirror, Substrate::BrightMirror}) {
        const char* substrateName = substrate == Substrate::DarkBlock ? "dark"
                                    : substrate == Substrate::Mirror  ? "mirror"
                                                                      : "bright mirror";
        for (const Condition& c : kConditions) {
            const std::string key = std::string(substrateName) + " " + c.name;
            if (const char* only = std::getenv("AUTO_ONLY"); only && key != only) continue;
            Stats& stats = byCondition[key];
            for (double size : sizes)
                for (double bond : bonds)
                    for (double angle : angles) {
                        cv::Mat frame;
                        sd::DropGeometry truth;
                        if (!render(sceneFor(angle, bond, size, substrate, c, pattern++), frame, truth)) continue;
                        AutomaticMeasurer measurer;
                        AutomaticMeasurement m;
                        if (!measurer.measure(frame, AutomaticSettings{}, m)) continue;
                        ++stats.frames;
                        ++all.frames;
                        if (!m.ok) ++stats.flagged, ++all.flagged;
                        bool bad = false;
                        for (double a : {m.leftAngle, m.rightAngle}) {
                            if (std::isnan(a)) {
                                ++stats.missing, ++all.missing;
                                continue;
                            }
                            const double e = std::abs(a - angle);
                            stats.add(e);
                            all.add(e);
                            bad = bad || e > 2.0;
                            if (e > worst) {
                                worst = e;
                                worstName = key + " angle " + std::to_string(angle) + " bond " + std::to_string(bond) +
                                            " size " + std::to_string(size);
                            }
                        }
                        if (bad && m.ok) ++stats.okButBad, ++all.okButBad;
                        for (double a : {m.leftProfileAngle, m.rightProfileAngle})
                            if (!std::isnan(a))
                                profileBy[key].add(std::abs(a - angle)), allProfile.add(std::abs(a - angle));
                        for (double a : {m.leftLocalAngle, m.rightLocalAngle})
                            if (!std::isnan(a))
                                localBy[key].add(std::abs(a - angle)), allLocal.add(std::abs(a - angle));
                        if (std::getenv("AUTO_VERBOSE") && (bad || !m.ok))
                            std::printf("    %s angle %g bond %g size %g: %.2f / %.2f ok %d %s\n", key.c_str(), angle,
                                        bond, size, m.leftAngle, m.rightAngle, m.ok, m.reason.c_str());
                    }
            printStats(key, stats);
            std::printf("%-34s profile %6.3f / %6.2f  local %6.3f / %6.2f\n", "",
                        profileBy[key].sum / std::max(1, profileBy[key].sides), profileBy[key].largest,
                        localBy[key].sum / std::max(1, localBy[key].sides), localBy[key].largest);
            std::fflush(stdout);
        }
    }
    printStats("all", all);
    std::printf("%-34s profile %6.3f / %6.2f  local %6.3f / %6.2f\n", "",
                allProfile.sum / std::max(1, allProfile.sides), allProfile.largest,
                allLocal.sum / std::max(1, allLocal.sides), allLocal.largest);
    std::printf("worst: %.2f deg at %s\n", worst, worstName.c_str());
}

/// The photographs of real drops and the angles that other tools report for them.
struct Photo {
    const char* file;
    double left, right, tolerance;
};
const Photo kPhotos[] = {
    {"pydsa.png", 85.1, 85.9, 2.0}, {"opendrop_docs.png", 120.0, 124.2, 2.0}, {"menipy_sessile3.png", 52.0, 52.0, 5.0}};

void runPhotos(const std::string& folder) {
    std::printf("\nphotographs in %s (reference left / right, tolerance):\n", folder.c_str());
    for (const Photo& p : kPhotos) {
        const cv::Mat image = cv::imread(folder + "/" + p.file, cv::IMREAD_COLOR);
        if (image.empty()) {
            std::printf("  %s: not present\n", p.file);
            continue;
        }
        AutomaticMeasurer measurer;
        AutomaticMeasurement m;
        const auto start = Clock::now();
        const meniskor::Status status = measurer.measure(image, AutomaticSettings{}, m);
        const double ms = 1e3 * seconds(Clock::now() - start);
        std::printf(
            "  %-20s measured %7.2f / %7.2f  reference %5.1f / %5.1f (±%.0f)  errors %5.2f / %5.2f  ok %d %s  (%.1f ms "
            "cold)\n",
            p.file, m.leftAngle, m.rightAngle, p.left, p.right, p.tolerance, std::abs(m.leftAngle - p.left),
            std::abs(m.rightAngle - p.right), m.ok ? 1 : 0, status ? m.reason.c_str() : status.reason().c_str(), ms);
        if (std::getenv("AUTO_VERBOSE")) printMeasurement(m);
    }
}

/// The speed of the method next to decoding, per 1280x720 frame, in one run: videos of a drop whose angle
/// goes from 80 to 100 degrees and back, in MJPG (written by the video library) and H.264 (re-encoded by
/// the ffmpeg tool, a keyframe every 250 frames), on a dark substrate and on a mirror that only the
/// reflection marks. Each video is decoded alone (the decode rate), then decoded and measured frame by
/// frame with one measurer (the method's time, from the first, cold frame on); best of three runs each.
void runSpeed() {
    char folderTemplate[] = "/tmp/meniskor-auto-speed-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::printf("\nspeed: cannot make a temporary folder\n");
        return;
    }
    const std::string folder = folderTemplate;
    constexpr int kDistinct = 40, kFrames = 300;
    struct Video {
        std::string name, path;
    };
    std::vector<Video> videos;
    const bool x264 = std::system("ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libx264") == 0;
    for (const bool mirror : {false, true}) {
        std::vector<cv::Mat> frames;
        for (int i = 0; i < kDistinct; ++i) {
            Condition c = kConditions[1];
            sd::DropScene s = sceneFor(80.0 + 20.0 * i / (kDistinct - 1), 0.7, 200.0,
                                       mirror ? Substrate::BrightMirror : Substrate::DarkBlock, c, 100 + i);
            s.jpegQuality = 0;
            cv::Mat frame;
            (void)sd::renderDrop(s, frame);
            frames.push_back(frame);
        }
        const std::string base = folder + (mirror ? "/mirror" : "/dark");
        cv::VideoWriter writer(base + ".avi", cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, cv::Size(1280, 720));
        for (int i = 0; i < kFrames; ++i) {
            const int k = i % (2 * kDistinct);
            writer.write(frames[static_cast<size_t>(k < kDistinct ? k : 2 * kDistinct - 1 - k)]);
        }
        writer.release();
        const char* scene = mirror ? "mirror" : "dark";
        videos.push_back({std::string("MJPG, ") + scene, base + ".avi"});
        if (x264 && std::system(("ffmpeg -nostdin -loglevel error -y -i " + base +
                                 ".avi -c:v libx264 -g 250 -pix_fmt "
                                 "yuv420p " +
                                 base + ".mp4")
                                    .c_str()) == 0)
            videos.push_back({std::string("H.264, ") + scene, base + ".mp4"});
    }
    std::printf(
        "\nspeed per 1280x720 frame (%d frames a video, best of 3 runs; decode alone, then the method on "
        "the decoded frames):\n",
        kFrames);
    std::printf("  %-16s %12s %14s %16s %8s %8s\n", "video", "decode ms", "method ms", "method median ms", "ratio",
                "ok");
    for (const Video& v : videos) {
        double decodeBest = 1e300, methodBest = 1e300, medianBest = 1e300;
        int okFrames = 0;
        for (int run = 0; run < 3; ++run) {
            cv::VideoCapture capture(v.path);
            cv::Mat frame;
            int count = 0;
            const auto start = Clock::now();
            while (capture.read(frame)) ++count;
            if (count > 0) decodeBest = std::min(decodeBest, 1e3 * seconds(Clock::now() - start) / count);
            cv::VideoCapture again(v.path);
            AutomaticMeasurer measurer;
            std::vector<double> times;
            int ok = 0;
            while (again.read(frame)) {
                AutomaticMeasurement m;
                const auto t0 = Clock::now();
                (void)measurer.measure(frame, AutomaticSettings{}, m);
                times.push_back(1e3 * seconds(Clock::now() - t0));
                ok += m.ok;
                if (!m.ok && run == 0 && std::getenv("AUTO_VERBOSE"))
                    std::printf("    %s frame %zu: %.2f / %.2f %s (%.2f ms)\n", v.name.c_str(), times.size(),
                                m.leftAngle, m.rightAngle, m.reason.c_str(), times.back());
            }
            if (times.empty()) continue;
            double sum = 0;
            for (double t : times) sum += t;
            methodBest = std::min(methodBest, sum / times.size());
            std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
            medianBest = std::min(medianBest, times[times.size() / 2]);
            okFrames = ok;
        }
        std::printf("  %-16s %12.3f %14.3f %16.3f %8.2f %5d/%d\n", v.name.c_str(), decodeBest, methodBest, medianBest,
                    methodBest / decodeBest, okFrames, kFrames);
    }
    std::system(("rm -rf " + folder).c_str());
}

const char* const kUsage =
    "Usage: bench_auto_method [--quick] [--no-speed] [--no-photos] [--no-matrix]\n"
    "       bench_auto_method --image FILE [--annotated OUT.png] [--roi X,Y,W,H] [--surface X1,Y1,X2,Y2]\n"
    "       bench_auto_method --scene ANGLE BOND HALFWIDTH dark|mirror|bright CONDITION [--annotated OUT.png]\n"
    "The matrix: rendered drops of known angle, measured with nothing given (mean / largest error in\n"
    "degrees); then the photographs in ../shared/realdrops when present; then the speed next to decoding.\n"
    "--quick: fewer angles and Bond numbers. CONDITION is one of the matrix's rows: clean,\n"
    "blur1+noise3+jpeg, +tilt3, +gradient, +needle above, +needle in drop. HALFWIDTH is the widest.\n"
    "AUTO_ONLY=\"mirror +tilt3\" runs one row, AUTO_VERBOSE=1 lists flagged and wrong frames,\n"
    "AUTO_SEED=N picks the noise of --scene.\n";

std::optional<std::vector<double>> parseNumbers(const std::string& text, size_t count) {
    std::vector<double> out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const auto v =
            meniskor::parseDecimal(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!v) return std::nullopt;
        out.push_back(*v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (out.size() != count) return std::nullopt;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool quick = false, speed = true, photos = true, matrix = true;
    std::string image, annotated;
    AutomaticSettings settings;
    std::vector<std::string> scene;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--quick")
            quick = true;
        else if (a == "--no-speed")
            speed = false;
        else if (a == "--no-photos")
            photos = false;
        else if (a == "--no-matrix")
            matrix = false;
        else if (a == "--image" && i + 1 < args.size())
            image = args[++i];
        else if (a == "--annotated" && i + 1 < args.size())
            annotated = args[++i];
        else if (a == "--roi" && i + 1 < args.size()) {
            auto v = parseNumbers(args[++i], 4);
            if (!v) return 2;
            settings.roi = cv::Rect(int((*v)[0]), int((*v)[1]), int((*v)[2]), int((*v)[3]));
        } else if (a == "--surface" && i + 1 < args.size()) {
            auto v = parseNumbers(args[++i], 4);
            if (!v) return 2;
            settings.surface = meniskor::SurfaceLine{{(*v)[0], (*v)[1]}, {(*v)[2], (*v)[3]}};
        } else if (a == "--scene" && i + 5 < args.size()) {
            scene.assign(args.begin() + static_cast<long>(i) + 1, args.begin() + static_cast<long>(i) + 6);
            i += 5;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (!image.empty() || !scene.empty()) {
        cv::Mat frame;
        sd::DropGeometry truth;
        if (!image.empty()) {
            frame = cv::imread(image, cv::IMREAD_COLOR);
        } else {
            const Condition* condition = nullptr;
            for (const Condition& c : kConditions)
                if (scene[4] == c.name) condition = &c;
            if (!condition) return 2;
            const sd::DropScene s =
                sceneFor(std::stod(scene[0]), std::stod(scene[1]), std::stod(scene[2]),
                         scene[3] == "mirror"   ? Substrate::Mirror
                         : scene[3] == "bright" ? Substrate::BrightMirror
                                                : Substrate::DarkBlock,
                         *condition, std::getenv("AUTO_SEED") ? std::atoi(std::getenv("AUTO_SEED")) : 1);
            if (!render(s, frame, truth)) {
                std::fprintf(stderr, "the scene cannot be drawn\n");
                return 2;
            }
            std::printf("truth: angle %s  contacts (%.2f, %.2f) (%.2f, %.2f)  apex (%.2f, %.2f) r0 %.2f\n",
                        scene[0].c_str(), truth.leftContact.x, truth.leftContact.y, truth.rightContact.x,
                        truth.rightContact.y, truth.apex.x, truth.apex.y, truth.apexRadius);
        }
        if (frame.empty()) return 1;
        AutomaticMeasurer measurer;
        AutomaticMeasurement m;
        const auto start = Clock::now();
        const meniskor::Status status = measurer.measure(frame, settings, m);
        const double cold = 1e3 * seconds(Clock::now() - start);
        AutomaticMeasurement warm;
        for (int i = 0; i < 3; ++i) (void)measurer.measure(frame, settings, warm);
        const auto again = Clock::now();
        (void)measurer.measure(frame, settings, warm);
        std::printf("status %s; cold %.2f ms, warm %.2f ms\n", status ? "ok" : status.reason().c_str(), cold,
                    1e3 * seconds(Clock::now() - again));
        printMeasurement(m);
        std::printf("warm: %.4f / %.4f\n", warm.leftAngle, warm.rightAngle);
        if (!annotated.empty()) saveAnnotated(frame, m, annotated);
        return 0;
    }
    if (matrix) runMatrix(quick);
    if (photos) {
        const std::string folder = std::string(MENISKOR_SOURCE_DIR) + "/../shared/realdrops";
        runPhotos(folder);
    }
    if (speed) runSpeed();
    return 0;
}
