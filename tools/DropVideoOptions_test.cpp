// The command line of make-drop-video: every option reaches its field, the defaults follow the frame,
// the usage lists every option and every bad command line is refused with a reason.

#include "tools/DropVideoOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace meniskor::synthetic;
using meniskor::Status;
using meniskor::tools::DropVideoCommand;
using meniskor::tools::dropVideoUsage;
using meniskor::tools::parseDropVideoArgs;

/// The scene that make-drop-video makes of `args` (an output name is added).
DropScene sceneOfCommandLine(std::vector<std::string> args) {
    // Parsing needs an output name but writes nothing, so no file of this name appears.
    args.insert(args.end(), {"--output", "unused.avi"});
    DropVideoCommand command;
    const Status parsed = parseDropVideoArgs(args, command);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns a scene. After a failure the caller gets the scene of a default
    // command.
    EXPECT_TRUE(parsed) << parsed.reason();
    return command.video.scene;
}

TEST(ParseArgs, SubstrateNamesBothAndReflectionIsTheMirror) {
    EXPECT_TRUE(sceneOfCommandLine({"--substrate", "mirror"}).reflection);
    EXPECT_TRUE(sceneOfCommandLine({"--reflection"}).reflection);
    // The later option decides, and this row also covers the "=" form of --substrate.
    EXPECT_FALSE(sceneOfCommandLine({"--reflection", "--substrate=dark"}).reflection);
    EXPECT_FALSE(sceneOfCommandLine({}).reflection);
}

// The values differ from the defaults, so an option that was parsed and then dropped would show.
// --reflection and --substrate mirror set the same field here; the test above tells them apart.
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
        // "--height=200" and "--reflection" add one argument each; pushing their empty value too
        // would make it a stray argument and fail the parse.
        if (!value.empty()) args.push_back(value);
    }
    DropVideoCommand command;
    const Status parsed = parseDropVideoArgs(args, command);
    // ASSERT, since after a failed parse the command still holds its defaults and the comparisons
    // below would only add noise.
    ASSERT_TRUE(parsed) << parsed.reason();
    EXPECT_FALSE(command.help);
    const DropVideo& video = command.video;
    EXPECT_EQ(video.scene.width, 320);
    EXPECT_EQ(video.scene.height, 200);
    EXPECT_EQ(video.frames, 7);
    // Exact comparison works for the decimals in this test because they are sums of powers of two,
    // such as 30.5 or 100.25, which a double holds without rounding.
    EXPECT_EQ(video.scene.angleDeg, 30.5);
    EXPECT_EQ(video.angleEnd, 150.0);
    EXPECT_EQ(video.scene.baseHalfWidth, 55.5);
    // Half of the given height would be 100, so 120 also shows that a given base row is not
    // replaced by the derived one.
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

TEST(ParseArgs, DefaultsFollowTheFrame) {
    DropVideoCommand command;
    // The height differs from the default 480, so a base row derived from the wrong height would
    // give 240 instead of 151.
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
    // Frames count from 0, so 29 is the last of the default 30 and shows the end values in effect.
    EXPECT_DOUBLE_EQ(trueAngleForFrame(video, 29), 65.0);
    EXPECT_EQ(video.scene.bond, 0.0);
    EXPECT_EQ(video.scene.tiltDeg, 0.0);
    EXPECT_EQ(video.scene.needle, Needle::None);
    EXPECT_EQ(video.scene.lightGradient, 0.0);
    // No end half-width was given, so the last frame must still have the 150 of the first.
    EXPECT_DOUBLE_EQ(sceneForFrame(video, 29).baseHalfWidth, 150.0);
    // No centre was given, which means the middle of the frame: 640 / 2 = 320.
    EXPECT_DOUBLE_EQ(dropAxisX(sceneForFrame(video, 29)), 320.0);
}

TEST(ParseArgs, HelpWinsAndTheUsageListsEveryOption) {
    DropVideoCommand command;
    // There is no --output here, so success shows that --help returns before the required option
    // is checked. The valid --angle in front shows that it need not come first.
    ASSERT_TRUE(parseDropVideoArgs({"--angle", "5", "--help"}, command));
    EXPECT_TRUE(command.help);
    // The list below is kept by hand: a new option has to be added to it for its place in the
    // usage text to be tested.
    const std::string usage = dropVideoUsage();
    for (const char* option :
         {"--width",       "--height",    "--frames",     "--angle",        "--angle-end",      "--half-width",
          "--base-row",    "--center-x",  "--reflection", "--blur",         "--noise",          "--noise-pattern",
          "--fps",         "--codec",     "--output",     "--truth",        "--help",           "--bond",
          "--tilt",        "--substrate", "--needle",     "--needle-width", "--light-gradient", "--half-width-end",
          "--center-x-end"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// Each parameter is one whole command line, without the program name.
class BadCommandLine : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadCommandLine, IsAnErrorWithAMessage) {
    DropVideoCommand command;
    // A marker that differs from the default 30: the command being overwritten by parsed values or
    // reset to its defaults would both change it.
    command.video.frames = 1234;
    const Status parsed = parseDropVideoArgs(GetParam(), command);
    EXPECT_FALSE(parsed);
    EXPECT_FALSE(parsed.reason().empty());
    EXPECT_EQ(command.video.frames, 1234) << "the output must stay untouched";
}

using Args = std::vector<std::string>;
// Apart from the first two rows and those about --output itself, the rows name a file, so that the
// missing output is not what refuses them. Several sit just past a limit: base row 480 is one
// below the last row of a 480-pixel frame, and widths and heights of 51 and 481 are odd. In the
// last row a needle of 100 pixels fits the first contact line, 2 x 150 = 300, but not the last, 2
// x 40 = 80, so the end of the video has to be checked too.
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
             "40"}));

}  // namespace
