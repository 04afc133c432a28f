#include "automatic/ContactLineMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using meniskor::ContactLineMotion;
using meniskor::FrameMotion;
using meniskor::LinePhase;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kHalf = ContactLineMotion::kHalfWindow;

/// Every frame's motion for a series of positions: as add() gives them, then finish().
std::vector<FrameMotion> motionOf(const std::vector<double>& left, const std::vector<double>& right) {
    ContactLineMotion motion;
    std::vector<FrameMotion> out;
    for (size_t i = 0; i < left.size(); ++i)
        for (const FrameMotion& m : motion.add(left[i], right[i])) out.push_back(m);
    for (const FrameMotion& m : motion.finish()) out.push_back(m);
    return out;
}

// Each frame's motion comes kHalfWindow frames late (the first ones a whole window late), and finish()
// gives the rest: every frame once, in order, whatever the video's length; afterwards a new video starts
// afresh.
TEST(ContactLineMotion, GivesEveryFrameOnceWindowFramesLate) {
    for (const int frames : {0, 1, 4, 5, 8, 9, 10, 30}) {
        ContactLineMotion motion;
        std::vector<FrameMotion> given;
        for (int i = 0; i < frames; ++i) {
            const std::vector<FrameMotion> m = motion.add(100.0 - 0.25 * i, 200.0 + 0.5 * i);
            const int expected = i < 2 * kHalf ? 0 : i == 2 * kHalf ? kHalf + 1 : 1;
            EXPECT_EQ(static_cast<int>(m.size()), expected) << "frame " << i;
            given.insert(given.end(), m.begin(), m.end());
        }
        const std::vector<FrameMotion> rest = motion.finish();
        given.insert(given.end(), rest.begin(), rest.end());
        ASSERT_EQ(static_cast<int>(given.size()), frames);
        for (int frame = 0; frame < frames; ++frame) {
            const FrameMotion& m = given[static_cast<size_t>(frame)];
            // Fewer than five frames in all have no speed.
            if (frames < ContactLineMotion::kMinPositions) {
                EXPECT_TRUE(std::isnan(m.left.speed) && std::isnan(m.left.position));
                EXPECT_EQ(m.left.phase, LinePhase::Unknown);
                continue;
            }
            // On exact lines: the line itself, the speed outwards on both sides (to smaller positions on
            // the left).
            EXPECT_NEAR(m.left.position, 100.0 - 0.25 * frame, 1e-9) << frame;
            EXPECT_NEAR(m.right.position, 200.0 + 0.5 * frame, 1e-9) << frame;
            EXPECT_NEAR(m.left.speed, 0.25, 1e-9) << frame;
            EXPECT_NEAR(m.right.speed, 0.5, 1e-9) << frame;
            EXPECT_EQ(m.right.phase, LinePhase::Advancing) << frame;
        }
        EXPECT_TRUE(motion.finish().empty());
    }
}

/// Positions that follow a program of phases, each `length` frames long, moving by `step` pixels per
/// frame outwards or inwards, with normal noise of `noise` pixels.
struct Program {
    std::vector<double> left, right;
    std::vector<LinePhase> truth;
};

Program program(const std::vector<LinePhase>& phases, int length, double step, double noise, unsigned pattern) {
    Program p;
    std::mt19937 random(pattern);
    std::normal_distribution<double> jitter(0.0, noise);
    double half = 80.0;
    for (LinePhase phase : phases)
        for (int i = 0; i < length; ++i) {
            half += phase == LinePhase::Advancing ? step : phase == LinePhase::Receding ? -step : 0.0;
            p.left.push_back(300.0 - half + jitter(random));
            p.right.push_back(300.0 + half + jitter(random));
            p.truth.push_back(phase);
        }
    return p;
}

struct ProgramCase {
    const char* what;
    double step, noise;
};

class PhaseProgram : public ::testing::TestWithParam<ProgramCase> {};

// Pinned, advancing, pinned, receding: each frame's phase as programmed, except within a window of a
// change; the speed of a moving line as programmed.
TEST_P(PhaseProgram, PhasesFollowTheProgram) {
    const ProgramCase& c = GetParam();
    SCOPED_TRACE(c.what);
    const std::vector<LinePhase> phases = {LinePhase::Pinned, LinePhase::Advancing, LinePhase::Pinned,
                                           LinePhase::Receding, LinePhase::Pinned};
    constexpr int kLength = 30;
    const Program p = program(phases, kLength, c.step, c.noise, 7);
    const std::vector<FrameMotion> motion = motionOf(p.left, p.right);
    ASSERT_EQ(motion.size(), p.truth.size());
    int wrong = 0;
    for (size_t i = 0; i < motion.size(); ++i) {
        // The phase changes at frames kLength, 2 kLength, ...
        bool nearChange = false;
        for (int change = kLength; change < static_cast<int>(motion.size()); change += kLength)
            nearChange = nearChange || (static_cast<int>(i) >= change - kHalf && static_cast<int>(i) < change + kHalf);
        for (const auto& side : {motion[i].left, motion[i].right}) {
            if (side.phase != p.truth[i]) {
                ++wrong;
                EXPECT_TRUE(nearChange) << "frame " << i << ": " << meniskor::linePhaseName(side.phase);
            }
            if (!nearChange && p.truth[i] != LinePhase::Pinned) {
                const double expected = p.truth[i] == LinePhase::Advancing ? c.step : -c.step;
                EXPECT_NEAR(side.speed, expected, 0.1 * c.step + 3 * c.noise / std::sqrt(60.0)) << "frame " << i;
            }
        }
    }
    // At most a few frames at each change of phase.
    EXPECT_LE(wrong, 2 * 4 * kHalf);
}

INSTANTIATE_TEST_SUITE_P(Programs, PhaseProgram,
                         ::testing::Values(ProgramCase{"fast, clean", 1.0, 0.02}, ProgramCase{"slow, clean", 0.1, 0.01},
                                           ProgramCase{"noisy", 1.0, 0.3}, ProgramCase{"slow and noisy", 0.3, 0.1}),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// A pinned line stays pinned through frames without a contact point and a wild one; a window with fewer
// than five positions has no speed and no phase.
TEST(ContactLineMotion, GapsAndOutliersDoNotMoveAPinnedLine) {
    Program p = program({LinePhase::Pinned}, 40, 0.0, 0.05, 3);
    p.left[10] = kNaN;
    p.left[11] = kNaN;
    p.right[10] = p.right[10] + 6.0;
    for (int i = 20; i < 26; ++i) p.right[static_cast<size_t>(i)] = kNaN;
    const std::vector<FrameMotion> motion = motionOf(p.left, p.right);
    for (size_t i = 0; i < motion.size(); ++i) {
        EXPECT_EQ(motion[i].left.phase, LinePhase::Pinned) << "frame " << i;
        const bool starved = i >= 20 && i <= 25;  // at most 4 of 9 positions left in the window
        EXPECT_EQ(motion[i].right.phase, starved ? LinePhase::Unknown : LinePhase::Pinned) << "frame " << i;
        EXPECT_EQ(std::isnan(motion[i].right.speed), starved) << "frame " << i;
    }
}

}  // namespace
