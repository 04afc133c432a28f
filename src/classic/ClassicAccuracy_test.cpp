// Contact angles measured on rendered drops whose true angle is known: prepareFrame and measureDrop
// against the synthetic renderer's spherical caps (Bond number 0, level, even light, no needle). The
// tolerances are the ones the method was measured to meet on these caps (by the earlier, cap-only form
// of bench/accuracy, with the fit-row rule userFitRows below), with margin; the reasons are given with
// each of them. bench/accuracy now measures Young-Laplace drops under harder conditions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <tuple>

#include "classic/FramePreparation.h"
#include "classic/RowScan.h"
#include "synthetic/SyntheticDrop.h"
#include "testing/support/TestSupport.h"

namespace {

using meniskor::ClassicSettings;
using meniskor::DropMeasurement;
namespace synthetic = meniskor::synthetic;

/// The grey-level threshold that a load sets.
constexpr int kThreshold = 110;

/// A drop size, the frame it is normally shown in and the largest errors allowed for it.
///
/// The tolerances hold for the fit-row rule userFitRows. bench/accuracy and a run over 1000 noise patterns
/// per case (angles 30 to 150) found as largest |error|: large drop clean 1.49° (1.87° over all angles
/// 20 to 160), large noisy 2.76°; small drop clean 3.55°, small noisy 4.03° for drops at least
/// kShallowHeight tall. Each tolerance leaves about 0.6° to 1° above that.
struct DropSize {
    const char* name;
    double halfWidth;  ///< half the contact line, pixels
    int frameWidth;    ///< the usual frame; grown where the drop would not fit
    int frameHeight;
    double cleanTolerance;  ///< degrees, sharp image without noise
    double noisyTolerance;  ///< degrees, blurred noisy image of a drop at least kShallowHeight tall
};
const DropSize kSmall{"small", 80.0, 640, 480, 4.5, 5.0};
const DropSize kLarge{"large", 200.0, 1280, 720, 2.5, 3.5};

void PrintTo(const DropSize& size, std::ostream* os) { *os << size.name; }

/// Noisy drops lower than this (pixels) leave the fit 25 rows or fewer, in which the blurred, noisy tip
/// of the thin wedge weighs heavily (the small drop at 30, 45 and 60 degrees).
constexpr double kShallowHeight = 50.0;
/// Tolerance (degrees) for such drops: over 1000 seeds the small drop reached 8.28° at 30 degrees
/// (21 px tall, 11 rows; 99 % of its errors below 5.6°), 6.23° at 45 and 5.90° at 60 degrees.
constexpr double kShallowNoisyTolerance = 9.0;

enum class Noise { Clean, Noisy };

/// Noise seeds of every noisy drop.
constexpr unsigned kSeeds[] = {1, 2, 3};

/// The band a user sets for a drop `dropHeight` pixels tall: the lower half of the drop, at least 5 and
/// at most 40 rows. A band reaching further up fits a parabola to an outline that flattens towards the
/// apex (a load's n = 80 measures a 45 degree, 83 px tall drop 19° too steep); a band much lower than
/// that leaves near-vertical outlines with too few whole-pixel steps to give their slope.
int userFitRows(double dropHeight) { return std::clamp(static_cast<int>(std::lround(dropHeight / 2.0)), 5, 40); }

/// The drop of `size` with `angle` in the size's usual frame, or in a larger one where it would not fit.
synthetic::DropScene sceneFor(const DropSize& size, double angle) {
    return synthetic::sceneThatFits(angle, size.halfWidth, cv::Size(size.frameWidth, size.frameHeight));
}

DropMeasurement measure(const synthetic::DropScene& scene, int fitRows, int baseRow) {
    cv::Mat thresholded, annotated;
    EXPECT_TRUE(meniskor::prepareFrame(meniskor::test::render(scene), kThreshold, thresholded, annotated));
    DropMeasurement measured;
    meniskor::measureDrop(thresholded, ClassicSettings{meniskor::kDefaultThreshold, fitRows, baseRow, baseRow},
                          measured);
    return measured;
}

class SyntheticDropAngle : public ::testing::TestWithParam<std::tuple<double, Noise, DropSize>> {};

TEST_P(SyntheticDropAngle, BothSidesMatchTheTrueAngleAtTheUsersSettings) {
    const auto [angle, noise, size] = GetParam();
    synthetic::DropScene scene = sceneFor(size, angle);
    const double height = synthetic::dropHeight(scene);
    const int n = userFitRows(height);
    double tolerance = size.cleanTolerance;
    if (noise == Noise::Noisy) {
        scene.blurSigma = 1.0;
        scene.noiseSigma = 3.0;
        tolerance = height < kShallowHeight ? kShallowNoisyTolerance : size.noisyTolerance;
    }
    const int images = noise == Noise::Noisy ? static_cast<int>(std::size(kSeeds)) : 1;
    for (int i = 0; i < images; ++i) {
        scene.noiseSeed = kSeeds[i];
        SCOPED_TRACE("noise pattern " + std::to_string(scene.noiseSeed) + ", drop " + std::to_string(height) +
                     " px tall, n = " + std::to_string(n));
        const DropMeasurement measured = measure(scene, n, scene.baseRow);
        // The band lies inside the drop, so every row of it crosses the outline on both sides.
        EXPECT_EQ(measured.left.heights.size(), static_cast<size_t>(n));
        EXPECT_EQ(measured.right.heights.size(), static_cast<size_t>(n));
        EXPECT_NEAR(measured.left.angle, angle, tolerance);
        EXPECT_NEAR(measured.right.angle, angle, tolerance);
    }
}

std::string caseName(const ::testing::TestParamInfo<SyntheticDropAngle::ParamType>& info) {
    const auto [angle, noise, size] = info.param;
    return std::string(size.name) + (noise == Noise::Clean ? "_clean_" : "_noisy_") +
           std::to_string(static_cast<int>(angle)) + "deg";
}

INSTANTIATE_TEST_SUITE_P(Renderer, SyntheticDropAngle,
                         ::testing::Combine(::testing::Values(30.0, 45.0, 60.0, 75.0, 90.0, 105.0, 120.0, 135.0, 150.0),
                                            ::testing::Values(Noise::Clean, Noise::Noisy),
                                            ::testing::Values(kSmall, kLarge)),
                         caseName);

/// The frames of the sample video that scripts/run opens (before compression), measured with the
/// settings a load gives them: threshold 110, both base rows at half the frame height, n = 80.
TEST(SampleVideoAccuracy, LoadSettingsMeasureEveryFrameWithinTolerance) {
    const synthetic::DropVideo video = synthetic::sampleVideo();
    const int n = std::min(80, video.scene.height);
    const int baseRow = video.scene.height / 2;
    ASSERT_EQ(baseRow, video.scene.baseRow);

    // Where the 80 rows reach above half the drop's height (angles below about 94 degrees here), the
    // parabola follows the outline flattening towards the apex and overstates the angle: up to 6.1°
    // at 70 degrees over 200 noise patterns. Below half the height the largest error seen was 1.96°.
    constexpr double kTallBandTolerance = 7.0;
    constexpr double kLowBandTolerance = 2.5;
    for (int frame = 0; frame < video.frames; ++frame) {
        const synthetic::DropScene scene = synthetic::sceneForFrame(video, frame);
        const double height = synthetic::dropHeight(scene);
        const double tolerance = 2 * n <= height ? kLowBandTolerance : kTallBandTolerance;
        SCOPED_TRACE("frame " + std::to_string(frame) + ", true angle " + std::to_string(scene.angleDeg));
        const DropMeasurement measured = measure(scene, n, baseRow);
        EXPECT_NEAR(measured.left.angle, scene.angleDeg, tolerance);
        EXPECT_NEAR(measured.right.angle, scene.angleDeg, tolerance);
    }
}

}  // namespace
