// Accuracy record of the contact-angle measurement: renders drops with known contact angles, measures
// them the way the program does (prepareFrame, which gives the pixels of the program's per-frame path,
// then measureDrop) and prints the errors. Nothing is
// asserted here; src/measurement/Accuracy_test.cpp holds the tolerances that these figures justify.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/EdgeTrace.h"
#include "core/FramePreparation.h"
#include "testing/SyntheticDrop.h"

namespace {

using meniskor::ClassicSettings;
using meniskor::DropMeasurement;
namespace synthetic = meniskor::synthetic;

constexpr int kThreshold = meniskor::kDefaultThreshold;
using meniskor::kDefaultFitRows;

/// The rendered scene (every scene here is valid; an invalid one renders empty and measures nothing).
cv::Mat render(const synthetic::DropScene& scene) {
    cv::Mat image;
    if (!synthetic::renderDrop(scene, image)) image.release();
    return image;
}
/// Noise seeds of the noisy images of every drop.
constexpr unsigned kSeeds[] = {1, 2, 3, 4, 5};
constexpr double kFirstAngle = 20.0, kLastAngle = 160.0, kAngleStep = 5.0;

/// A drop size and the frame it is normally shown in.
struct DropSize {
    const char* name;
    double halfWidth;  ///< half the contact line, pixels
    int frameWidth;    ///< the usual frame; grown where the drop would not fit
    int frameHeight;
};
const DropSize kSizes[] = {{"small", 80.0, 640, 480}, {"large", 200.0, 1280, 720}};
constexpr int kSizeCount = static_cast<int>(std::size(kSizes));

/// How the images of a drop are degraded.
struct Condition {
    const char* name;
    double blurSigma;   ///< pixels
    double noiseSigma;  ///< grey levels
    bool seeded;        ///< one image per noise pattern of kSeeds, otherwise a single image
};
const Condition kConditions[] = {{"clean", 0.0, 0.0, false}, {"noisy", 1.0, 3.0, true}};
constexpr int kConditionCount = static_cast<int>(std::size(kConditions));
constexpr int kClean = 0;

/// A rule for the number of fitted rows n, from the drop's true height and the frame's height.
struct FitRule {
    const char* name;
    std::function<int(double dropHeight, int frameHeight)> rows;
};
int roundedShare(double height, double share) { return static_cast<int>(std::lround(height * share)); }
const FitRule kRules[] = {
    {"default", [](double, int frameHeight) { return std::min(kDefaultFitRows, frameHeight); }},
    {"n=10", [](double, int) { return 10; }},
    {"n=20", [](double, int) { return 20; }},
    {"n=40", [](double, int) { return 40; }},
    {"n=h/3", [](double h, int) { return std::max(1, roundedShare(h, 1.0 / 3.0)); }},
    {"h/3 5..80", [](double h, int) { return std::clamp(roundedShare(h, 1.0 / 3.0), 5, 80); }},
    {"h/2 5..40", [](double h, int) { return std::clamp(roundedShare(h, 0.5), 5, 40); }},
};
constexpr int kRuleCount = static_cast<int>(std::size(kRules));
constexpr int kDefaultRule = 0;
/// The rule that Accuracy_test uses as the user's choice.
constexpr int kTestRule = kRuleCount - 1;

/// Angle ranges of the summary, inclusive.
struct AngleRange {
    double low, high;
    bool contains(double angle) const { return angle >= low - 1e-9 && angle <= high + 1e-9; }
};
const AngleRange kRanges[] = {{20, 40}, {45, 80}, {85, 95}, {100, 135}, {140, 160}};

/// The scene of a drop of `size` with `angle`, in the size's usual frame or a larger one where it
/// would not fit.
synthetic::DropScene sceneFor(const DropSize& size, double angle, const Condition& condition, unsigned noiseSeed) {
    synthetic::DropScene scene =
        synthetic::sceneThatFits(angle, size.halfWidth, cv::Size(size.frameWidth, size.frameHeight));
    scene.blurSigma = condition.blurSigma;
    scene.noiseSigma = condition.noiseSigma;
    scene.noiseSeed = noiseSeed;
    return scene;
}

/// One image measured under one fit rule.
struct Result {
    int size, condition, rule;
    double angle;   ///< true contact angle, degrees
    double height;  ///< true drop height, pixels
    int frameWidth, frameHeight;
    int fitRows;
    double error[2];      ///< measured - true, degrees, left and right; NaN when the side found no edge
    int rowsWithEdge[2];  ///< rows of the band in which each side found an edge
};

/// Mean and extreme of a set of signed errors; NaN errors are counted apart.
struct Stats {
    double sumAbs = 0.0, maxAbs = 0.0, sum = 0.0;
    int count = 0, missing = 0;
    void add(double error) {
        if (std::isnan(error)) {
            ++missing;
            return;
        }
        sumAbs += std::fabs(error);
        sum += error;
        maxAbs = std::max(maxAbs, std::fabs(error));
        ++count;
    }
    double meanAbs() const { return count ? sumAbs / count : NAN; }
    double mean() const { return count ? sum / count : NAN; }
};

std::vector<double> angles() {
    std::vector<double> all;
    for (double angle = kFirstAngle; angle <= kLastAngle + 1e-9; angle += kAngleStep) all.push_back(angle);
    return all;
}

std::vector<Result> measureAll() {
    std::vector<Result> results;
    cv::Mat thresholded, annotated;
    DropMeasurement measured;
    for (int s = 0; s < kSizeCount; ++s)
        for (int c = 0; c < kConditionCount; ++c)
            for (double angle : angles()) {
                const Condition& condition = kConditions[c];
                const std::vector<unsigned> seeds = condition.seeded
                                                        ? std::vector<unsigned>(std::begin(kSeeds), std::end(kSeeds))
                                                        : std::vector<unsigned>{1};
                for (unsigned noiseSeed : seeds) {
                    const synthetic::DropScene scene = sceneFor(kSizes[s], angle, condition, noiseSeed);
                    if (!meniskor::prepareFrame(render(scene), kThreshold, thresholded, annotated)) continue;
                    const double height = synthetic::dropHeight(scene);
                    for (int r = 0; r < kRuleCount; ++r) {
                        const int n = kRules[r].rows(height, scene.height);
                        meniskor::measureDrop(
                            thresholded, ClassicSettings{meniskor::kDefaultThreshold, n, scene.baseRow, scene.baseRow},
                            measured);
                        results.push_back({s,
                                           c,
                                           r,
                                           angle,
                                           height,
                                           scene.width,
                                           scene.height,
                                           n,
                                           {measured.left.angle - angle, measured.right.angle - angle},
                                           {static_cast<int>(measured.left.heights.size()),
                                            static_cast<int>(measured.right.heights.size())}});
                    }
                }
            }
    return results;
}

void printHeader() {
    std::printf("Contact-angle accuracy on synthetic drops\n");
    std::printf(
        "Measured as the program does: prepareFrame (threshold %d), then measureDrop with both base\n"
        "rows on the contact row (the surface).\n\n",
        kThreshold);
    std::printf("Drops: true angles %.0f to %.0f degrees every %.0f, spherical caps.\n", kFirstAngle, kLastAngle,
                kAngleStep);
    for (const DropSize& size : kSizes)
        std::printf("  %-6s half-width %3.0f px, frame %dx%d, surface at row %d\n", size.name, size.halfWidth,
                    size.frameWidth, size.frameHeight, size.frameHeight / 2);
    std::printf(
        "  Drops that would not fit get a larger frame: surface in the middle, apex 20+ rows below\n"
        "  the top, at least 1.25 drop widths + 100 px wide (frames in the per-angle tables).\n");
    std::printf("Images:\n");
    std::printf("  clean  sharp anti-aliased outline, no noise\n");
    std::printf("  noisy  Gaussian blur sigma 1 px + grey noise sigma 3 levels, %zu seeds per drop\n",
                std::size(kSeeds));
    std::printf("Fit rows n (h = the drop's true height in px):\n");
    std::printf("  default    n = min(80, frame height), what a load sets\n");
    std::printf("  n=10/20/40 fixed\n");
    std::printf("  n=h/3      n = round(h / 3), at least 1\n");
    std::printf("  h/3 5..80  n = round(h / 3) kept within 5 to 80\n");
    std::printf("  h/2 5..40  n = round(h / 2) kept within 5 to 40 (the rule of Accuracy_test)\n");
    std::printf("Error = measured - true angle, in degrees, of both sides of every image.\n");
}

void printSummary(const std::vector<Result>& results) {
    std::printf("\nSummary: mean |error| and largest |error| in degrees, per angle range and fit rule\n\n");
    std::printf("%-11s %-7s", "images", "angles");
    for (const FitRule& rule : kRules) std::printf(" %11s", rule.name);
    std::printf("\n%-11s %-7s", "", "");
    for (int r = 0; r < kRuleCount; ++r) std::printf(" %5s %5s", "mean", "max");
    std::printf("\n");
    int missing = 0;
    for (int s = 0; s < kSizeCount; ++s)
        for (int c = 0; c < kConditionCount; ++c) {
            const std::string images = std::string(kSizes[s].name) + " " + kConditions[c].name;
            for (const AngleRange& range : kRanges) {
                char angleText[16];
                std::snprintf(angleText, sizeof angleText, "%.0f-%.0f", range.low, range.high);
                std::printf("%-11s %-7s", images.c_str(), angleText);
                for (int r = 0; r < kRuleCount; ++r) {
                    Stats stats;
                    for (const Result& result : results)
                        if (result.size == s && result.condition == c && result.rule == r &&
                            range.contains(result.angle))
                            for (double error : result.error) stats.add(error);
                    std::printf(" %5.2f %5.2f", stats.meanAbs(), stats.maxAbs);
                    missing += stats.missing;
                }
                std::printf("\n");
            }
        }
    if (missing)
        std::printf("%d sides found no edge at all; they are left out of the figures above.\n", missing);
    else
        std::printf("Every side of every image found an edge.\n");
}

void printPerAngle(const std::vector<Result>& results, int rule, const char* title) {
    std::printf("\nPer angle, %s; signed errors, measured - true, in degrees\n", title);
    std::printf(
        "  edge rows: rows of the band in which the clean image's left side has an edge; fewer than n\n"
        "  means the band reaches above the apex\n\n");
    std::printf("%5s %-6s %9s %7s %3s %5s  %7s %7s  %7s %7s %7s\n", "angle", "size", "frame", "h [px]", "n", "edge",
                "clean", "clean", "noisy", "noisy", "noisy");
    std::printf("%5s %-6s %9s %7s %3s %5s  %7s %7s  %7s %7s %7s\n", "", "", "", "", "", "rows", "left", "right", "left",
                "right", "max|e|");
    std::printf("%5s %-6s %9s %7s %3s %5s  %7s %7s  %7s %7s %7s\n", "", "", "", "", "", "", "", "", "mean", "mean", "");
    for (double angle : angles())
        for (int s = 0; s < kSizeCount; ++s) {
            const Result* clean = nullptr;
            Stats noisy[2], noisyBoth;
            for (const Result& result : results) {
                if (result.size != s || result.rule != rule || std::fabs(result.angle - angle) > 1e-9) continue;
                if (result.condition == kClean) {
                    clean = &result;
                    continue;
                }
                for (int side = 0; side < 2; ++side) {
                    noisy[side].add(result.error[side]);
                    noisyBoth.add(result.error[side]);
                }
            }
            if (!clean) continue;
            char frame[24];
            std::snprintf(frame, sizeof frame, "%dx%d", clean->frameWidth, clean->frameHeight);
            std::printf("%5.0f %-6s %9s %7.1f %3d %5d  %+7.2f %+7.2f  %+7.2f %+7.2f %7.2f\n", angle, kSizes[s].name,
                        frame, clean->height, clean->fitRows, clean->rowsWithEdge[0], clean->error[0], clean->error[1],
                        noisy[0].mean(), noisy[1].mean(), noisyBoth.maxAbs);
        }
}

/// The scenes of the sample video (70 to 110 degrees over 60 frames) measured with a load's settings.
void printSampleVideo() {
    const synthetic::DropVideo video = synthetic::sampleVideo();
    const AngleRange ranges[] = {{70, 80}, {80, 90}, {90, 100}, {100, 110}};
    Stats stats[std::size(ranges)];
    cv::Mat thresholded, annotated;
    DropMeasurement measured;
    for (int frame = 0; frame < video.frames; ++frame) {
        const synthetic::DropScene scene = synthetic::sceneForFrame(video, frame);
        if (!meniskor::prepareFrame(render(scene), kThreshold, thresholded, annotated)) continue;
        const int base = scene.height / 2;
        meniskor::measureDrop(
            thresholded,
            ClassicSettings{meniskor::kDefaultThreshold, std::min(kDefaultFitRows, scene.height), base, base},
            measured);
        for (size_t i = 0; i < std::size(ranges); ++i)
            if (ranges[i].contains(scene.angleDeg) && !(i > 0 && ranges[i - 1].contains(scene.angleDeg))) {
                stats[i].add(measured.left.angle - scene.angleDeg);
                stats[i].add(measured.right.angle - scene.angleDeg);
            }
    }
    std::printf(
        "\nSample video scenes (640x480, half-width 150 px, reflection, blur 1, noise 2; frames as\n"
        "rendered, before compression) at a load's settings: threshold %d, base rows %d, n = %d\n\n",
        kThreshold, video.scene.height / 2, kDefaultFitRows);
    std::printf("%-8s %9s %9s %9s\n", "angles", "mean err", "mean|err|", "max|err|");
    for (size_t i = 0; i < std::size(ranges); ++i)
        std::printf("%3.0f-%-4.0f %+9.2f %9.2f %9.2f\n", ranges[i].low, ranges[i].high, stats[i].mean(),
                    stats[i].meanAbs(), stats[i].maxAbs);
}

}  // namespace

int main() {
    const std::vector<Result> results = measureAll();
    printHeader();
    printSummary(results);
    printPerAngle(results, kDefaultRule, "default settings (n = min(80, frame height))");
    printPerAngle(results, kTestRule, "n = round(h / 2) within 5 to 40 (the rule of Accuracy_test)");
    printSampleVideo();
    return 0;
}
