// Accuracy of the contact-angle measuring methods on rendered drops of known angle: Young–Laplace
// drops of several Bond numbers and sizes, on a dark or a mirror substrate, clean and under blur,
// noise and MJPG compression, a tilted surface, uneven light and a needle. Every method measures every
// frame with the true surface handed to it and, where it can, with the surface found by itself; the
// errors are printed per method, condition and angle band, and written to a CSV file on request.
// When the real photographs of ../shared/realdrops are there, they are measured too.
//
// Nothing is asserted here; src/classic/ClassicAccuracy_test.cpp holds the tolerances of the classic method on
// clean caps. Usage: bench_accuracy --help.
//
// This benchmark compares the methods on free drops. The automatic method on what real recordings show beyond
// them (drops held by a needle, flat drops, reflection bands, uneven substrates, drops of two angles), with its
// verdicts and error bars judged against the truth, is measured by bench_auto_method (auto_method.cpp).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "automatic/AutomaticMeasurer.h"
#include "classic/ClassicMeasurer.h"
#include "classic/ClassicSettings.h"
#include "core/Text.h"
#include "synthetic/SyntheticDrop.h"

namespace {

namespace fs = std::filesystem;
namespace synthetic = meniskor::synthetic;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------------------------------
// The measuring methods

/// The surface handed to a method that is told where it is: two points of the surface line in image
/// coordinates (pixel (col, row) covers [col, col+1) × [row, row+1)). They are the true contact
/// points; a method should take them as the line, except that the classic method, which has no
/// surface of its own, puts its base rows on their rows.
struct SurfaceLine {
    cv::Point2d left, right;
};

/// What a method gives for one frame.
struct Angles {
    double left = kNaN;    ///< left contact angle in degrees; NaN when the method gives none
    double right = kNaN;   ///< right contact angle in degrees; NaN when the method gives none
    bool flagged = false;  ///< the method itself says the result is doubtful (for methods that can)
};

/// A method measures a decoded frame (8-bit BGR) with the surface given (surface not null) or found by
/// itself (null).
using Measure = std::function<Angles(const cv::Mat& frame, const SurfaceLine* surface)>;

struct Method {
    const char* name;
    const char* description;
    Measure measure;
    bool findsSurface;  ///< also run with the surface not given
};

/// Rows of the classic method's band for a surface it is told: half the drop's height as the
/// thresholded frame shows it, kept within 5 to 40 rows (the rule the README gives users). The
/// height is counted from the base row up to the first row in which less than 30 % of the columns
/// between the contact points are dark: the drop's top, but not a needle above it or in it (narrower
/// than that) and not the thin tip of a flat drop.
int fitRowsByEye(const cv::Mat& thresholded, const SurfaceLine& surface) {
    const int x0 = std::clamp(static_cast<int>(std::lround(surface.left.x)), 0, thresholded.cols - 1);
    const int x1 = std::clamp(static_cast<int>(std::lround(surface.right.x)), x0, thresholded.cols - 1);
    const int base =
        std::clamp(static_cast<int>(std::lround(0.5 * (surface.left.y + surface.right.y))), 0, thresholded.rows - 1);
    const int wanted = static_cast<int>(std::ceil(0.3 * (x1 - x0 + 1)));
    int height = 0;
    for (int row = base - 1; row >= 0; --row, ++height)
        if (cv::countNonZero(thresholded.row(row).colRange(x0, x1 + 1) == 0) < wanted) break;
    return std::clamp(static_cast<int>(std::lround(height / 2.0)), 5, 40);
}

/// The row scan as the program runs it: histogram equalisation, threshold 110, a parabola over the
/// band above each base row. Surface given: base rows on the rows of the true contact points (the row
/// whose top edge is nearest each), fit rows by fitRowsByEye. Found by itself: what a load sets (base
/// rows at half the frame's height, the smaller of 80 and the height as fit rows); the method does not
/// look for the surface.
Angles classic(const cv::Mat& frame, const SurfaceLine* surface) {
    meniskor::ClassicMeasurer measurer;
    meniskor::ClassicSettings settings = meniskor::defaultSettingsFor({frame.cols, frame.rows, 1, 25.0});
    if (surface) {
        const auto row = [&](double y) { return std::clamp(static_cast<int>(std::lround(y)), 0, frame.rows - 1); };
        settings.baseLeft = row(surface->left.y);
        settings.baseRight = row(surface->right.y);
        if (!measurer.measure(frame, 1, settings)) return {};
        settings.fitRows = std::min(fitRowsByEye(measurer.thresholded(), *surface), frame.rows);
    }
    if (!measurer.measure(frame, 1, settings)) return {};
    return {measurer.result().left.angle, measurer.result().right.angle, false};
}

/// The automatic method, as both programs run it: nothing given (the surface found by itself), or the
/// true surface line given as the user gives it (--surface). Each frame is measured cold, by a measurer of
/// its own: the frames of the matrix are independent drops.
Angles automatic(const cv::Mat& frame, const SurfaceLine* surface) {
    meniskor::AutomaticMeasurer measurer;
    meniskor::AutomaticSettings settings;
    if (surface) settings.surface = meniskor::SurfaceLine{surface->left, surface->right};
    meniskor::AutomaticMeasurement m;
    if (!measurer.measure(frame, settings, m)) return {kNaN, kNaN, true};
    return {m.leftAngle, m.rightAngle, !m.ok};
}

/// The methods measured. A new method is one more line: its name, what it does, a function of the frame
/// and the surface (or null) returning its two angles, NaN for a side without one, and whether it can
/// find the surface by itself; every table, the CSV and the real photographs take it up.
const Method kMethods[] = {
    {"classic", "row scan: equalise, threshold 110, parabola over the band above the base rows", classic, true},
    {"auto", "automatic: sub-pixel outline, surface found by itself, Young-Laplace fit, verdict", automatic, true},
};
constexpr int kMethodCount = static_cast<int>(std::size(kMethods));

// ---------------------------------------------------------------------------------------------------
// The matrix of rendered drops

/// How the frames of a drop are made.
struct Condition {
    const char* name;
    const char* description;
    double blurSigma;      ///< pixels
    double noiseSigma;     ///< grey levels
    bool mjpg;             ///< compressed as make-drop-video's MJPG writer does (JPEG quality kJpegQuality)
    double tiltDeg;        ///< surface rising to the right
    double lightGradient;  ///< grey levels the background falls from left to right
    synthetic::Needle needle;
};
/// The JPEG quality whose pictures of blurred, noisy drops are as far from the rendered frame
/// (PSNR about 39 dB) as the frames that the video writer of make-drop-video stores with MJPG.
constexpr int kJpegQuality = 80;
constexpr double kTilt = 3.0, kGradient = 80.0;
const Condition kConditions[] = {
    {"clean", "sharp, anti-aliased, no noise, level, even light, no needle", 0.0, 0.0, false, 0.0, 0.0,
     synthetic::Needle::None},
    {"degraded", "blur sigma 1 px + noise sigma 3 levels + MJPG", 1.0, 3.0, true, 0.0, 0.0, synthetic::Needle::None},
    {"+tilt", "degraded, surface tilted 3 degrees (right end higher)", 1.0, 3.0, true, kTilt, 0.0,
     synthetic::Needle::None},
    {"+light", "degraded, background falling by 80 grey levels from left to right", 1.0, 3.0, true, 0.0, kGradient,
     synthetic::Needle::None},
    {"+needle above", "degraded, a needle ending above the apex", 1.0, 3.0, true, 0.0, 0.0, synthetic::Needle::Above},
    {"+needle inside", "degraded, a needle entering the drop", 1.0, 3.0, true, 0.0, 0.0, synthetic::Needle::Inside},
};
constexpr int kConditionCount = static_cast<int>(std::size(kConditions));

struct DropSize {
    const char* name;
    double lowHalfWidth, highHalfWidth;  ///< range of the half-width drawn per drop, pixels
    int frameWidth, frameHeight;         ///< the usual frame; grown where the drop would not fit
};
const DropSize kSizes[] = {{"small", 40.0, 80.0, 640, 480}, {"large", 200.0, 400.0, 1280, 720}};
constexpr int kSizeCount = static_cast<int>(std::size(kSizes));
/// Drops taller or wider than this (pixels; widest half-width) are scaled down to it, so that steep
/// drops keep frames of at most about 3100 × 2500 pixels.
constexpr double kLargestExtent = 1200.0;

const char* const kSubstrates[] = {"dark", "mirror"};

struct Band {
    double low, high;  ///< degrees; a band holds low <= angle < high, the last one also its high end
    const char* name;
};
const Band kBands[] = {{10, 30, "10-30"},   {30, 60, "30-60"},     {60, 90, "60-90"},
                       {90, 120, "90-120"}, {120, 150, "120-150"}, {150, 170, "150-170"}};
constexpr int kBandCount = static_cast<int>(std::size(kBands));

int bandOf(double angle) {
    for (int b = 0; b < kBandCount; ++b)
        if (angle >= kBands[b].low && (angle < kBands[b].high || b == kBandCount - 1)) return b;
    return kBandCount - 1;
}

/// The matrix actually run.
struct Matrix {
    std::vector<double> angles;
    std::vector<double> bonds;
    int dropsPerCell = 1;  ///< drops drawn (half-width, place, noise) per angle, Bond number and size
};
Matrix fullMatrix() {
    Matrix m;
    for (double a = 10; a <= 170; a += 10) m.angles.push_back(a);
    m.bonds = {0.0, 0.5, 1.0, 2.0};
    m.dropsPerCell = 2;
    return m;
}
Matrix quickMatrix() {
    Matrix m;
    for (double a = 10; a <= 170; a += 20) m.angles.push_back(a);
    m.bonds = {0.0, 1.0};
    return m;
}

/// One rendered frame of the matrix.
struct Case {
    int angleIndex, bondIndex, size, drop, substrate, condition;
    double angle, bond;
};

/// One frame measured by one method in one surface mode.
struct Result {
    int caseIndex;
    int method;
    bool surfaceGiven;
    Angles angles;
};

/// Everything fixed about a frame before it is rendered.
struct Frame {
    synthetic::DropScene scene;
    synthetic::FrameTruth truth;
    bool ok = false;
};

/// A deterministic random source for the draws of one drop, independent of the order of the work.
std::mt19937 drawsFor(unsigned pattern, const Case& c) {
    std::seed_seq seq{pattern, static_cast<unsigned>(c.angleIndex), static_cast<unsigned>(c.bondIndex),
                      static_cast<unsigned>(c.size), static_cast<unsigned>(c.drop)};
    return std::mt19937(seq);
}

Frame frameFor(const Case& c, unsigned pattern) {
    const DropSize& size = kSizes[c.size];
    const Condition& condition = kConditions[c.condition];
    // The drop's own draws (half-width, place) depend on the drop alone, so that the conditions and
    // substrates of one drop are the same drop.
    std::mt19937 draws = drawsFor(pattern, c);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double halfWidthDraw = size.lowHalfWidth + (size.highHalfWidth - size.lowHalfWidth) * unit(draws);
    const double shift = -10.0 + 20.0 * unit(draws);
    const int rowShift = static_cast<int>(std::floor(-8.0 + 17.0 * unit(draws)));

    synthetic::DropScene scene;
    scene.width = size.frameWidth;
    scene.height = size.frameHeight;
    scene.baseRow = size.frameHeight / 2;
    scene.angleDeg = c.angle;
    scene.bond = c.bond;
    scene.baseHalfWidth = halfWidthDraw;
    synthetic::DropGeometry geometry;
    Frame frame;
    if (!synthetic::dropGeometry(scene, geometry)) return frame;
    const double extent = std::max(geometry.height, geometry.widestHalfWidth);
    if (extent > kLargestExtent) scene.baseHalfWidth *= kLargestExtent / extent;

    scene.tiltDeg = condition.tiltDeg;
    scene.reflection = c.substrate == 1;
    scene = synthetic::sceneThatFits(scene);
    scene.centerX = scene.width / 2.0 + shift;
    scene.baseRow += rowShift;
    scene.needle = condition.needle;
    scene.lightGradient = condition.lightGradient;
    scene.blurSigma = condition.blurSigma;
    scene.noiseSigma = condition.noiseSigma;
    std::seed_seq noiseSeq{pattern,
                           static_cast<unsigned>(c.angleIndex),
                           static_cast<unsigned>(c.bondIndex),
                           static_cast<unsigned>(c.size),
                           static_cast<unsigned>(c.drop),
                           static_cast<unsigned>(c.substrate),
                           static_cast<unsigned>(c.condition)};
    unsigned noiseSeed = 0;
    noiseSeq.generate(&noiseSeed, &noiseSeed + 1);
    scene.noiseSeed = noiseSeed;
    frame.scene = scene;
    frame.ok = static_cast<bool>(synthetic::truthOf(scene, 1, frame.truth));
    return frame;
}

cv::Mat renderFrame(const Frame& frame, const Condition& condition) {
    cv::Mat image;
    if (!synthetic::renderDrop(frame.scene, image)) return {};
    if (!condition.mjpg) return image;
    std::vector<uchar> bytes;
    cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_QUALITY, kJpegQuality});
    return cv::imdecode(bytes, cv::IMREAD_COLOR);
}

// ---------------------------------------------------------------------------------------------------
// Figures

/// Absolute errors of a group of frames; a frame without both angles counts as giving none.
struct Stats {
    double sumAbs = 0.0, maxAbs = 0.0;
    int sides = 0, frames = 0, framesWithout = 0, flagged = 0;
    void add(const Angles& measured, double trueLeft, double trueRight) {
        ++frames;
        if (measured.flagged) ++flagged;
        if (std::isnan(measured.left) || std::isnan(measured.right)) ++framesWithout;
        for (const double error : {measured.left - trueLeft, measured.right - trueRight}) {
            if (std::isnan(error)) continue;
            sumAbs += std::fabs(error);
            maxAbs = std::max(maxAbs, std::fabs(error));
            ++sides;
        }
    }
    double mean() const { return sides ? sumAbs / sides : kNaN; }
    double withoutShare() const { return frames ? 100.0 * framesWithout / frames : kNaN; }
};

struct Run {
    Matrix matrix;
    std::vector<Case> cases;
    std::vector<Frame> frames;
    std::vector<Result> results;
};

const char* modeName(bool surfaceGiven) { return surfaceGiven ? "given" : "found"; }

/// Prints one row of figures per method, surface mode and value of `key` (a condition, substrate,
/// size or Bond number), with the angle bands as columns.
void printTable(const Run& run, const char* keyTitle, const std::vector<std::string>& keys,
                const std::function<int(const Case&)>& keyOf, bool markdown) {
    if (markdown) {
        std::printf("| method | surface | %s |", keyTitle);
        for (const Band& band : kBands) std::printf(" %s |", band.name);
        std::printf(" all | no angle |\n|---|---|---|");
        for (int b = 0; b <= kBandCount; ++b) std::printf("---|");
        std::printf("---|\n");
    } else {
        std::printf("%-8s %-6s %-15s", "method", "surf.", keyTitle);
        for (const Band& band : kBands) std::printf(" %15s", band.name);
        std::printf(" %15s\n%-31s", "all", "");
        for (int b = 0; b <= kBandCount; ++b) std::printf(" %15s", "mean  max none");
        std::printf("\n");
    }
    for (int m = 0; m < kMethodCount; ++m)
        for (const bool given : {true, false}) {
            if (!given && !kMethods[m].findsSurface) continue;
            for (size_t k = 0; k < keys.size(); ++k) {
                std::vector<Stats> stats(kBandCount + 1);
                for (const Result& r : run.results) {
                    if (r.method != m || r.surfaceGiven != given) continue;
                    const Case& c = run.cases[r.caseIndex];
                    if (keyOf(c) != static_cast<int>(k)) continue;
                    const synthetic::FrameTruth& t = run.frames[r.caseIndex].truth;
                    stats[bandOf(c.angle)].add(r.angles, t.leftAngleDeg, t.rightAngleDeg);
                    stats[kBandCount].add(r.angles, t.leftAngleDeg, t.rightAngleDeg);
                }
                if (stats[kBandCount].frames == 0) continue;
                if (markdown) {
                    std::printf("| %s | %s | %s |", kMethods[m].name, modeName(given), keys[k].c_str());
                    for (const Stats& s : stats) {
                        if (s.sides == 0)
                            std::printf(" – |");
                        else
                            std::printf(s.maxAbs < 10 ? " %.1f / %.1f |" : " %.1f / %.0f |", s.mean(), s.maxAbs);
                    }
                    std::printf(" %.0f %% |\n", stats[kBandCount].withoutShare());
                } else {
                    std::printf("%-8s %-6s %-15s", kMethods[m].name, modeName(given), keys[k].c_str());
                    for (const Stats& s : stats)
                        std::printf(s.maxAbs < 10 ? " %5.1f %4.1f %3.0f%%" : " %5.1f %4.0f %3.0f%%", s.mean(), s.maxAbs,
                                    s.withoutShare());
                    std::printf("\n");
                }
            }
        }
}

std::vector<std::string> conditionNames() {
    std::vector<std::string> names;
    for (const Condition& c : kConditions) names.push_back(c.name);
    return names;
}

void printFlags(const Run& run) {
    for (int m = 0; m < kMethodCount; ++m) {
        Stats all, trusted;
        int trustedAbove2 = 0;
        for (const Result& r : run.results) {
            if (r.method != m) continue;
            all.add(r.angles, kNaN, kNaN);
            if (r.angles.flagged) continue;
            const synthetic::FrameTruth& t = run.frames[r.caseIndex].truth;
            trusted.add(r.angles, t.leftAngleDeg, t.rightAngleDeg);
            if (std::fabs(r.angles.left - t.leftAngleDeg) > 2.0 || std::fabs(r.angles.right - t.rightAngleDeg) > 2.0)
                ++trustedAbove2;
        }
        if (!all.flagged) continue;
        std::printf(
            "%s flagged %d of %d measurements as doubtful; of the others, the largest error is %.2f "
            "degrees, and %d are more than 2 degrees off.\n",
            kMethods[m].name, all.flagged, all.frames, trusted.maxAbs, trustedAbove2);
    }
}

void writeCsv(const Run& run, const std::string& path) {
    std::ofstream out(path);
    out.imbue(std::locale::classic());
    out << "method,surface,condition,substrate,size,bond,angle,half_width,height,frame_width,frame_height,"
           "center_x,base_row,noise_seed,tilt,needle,light_gradient,blur,noise,mjpg,left,right,error_left,error_right,"
           "flagged\n";
    out.precision(6);
    out << std::fixed;
    for (const Result& r : run.results) {
        const Case& c = run.cases[r.caseIndex];
        const Frame& f = run.frames[r.caseIndex];
        const Condition& cond = kConditions[c.condition];
        const char* needle = cond.needle == synthetic::Needle::None    ? "none"
                             : cond.needle == synthetic::Needle::Above ? "above"
                                                                       : "inside";
        out << kMethods[r.method].name << ',' << modeName(r.surfaceGiven) << ',' << cond.name << ','
            << kSubstrates[c.substrate] << ',' << kSizes[c.size].name << ',' << c.bond << ',' << c.angle << ','
            << f.scene.baseHalfWidth << ',' << f.truth.height << ',' << f.scene.width << ',' << f.scene.height << ','
            << f.scene.centerX << ',' << f.scene.baseRow << ',' << f.scene.noiseSeed << ',' << f.scene.tiltDeg << ','
            << needle << ',' << f.scene.lightGradient << ',' << f.scene.blurSigma << ',' << f.scene.noiseSigma << ','
            << (cond.mjpg ? 1 : 0) << ',' << r.angles.left << ',' << r.angles.right << ','
            << r.angles.left - f.truth.leftAngleDeg << ',' << r.angles.right - f.truth.rightAngleDeg << ','
            << (r.angles.flagged ? 1 : 0) << '\n';
    }
    if (!out) std::fprintf(stderr, "bench_accuracy: cannot write %s\n", path.c_str());
}

// ---------------------------------------------------------------------------------------------------
// Real photographs

/// A photograph of ../shared/realdrops with the reference angles and hand-tuned classic settings that
/// its README gives.
struct RealDrop {
    std::string file;
    double referenceLeft = kNaN, referenceRight = kNaN;
    bool tuned = false;
    int threshold = 0, baseLeft = 0, baseRight = 0, fitRows = 0;  ///< fitRows 0: a load's default
    int lastColumn = 0;                                           ///< 0: the whole width; else columns 0 to it
};

/// The items of `text` between `separator`s, without spaces and backquotes around each (a table row's cells,
/// a cell's comma-separated list).
std::vector<std::string> splitTrimmed(const std::string& text, char separator) {
    std::vector<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, separator);) {
        const size_t first = item.find_first_not_of(" `"), last = item.find_last_not_of(" `");
        items.push_back(first == std::string::npos ? "" : item.substr(first, last - first + 1));
    }
    return items;
}

/// Reads the folder's README: the table of files and reference angles, and the sentence that gives the
/// row-scan settings found by looking at each picture.
std::vector<RealDrop> readRealDrops(const fs::path& dir, std::string& problem) {
    std::ifstream in(dir / "README.md");
    if (!in) {
        problem = "no README.md in " + dir.string();
        return {};
    }
    std::vector<RealDrop> drops;
    std::string text;
    int referenceColumn = -1;
    for (std::string line; std::getline(in, line);) {
        text += line + ' ';
        if (line.rfind("| file", 0) == 0) {
            const std::vector<std::string> header = splitTrimmed(line, '|');
            for (size_t i = 0; i < header.size(); ++i)
                if (header[i].find("reference angle") != std::string::npos) referenceColumn = static_cast<int>(i);
            continue;
        }
        if (line.rfind("| `", 0) != 0 || referenceColumn < 0) continue;
        const std::vector<std::string> cells = splitTrimmed(line, '|');
        if (static_cast<int>(cells.size()) <= referenceColumn) continue;
        // A row may name several photographs, with one reference value each.
        const std::vector<std::string> files = splitTrimmed(cells[1], ',');
        const std::string& reference = cells[referenceColumn];
        if (files.size() > 1) {
            const std::vector<std::string> values = splitTrimmed(reference, ',');
            for (size_t i = 0; i < files.size(); ++i) {
                RealDrop drop;
                drop.file = files[i];
                if (i < values.size()) {
                    const std::optional<double> v = meniskor::parseDecimal(values[i].substr(0, values[i].find(' ')));
                    if (v) drop.referenceLeft = drop.referenceRight = *v;
                }
                drops.push_back(drop);
            }
            continue;
        }
        RealDrop drop;
        drop.file = cells[1];
        std::smatch m;
        if (std::regex_search(reference, m, std::regex(R"(^([0-9.]+)\s*/\s*([0-9.]+))"))) {
            drop.referenceLeft = std::stod(m[1]);
            drop.referenceRight = std::stod(m[2]);
        } else if (std::regex_search(reference, m, std::regex(R"(^([0-9.]+))"))) {  // one value, maybe with ±
            drop.referenceLeft = drop.referenceRight = std::stod(m[1]);
        }
        drops.push_back(drop);
    }
    const std::regex settings(R"(([A-Za-z0-9_]+) threshold about (\d+), base rows (\d+)/(\d+)([^;.]*))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), settings); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1], rest = (*it)[5];
        for (RealDrop& drop : drops) {
            const std::string stem = fs::path(drop.file).stem().string();
            if (stem != name && stem.rfind(name + "_", 0) != 0) continue;
            drop.tuned = true;
            drop.threshold = std::stoi((*it)[2]);
            drop.baseLeft = std::stoi((*it)[3]);
            drop.baseRight = std::stoi((*it)[4]);
            std::smatch m;
            if (std::regex_search(rest, m, std::regex(R"((\d+) fit rows)"))) drop.fitRows = std::stoi(m[1]);
            if (std::regex_search(rest, m, std::regex(R"(columns 0 to (\d+))"))) drop.lastColumn = std::stoi(m[1]);
        }
    }
    if (drops.empty()) problem = "no table of photographs in " + (dir / "README.md").string();
    return drops;
}

void printDifference(const char* what, const Angles& a, const RealDrop& drop) {
    const auto text = [](double v) {
        char buffer[32];
        if (std::isnan(v))
            std::snprintf(buffer, sizeof buffer, "%7s", "none");
        else
            std::snprintf(buffer, sizeof buffer, "%7.1f", v);
        return std::string(buffer);
    };
    std::printf("  %-52s %s %s   %s %s\n", what, text(a.left).c_str(), text(a.right).c_str(),
                text(a.left - drop.referenceLeft).c_str(), text(a.right - drop.referenceRight).c_str());
}

void measureRealDrops(const fs::path& dir) {
    std::printf("\nReal photographs (%s)\n", dir.lexically_normal().string().c_str());
    if (!fs::is_directory(dir)) {
        std::printf("  not present: nothing measured (give --realdrops DIR)\n");
        return;
    }
    std::string problem;
    const std::vector<RealDrop> drops = readRealDrops(dir, problem);
    if (drops.empty()) {
        std::printf("  %s: nothing measured\n", problem.c_str());
        return;
    }
    std::printf(
        "  Each photograph measured as a frame (BGR, no compression); the references are other\n"
        "  programs' results, not ground truth. Angles in degrees; difference = measured - reference.\n");
    for (const RealDrop& drop : drops) {
        const cv::Mat image = cv::imread((dir / drop.file).string(), cv::IMREAD_COLOR);
        std::printf("\n%s: %dx%d, reference %.1f / %.1f\n", drop.file.c_str(), image.cols, image.rows,
                    drop.referenceLeft, drop.referenceRight);
        if (image.empty()) {
            std::printf("  cannot read the picture\n");
            continue;
        }
        std::printf("  %-52s %7s %7s   %7s %7s\n", "method", "left", "right", "d left", "d right");
        for (const Method& method : kMethods) {
            if (!method.findsSurface) continue;
            printDifference((std::string(method.name) + ", surface found").c_str(), method.measure(image, nullptr),
                            drop);
        }
        if (!drop.tuned) {
            std::printf("  (the README gives no hand-tuned settings for it)\n");
            continue;
        }
        meniskor::ClassicMeasurer measurer;
        const cv::Mat frame = drop.lastColumn > 0 ? image.colRange(0, std::min(drop.lastColumn, image.cols)) : image;
        meniskor::ClassicSettings settings = meniskor::defaultSettingsFor({frame.cols, frame.rows, 1, 25.0});
        settings.threshold = drop.threshold;
        settings.baseLeft = drop.baseLeft;
        settings.baseRight = drop.baseRight;
        if (drop.fitRows > 0) settings.fitRows = drop.fitRows;
        Angles tuned;
        if (measurer.measure(frame.clone(), 0, settings))
            tuned = {measurer.result().left.angle, measurer.result().right.angle, false};
        char what[96];
        std::snprintf(what, sizeof what, "classic, hand-tuned (t %d, %d/%d, n %d%s)", settings.threshold,
                      settings.baseLeft, settings.baseRight, settings.fitRows, drop.lastColumn ? ", cropped" : "");
        printDifference(what, tuned, drop);
    }
}

// ---------------------------------------------------------------------------------------------------

struct Options {
    bool quick = false;
    bool markdown = false;
    std::string csv;
    std::string keepWrong;  ///< folder for the frames judged ok more than 2 degrees off
    int jobs = 2;
    unsigned pattern = 1;
    std::string realdrops = MENISKOR_SOURCE_DIR "/../shared/realdrops";
};

const char* const kUsage =
    "Usage: bench_accuracy [--quick] [--markdown] [--csv FILE] [--jobs N] [--pattern N] [--realdrops DIR]\n"
    "                      [--keep-wrong DIR]\n"
    "  --quick          a smaller matrix: every 20 degrees, Bond numbers 0 and 1, one drop per cell\n"
    "                   instead of two (an eighth of the frames)\n"
    "  --markdown       also print the tables in Markdown\n"
    "  --csv FILE       write one line per frame, method and surface mode\n"
    "  --jobs N         frames rendered and measured at once (default 2)\n"
    "  --pattern N      number of the drawn sizes, positions and noise (default 1)\n"
    "  --realdrops DIR  folder of real photographs (default ../shared/realdrops beside the project's root)\n"
    "  --keep-wrong DIR write each frame the automatic method judged ok more than 2 degrees off into DIR\n"
    "                   as a PNG, named by its case and the true surface line (to look at with\n"
    "                   bench_auto_method --image)\n";

std::optional<Options> parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (a == "--quick") {
            o.quick = true;
        } else if (a == "--markdown") {
            o.markdown = true;
        } else if (a == "--csv" || a == "--jobs" || a == "--pattern" || a == "--realdrops" || a == "--keep-wrong") {
            const std::optional<std::string> v = value();
            if (!v) return std::nullopt;
            if (a == "--csv") o.csv = *v;
            if (a == "--realdrops") o.realdrops = *v;
            if (a == "--keep-wrong") o.keepWrong = *v;
            if (a == "--jobs") o.jobs = std::max(1, std::atoi(v->c_str()));
            if (a == "--pattern") o.pattern = static_cast<unsigned>(std::strtoul(v->c_str(), nullptr, 10));
        } else {
            return std::nullopt;
        }
    }
    return o;
}

/// Writes `frame` into `folder` when the automatic method judged it ok more than 2 degrees off (the row
/// scan judges nothing).
void keepIfWrong(const std::string& folder, const Case& c, const Frame& f, const cv::Mat& frame,
                 const std::vector<Result>& results) {
    for (const Result& r : results) {
        const double error = std::max(std::fabs(r.angles.left - f.truth.leftAngleDeg),
                                      std::fabs(r.angles.right - f.truth.rightAngleDeg));
        if (std::strcmp(kMethods[r.method].name, "auto") != 0 || r.angles.flagged || !(error > 2.0)) continue;
        std::filesystem::create_directories(folder);
        char name[256];
        std::snprintf(name, sizeof name, "%s-%s-%s-%s-%s-%.0f-bond%.1f-%d-surface_%.2f,%.2f,%.2f,%.2f.png",
                      kMethods[r.method].name, modeName(r.surfaceGiven), kConditions[c.condition].name,
                      kSubstrates[c.substrate], kSizes[c.size].name, c.angle, c.bond, c.drop, f.truth.leftContact.x,
                      f.truth.leftContact.y, f.truth.rightContact.x, f.truth.rightContact.y);
        std::string file = name;
        std::replace(file.begin(), file.end(), ' ', '_');
        if (!cv::imwrite(folder + "/" + file, frame)) std::fprintf(stderr, "bench_accuracy: cannot write %s\n", name);
    }
}

void measureAll(Run& run, const Options& options) {
    run.frames.resize(run.cases.size());
    std::vector<std::vector<Result>> perCase(run.cases.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i; (i = next++) < run.cases.size();) {
            const Case& c = run.cases[i];
            run.frames[i] = frameFor(c, options.pattern);
            if (!run.frames[i].ok) continue;
            const cv::Mat frame = renderFrame(run.frames[i], kConditions[c.condition]);
            if (frame.empty()) continue;
            const SurfaceLine surface{run.frames[i].truth.leftContact, run.frames[i].truth.rightContact};
            for (int m = 0; m < kMethodCount; ++m) {
                perCase[i].push_back({static_cast<int>(i), m, true, kMethods[m].measure(frame, &surface)});
                if (kMethods[m].findsSurface)
                    perCase[i].push_back({static_cast<int>(i), m, false, kMethods[m].measure(frame, nullptr)});
            }
            if (!options.keepWrong.empty()) keepIfWrong(options.keepWrong, c, run.frames[i], frame, perCase[i]);
        }
    };
    std::vector<std::thread> workers;
    for (int j = 0; j < options.jobs; ++j) workers.emplace_back(work);
    for (std::thread& w : workers) w.join();
    for (const std::vector<Result>& results : perCase)
        run.results.insert(run.results.end(), results.begin(), results.end());
}

void printHeader(const Run& run, const Options& options) {
    std::printf("Contact-angle accuracy on rendered Young-Laplace drops%s\n\n", options.quick ? " (--quick)" : "");
    std::printf("Methods:\n");
    for (const Method& m : kMethods)
        std::printf("  %-8s %s%s\n", m.name, m.description, m.findsSurface ? "" : " (surface given only)");
    std::printf(
        "  surface given: the method is told the true surface line (classic: base rows on the rows of\n"
        "    the true contact points; fit rows half the drop's height as the thresholded frame shows it,\n"
        "    5 to 40); found: the method finds it by itself (classic: what a load sets, base rows at\n"
        "    half the frame's height, n = min(80, height)).\n");
    std::printf("Drops: angles");
    for (double a : run.matrix.angles) std::printf(" %.0f", a);
    std::printf("; Bond numbers");
    for (double b : run.matrix.bonds) std::printf(" %.1f", b);
    std::printf("; substrates dark and mirror; %d drop%s per angle, Bond number and size.\n", run.matrix.dropsPerCell,
                run.matrix.dropsPerCell > 1 ? "s" : "");
    for (const DropSize& s : kSizes)
        std::printf("  %-5s half-width drawn in %.0f-%.0f px per drop, usual frame %dx%d\n", s.name, s.lowHalfWidth,
                    s.highHalfWidth, s.frameWidth, s.frameHeight);
    std::printf(
        "  Drops taller or wider than %.0f px are scaled down to it; frames grow to hold the drop with\n"
        "  the surface within 8 rows of the middle; the axis within 10 px of the middle.\n",
        kLargestExtent);
    std::printf("Conditions (MJPG = JPEG quality %d, as far from the render as make-drop-video's MJPG):\n",
                kJpegQuality);
    for (const Condition& c : kConditions) std::printf("  %-15s %s\n", c.name, c.description);
    std::printf(
        "Figures: mean and largest |measured - true| in degrees over both sides of the frames that gave\n"
        "an angle; none = share of frames without an angle on one side or both.\n");
}

/// Half-width range actually used per size and angle band (after scaling steep drops down).
void printSizesUsed(const Run& run) {
    std::printf("\nHalf-widths used (px), per size and band:\n%-6s", "");
    for (const Band& b : kBands) std::printf(" %11s", b.name);
    std::printf("\n");
    for (int s = 0; s < kSizeCount; ++s) {
        std::printf("%-6s", kSizes[s].name);
        for (int b = 0; b < kBandCount; ++b) {
            double low = 1e9, high = 0;
            for (size_t i = 0; i < run.cases.size(); ++i)
                if (run.cases[i].size == s && bandOf(run.cases[i].angle) == b && run.frames[i].ok) {
                    low = std::min(low, run.frames[i].scene.baseHalfWidth);
                    high = std::max(high, run.frames[i].scene.baseHalfWidth);
                }
            std::printf(" %5.0f-%-5.0f", low, high);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> parsed = parseOptions(argc, argv);
    if (!parsed) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const Options& options = *parsed;
    const auto start = std::chrono::steady_clock::now();

    Run run;
    run.matrix = options.quick ? quickMatrix() : fullMatrix();
    for (int a = 0; a < static_cast<int>(run.matrix.angles.size()); ++a)
        for (int b = 0; b < static_cast<int>(run.matrix.bonds.size()); ++b)
            for (int s = 0; s < kSizeCount; ++s)
                for (int d = 0; d < run.matrix.dropsPerCell; ++d)
                    for (int sub = 0; sub < 2; ++sub)
                        for (int c = 0; c < kConditionCount; ++c)
                            run.cases.push_back({a, b, s, d, sub, c, run.matrix.angles[a], run.matrix.bonds[b]});
    measureAll(run, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    printHeader(run, options);
    int failed = 0;
    for (const Frame& f : run.frames) failed += !f.ok;
    std::printf("\n%zu frames rendered and measured in %.0f s with %d jobs.%s\n", run.cases.size(), seconds,
                options.jobs, failed ? " Some scenes could not be made (left out)." : "");
    printSizesUsed(run);

    std::printf("\nPer method, surface mode and condition (all sizes, Bond numbers and substrates):\n");
    printTable(
        run, "condition", conditionNames(), [](const Case& c) { return c.condition; }, false);
    std::printf("\nPer substrate (all conditions):\n");
    printTable(
        run, "substrate", {"dark", "mirror"}, [](const Case& c) { return c.substrate; }, false);
    std::printf("\nPer drop size (all conditions):\n");
    printTable(
        run, "size", {"small", "large"}, [](const Case& c) { return c.size; }, false);
    std::printf("\nPer Bond number (all conditions):\n");
    std::vector<std::string> bondNames;
    for (double b : run.matrix.bonds) {
        char name[16];
        std::snprintf(name, sizeof name, "Bo %.1f", b);
        bondNames.push_back(name);
    }
    printTable(
        run, "Bond number", bondNames, [](const Case& c) { return c.bondIndex; }, false);
    std::printf("\nClean frames only, per substrate and size:\n");
    printTable(
        run, "clean frames", {"dark small", "dark large", "mirror small", "mirror large"},
        [](const Case& c) { return c.condition == 0 ? 2 * c.substrate + c.size : -1; }, false);
    printFlags(run);
    if (options.markdown) {
        std::printf("\nMarkdown, per condition (mean / largest error in degrees):\n\n");
        printTable(
            run, "condition", conditionNames(), [](const Case& c) { return c.condition; }, true);
        std::printf("\nMarkdown, clean frames per substrate and size:\n\n");
        printTable(
            run, "clean frames", {"dark small", "dark large", "mirror small", "mirror large"},
            [](const Case& c) { return c.condition == 0 ? 2 * c.substrate + c.size : -1; }, true);
    }
    if (!options.csv.empty()) {
        writeCsv(run, options.csv);
        std::printf("\nCSV written to %s\n", options.csv.c_str());
    }
    measureRealDrops(options.realdrops);
    return 0;
}
