/*
 * Turns the arguments of make-drop-video into a DropVideoCommand and holds the usage text.
 * parseDropVideoArgs goes through the arguments once, from left to right, and collects them in a
 * local DropVideo, so a later option replaces an earlier one for the same field. Defaults that
 * depend on other options are settled after that pass, and synthetic::checkDropVideo then judges
 * the finished video as a whole. The caller's command is assigned only for --help and at the very
 * end, which is what leaves it untouched on failure.
 */
#include "tools/DropVideoOptions.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "core/Text.h"

namespace meniskor::tools {

using synthetic::DropVideo;
using synthetic::Needle;

namespace {

// Numbers are parsed as on every command line of the project (core/Text.h).
bool parseDouble(const std::string& text, double* value) {
    const std::optional<double> parsed = parseDecimal(text);
    // On failure *value keeps what it had; the caller learns of it from the result alone.
    if (parsed) *value = *parsed;
    return parsed.has_value();
}

bool parseLong(const std::string& text, long long* value) {
    // The full range is accepted here because the options that share this function have different
    // limits; the caller narrows the number before it casts.
    const std::optional<long long> parsed = parseInteger(text, LLONG_MIN, LLONG_MAX);
    if (parsed) *value = *parsed;
    return parsed.has_value();
}

}  // namespace

// The defaults and ranges are written out by hand, not taken from DropVideo or checkDropVideo: a
// change there must be repeated in this text.
std::string dropVideoUsage() {
    return "Usage: make-drop-video [options] --output FILE.avi [--truth FILE.txt]\n"
           "Writes a video of a synthetic sessile drop (the Young-Laplace profile, anti-aliased by area) whose\n"
           "contact angle, size and position change linearly from the first frame to the last.\n"
           "  --width PX            frame width, even, 16 to 8192 (default 640)\n"
           "  --height PX           frame height, even, 16 to 8192 (default 480)\n"
           "  --frames N            number of frames, >= 0 (default 30)\n"
           "  --angle DEG           contact angle of the first frame, (0, 180) (default 90)\n"
           "  --angle-end DEG       contact angle of the last frame (default: --angle)\n"
           "  --half-width PX       half the length of the contact line (default 150)\n"
           "  --half-width-end PX   half-width in the last frame (default: --half-width)\n"
           "  --base-row ROW        the surface is the top of this row at the drop's axis (default height / 2)\n"
           "  --center-x PX         x of the drop's axis; negative means the middle (default)\n"
           "  --center-x-end PX     x of the drop's axis in the last frame (default: --center-x)\n"
           "  --bond B              Bond number rho g R0^2 / gamma, R0 the apex radius, 0 to 100;\n"
           "                        0 is a spherical cap (default 0)\n"
           "  --tilt DEG            surface and drop rotated together about the contact line's middle,\n"
           "                        -45 to 45, positive = the right end higher (default 0)\n"
           "  --substrate KIND      dark: a dark block below the surface (default);\n"
           "                        mirror: the drop's mirror image below the contact line\n"
           "  --reflection          the same as --substrate mirror\n"
           "  --needle WHERE        none (default); above: a dark bar from the top border ending above\n"
           "                        the apex; inside: the bar enters the drop\n"
           "  --needle-width PX     the needle's width (default max(3, 0.3 x half-width))\n"
           "  --light-gradient G    the background darkens by G grey levels from the left border to the\n"
           "                        right (default 0)\n"
           "  --blur SIGMA          Gaussian blur in pixels (default 0)\n"
           "  --noise SIGMA         Gaussian grey noise in grey levels (default 0)\n"
           "  --noise-pattern N     noise pattern of the first frame; frame i uses N + i (default 1)\n"
           "  --fps RATE            frames per second (default 25)\n"
           "  --codec FOURCC        four-character codec (default MJPG)\n"
           "  --output FILE         video to write (required)\n"
           "  --truth FILE          text file with the truth of every frame: frame, left and right angle,\n"
           "                        contact points, surface line, Bond number, half-width, height\n"
           "  --help                print this text\n"
           "Exit status: 0 success, 1 the files could not be written, 2 invalid command line.\n";
}

// The first fault met ends the parse, so of several the leftmost is reported; a missing --output
// and the findings of checkDropVideo come after those.
Status parseDropVideoArgs(const std::vector<std::string>& args, DropVideoCommand& command) {
    DropVideo out;
    // Whether these two were given cannot be told from their values, since the user may type the
    // very number that is the default.
    bool angleEndGiven = false, baseRowGiven = false;
    const auto bad = [](const std::string& message) { return Status::failure(message); };

    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasInlineValue = false;
        // The first "=" splits, so "--output=a=b.avi" names the file a=b.avi. An argument without
        // leading dashes is not split and appears whole in the error message.
        const size_t eq = name.find('=');
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasInlineValue = true;
        }
        // Ends the parse at once: --help needs no --output and what follows it is not looked at,
        // but a fault to its left has already been reported.
        if (name == "--help") {
            command = DropVideoCommand{true, DropVideo{}};
            return {};
        }
        if (name == "--reflection") {
            if (hasInlineValue) return bad("--reflection takes no value");
            out.scene.reflection = true;
            continue;
        }

        // An option that takes a value must stand here and also have a branch below. With a name
        // only in this list, the value would be parsed as a number and then dropped without a
        // message.
        static const char* const kValued[] = {
            "--width",    "--height",       "--frames",         "--angle",          "--angle-end",     "--half-width",
            "--base-row", "--center-x",     "--blur",           "--noise",          "--noise-pattern", "--fps",
            "--codec",    "--output",       "--truth",          "--bond",           "--tilt",          "--substrate",
            "--needle",   "--needle-width", "--light-gradient", "--half-width-end", "--center-x-end"};
        // Checked before the value is fetched, so that a mistyped option at the end is called
        // unknown rather than short of a value.
        if (std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued))
            return bad(name.rfind("-", 0) == 0 ? "unknown option " + name : "unexpected argument " + name);
        if (!hasInlineValue) {
            if (i + 1 >= args.size()) return bad(name + " needs a value");
            // The next argument is taken whatever it looks like, which lets "--tilt -2.5" work; it
            // also means that "--output --help" names a file.
            value = args[++i];
        }

        if (name == "--codec") {
            // Kept as typed; whether it is a usable code is left to checkDropVideo.
            out.fourcc = value;
            continue;
        }
        if (name == "--output" || name == "--truth") {
            // An empty value can come from "--output=" or from an empty argument, so having a
            // value is not enough.
            if (value.empty()) return bad(name + " needs a file name");
            (name == "--output" ? out.path : out.truthPath) = value;
            continue;
        }
        if (name == "--substrate") {
            if (value != "dark" && value != "mirror")
                return bad("--substrate takes dark or mirror, not \"" + value + "\"");
            // Writes the same field as --reflection, so the later of the two wins: "--reflection
            // --substrate dark" gives the dark block.
            out.scene.reflection = value == "mirror";
            continue;
        }
        if (name == "--needle") {
            if (value == "none")
                out.scene.needle = Needle::None;
            else if (value == "above")
                out.scene.needle = Needle::Above;
            else if (value == "inside")
                out.scene.needle = Needle::Inside;
            else
                return bad("--needle takes none, above or inside, not \"" + value + "\"");
            continue;
        }
        if (name == "--width" || name == "--height" || name == "--frames" || name == "--base-row" ||
            name == "--noise-pattern") {
            long long n = 0;
            if (!parseLong(value, &n)) return bad(name + " needs a whole number, not \"" + value + "\"");
            if (name == "--noise-pattern") {
                // Handled before the int check below because the pattern is unsigned: 3000000000
                // is a valid pattern where unsigned has 32 bits, though it does not fit an int.
                if (n < 0 || n > UINT_MAX) return bad("--noise-pattern must lie in 0 to " + std::to_string(UINT_MAX));
                out.scene.noiseSeed = static_cast<unsigned>(n);
                continue;
            }
            // Must come before the cast, which would turn a number such as 99999999999 into a
            // different one that might pass the later checks.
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
        // The names not handled so far all take a decimal number, and exactly one of the
        // comparisons below matches.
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
    }

    // Waits for the end of the loop because --height may follow any other option. The division
    // drops a half: a height of 302 gives row 151.
    if (!baseRowGiven) out.scene.baseRow = out.scene.height / 2;
    // Without --angle-end the angle stays constant: "--angle 65" alone gives 65 in the first and
    // the last frame. --half-width-end and --center-x-end have no such step; when not given, their
    // fields keep the values a new DropVideo has.
    if (!angleEndGiven) out.angleEnd = out.scene.angleDeg;
    if (out.path.empty()) return bad("--output is required");
    // Runs after the defaults are filled in, so that the derived base row and end angle are
    // checked as well.
    if (Status valid = synthetic::checkDropVideo(out); !valid) return valid;
    command = DropVideoCommand{false, out};
    return {};
}

}  // namespace meniskor::tools
