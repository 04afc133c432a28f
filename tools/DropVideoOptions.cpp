#include "tools/DropVideoOptions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "core/Text.h"

namespace meniskor::tools {

using synthetic::DropVideo;
using synthetic::Needle;
using synthetic::ProgramPhase;
using synthetic::Sides;

namespace {

// Numbers are parsed as on every command line of the project (core/Text.h).
bool parseDouble(const std::string& text, double* value) {
    const std::optional<double> parsed = parseDecimal(text);
    if (parsed) *value = *parsed;
    return parsed.has_value();
}

bool parseLong(const std::string& text, long long* value) {
    const std::optional<long long> parsed = parseInteger(text, LLONG_MIN, LLONG_MAX);
    if (parsed) *value = *parsed;
    return parsed.has_value();
}

}  // namespace

std::string dropVideoUsage() {
    return "Usage: make-drop-video [options] --output FILE.avi [--truth FILE.txt]\n"
           "Writes a video of a synthetic sessile drop (the Young-Laplace profile, anti-aliased by area) whose\n"
           "contact angle, size and position change linearly from the first frame to the last, or phase by\n"
           "phase along a volume program.\n"
           "  --width PX            frame width, even, 16 to 8192 (default 640)\n"
           "  --height PX           frame height, even, 16 to 8192 (default 480)\n"
           "  --frames N            number of frames, >= 0 (default 30)\n"
           "  --angle DEG           contact angle of the first frame, (0, 180) (default 90); of the left side\n"
           "                        when --right-angle is given\n"
           "  --angle-end DEG       contact angle of the last frame (default: --angle)\n"
           "  --half-width PX       half the length of the contact line (default 150); the left side's\n"
           "                        contact radius when the sides differ\n"
           "  --half-width-end PX   half-width in the last frame (default: --half-width)\n"
           "  --right-angle DEG     contact angle of the right side (default: --angle); a free drop is then\n"
           "                        two halves of their own angles meeting at one apex height\n"
           "  --right-half-width PX contact radius of the right side of a drop held by a needle\n"
           "                        (default: --half-width)\n"
           "  --base-row ROW        the surface is the top of this row at the drop's axis (default height / 2)\n"
           "  --center-x PX         x of the drop's axis; negative means the middle (default)\n"
           "  --center-x-end PX     x of the drop's axis in the last frame (default: --center-x)\n"
           "  --bond B              Bond number rho g R0^2 / gamma, R0 the apex radius, 0 to 100;\n"
           "                        0 is a spherical cap (default 0)\n"
           "  --capillary-length PX the capillary length in pixels instead of --bond: it stays the same in\n"
           "                        every frame while the drop changes\n"
           "  --tilt DEG            surface and drop rotated together about the foot of the drop's axis,\n"
           "                        -45 to 45, positive = the right end higher (default 0)\n"
           "  --local-tilt DEG      the drop and the surface under it tilted against the substrate beside\n"
           "                        it, which stays level: the contact points lie at different heights\n"
           "  --local-half-length PX half the length of that tilted piece (default: the drop's widest\n"
           "                        reach + 20)\n"
           "  --substrate KIND      dark: a dark block below the surface (default);\n"
           "                        mirror: the drop's mirror image below the contact line\n"
           "  --reflection          the same as --substrate mirror\n"
           "  --band PX             a glossy substrate seen from above: a bright band PX rows high below the\n"
           "                        contact line with the drop's mirror image in it, the dark face below\n"
           "  --blocks SIDES        none (default), left, right or both: dark blocks standing on the\n"
           "                        substrate beside the drop, beyond its widest point\n"
           "  --block-gap PX        from the contact point to the block (default 20)\n"
           "  --block-width PX      width of a block (default 40)\n"
           "  --block-height PX     height of a block (default 30)\n"
           "  --steps SIDES         none (default), left, right or both: beyond --step-gap from the contact\n"
           "                        point the substrate lies --step-height higher (negative: lower)\n"
           "  --step-gap PX         from the contact point to the step's edge (default 30)\n"
           "  --step-height PX      the step's height (default -15: the drop sits on a raised block)\n"
           "  --needle WHERE        none (default); above: a dark bar from the top border ending above\n"
           "                        the apex; inside: the bar enters the free drop; holding: the bar holds\n"
           "                        the drop, whose outline meets its sides at the height --needle-meet says\n"
           "  --needle-width PX     the needle's width (default max(3, 0.3 x half-width))\n"
           "  --needle-meet SHARE   where the liquid meets a holding needle, as a share of the height at\n"
           "                        which the free drop crosses the needle's radius (default 1); below 1 the\n"
           "                        top is pushed into a bulge, above 1 drawn into a neck (only so far:\n"
           "                        sides whose free drops differ much cannot meet one needle)\n"
           "  --needle-depth PX     how far a holding needle's tip reaches below that height (default 0;\n"
           "                        only the truth's volume, which leaves the needle out, depends on it)\n"
           "  --program WHAT        a volume program instead of the linear change; --frames is then the\n"
           "                        whole length (the first frame shows the start):\n"
           "                        cycle: pinned while the angle rises from --angle to --angle-end (default\n"
           "                        --angle + 30), advancing while the base grows to --half-width-end\n"
           "                        (default 1.25 x --half-width), pinned while the angle falls back,\n"
           "                        receding while the base shrinks back;\n"
           "                        sliding: with a holding needle, both contact points move --shift px to\n"
           "                        the right, the left side receding at --angle, the right advancing at\n"
           "                        --right-angle;\n"
           "                        any other word is a file of phases, one a line: \"FRAMES ANGLE\n"
           "                        HALF-WIDTH\" or \"FRAMES LEFT-ANGLE RIGHT-ANGLE LEFT-HALF-WIDTH\n"
           "                        RIGHT-HALF-WIDTH\", the values the phase ends on; # starts a comment;\n"
           "                        the video has 1 + the phases' frames (no --frames, --angle-end or\n"
           "                        --half-width-end with a file)\n"
           "  --shift PX            how far a sliding drop moves (default 0.15 x --half-width)\n"
           "  --light-gradient G    the background darkens by G grey levels from the left border to the\n"
           "                        right (default 0)\n"
           "  --blur SIGMA          Gaussian blur in pixels (default 0)\n"
           "  --noise SIGMA         Gaussian grey noise in grey levels (default 0)\n"
           "  --noise-pattern N     noise pattern of the first frame; frame i uses N + i (default 1)\n"
           "  --fps RATE            frames per second (default 25)\n"
           "  --codec FOURCC        four-character codec (default MJPG)\n"
           "  --output FILE         video to write (required)\n"
           "  --truth FILE          text file with the truth of every frame: frame, left and right angle,\n"
           "                        contact points, surface line, Bond number, half-width, height, base,\n"
           "                        phase of each side (pinned, advancing, receding), volume, liquid-air\n"
           "                        area, needle width, where the liquid meets the needle, capillary length\n"
           "  --help                print this text\n"
           "Exit status: 0 success, 1 the files could not be written, 2 invalid command line.\n";
}

Status readProgramFile(const std::string& path, std::vector<ProgramPhase>& phases) {
    std::ifstream in(path);
    if (!in) return Status::failure("cannot read the program " + path);
    std::vector<ProgramPhase> read;
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        const std::string where = "program " + path + ", line " + std::to_string(lineNumber) + ": ";
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        if (words.empty()) continue;
        if (words.size() != 3 && words.size() != 5)
            return Status::failure(where + std::to_string(words.size()) +
                                   " fields instead of 3 (frames, angle, half-width) or 5 (frames, left and "
                                   "right angle, left and right half-width)");
        const std::optional<long long> frames = parseInteger(words[0], 1, INT_MAX);
        if (!frames) return Status::failure(where + "frames \"" + words[0] + "\" is not a whole number of 1 or more");
        std::vector<double> values;
        for (size_t k = 1; k < words.size(); ++k) {
            const std::optional<double> value = parseDecimal(words[k]);
            if (!value) return Status::failure(where + "\"" + words[k] + "\" is not a number");
            values.push_back(*value);
        }
        ProgramPhase phase;
        phase.frames = static_cast<int>(*frames);
        phase.leftAngleDeg = values[0];
        if (values.size() == 2) {
            phase.leftHalfWidth = values[1];
        } else {
            phase.rightAngleDeg = values[1];
            phase.leftHalfWidth = values[2];
            phase.rightHalfWidth = values[3];
        }
        read.push_back(phase);
    }
    if (read.empty()) return Status::failure("the program " + path + " has no phase");
    phases = std::move(read);
    return {};
}

Status parseDropVideoArgs(const std::vector<std::string>& args, DropVideoCommand& command) {
    DropVideo out;
    bool angleEndGiven = false, baseRowGiven = false, framesGiven = false;
    std::string program;
    double shift = std::numeric_limits<double>::quiet_NaN();
    const auto bad = [](const std::string& message) { return Status::failure(message); };

    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasInlineValue = false;
        const size_t eq = name.find('=');
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasInlineValue = true;
        }
        if (name == "--help") {
            command = DropVideoCommand{true, DropVideo{}};
            return {};
        }
        if (name == "--reflection") {
            if (hasInlineValue) return bad("--reflection takes no value");
            out.scene.reflection = true;
            continue;
        }

        static const char* const kValued[] = {"--width",
                                              "--height",
                                              "--frames",
                                              "--angle",
                                              "--angle-end",
                                              "--half-width",
                                              "--base-row",
                                              "--center-x",
                                              "--blur",
                                              "--noise",
                                              "--noise-pattern",
                                              "--fps",
                                              "--codec",
                                              "--output",
                                              "--truth",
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
                                              "--shift"};
        if (std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued))
            return bad(name.rfind("-", 0) == 0 ? "unknown option " + name : "unexpected argument " + name);
        if (!hasInlineValue) {
            if (i + 1 >= args.size()) return bad(name + " needs a value");
            value = args[++i];
        }

        if (name == "--codec") {
            out.fourcc = value;
            continue;
        }
        if (name == "--output" || name == "--truth" || name == "--program") {
            if (value.empty()) return bad(name + " needs a file name");
            (name == "--output" ? out.path : name == "--truth" ? out.truthPath : program) = value;
            continue;
        }
        if (name == "--substrate") {
            if (value != "dark" && value != "mirror")
                return bad("--substrate takes dark or mirror, not \"" + value + "\"");
            out.scene.reflection = value == "mirror";
            continue;
        }
        if (name == "--needle") {
            const std::pair<const char*, Needle> kinds[] = {{"none", Needle::None},
                                                            {"above", Needle::Above},
                                                            {"inside", Needle::Inside},
                                                            {"holding", Needle::Holding}};
            const auto kind =
                std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return value == k.first; });
            if (kind == std::end(kinds))
                return bad("--needle takes none, above, inside or holding, not \"" + value + "\"");
            out.scene.needle = kind->second;
            continue;
        }
        if (name == "--blocks" || name == "--steps") {
            const std::pair<const char*, Sides> kinds[] = {
                {"none", Sides::None}, {"left", Sides::Left}, {"right", Sides::Right}, {"both", Sides::Both}};
            const auto kind =
                std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return value == k.first; });
            if (kind == std::end(kinds)) return bad(name + " takes none, left, right or both, not \"" + value + "\"");
            (name == "--blocks" ? out.scene.blocks : out.scene.steps) = kind->second;
            continue;
        }
        if (name == "--width" || name == "--height" || name == "--frames" || name == "--base-row" ||
            name == "--noise-pattern") {
            long long n = 0;
            if (!parseLong(value, &n)) return bad(name + " needs a whole number, not \"" + value + "\"");
            if (name == "--noise-pattern") {
                if (n < 0 || n > UINT_MAX) return bad("--noise-pattern must lie in 0 to " + std::to_string(UINT_MAX));
                out.scene.noiseSeed = static_cast<unsigned>(n);
                continue;
            }
            if (n < INT_MIN || n > INT_MAX) return bad(name + " is out of range: " + value);
            const int k = static_cast<int>(n);
            if (name == "--width") out.scene.width = k;
            if (name == "--height") out.scene.height = k;
            if (name == "--frames") {
                out.frames = k;
                framesGiven = true;
            }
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
        if (name == "--half-width-end") out.halfWidthEnd = v;
        if (name == "--center-x") out.scene.centerX = v;
        if (name == "--center-x-end") out.centerXEnd = v;
        if (name == "--bond") out.scene.bond = v;
        if (name == "--tilt") out.scene.tiltDeg = v;
        if (name == "--needle-width") out.scene.needleWidth = v;
        if (name == "--light-gradient") out.scene.lightGradient = v;
        if (name == "--blur") out.scene.blurSigma = v;
        if (name == "--noise") out.scene.noiseSigma = v;
        if (name == "--fps") out.fps = v;
        if (name == "--right-angle") out.scene.rightAngleDeg = v;
        if (name == "--right-half-width") out.scene.rightHalfWidth = v;
        if (name == "--capillary-length") out.scene.capillaryLength = v;
        if (name == "--needle-meet") out.scene.needleMeet = v;
        if (name == "--needle-depth") out.scene.needleDepth = v;
        if (name == "--band") out.scene.reflectionBand = v;
        if (name == "--block-gap") out.scene.blockGap = v;
        if (name == "--block-width") out.scene.blockWidth = v;
        if (name == "--block-height") out.scene.blockHeight = v;
        if (name == "--step-gap") out.scene.stepGap = v;
        if (name == "--step-height") out.scene.stepHeight = v;
        if (name == "--local-tilt") out.scene.localTiltDeg = v;
        if (name == "--local-half-length") out.scene.localHalfLength = v;
        if (name == "--shift") shift = v;
    }

    if (!baseRowGiven) out.scene.baseRow = out.scene.height / 2;
    if (!std::isnan(shift) && program != "sliding") return bad("--shift goes with --program sliding only");
    if (program.empty()) {
        if (!angleEndGiven) out.angleEnd = out.scene.angleDeg;
    } else if (program == "cycle" || program == "sliding") {
        if (program == "cycle") {
            const double advancing = angleEndGiven ? out.angleEnd : out.scene.angleDeg + 30.0;
            const double wide = std::isnan(out.halfWidthEnd) ? 1.25 * out.scene.baseHalfWidth : out.halfWidthEnd;
            out.program = synthetic::advancingRecedingProgram(out.scene, advancing, wide, out.frames);
        } else {
            if (angleEndGiven || !std::isnan(out.halfWidthEnd))
                return bad(
                    "--program sliding keeps its angles and moves by --shift: no --angle-end or "
                    "--half-width-end");
            out.program = synthetic::slidingProgram(
                out.scene, std::isnan(shift) ? 0.15 * out.scene.baseHalfWidth : shift, out.frames);
        }
        out.angleEnd = out.halfWidthEnd = std::numeric_limits<double>::quiet_NaN();
    } else {
        if (framesGiven || angleEndGiven || !std::isnan(out.halfWidthEnd))
            return bad(
                "a program file gives the frames and the ends of its phases: no --frames, --angle-end or "
                "--half-width-end with it");
        if (Status read = readProgramFile(program, out.program); !read) return read;
        const long long frames = synthetic::programFrames(out.program);
        if (frames > INT_MAX) return bad("the program " + program + " is longer than a video can be");
        out.frames = static_cast<int>(frames);
    }
    if (out.path.empty()) return bad("--output is required");
    if (Status valid = synthetic::checkDropVideo(out); !valid) return valid;
    command = DropVideoCommand{false, out};
    return {};
}

}  // namespace meniskor::tools
