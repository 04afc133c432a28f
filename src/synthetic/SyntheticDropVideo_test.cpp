// Videos whose drop changes phase by phase (a volume program for advancing and receding angles, a
// sliding drop) and the phase of each contact point in their truth.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "synthetic/SyntheticDrop.h"
#include "testing/support/TestSupport.h"

namespace {

using namespace meniskor::synthetic;

/// A drop held by a needle in a small frame, at its receding angle.
DropScene heldScene() {
    DropScene s;
    s.width = 320;
    s.height = 240;
    s.baseRow = 200;
    s.angleDeg = 60.0;
    s.baseHalfWidth = 60.0;
    s.needle = Needle::Holding;
    s.needleWidth = 8.0;
    s.capillaryLength = 150.0;
    return s;
}

TEST(VolumeProgram, AdvancingAndRecedingAnglesPhaseByPhase) {
    DropVideo video;
    video.scene = heldScene();
    video.program = advancingRecedingProgram(video.scene, 95.0, 80.0, 21);
    video.frames = 21;
    video.path = "unused.avi";
    ASSERT_EQ(video.program.size(), 4u);
    for (const ProgramPhase& phase : video.program) EXPECT_EQ(phase.frames, 5);
    ASSERT_TRUE(checkDropVideo(video));

    // Each phase ends on its values: the angle rises pinned, the base grows at the advancing angle, the
    // angle falls pinned, the base shrinks at the receding angle.
    const struct {
        int frame;
        double angle, halfWidth;
        ContactPhase phase;
    } ends[] = {{0, 60.0, 60.0, ContactPhase::Pinned},     {5, 95.0, 60.0, ContactPhase::Pinned},
                {10, 95.0, 80.0, ContactPhase::Advancing}, {15, 60.0, 80.0, ContactPhase::Pinned},
                {20, 60.0, 60.0, ContactPhase::Receding},  {3, 81.0, 60.0, ContactPhase::Pinned},
                {8, 95.0, 72.0, ContactPhase::Advancing},  {18, 60.0, 68.0, ContactPhase::Receding}};
    std::vector<double> volumes;
    for (const auto& end : ends) {
        const DropScene scene = sceneForFrame(video, end.frame);
        EXPECT_NEAR(scene.angleDeg, end.angle, 1e-9) << end.frame;
        EXPECT_NEAR(scene.baseHalfWidth, end.halfWidth, 1e-9) << end.frame;
        FrameTruth truth;
        ASSERT_TRUE(frameTruth(video, end.frame, truth)) << end.frame;
        EXPECT_EQ(truth.frame, end.frame + 1);
        EXPECT_EQ(truth.leftPhase, end.phase) << end.frame;
        EXPECT_EQ(truth.rightPhase, end.phase) << end.frame;
        EXPECT_NEAR(truth.base, 2.0 * end.halfWidth, 1e-9) << end.frame;
        EXPECT_EQ(truth.needleWidth, 8.0);
        volumes.push_back(truth.volume);
    }
    // Liquid goes in while the angle rises and the base grows, and comes out again.
    EXPECT_LT(volumes[0], volumes[1]);
    EXPECT_LT(volumes[1], volumes[2]);
    EXPECT_GT(volumes[2], volumes[3]);
    EXPECT_GT(volumes[3], volumes[4]);
    EXPECT_NEAR(volumes[4], volumes[0], 1e-9 * volumes[0]);
}

TEST(VolumeProgram, ASlidingDropAdvancesInFrontAndRecedesBehind) {
    DropVideo video;
    video.scene = heldScene();
    // The steeper side narrower, so that both sides' free drops stand about as high at the needle.
    video.scene.angleDeg = 70.0;
    video.scene.rightAngleDeg = 100.0;
    video.scene.rightHalfWidth = 40.0;
    video.program = slidingProgram(video.scene, 10.0, 5);
    video.frames = 5;
    video.path = "unused.avi";
    ASSERT_TRUE(checkDropVideo(video));
    FrameTruth first, last;
    ASSERT_TRUE(frameTruth(video, 0, first));
    ASSERT_TRUE(frameTruth(video, 4, last));
    // Both contact points move 10 px to the right of the needle, which stays.
    EXPECT_NEAR(last.leftContact.x - first.leftContact.x, 10.0, 1e-9);
    EXPECT_NEAR(last.rightContact.x - first.rightContact.x, 10.0, 1e-9);
    for (const FrameTruth& t : {first, last}) {
        EXPECT_EQ(t.leftPhase, ContactPhase::Receding);
        EXPECT_EQ(t.rightPhase, ContactPhase::Advancing);
        EXPECT_EQ(t.leftAngleDeg, 70.0);
        EXPECT_EQ(t.rightAngleDeg, 100.0);
    }
    // A free drop cannot be given its right contact radius: it follows from its angles.
    video.scene.needle = Needle::Inside;
    video.scene.rightHalfWidth = NAN;
    EXPECT_FALSE(checkDropVideo(video));
}

TEST(VolumeProgram, ALinearVideoNamesItsPhasesByHowItsContactPointsMove) {
    struct Case {
        double halfWidthEnd, centerXEnd;
        ContactPhase left, right;
    };
    for (const Case& c : {Case{150.0, NAN, ContactPhase::Pinned, ContactPhase::Pinned},
                          Case{170.0, NAN, ContactPhase::Advancing, ContactPhase::Advancing},
                          Case{130.0, NAN, ContactPhase::Receding, ContactPhase::Receding},
                          Case{150.0, 340.0, ContactPhase::Receding, ContactPhase::Advancing},
                          Case{150.0, 300.0, ContactPhase::Advancing, ContactPhase::Receding}}) {
        DropVideo video;
        video.frames = 4;
        video.halfWidthEnd = c.halfWidthEnd;
        video.centerXEnd = c.centerXEnd;
        FrameTruth truth;
        ASSERT_TRUE(frameTruth(video, 2, truth));
        EXPECT_EQ(truth.leftPhase, c.left) << c.halfWidthEnd << " " << c.centerXEnd;
        EXPECT_EQ(truth.rightPhase, c.right) << c.halfWidthEnd << " " << c.centerXEnd;
    }
    // A still drop is pinned.
    FrameTruth still;
    ASSERT_TRUE(truthOf(DropScene{}, 1, still));
    EXPECT_EQ(still.leftPhase, ContactPhase::Pinned);
}

TEST(VolumeProgram, IsCheckedPhaseByPhase) {
    DropVideo video;
    video.scene = heldScene();
    video.program = {{3, 80.0, NAN, 60.0, NAN}, {2, 80.0, NAN, 70.0, NAN}};
    video.frames = 6;
    video.path = "unused.avi";
    ASSERT_TRUE(checkDropVideo(video));
    struct Fault {
        void (*edit)(DropVideo&);
        const char* said;
    };
    for (const Fault& fault : {
             Fault{[](DropVideo& v) { v.frames = 5; }, "the program has 6 frames"},
             Fault{[](DropVideo& v) { v.angleEnd = 90.0; }, "no end angle"},
             Fault{[](DropVideo& v) { v.program[1].frames = 0; }, "phase 2: frame count 0"},
             Fault{[](DropVideo& v) { v.program[0].leftAngleDeg = 180.0; }, "phase 1: an angle"},
             Fault{[](DropVideo& v) { v.program[1].rightHalfWidth = -3.0; }, "phase 2: a half-width"},
             Fault{[](DropVideo& v) { v.program[1].leftHalfWidth = 3.0; }, "phase 2: needle width"},
         }) {
        DropVideo bad = video;
        fault.edit(bad);
        const meniskor::Status checked = checkDropVideo(bad);
        EXPECT_FALSE(checked) << fault.said;
        EXPECT_NE(checked.reason().find(fault.said), std::string::npos) << checked.reason();
    }
}

TEST(VolumeProgram, AVideoOfItHasEveryFrameAndItsTruth) {
    meniskor::test::TempDir dir;
    DropVideo video;
    video.scene = heldScene();
    video.program = advancingRecedingProgram(video.scene, 90.0, 70.0, 5);
    video.frames = 5;
    video.path = dir.file("program.avi");
    video.truthPath = dir.file("program.txt");
    const meniskor::Status written = writeDropVideo(video);
    ASSERT_TRUE(written) << written.reason();
    std::vector<FrameTruth> rows;
    ASSERT_TRUE(readTruthFile(video.truthPath, rows));
    ASSERT_EQ(rows.size(), 5u);
    const ContactPhase phases[] = {ContactPhase::Pinned, ContactPhase::Pinned, ContactPhase::Advancing,
                                   ContactPhase::Pinned, ContactPhase::Receding};
    for (int i = 0; i < 5; ++i) {
        FrameTruth expected;
        ASSERT_TRUE(frameTruth(video, i, expected));
        EXPECT_EQ(rows[i].leftPhase, phases[i]) << i;
        EXPECT_EQ(rows[i].rightPhase, phases[i]) << i;
        EXPECT_NEAR(rows[i].volume, expected.volume, 1e-6 * expected.volume) << i;
        EXPECT_NEAR(rows[i].needleMeet, expected.needleMeet, 1e-6) << i;
        EXPECT_EQ(rows[i].capillaryLength, 150.0);
    }
    EXPECT_NE(meniskor::test::readFile(video.truthPath).find(" needle=holding "), std::string::npos);
}

TEST(VolumeProgram, AFrameThatCannotBeDrawnLeavesNoFileBehind) {
    // The liquid meets the needle at 1.4 times the free drop's height: a neck that a 30-degree drop can be
    // drawn into, but not a 120-degree one.
    meniskor::test::TempDir dir;
    DropVideo video;
    video.scene = heldScene();
    video.scene.angleDeg = 30.0;
    video.scene.needleMeet = 1.4;
    video.angleEnd = 120.0;
    video.frames = 4;
    video.path = dir.file("torn.avi");
    video.truthPath = dir.file("torn.txt");
    ASSERT_TRUE(checkDropVideo(video));
    const meniskor::Status written = writeDropVideo(video);
    EXPECT_FALSE(written);
    EXPECT_NE(written.reason().find("frame "), std::string::npos) << written.reason();
    EXPECT_NE(written.reason().find("cannot meet the needle"), std::string::npos) << written.reason();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
