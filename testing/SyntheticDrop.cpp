/*
 * Draws circular-cap drops with a known contact angle, single frames as well as whole videos, and
 * handles the command line of the tool that writes them. A frame is built row by row from the
 * exact chord of the circle, mixed between two grey levels by coverage, then blurred and made
 * noisy. A video repeats this with an angle that moves linearly and a noise seed that advances
 * with the frame index, and can log the true angles to a text file. Parsing and writing share the
 * same checks, so the writer refuses what the parser would refuse.
 */
#include "testing/SyntheticDrop.h"

#include "core/Settings.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <sstream>

namespace meniskor::synthetic {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMinSize = 16;
constexpr int kMaxSize = 8192;
// Rows are sampled at 64 heights; across a row the overlap is computed exactly, so no sampling is
// needed there.
constexpr int kSubRows = 64;

// Returns false so that a check can report and leave in one statement; a null `error` discards the
// message.
bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

bool isLevel(double v) { return std::isfinite(v) && v >= 0.0 && v <= 255.0; }

bool isAngle(double deg) { return std::isfinite(deg) && deg > 0.0 && deg < 180.0; }

// The classic locale keeps the decimal point a point, whatever the program's global locale is.
std::string formatNumber(double v) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << v;
    return out.str();
}

/// Outline of the drop: a circle of radius r around (cx, cy), cut off at y = baseRow.
struct Cap {
    // baseRow is a whole number, so the cut falls on a pixel border and no row is partly above the
    // surface.
    double cx, cy, r;
    int baseRow;
};

// With a half-width of 150, 60 degrees gives a radius of 173.2 and a centre 86.6 below the
// surface; 120 degrees gives the same radius and a centre 86.6 above it. The angle must already be
// checked, since the sine is a divisor.
Cap capOf(const DropScene& scene) {
    const double theta = scene.angleDeg * kPi / 180.0;
    const double r = scene.baseHalfWidth / std::sin(theta);
    // The centre lies a·cot θ below the surface: below for θ < 90°, above for θ > 90°.
    const double cy = scene.baseRow + scene.baseHalfWidth / std::tan(theta);
    return {dropAxisX(scene), cy, r, scene.baseRow};
}

/// Adds `weight` times the overlap of [left, right) with each pixel [x, x+1) of a row. Whole pixels go
/// into the difference array `steps` (summed up later), so a sub-row costs O(1) however wide it is.
void addSpan(double left, double right, double weight, std::vector<double>& partial, std::vector<double>& steps) {
    const int width = static_cast<int>(partial.size());
    // The span is clipped to the frame first, so the indices below stay within the arrays.
    left = std::max(left, 0.0);
    right = std::min(right, static_cast<double>(width));
    if (right <= left) return;
    const int first = static_cast<int>(std::floor(left));
    // A span ending exactly at the frame's width would give the index one past the last pixel.
    const int last = std::min(static_cast<int>(std::floor(right)), width - 1);
    if (first == last) {
        partial[first] += (right - left) * weight;
        return;
    }
    // With weight 1, the span [1.25, 4.5) adds 0.75 to pixel 1 and 0.5 to pixel 4, while `steps`
    // gets +1 at 2 and -1 at 4, so the running sum fills pixels 2 and 3. For neighbouring end
    // pixels the two steps cancel out.
    partial[first] += (first + 1 - left) * weight;
    steps[first + 1] += weight;
    steps[last] -= weight;
    if (right > last) partial[last] += (right - last) * weight;
}

/// Fraction of each pixel of row `row` (any integer, also outside the frame) covered by the drop.
void coverRow(const Cap& cap, int row, std::vector<double>& coverage, std::vector<double>& steps) {
    // Cleared before the early return, so a row that misses the drop reads as uncovered rather
    // than keeping the previous row's values.
    std::fill(coverage.begin(), coverage.end(), 0.0);
    if (row >= cap.baseRow || row + 1 <= cap.cy - cap.r || row >= cap.cy + cap.r) return;
    std::fill(steps.begin(), steps.end(), 0.0);
    const double weight = 1.0 / kSubRows;
    for (int k = 0; k < kSubRows; ++k) {
        // Height of the sub-row's middle relative to the centre; half the chord there is sqrt(r² -
        // dy²), and a sub-row beyond the circle adds nothing.
        const double dy = row + (k + 0.5) * weight - cap.cy;
        const double h2 = cap.r * cap.r - dy * dy;
        if (h2 <= 0.0) continue;
        const double half = std::sqrt(h2);
        addSpan(cap.cx - half, cap.cx + half, weight, coverage, steps);
    }
    double run = 0.0;
    for (size_t x = 0; x < coverage.size(); ++x) {
        // The running sum turns the steps into whole-pixel coverage; the cap absorbs rounding when
        // 64 weights add up to slightly more than 1.
        run += steps[x];
        coverage[x] = std::min(1.0, coverage[x] + run);
    }
}

// The whole text must be a number: "12px" stops early and is refused, as is an empty text.
// from_chars ignores the locale but accepts "inf" and "nan", hence the final test. `value` may be
// changed even when the result is false.
bool parseDouble(const std::string& text, double* value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end && std::isfinite(*value);
}

// "1.5" is refused because parsing stops at the point; a number too large for long long is
// reported through `ec`.
bool parseLong(const std::string& text, long long* value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end;
}

}  // namespace

// Stops at the first rule broken and reports that one. capOf() and the drawing loops depend on
// these limits.
bool checkScene(const DropScene& s, std::string* error) {
    if (s.width < kMinSize || s.width > kMaxSize || s.height < kMinSize || s.height > kMaxSize)
        return fail(error, "frame size " + std::to_string(s.width) + "x" + std::to_string(s.height) + " is outside " +
                               std::to_string(kMinSize) + " to " + std::to_string(kMaxSize));
    // At 0 and 180 degrees the sine is zero, or nearly so, and the circle would have no usable
    // radius.
    if (!isAngle(s.angleDeg))
        return fail(error, "contact angle " + formatNumber(s.angleDeg) + " is not strictly between 0 and 180 degrees");
    if (!(std::isfinite(s.baseHalfWidth) && s.baseHalfWidth > 0.0))
        return fail(error, "half-width " + formatNumber(s.baseHalfWidth) + " is not positive");
    if (!std::isfinite(s.centerX)) return fail(error, "centre x is not a number");
    // Leaves at least one row above the surface and one below it.
    if (s.baseRow < 1 || s.baseRow > s.height - 1)
        return fail(error,
                    "base row " + std::to_string(s.baseRow) + " is outside 1 to " + std::to_string(s.height - 1));
    if (!(std::isfinite(s.blurSigma) && s.blurSigma >= 0.0))
        return fail(error, "blur " + formatNumber(s.blurSigma) + " is negative");
    if (!(std::isfinite(s.noiseSigma) && s.noiseSigma >= 0.0))
        return fail(error, "noise " + formatNumber(s.noiseSigma) + " is negative");
    if (!isLevel(s.dropLevel) || !isLevel(s.reflectionLevel) || !isLevel(s.substrateLevel) ||
        !isLevel(s.backgroundLevel))
        return fail(error, "grey levels must lie in 0 to 255");
    // The order is strict, so neighbouring regions always differ in level; equal levels are
    // refused too.
    if (!(s.dropLevel < s.reflectionLevel && s.reflectionLevel < s.substrateLevel &&
          s.substrateLevel < s.backgroundLevel))
        return fail(error, "grey levels must rise from drop to reflection to substrate to background");
    return true;
}

double dropRadius(const DropScene& scene) { return scene.baseHalfWidth / std::sin(scene.angleDeg * kPi / 180.0); }

// The height of a cap is a · tan(θ/2), hence 360 instead of 180: at 90 degrees it equals the
// half-width, at 120 degrees a half-width of 150 gives 259.8.
double dropHeight(const DropScene& scene) { return scene.baseHalfWidth * std::tan(scene.angleDeg * kPi / 360.0); }

double dropAxisX(const DropScene& scene) { return scene.centerX < 0.0 ? scene.width / 2.0 : scene.centerX; }

Status renderDrop(const DropScene& scene, cv::Mat& image) {
    std::string error;
    // An invalid scene returns here, before `image` is touched.
    if (!checkScene(scene, &error)) return Status::failure(error);

    const Cap cap = capOf(scene);
    cv::Mat grey(scene.height, scene.width, CV_32F);
    // One pair of buffers serves all rows; coverRow() clears what it needs.
    std::vector<double> coverage(scene.width), steps(scene.width);
    for (int y = 0; y < scene.height; ++y) {
        const bool above = y < scene.baseRow;
        double covered = 0.0, rest = 0.0;
        if (above) {
            // Each row picks two levels, `covered` where the drop or its reflection lies and
            // `rest` elsewhere, and coverage decides the mix.
            coverRow(cap, y, coverage, steps);
            covered = scene.dropLevel;
            rest = scene.backgroundLevel;
        } else if (scene.reflection) {
            // Row baseRow mirrors row baseRow-1 across the surface line.
            coverRow(cap, 2 * scene.baseRow - 1 - y, coverage, steps);
            covered = scene.reflectionLevel;
            rest = scene.substrateLevel;
        } else {
            // Without a reflection the coverage of the last row above the surface would remain in
            // the buffer and draw the drop into the substrate.
            std::fill(coverage.begin(), coverage.end(), 0.0);
            rest = scene.substrateLevel;
        }
        float* out = grey.ptr<float>(y);
        // Coverage 0.5 between background 200 and drop 40, for example, gives 120.
        for (int x = 0; x < scene.width; ++x) out[x] = static_cast<float>(rest + coverage[x] * (covered - rest));
    }

    // Blurring the finished mixture softens the surface line as well as the drop's outline; the
    // replicated border keeps the frame's edges from darkening.
    if (scene.blurSigma > 0.0)
        cv::GaussianBlur(grey, grey, cv::Size(0, 0), scene.blurSigma, scene.blurSigma, cv::BORDER_REPLICATE);
    if (scene.noiseSigma > 0.0) {
        cv::Mat noise(grey.size(), CV_32F);
        // The same seed gives the same noise, so a frame can be rendered again identically.
        cv::RNG rng(scene.noiseSeed);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, scene.noiseSigma);
        grey += noise;
    }

    cv::Mat grey8;
    // Rounds to the nearest level and saturates, so noise cannot wrap a value below 0 or above
    // 255.
    grey.convertTo(grey8, CV_8U);
    cv::cvtColor(grey8, image, cv::COLOR_GRAY2BGR);
    return {};
}

// Covers everything that writeDropVideo() needs before it touches the disk. Zero frames are
// allowed, and a NaN end angle means a constant angle.
bool checkDropVideo(const DropVideo& video, std::string* error) {
    if (!checkScene(video.scene, error)) return false;
    if (video.frames < 0) return fail(error, "frame count " + std::to_string(video.frames) + " is negative");
    if (!std::isnan(video.angleEnd) && !isAngle(video.angleEnd))
        return fail(error, "end angle " + formatNumber(video.angleEnd) + " is not strictly between 0 and 180 degrees");
    if (!(std::isfinite(video.fps) && video.fps > 0.0))
        return fail(error, "frame rate " + formatNumber(video.fps) + " is not positive");
    // writeDropVideo() reads characters 0 to 3 of the codec without a further test.
    if (video.fourcc.size() != 4) return fail(error, "codec \"" + video.fourcc + "\" is not four characters");
    if (video.path.empty()) return fail(error, "no output file given");
    return true;
}

// The last frame reaches the end angle exactly: 60 frames from 70 to 110 degrees advance by 40/59,
// about 0.678 degrees each. With one frame or none the start angle is returned, which also avoids
// dividing by zero.
double trueAngleForFrame(const DropVideo& video, int frameIndex0) {
    const double start = video.scene.angleDeg;
    if (std::isnan(video.angleEnd) || video.frames <= 1) return start;
    return start + (video.angleEnd - start) * frameIndex0 / (video.frames - 1);
}

DropScene sceneForFrame(const DropVideo& video, int frameIndex0) {
    DropScene scene = video.scene;
    scene.angleDeg = trueAngleForFrame(video, frameIndex0);
    // Each frame gets its own noise, yet the video stays repeatable; the unsigned sum wraps around
    // at its limit instead of overflowing.
    scene.noiseSeed = video.scene.noiseSeed + static_cast<unsigned>(frameIndex0);
    return scene;
}

bool writeDropVideo(const DropVideo& video, std::string* error) {
    if (!checkDropVideo(video, error)) return false;
    const DropScene& s = video.scene;

    // The truth file is opened first so that a bad path fails before the slow part.
    std::ofstream truth;
    if (!video.truthPath.empty()) {
        truth.open(video.truthPath);
        if (!truth) return fail(error, "cannot write the truth file " + video.truthPath);
        truth.imbue(std::locale::classic());
        // The header records the resolved values, such as the axis position after a negative
        // center-x was replaced by the middle.
        truth << "# make-drop-video: frames=" << video.frames << " width=" << s.width << " height=" << s.height
              << " angle=" << s.angleDeg << " angle-end=" << trueAngleForFrame(video, video.frames - 1)
              << " half-width=" << s.baseHalfWidth << " base-row=" << s.baseRow << " center-x=" << dropAxisX(s)
              << " reflection=" << (s.reflection ? 1 : 0) << " blur=" << s.blurSigma << " noise=" << s.noiseSigma
              << " noise-pattern=" << s.noiseSeed << " fps=" << video.fps << " codec=" << video.fourcc
              << "; columns: frame (from 1), true contact angle (degrees)\n";
        // Set after the header, so its numbers stay short while the angles below get six decimals.
        truth << std::fixed;
        truth.precision(6);
    }

    std::error_code ec;
    // A truth file without its video would mislead, so it is closed and then removed. A failed
    // removal ends in `ec` and does not hide the writer's error.
    const auto failWriter = [&](const std::string& reason) {
        if (truth.is_open()) {
            truth.close();
            std::filesystem::remove(video.truthPath, ec);
        }
        return fail(error, "cannot open the video writer for " + video.path + ": " + reason);
    };
    // Otherwise every video backend tries the missing directory in turn and logs its own complaint.
    const std::filesystem::path parent = std::filesystem::path(video.path).parent_path();
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
        return failWriter("no directory " + parent.string());
    const int fourcc = cv::VideoWriter::fourcc(video.fourcc[0], video.fourcc[1], video.fourcc[2], video.fourcc[3]);
    cv::VideoWriter writer;
    // OpenCV may throw as well as report a closed writer; both end in the same message and
    // clean-up.
    try {
        writer.open(video.path, fourcc, video.fps, cv::Size(s.width, s.height), true);
    } catch (const cv::Exception& e) {
        return failWriter(e.what());
    }
    if (!writer.isOpened()) return failWriter("codec " + video.fourcc + " not available for this file type");

    cv::Mat image;
    for (int i = 0; i < video.frames; ++i) {
        // Every frame's scene is valid: checkDropVideo checked the first and the end angle.
        if (Status rendered = renderDrop(sceneForFrame(video, i), image); !rendered)
            return fail(error, rendered.reason());
        writer.write(image);
        // Uses the same function as sceneForFrame(), so the logged angle is the one drawn; frames
        // count from 1 here, from 0 in the code.
        if (truth.is_open()) truth << (i + 1) << ' ' << trueAngleForFrame(video, i) << '\n';
    }
    writer.release();
    if (truth.is_open()) {
        // Closing flushes the buffer, so a write error such as a full disk may show up only now;
        // the stream is therefore tested afterwards.
        truth.close();
        if (!truth) return fail(error, "cannot write the truth file " + video.truthPath);
    }
    return true;
}

// The limits and defaults are repeated here as plain text and must be changed along with the
// constants and the default values that parseDropVideoArgs() starts from.
std::string dropVideoUsage() {
    return "Usage: make-drop-video [options] --output FILE.avi [--truth FILE.txt]\n"
           "Writes a video of a synthetic sessile drop whose contact angle changes linearly.\n"
           "  --width PX          frame width, 16 to 8192 (default 640)\n"
           "  --height PX         frame height, 16 to 8192 (default 480)\n"
           "  --frames N          number of frames, >= 0 (default 30)\n"
           "  --angle DEG         contact angle of the first frame, (0, 180) (default 90)\n"
           "  --angle-end DEG     contact angle of the last frame (default: --angle)\n"
           "  --half-width PX     half the length of the contact line (default 150)\n"
           "  --base-row ROW      the surface is the top of this row (default height / 2)\n"
           "  --center-x PX       x of the drop's axis; negative means the middle (default)\n"
           "  --reflection        draw the drop's mirror image below the surface\n"
           "  --blur SIGMA        Gaussian blur in pixels (default 0)\n"
           "  --noise SIGMA       Gaussian grey noise in grey levels (default 0)\n"
           "  --noise-pattern N      noise pattern of the first frame; frame i uses N + i (default 1)\n"
           "  --fps RATE          frames per second (default 25)\n"
           "  --codec FOURCC      four-character codec (default MJPG)\n"
           "  --output FILE       video to write (required)\n"
           "  --truth FILE        text file with the true angle of every frame\n"
           "  --help              print this text\n"
           "Exit status: 0 success, 1 the files could not be written, 2 invalid command line.\n";
}

ParseOutcome parseDropVideoArgs(const std::vector<std::string>& args, DropVideo* video, std::string* error) {
    // Options are collected in a local copy, so the caller's `video` stays unchanged after an
    // error or --help. A repeated option overrides the earlier one.
    DropVideo out;
    bool angleEndGiven = false, baseRowGiven = false;
    const auto bad = [error](const std::string& message) {
        if (error) *error = message;
        return ParseOutcome::Error;
    };

    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasInlineValue = false;
        // Splits at the first equals sign only: "--output=a=b.avi" keeps "a=b.avi" as the value.
        const size_t eq = name.find('=');
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasInlineValue = true;
        }
        // Ends parsing at once, so mistakes after --help are not reported, while one before it
        // still is.
        if (name == "--help") return ParseOutcome::Help;
        if (name == "--reflection") {
            if (hasInlineValue) return bad("--reflection takes no value");
            out.scene.reflection = true;
            continue;
        }

        // Checked before a value is fetched, so an unknown name is called unknown rather than
        // lacking a value. A new option with a value needs an entry here as well as an assignment
        // below.
        static const char* const kValued[] = {"--width",         "--height",   "--frames",   "--angle",  "--angle-end",
                                              "--half-width",    "--base-row", "--center-x", "--blur",   "--noise",
                                              "--noise-pattern", "--fps",      "--codec",    "--output", "--truth"};
        if (std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued))
            return bad(name.rfind("-", 0) == 0 ? "unknown option " + name : "unexpected argument " + name);
        if (!hasInlineValue) {
            if (i + 1 >= args.size()) return bad(name + " needs a value");
            // The next argument is taken as it stands, even with a leading minus, which lets
            // "--center-x -1" work.
            value = args[++i];
        }

        if (name == "--codec") {
            out.fourcc = value;
            continue;
        }
        if (name == "--output" || name == "--truth") {
            if (value.empty()) return bad(name + " needs a file name");
            (name == "--output" ? out.path : out.truthPath) = value;
            continue;
        }
        if (name == "--width" || name == "--height" || name == "--frames" || name == "--base-row" ||
            name == "--noise-pattern") {
            long long n = 0;
            if (!parseLong(value, &n)) return bad(name + " needs a whole number, not \"" + value + "\"");
            if (name == "--noise-pattern") {
                // Compared as long long before the cast; otherwise a negative or too large number
                // would silently become another seed.
                if (n < 0 || n > UINT_MAX) return bad("--noise-pattern must lie in 0 to " + std::to_string(UINT_MAX));
                out.scene.noiseSeed = static_cast<unsigned>(n);
                continue;
            }
            // Likewise tested before narrowing to int. Limits that belong to the scene, such as
            // the frame size, are left to checkDropVideo().
            if (n < INT_MIN || n > INT_MAX) return bad(name + " is out of range: " + value);
            const int k = static_cast<int>(n);
            if (name == "--width") out.scene.width = k;
            if (name == "--height") out.scene.height = k;
            if (name == "--frames") out.frames = k;
            if (name == "--base-row") {
                out.scene.baseRow = k;
                baseRowGiven = true;
            }
            continue;
        }
        double v = 0.0;
        if (!parseDouble(value, &v)) return bad(name + " needs a number, not \"" + value + "\"");
        if (name == "--angle") out.scene.angleDeg = v;
        if (name == "--angle-end") {
            out.angleEnd = v;
            angleEndGiven = true;
        }
        if (name == "--half-width") out.scene.baseHalfWidth = v;
        if (name == "--center-x") out.scene.centerX = v;
        if (name == "--blur") out.scene.blurSigma = v;
        if (name == "--noise") out.scene.noiseSigma = v;
        if (name == "--fps") out.fps = v;
    }

    // Decided after the loop, because --height may come anywhere on the command line: a height of
    // 600 alone puts the surface at row 300. The end angle follows --angle for the same reason.
    if (!baseRowGiven) out.scene.baseRow = out.scene.height / 2;
    if (!angleEndGiven) out.angleEnd = out.scene.angleDeg;
    if (out.path.empty()) return bad("--output is required");
    std::string reason;
    // Rules that involve several options, such as the base row against the height, can be tested
    // once all are known.
    if (!checkDropVideo(out, &reason)) return bad(reason);
    *video = out;
    return ParseOutcome::Run;
}

DropScene sceneThatFits(double angleDeg, double baseHalfWidth, cv::Size usualSize) {
    // The next multiple at or above v: 126 with a multiple of 8 gives 128.
    const auto roundUp = [](double v, int multiple) { return static_cast<int>(std::ceil(v / multiple)) * multiple; };
    DropScene scene;
    scene.angleDeg = angleDeg;
    scene.baseHalfWidth = baseHalfWidth;
    const double height = dropHeight(scene);
    // Above 90 degrees the drop bulges beyond its contact line, and its widest half is the
    // circle's radius.
    const double halfExtent = angleDeg > 90.0 ? dropRadius(scene) : baseHalfWidth;
    // Keeps at least 20 rows free above the drop. At 120 degrees and half-width 150 the height
    // 259.8 needs 279.8 rows, rounded up to 280.
    scene.baseRow = std::max(usualSize.height / 2, roundUp(height + 20.0, 8));
    // As many rows below the surface as above it, so a reflection fits too; the example above
    // gives at least 560.
    scene.height = std::max(usualSize.height, 2 * scene.baseRow);
    // 2.5 half-extents leave a quarter of one free on each side of the drop, in addition to
    // kScanMargin.
    scene.width = std::max(usualSize.width, roundUp(2.5 * halfExtent + 2 * kScanMargin, 16));
    return scene;
}

// The angle passes through 90 degrees, so the sample shows the drop both without and with an
// overhang. No output path is set here; the caller must give one before writeDropVideo() accepts
// it.
DropVideo sampleVideo() {
    DropVideo video;
    video.frames = 60;
    video.scene.angleDeg = 70.0;
    video.angleEnd = 110.0;
    video.scene.reflection = true;
    video.scene.blurSigma = 1.0;
    video.scene.noiseSigma = 2.0;
    return video;
}

}  // namespace meniskor::synthetic
