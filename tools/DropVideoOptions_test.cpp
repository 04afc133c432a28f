// The command line of make-drop-video: every option reaches its field, the defaults follow the frame,
// the usage lists every option and every bad command line is refused with a reason.

#include "tools/DropVideoOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "testing/support/TestSupport.h"

namespace {

using namespace meniskor::synthetic;
using meniskor::Status;
using meniskor::tools::DropVideoCommand;
using meniskor::tools::dropVideoUsage;
using meniskor::tools::parseDropVideoArgs;
using meniskor::tools::readProgramFile;

/// The video that make-drop-video makes of `args` (an output name is added).
DropVideo videoOfCommandLine(std::vector<std::string> args) {
    args.insert(args.end(), {"--output", "unused.avi"});
    DropVideoCommand command;
    const Status parsed = parseDropVideoArgs(args, command);
    EXPECT_TRUE(parsed) << parsed.reason();
    return command.video;
}

/// The scene that make-drop-video makes of `args` (an output name is added).
DropScene sceneOfCommandLine(std::vector<std::string> args) {
    args.insert(args.end(), {"--output", "unused.avi"});
    DropVideoCommand command;
    const Status parsed = parseDropVideoArgs(args, command);
    EXPECT_TRUE(parsed) << parsed.reason();
    return command.video.scene;
}

TEST(ParseArgs, SubstrateNamesBothAndReflectionIsTheMirror) {
    EXPECT_TRUE(sceneOfCommandLine({"--substrate", "mirror"}).reflection);
    EXPECT_TRUE(sceneOfCommandLine({"--reflection"}).reflection);
    EXPECT_FALSE(sceneOfCommandLine({"--reflection", "--substrate=dark"}).reflection);
    EXPECT_FALSE(sceneOfCommandLine({}).reflection);
}

TEST(ParseArgs, EveryOptionReachesItsField) {
    // Option and value; an empty value is none (a switch, or the value given after "=").
    const std::vector<std::pair<std::string, std::string>> options = {
        {"--width", "320"},        {"--height=200", ""},       {"--frames", "7"},          {"--angle", "30.5"},
        {"--angle-end", "150"},    {"--half-width", "55.5"},   {"--base-row", "120"},      {"--center-x", "100.25"},
        {"--reflection", ""},      {"--blur", "0.5"},          {"--noise", "3"},           {"--noise-pattern", "9"},
        {"--fps", "12.5"},         {"--codec", "XVID"},        {"--output", "a.avi"},      {"--truth", "t.txt"},
        {"--bond", "0.75"},        {"--tilt=-2.5", ""},        {"--substrate", "mirror"},  {"--needle", "inside"},
        {"--needle-width", "7.5"}, {"--light-gradient", "40"}, {"--half-width-end", "44"}, {"--center-x-end", "120.5"}};
    std::vector<std::string> args;
    for (const auto& [name, value] : options) {
        args.push_back(name);
        if (!value.empty()) args.push_back(value);
    }
    DropVideoCommand command;
    const Status parsed = parseDropVideoArgs(args, command);
    ASSERT_TRUE(parsed) << parsed.reason();
    EXPECT_FALSE(command.help);
    const DropVideo& video = command.video;
    EXPECT_EQ(video.scene.width, 320);
    EXPECT_EQ(video.scene.height, 200);
    EXPECT_EQ(video.frames, 7);
    EXPECT_EQ(video.scene.angleDeg, 30.5);
    EXPECT_EQ(video.angleEnd, 150.0);
    EXPECT_EQ(video.scene.baseHalfWidth, 55.5);
    EXPECT_EQ(video.scene.baseRow, 120);
    EXPECT_EQ(video.scene.centerX, 100.25);
    EXPECT_TRUE(video.scene.reflection);
    EXPECT_EQ(video.scene.blurSigma, 0.5);
    EXPECT_EQ(video.scene.noiseSigma, 3.0);
    EXPECT_EQ(video.scene.noiseSeed, 9u);
    EXPECT_EQ(video.fps, 12.5);
    EXPECT_EQ(video.fourcc, "XVID");
    EXPECT_EQ(video.path, "a.avi");
    EXPECT_EQ(video.truthPath, "t.txt");
    EXPECT_EQ(video.scene.bond, 0.75);
    EXPECT_EQ(video.scene.tiltDeg, -2.5);
    EXPECT_TRUE(video.scene.reflection);
    EXPECT_EQ(video.scene.needle, Needle::Inside);
    EXPECT_EQ(video.scene.needleWidth, 7.5);
    EXPECT_EQ(video.scene.lightGradient, 40.0);
    EXPECT_EQ(video.halfWidthEnd, 44.0);
    EXPECT_EQ(video.centerXEnd, 120.5);
}

TEST(ParseArgs, EverySceneOptionOfUnevenSubstratesAndHeldDropsReachesItsField) {
    const DropScene s = sceneOfCommandLine({"--needle",
                                            "holding",
                                            "--right-angle",
                                            "100",
                                            "--right-half-width=50",
                                            "--capillary-length",
                                            "200",
                                            "--needle-meet",
                                            "1.1",
                                            "--needle-depth",
                                            "2",
                                            "--band",
                                            "12",
                                            "--blocks",
                                            "left",
                                            "--block-gap",
                                            "25",
                                            "--block-width",
                                            "30",
                                            "--block-height",
                                            "20",
                                            "--steps",
                                            "right",
                                            "--step-gap",
                                            "40",
                                            "--step-height",
                                            "-10",
                                            "--local-tilt",
                                            "2",
                                            "--local-half-length",
                                            "190"});
    EXPECT_EQ(s.needle, Needle::Holding);
    EXPECT_EQ(s.rightAngleDeg, 100.0);
    EXPECT_EQ(s.rightHalfWidth, 50.0);
    EXPECT_EQ(s.capillaryLength, 200.0);
    EXPECT_EQ(s.needleMeet, 1.1);
    EXPECT_EQ(s.needleDepth, 2.0);
    EXPECT_EQ(s.reflectionBand, 12.0);
    EXPECT_EQ(s.blocks, Sides::Left);
    EXPECT_EQ(s.blockGap, 25.0);
    EXPECT_EQ(s.blockWidth, 30.0);
    EXPECT_EQ(s.blockHeight, 20.0);
    EXPECT_EQ(s.steps, Sides::Right);
    EXPECT_EQ(s.stepGap, 40.0);
    EXPECT_EQ(s.stepHeight, -10.0);
    EXPECT_EQ(s.localTiltDeg, 2.0);
    EXPECT_EQ(s.localHalfLength, 190.0);
    EXPECT_EQ(sceneOfCommandLine({"--blocks", "both"}).blocks, Sides::Both);
    EXPECT_EQ(sceneOfCommandLine({"--steps", "none"}).steps, Sides::None);
}

TEST(ParseArgs, TheCycleProgramSharesTheFramesBetweenItsFourPhases) {
    const DropVideo video = videoOfCommandLine({"--program", "cycle", "--frames", "21", "--angle", "60", "--angle-end",
                                                "95", "--half-width", "100", "--half-width-end", "130"});
    EXPECT_EQ(video.frames, 21);
    EXPECT_TRUE(std::isnan(video.angleEnd));
    EXPECT_TRUE(std::isnan(video.halfWidthEnd));
    ASSERT_EQ(video.program.size(), 4u);
    const double ends[4][2] = {{95.0, 100.0}, {95.0, 130.0}, {60.0, 130.0}, {60.0, 100.0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(video.program[k].frames, 5) << k;
        EXPECT_EQ(video.program[k].leftAngleDeg, ends[k][0]) << k;
        EXPECT_EQ(video.program[k].leftHalfWidth, ends[k][1]) << k;
    }
    // Without ends: 30 degrees steeper and a quarter wider; 30 frames by default.
    const DropVideo defaults = videoOfCommandLine({"--program", "cycle", "--angle", "60", "--half-width", "100"});
    EXPECT_EQ(defaults.frames, 30);
    EXPECT_EQ(defaults.program[1].leftAngleDeg, 90.0);
    EXPECT_EQ(defaults.program[1].leftHalfWidth, 125.0);
}

TEST(ParseArgs, TheSlidingProgramMovesBothContactPointsByTheShift) {
    const DropVideo video =
        videoOfCommandLine({"--program", "sliding", "--needle", "holding", "--angle", "70", "--right-angle", "100",
                            "--half-width", "120", "--right-half-width", "90", "--shift", "12", "--frames", "7"});
    EXPECT_EQ(video.frames, 7);
    ASSERT_EQ(video.program.size(), 1u);
    EXPECT_EQ(video.program[0].frames, 6);
    EXPECT_EQ(video.program[0].leftAngleDeg, 70.0);
    EXPECT_EQ(video.program[0].rightAngleDeg, 100.0);
    EXPECT_EQ(video.program[0].leftHalfWidth, 108.0);
    EXPECT_EQ(video.program[0].rightHalfWidth, 102.0);
}

TEST(ParseArgs, AProgramFileGivesThePhasesAndTheFrames) {
    meniskor::test::TempDir dir;
    meniskor::test::writeFile(dir.file("program.txt"),
                              "# grow, then slide\n4 90 60\n\n3 90.5 80 # advancing\n2 70 95 50 70\n");
    const DropVideo video = videoOfCommandLine({"--program", dir.file("program.txt"), "--needle", "holding",
                                                "--needle-width", "8", "--angle", "70", "--half-width", "60"});
    EXPECT_EQ(video.frames, 10);
    ASSERT_EQ(video.program.size(), 3u);
    EXPECT_EQ(video.program[0].frames, 4);
    EXPECT_EQ(video.program[0].leftAngleDeg, 90.0);
    EXPECT_TRUE(std::isnan(video.program[0].rightAngleDeg));
    EXPECT_EQ(video.program[0].leftHalfWidth, 60.0);
    EXPECT_TRUE(std::isnan(video.program[0].rightHalfWidth));
    EXPECT_EQ(video.program[1].leftAngleDeg, 90.5);
    EXPECT_EQ(video.program[2].frames, 2);
    EXPECT_EQ(video.program[2].leftAngleDeg, 70.0);
    EXPECT_EQ(video.program[2].rightAngleDeg, 95.0);
    EXPECT_EQ(video.program[2].leftHalfWidth, 50.0);
    EXPECT_EQ(video.program[2].rightHalfWidth, 70.0);
}

struct ProgramText {
    const char* name;
    const char* content;
    const char* reason;
};

void PrintTo(const ProgramText& t, std::ostream* os) { *os << t.name; }

class BadProgramFile : public testing::TestWithParam<ProgramText> {};

TEST_P(BadProgramFile, IsRefusedNamingTheLine) {
    meniskor::test::TempDir dir;
    meniskor::test::writeFile(dir.file("p.txt"), GetParam().content);
    std::vector<ProgramPhase> phases(2);
    const Status read = readProgramFile(dir.file("p.txt"), phases);
    EXPECT_FALSE(read);
    EXPECT_NE(read.reason().find(GetParam().reason), std::string::npos) << read.reason();
    EXPECT_EQ(phases.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadProgramFile,
    testing::Values(ProgramText{"fourFields", "3 90 60\n3 90 60 70\n", "line 2: 4 fields instead of 3"},
                    ProgramText{"noFrames", "0 90 60\n", "line 1: frames \"0\""},
                    ProgramText{"commaDecimal", "# x\n3 90,5 60\n", "line 2: \"90,5\" is not a number"},
                    ProgramText{"empty", "# nothing\n\n", "has no phase"}),
    [](const testing::TestParamInfo<ProgramText>& info) { return std::string(info.param.name); });

TEST(ParseArgs, DefaultsFollowTheFrame) {
    DropVideoCommand command;
    const Status parsed = parseDropVideoArgs({"--height", "302", "--angle", "65", "--output", "a.avi"}, command);
    ASSERT_TRUE(parsed) << parsed.reason();
    const DropVideo& video = command.video;
    EXPECT_EQ(video.scene.baseRow, 151);
    EXPECT_EQ(video.angleEnd, 65.0);
    EXPECT_EQ(video.frames, 30);
    EXPECT_EQ(video.scene.width, 640);
    EXPECT_EQ(video.fps, 25.0);
    EXPECT_EQ(video.fourcc, "MJPG");
    EXPECT_FALSE(video.scene.reflection);
    EXPECT_EQ(video.scene.blurSigma, 0.0);
    EXPECT_EQ(video.scene.noiseSigma, 0.0);
    EXPECT_TRUE(video.truthPath.empty());
    EXPECT_DOUBLE_EQ(trueAngleForFrame(video, 29), 65.0);
    EXPECT_EQ(video.scene.bond, 0.0);
    EXPECT_EQ(video.scene.tiltDeg, 0.0);
    EXPECT_EQ(video.scene.needle, Needle::None);
    EXPECT_EQ(video.scene.lightGradient, 0.0);
    EXPECT_DOUBLE_EQ(sceneForFrame(video, 29).baseHalfWidth, 150.0);
    EXPECT_DOUBLE_EQ(dropAxisX(sceneForFrame(video, 29)), 320.0);
}

TEST(ParseArgs, HelpWinsAndTheUsageListsEveryOption) {
    DropVideoCommand command;
    ASSERT_TRUE(parseDropVideoArgs({"--angle", "5", "--help"}, command));
    EXPECT_TRUE(command.help);
    const std::string usage = dropVideoUsage();
    for (const char* option : {"--width",
                               "--height",
                               "--frames",
                               "--angle",
                               "--angle-end",
                               "--half-width",
                               "--base-row",
                               "--center-x",
                               "--reflection",
                               "--blur",
                               "--noise",
                               "--noise-pattern",
                               "--fps",
                               "--codec",
                               "--output",
                               "--truth",
                               "--help",
                               "--bond",
                               "--tilt",
                               "--substrate",
                               "--needle",
                               "--needle-width",
                               "--light-gradient",
                               "--half-width-end",
                               "--center-x-end",
                               "--right-angle",
                               "--right-half-width",
                               "--capillary-length",
                               "--needle-meet",
                               "--needle-depth",
                               "--band",
                               "--blocks",
                               "--block-gap",
                               "--block-width",
                               "--block-height",
                               "--steps",
                               "--step-gap",
                               "--step-height",
                               "--local-tilt",
                               "--local-half-length",
                               "--program",
                               "--shift",
                               "holding",
                               "cycle",
                               "sliding"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

class BadCommandLine : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadCommandLine, IsAnErrorWithAMessage) {
    DropVideoCommand command;
    command.video.frames = 1234;
    const Status parsed = parseDropVideoArgs(GetParam(), command);
    EXPECT_FALSE(parsed);
    EXPECT_FALSE(parsed.reason().empty());
    EXPECT_EQ(command.video.frames, 1234) << "the output must stay untouched";
}

using Args = std::vector<std::string>;
INSTANTIATE_TEST_SUITE_P(
    Table, BadCommandLine,
    testing::Values(
        Args{}, Args{"--frames", "3"}, Args{"--output", "a.avi", "--bogus"}, Args{"--output", "a.avi", "stray"},
        Args{"--output"}, Args{"--output="}, Args{"--output", "a.avi", "--width"},
        Args{"--output", "a.avi", "--width", "abc"}, Args{"--output", "a.avi", "--width", "12.5"},
        Args{"--output", "a.avi", "--width", "15"}, Args{"--output", "a.avi", "--height", "8"},
        Args{"--output", "a.avi", "--frames", "-1"}, Args{"--output", "a.avi", "--angle", "0"},
        Args{"--output", "a.avi", "--angle", "180"}, Args{"--output", "a.avi", "--angle-end", "190"},
        Args{"--output", "a.avi", "--angle", "nan"}, Args{"--output", "a.avi", "--angle", "1,5"},
        Args{"--output", "a.avi", "--angle", "45deg"}, Args{"--output", "a.avi", "--half-width", "0"},
        Args{"--output", "a.avi", "--base-row", "480"}, Args{"--output", "a.avi", "--blur", "-1"},
        Args{"--output", "a.avi", "--noise", "-2"}, Args{"--output", "a.avi", "--fps", "0"},
        Args{"--output", "a.avi", "--codec", "MJ"}, Args{"--output", "a.avi", "--noise-pattern", "-3"},
        Args{"--output", "a.avi", "--frames", "99999999999"}, Args{"--output", "a.avi", "--reflection=yes"},
        Args{"--output", "a.avi", "--width", "51"}, Args{"--output", "a.avi", "--height", "481"},
        Args{"--output", "a.avi", "--bond", "-1"}, Args{"--output", "a.avi", "--bond", "101"},
        Args{"--output", "a.avi", "--tilt", "46"}, Args{"--output", "a.avi", "--tilt", "3deg"},
        Args{"--output", "a.avi", "--substrate", "glass"}, Args{"--output", "a.avi", "--substrate"},
        Args{"--output", "a.avi", "--needle", "below"},
        Args{"--output", "a.avi", "--needle", "above", "--needle-width", "300"},
        Args{"--output", "a.avi", "--needle-width", "-2"}, Args{"--output", "a.avi", "--light-gradient", "230"},
        Args{"--output", "a.avi", "--half-width-end", "0"}, Args{"--output", "a.avi", "--center-x-end", "inf"},
        Args{"--output", "a.avi", "--frames", "3", "--needle", "inside", "--needle-width", "100", "--half-width-end",
             "40"},
        Args{"--output", "a.avi", "--needle", "holding", "--needle-meet", "0"},
        Args{"--output", "a.avi", "--right-half-width", "50"}, Args{"--output", "a.avi", "--right-angle", "180"},
        Args{"--output", "a.avi", "--capillary-length", "100", "--bond", "1"},
        Args{"--output", "a.avi", "--blocks", "top"}, Args{"--output", "a.avi", "--steps", "both", "--step-gap", "-1"},
        Args{"--output", "a.avi", "--band", "-1"}, Args{"--output", "a.avi", "--band", "10", "--reflection"},
        Args{"--output", "a.avi", "--local-tilt", "50"}, Args{"--output", "a.avi", "--shift", "5"},
        Args{"--output", "a.avi", "--program"}, Args{"--output", "a.avi", "--program", "missing-program.txt"},
        Args{"--output", "a.avi", "--program", "sliding", "--angle-end", "100"},
        Args{"--output", "a.avi", "--program", "cycle", "--frames", "4"},
        Args{"--output", "a.avi", "--program", "cycle", "--angle", "160"}));

}  // namespace
