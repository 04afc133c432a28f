// Benchmark of the automatic measurement under the conditions of real recordings. Prints figures; asserts
// nothing.
//
// 1. Rendered drops of known angles (synthetic/SyntheticDrop.h), one table row per condition: free drops
//    (angles 10-170, Bond numbers 0-2, dark / mirror / bright mirror substrates, clean, degraded, tilted,
//    uneven light, a needle above or in the drop), drops held by a needle (bulge and neck, one or two
//    angles), flat drops of large Bond number, reflection bands above a dark substrate's face, uneven
//    substrates (blocks, steps, a locally tilted piece) and free drops of two angles. Per row: the share
//    judged ok, the errors over all sides and over ok sides, ok frames more than 2 degrees off, how often
//    the true angle lies within the error bar, the reasons of flagged frames and the sides without an angle;
//    the goals beside each group.
// 2. The photographs of real drops in ../shared/realdrops (when present) against the references that its
//    README gives, and each of them changed as another camera or file would change it (mirrored, scaled,
//    darker, noisier, compressed, turned): whether the measurements judged ok agree within their bars.
// 3. needle_moving.avi of that folder frame by frame against its reference file, and whether measuring it
//    again, in reverse order or each frame twice gives the same rows.
// 4. The speed of the movie analysis (with read-ahead, as the batch analyser runs it) next to the bare
//    decode of the same video, in one run.
//
// Development modes: --image FILE, --scene ... and --case ROW INDEX measure one frame and print everything;
// --set FIELD=VALUE changes the scene of --scene and --case. AUTO_ONLY=TEXT (or --row TEXT) runs only the
// rows whose name contains TEXT (exactly the row of that name, when there is one); AUTO_VERBOSE=1 (or
// --verbose) lists the flagged and the wrong frames of each row (and the ok frames outside their error
// bars) with their case numbers; AUTO_CHANGED_DIR=DIR writes the changed photographs into DIR. Usage: --help.

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/MovieAnalysis.h"
#include "automatic/AutomaticAnnotation.h"
#include "automatic/AutomaticMeasurer.h"
#include "automatic/AutomaticMethod.h"
#include "core/Memory.h"
#include "core/Numeric.h"
#include "core/Text.h"
#include "synthetic/SyntheticDrop.h"
#include "video/FrameReadAhead.h"
#include "video/FrameSource.h"

namespace {

using meniskor::AutomaticMeasurement;
using meniskor::AutomaticMeasurer;
using meniskor::AutomaticSettings;
using meniskor::Status;
namespace sd = meniskor::synthetic;
namespace fs = std::filesystem;

// Stands for "no value" throughout: a side without an angle, a missing error bar, a goal not set.
// A comparison with NaN is false, so code that must notice a missing value asks std::isnan instead
// of comparing.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Clock = std::chrono::steady_clock;

// Gives fractional seconds; callers multiply by 1e3 where they print milliseconds. The clock is
// the steady one, so a change of the system time during a run cannot bend a figure.
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

/// A number with `decimals` decimals, or "–" for NaN.
std::string number(double v, int decimals) {
    // Tested before formatting, because printf would write "nan". The dash takes three bytes but
    // one column, which printCells allows for when it pads.
    if (std::isnan(v)) return "–";
    // snprintf never writes past the buffer: a number longer than 47 characters would be cut, not
    // overflow.
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

/// A share as a percentage with one decimal, "n/a" without a whole.
std::string percent(int part, int whole) {
    // Guards the division: a row whose scenes all failed to be drawn has 0 frames, and 0 of 0 must
    // not print as a number.
    if (whole <= 0) return "n/a";
    char text[32];
    // The factor 100.0 comes first so that the whole product is floating point: 1 of 3 gives 33.3,
    // where part / whole in integers would give 0.
    std::snprintf(text, sizeof text, "%.1f %%", 100.0 * part / whole);
    return text;
}

/// Prints one line of a text table: each cell padded with blanks to its width in characters (not bytes:
/// "°" and "–" are one character each), on the right for a positive width, on the left for a negative one.
void printCells(std::initializer_list<std::pair<std::string, int>> cells) {
    std::string line;
    for (const auto& [text, width] : cells) {
        // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, so counting
        // the bytes that do not match this pattern counts characters. "2°" is three bytes but
        // counts as 2.
        const int length = static_cast<int>(std::count_if(
            text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        // Text wider than its column gets no blanks and is not cut; the rest of the line then
        // moves to the right. Width 0, used for the last column of several tables, therefore means
        // "as long as it is".
        const std::string blanks(static_cast<size_t>(std::max(0, std::abs(width) - length)), ' ');
        // The separating blank goes between cells only. An empty first cell with a width still
        // adds its blanks, so the columns behind it stay in place, as for the repeated photographs
        // in runChangedPhotos.
        line += (line.empty() ? "" : " ") + (width < 0 ? blanks + text : text + blanks);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // The text is passed as an argument and not as the format, since cells contain percent signs.
    std::printf("%s\n", line.c_str());
}

/// The reason of a flagged frame with its numbers replaced by '#', so that frames flagged for the same
/// cause count together ("fit residual # px above # px").
std::string reasonKind(const std::string& reason) {
    // Walks the text once: a number, with its sign and decimals, becomes one '#', other bytes are
    // copied. "residual 1.25 px above 0.8 px" and "residual 3 px above 0.8 px" both become
    // "residual # px above # px" and so share one key in the maps of reasons.
    std::string out;
    for (size_t i = 0; i < reason.size();) {
        // A minus counts as a sign only directly before a digit, so hyphens inside words survive.
        // The casts are needed because std::isdigit is undefined for negative values, which the
        // bytes of "°" or "–" are where char is signed.
        const bool sign =
            reason[i] == '-' && i + 1 < reason.size() && std::isdigit(static_cast<unsigned char>(reason[i + 1]));
        if (sign || std::isdigit(static_cast<unsigned char>(reason[i]))) {
            // Steps over the sign; the inner loop then takes digits and points together, so "2.50"
            // leaves one '#' and not "#.#". A full stop right behind a number is swallowed with
            // it.
            i += sign ? 1 : 0;
            while (i < reason.size() && (std::isdigit(static_cast<unsigned char>(reason[i])) || reason[i] == '.')) ++i;
            out += '#';
        } else {
            // The only advance for bytes that do not belong to a number; the for statement has no
            // step of its own.
            out += reason[i++];
        }
    }
    // Gives frames flagged without a text a visible key, where an empty one would print as a count
    // with nothing behind it.
    return out.empty() ? "(no reason given)" : out;
}

/// The load of the machine, as the kernel reports it: the benchmark shares the cores with other work.
std::string loadAverage() {
    // The file begins with the averages over 1 and 5 minutes. Where it does not exist, the
    // extraction fails and the load prints as "unknown"; nothing else depends on it.
    std::ifstream in("/proc/loadavg");
    double one = kNaN, five = kNaN;
    if (!(in >> one >> five)) return "unknown";
    return number(one, 2) + " (1 min), " + number(five, 2) + " (5 min)";
}

// ---------------------------------------------------------------------------------------------------
// The rendered conditions

/// What a group of rows should reach, over the ok sides of all its rows; NaN: no goal of that kind.
struct Goal {
    // Groups fill these three by position: {0.5, 1.5, 0.9} asks for a mean of at most 0.5°, no ok
    // side beyond 1.5° and at least 90 % of the frames ok.
    double mean = kNaN;     ///< mean |error| over ok sides, degrees
    double largest = kNaN;  ///< largest |error| over ok sides, degrees
    double okShare = kNaN;  ///< share of frames judged ok, 0 to 1
};

/// One rendered frame of a row: the scene and how a listing names it.
struct Case {
    // Not yet what is drawn: prepareScene may still choose the needle's height and enlarge the
    // frame. Its noiseSeed is set by addCase.
    sd::DropScene scene;
    std::string label;
    /// Needle::Holding: the heights (needleMeet) to try in turn; the first that can be drawn is used.
    /// Empty: the scene's own.
    std::vector<double> needleMeets;
};

/// One row of a table: a condition, rendered as many cases.
struct Row {
    // More than a heading: --row and --case look a row up by it, and patternFor derives the noise
    // from it. Renaming a row therefore changes its frames and slightly its figures.
    std::string name;
    // The position in this list is the case number that --verbose prints and --case takes, and it
    // enters the noise seed. A case inserted in front renumbers those behind it and gives them
    // other noise.
    std::vector<Case> cases;
};

/// A table: rows of one kind of drop, their goal and what the rows are made of.
struct Group {
    // Has to be listed in `parts` in main as well, or --only and --no-ID refuse it, and in the
    // list behind --no-rendered.
    std::string id;     ///< the name that --only and --no-ID use
    std::string title;  ///< the table's heading
    std::string about;  ///< what the scenes are, printed under the heading
    // Left empty, as {}, the group is still held to the two checks that goalText makes for all
    // groups.
    Goal goal;
    std::vector<Row> rows;
};

/// Every rendered frame is degraded as a camera and a video codec leave it, unless a row says otherwise.
constexpr double kBlur = 1.0, kNoise = 3.0;
// JPEG quality; the conditions that are not to be compressed by the renderer carry 0 instead.
constexpr int kJpeg = 90;

/// A 1280x720 frame with the surface on row 504 and the drop's axis 7.3 px right of the middle (no
/// symmetry with the pixel grid), blurred, noisy and JPEG-compressed, on `backdrop`.
sd::DropScene baseScene(sd::Backdrop backdrop, double angle, double bond) {
    // Sets all but the size of the drop. Callers add baseHalfWidth, either directly as a contact
    // radius or from baseHalfWidthForWidest, which is given the scene and so comes after angle and
    // Bond number. Levels that differ from the backdrop's are set on the returned scene, after
    // setBackdrop.
    sd::DropScene s;
    s.width = 1280;
    s.height = 720;
    // At 0.7 of the height: 504 rows lie above the surface for the drop, about 215 below it for
    // the substrate and a mirror image.
    s.baseRow = 504;
    s.centerX = 640.0 + 7.3;
    sd::setBackdrop(s, backdrop);
    s.angleDeg = angle;
    s.bond = bond;
    s.blurSigma = kBlur;
    s.noiseSigma = kNoise;
    s.jpegQuality = kJpeg;
    return s;
}

/// The noise pattern of a row's case: fixed by the row's name and the case's number alone, so that a row
/// gives the same frames whichever rows run with it.
unsigned patternFor(const std::string& row, size_t index) {
    // This is the 32-bit FNV-1a hash of the name: each byte is XORed in, then multiplied. Unsigned
    // arithmetic wraps by definition, so the overflow is intended and the result is the same on
    // each run. std::hash would not promise that across libraries.
    unsigned h = 2166136261u;
    for (const char c : row) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    // Mixes the case number in as one more step of the hash, then maps the result to 1 to 1000000:
    // the remainder is 0 to 999999 and the added 1 keeps the seed from being 0.
    return (h ^ static_cast<unsigned>(index)) * 16777619u % 1000000u + 1;
}

// Takes the scene by value, so a caller's scene keeps its own seed. The row must have its name
// already, because the seed is made from it.
void addCase(Row& row, sd::DropScene scene, std::string label, std::vector<double> needleMeets = {}) {
    // Before the push the size is the index that the new case will get: 0 for the first. Calling
    // this after the push would shift the noise of the whole row by one case.
    scene.noiseSeed = patternFor(row.name, row.cases.size());
    row.cases.push_back({scene, std::move(label), std::move(needleMeets)});
}

/// A case's label, printf-formatted.
template <typename... Values>
std::string caseLabel(const char* format, Values... values) {
    // The values must match the format as for printf: %g needs a double, which is why the loops
    // run over doubles, and %s a C string, not a std::string. A label longer than 159 characters
    // is cut; it is only read by people, as cases are found by number.
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// These words become part of the row names, so they also enter the noise seeds and what --row
// matches.
const char* backdropName(sd::Backdrop b) {
    return b == sd::Backdrop::DarkBlock ? "dark" : b == sd::Backdrop::Mirror ? "mirror" : "bright mirror";
}

/// A condition of the free drops' matrix: how a frame is degraded beyond the drop itself.
struct FreeCondition {
    // Completes the row's name after the substrate and is the last word of --scene, where it must
    // match exactly.
    const char* name;
    double blur, noise;
    int jpeg;
    // Tilt of the whole surface in degrees. This differs from the uneven substrates' localTiltDeg,
    // which turns only the piece under the drop.
    double tilt;
    bool gradient;  // uneven light, from 255 at the left border to 153 at the right
    // None, above the drop or inside it; these conditions do not use the holding needle, which has
    // a group of its own and changes the drop's shape.
    sd::Needle needle;
    double needleGap;  // pixels above the apex
};
// The entries that begin with "+" are the second entry with one thing added, so comparing their
// rows with that row shows the cost of that one thing. A new entry adds one row per substrate to
// the group and becomes a condition of --scene.
const FreeCondition kFreeConditions[] = {
    {"clean", 0, 0, 0, 0, false, sd::Needle::None, 0},
    {"blur1+noise3+jpeg", kBlur, kNoise, kJpeg, 0, false, sd::Needle::None, 0},
    {"blur2+noise3+jpeg", 2.0 * kBlur, kNoise, kJpeg, 0, false, sd::Needle::None, 0},
    {"+tilt3", kBlur, kNoise, kJpeg, 3.0, false, sd::Needle::None, 0},
    {"+gradient", kBlur, kNoise, kJpeg, 0, true, sd::Needle::None, 0},
    {"+needle above", kBlur, kNoise, kJpeg, 0, false, sd::Needle::Above, 25},
    {"+needle in drop", kBlur, kNoise, kJpeg, 0, false, sd::Needle::Inside, 0},
};

/// A free drop `widest` pixels at its widest on `substrate` under condition `c`.
sd::DropScene freeScene(double angle, double bond, double widest, sd::Backdrop substrate, const FreeCondition& c) {
    // Also used by --scene in main, so a scene typed there and a row of the table are built alike
    // except for the noise seed.
    sd::DropScene s = baseScene(substrate, angle, bond);
    // The light falls linearly by 102 from the raised background: 255 at the left border, 255 -
    // 102 = 153 at the right.
    if (c.gradient) {
        // A mirror that is to look as bright as the background has to be raised with it; otherwise
        // the change of the light would also create a visible edge between the two. This and the
        // next levels overwrite what baseScene set from the backdrop.
        if (substrate == sd::Backdrop::BrightMirror) s.substrateLevel = 255;
        s.backgroundLevel = 255;
        s.lightGradient = 102;
    }
    // The rows are compared at equal widest half-width, while the scene is described by its
    // contact half-width, so the one is converted into the other. Beyond 90° the drop bulges over
    // its contact points and the contact half-width is the smaller of the two.
    s.baseHalfWidth = sd::baseHalfWidthForWidest(s, widest);
    // From here the condition replaces the degradation that baseScene gave; for "clean" blur,
    // noise and JPEG all become 0.
    s.blurSigma = c.blur;
    s.noiseSigma = c.noise;
    s.jpegQuality = c.jpeg;
    s.tiltDeg = c.tilt;
    s.needle = c.needle;
    s.needleGap = c.needleGap;
    // 12 % of the widest half-width: 9.6 px at 80 and 24 px at 200. The lower limit of 8 px takes
    // effect below about 67 px, which the rows do not reach but --scene can.
    s.needleWidth = std::max(8.0, 0.12 * widest);
    return s;
}

// Builds 21 rows, three substrates under seven conditions. A full row has 2 x 4 x 13 = 104 cases;
// a quick one has 21, one for each pair of Bond number and angle.
Group freeDrops(bool quick) {
    Group g{"free",
            "Free drops",
            "angles 10-170, Bond numbers 0-2, widest half-width 80 and 200 px; dark block, mirror, mirror as bright "
            "as the background; clean, blur 1 + noise 3 + JPEG 90, and that with a surface tilted 3 degrees, light "
            "falling from 255 to 153 across the frame, a needle ending 25 px above the apex, a needle entering the "
            "drop",
            {},
            {}};
    std::vector<double> angles = {10, 20, 30, 45, 60, 75, 90, 105, 120, 135, 150, 160, 170};
    std::vector<double> bonds = {0.0, 0.5, 1.0, 2.0};
    // The odd number of quick angles matters for the choice of size below: with 7 angles, number b
    // * 7 + a changes parity from one Bond number to the next, so an angle meets both sizes. 10°
    // gets 80 px at Bond 0, 200 px at 1 and 80 px at 2. An even count would tie each angle to one
    // size.
    if (quick) {
        angles = {10, 30, 60, 90, 120, 150, 170};
        bonds = {0.0, 1.0, 2.0};
    }
    // The order of these loops is the order of the rows in the table.
    for (const sd::Backdrop substrate : {sd::Backdrop::DarkBlock, sd::Backdrop::Mirror, sd::Backdrop::BrightMirror})
        for (const FreeCondition& c : kFreeConditions) {
            // Gives names such as "dark clean" or "bright mirror +tilt3". They must stay different
            // from each other and from the rows of other groups, since --row and --case search all
            // groups by name.
            Row row{std::string(backdropName(substrate)) + " " + c.name, {}};
            for (const double widest : {80.0, 200.0})
                for (size_t b = 0; b < bonds.size(); ++b)
                    for (size_t a = 0; a < angles.size(); ++a) {
                        // The quick matrix takes one of the sizes per angle and Bond number, in turn.
                        if (quick && (widest == 80.0) != ((b * angles.size() + a) % 2 == 0)) continue;
                        // The order of the loops fixes the case numbers: angle runs fastest, then
                        // Bond number, then size. In a full row, case 13 is the first angle at the
                        // second Bond number.
                        addCase(row, freeScene(angles[a], bonds[b], widest, substrate, c),
                                caseLabel("angle %g Bond %g widest %g", angles[a], bonds[b], widest));
                    }
            g.rows.push_back(std::move(row));
        }
    return g;
}

/// Where the liquid meets a holding needle (needleMeet) in a bulge and in a neck: the first of each list
/// that can be drawn (a thin needle cannot push a steep drop as far down, nor draw its neck as high).
const std::vector<double> kBulgeMeets = {0.8, 0.9}, kNeckMeets = {1.2, 1.1};

// Makes two kinds of rows: drops of one angle, four rows of 84 cases (14 when quick), and drops of
// two angles, two rows of 32 (8 when quick). The heights at which the liquid meets the needle are
// handed on as a list of candidates, and prepareScene decides between them when a case is drawn.
Group needleHeld(bool quick) {
    Group g{"needle",
            "Drops held by a needle",
            "a needle 0.1-0.3 of the contact radius wide enters the drop and holds its top: the liquid meets it "
            "lower than the free drop would (bulge: needleMeet 0.8, or 0.9 where 0.8 cannot be drawn) or higher "
            "(neck: 1.2, else 1.1); angles 30-150, Bond numbers 0.2 and 1 (of the free drop of the same angle), "
            "contact radius 110 and 190 px; two angles: a moving drop's receding left and advancing right side",
            {0.5, 1.5, 0.9},
            {}};
    std::vector<double> angles = {30, 50, 70, 90, 110, 130, 150};
    std::vector<double> widths = {0.1, 0.2, 0.3};
    std::vector<double> radii = {110, 190};
    std::vector<double> bonds = {0.2, 1.0};
    if (quick) {
        widths = {0.15, 0.3};
        radii = {150};
    }
    for (const sd::Backdrop substrate : {sd::Backdrop::DarkBlock, sd::Backdrop::Mirror})
        for (const bool bulge : {true, false}) {
            Row row{std::string("held ") + backdropName(substrate) + (bulge ? " bulge" : " neck"), {}};
            // Starts anew in each row, so the dark and the mirror rows, and bulge and neck, take
            // the same widths for the same drops and can be compared line by line.
            size_t pair = 0;
            for (const double angle : angles)
                for (const double bond : bonds) {
                    // The quick rows take one of the widths per angle and Bond number, in turn.
                    const std::vector<double> used = quick ? std::vector<double>{widths[pair++ % 2]} : widths;
                    for (const double width : used)
                        for (const double radius : radii) {
                            sd::DropScene s = baseScene(substrate, angle, bond);
                            // Here the contact half-width is given directly and not derived from a
                            // widest one, because the needle's width is stated as a share of it.
                            s.baseHalfWidth = radius;
                            s.needle = sd::Needle::Holding;
                            // A share of the contact radius: 0.1 of 110 px is 11 px, 0.3 of 190 px
                            // is 57 px.
                            s.needleWidth = width * radius;
                            addCase(row, s,
                                    caseLabel("angle %g Bond %g needle %.2f radius %g", angle, bond, width, radius),
                                    bulge ? kBulgeMeets : kNeckMeets);
                        }
                }
            g.rows.push_back(std::move(row));
        }
    struct Pair {
        double left, right;
    };
    // Left angle first, the receding side, then the larger advancing one on the right.
    std::vector<Pair> pairs = {{70, 95}, {60, 80}, {95, 115}, {40, 55}};
    std::vector<double> twoWidths = {0.15, 0.3};
    if (quick) {
        pairs = {{70, 95}, {40, 55}};
        twoWidths = {0.2};
    }
    for (const sd::Backdrop substrate : {sd::Backdrop::DarkBlock, sd::Backdrop::Mirror}) {
        Row row{std::string("held two angles ") + backdropName(substrate), {}};
        // Counted from 0 in each row, so both substrates get the same scenes.
        int n = 0;
        for (const Pair& p : pairs)
            for (const double bond : bonds)
                for (const double width : twoWidths)
                    for (const bool bulge : {true, false}) {
                        // Since bulge and neck form the innermost loop, the count is even for each
                        // bulge and odd for each neck: bulges have the contact radius 110 and
                        // necks 190.
                        const double radius = n++ % 2 ? 190 : 110;
                        sd::DropScene s = baseScene(substrate, p.left, bond);
                        // baseScene gave the whole drop the left angle; this sets the right half
                        // apart from it.
                        s.rightAngleDeg = p.right;
                        s.baseHalfWidth = radius;
                        s.needle = sd::Needle::Holding;
                        s.needleWidth = width * radius;
                        addCase(row, s,
                                caseLabel("angles %g/%g Bond %g needle %.2f radius %g %s", p.left, p.right, bond, width,
                                          radius, bulge ? "bulge" : "neck"),
                                bulge ? kBulgeMeets : kNeckMeets);
                    }
        g.rows.push_back(std::move(row));
    }
    return g;
}

// One row per substrate, 45 cases each or 16 when quick. Flagged frames weigh little on the error
// goals, which look at ok sides, so the share of ok frames is asked for as well.
Group flatDrops(bool quick) {
    Group g{"flat",
            "Flat drops",
            "angles 5-30, Bond numbers on the apex radius 20, 35 and 50 (a capillary length small against the drop, "
            "as for a few microlitres), contact radius 200, 350 and 500 px",
            {0.3, 1.0, 0.9},
            {}};
    std::vector<double> angles = {5, 10, 15, 20, 30};
    std::vector<double> bonds = {20, 35, 50};
    // Below 90° the contact points are the widest points, so even 500 px stays in the normal
    // frame: 647.3 ± 500 runs from 147.3 to 1147.3, inside the 50 px margins that prepareScene
    // keeps.
    std::vector<double> radii = {200, 350, 500};
    if (quick) {
        angles = {5, 10, 20, 30};
        bonds = {20, 50};
        radii = {250, 500};
    }
    for (const sd::Backdrop substrate : {sd::Backdrop::DarkBlock, sd::Backdrop::Mirror}) {
        Row row{std::string("flat ") + backdropName(substrate), {}};
        for (const double angle : angles)
            for (const double bond : bonds)
                for (const double radius : radii) {
                    sd::DropScene s = baseScene(substrate, angle, bond);
                    // Set directly as the contact radius, which for these low angles is also the
                    // widest half-width.
                    s.baseHalfWidth = radius;
                    addCase(row, s, caseLabel("angle %g Bond %g radius %g", angle, bond, radius));
                }
        g.rows.push_back(std::move(row));
    }
    return g;
}

/// The angles, Bond numbers and widest half-widths of the rows whose drops stand on something other than
/// a plain substrate.
struct Spread {
    // The lists are combined in full by addSpreadRow, so a row has the product of their lengths as
    // its cases.
    std::vector<double> angles, bonds, widths;
};
Spread spread(bool quick) {
    // 4 x 1 x 2 = 8 cases per row, against 7 x 2 x 2 = 28 in a full run. The names stay the same,
    // so a case number means another drop with --quick than without.
    if (quick) return {{30, 70, 110, 150}, {1.0}, {100, 200}};
    return {{30, 50, 70, 90, 110, 130, 150}, {0.3, 1.0}, {100, 200}};
}

/// Adds one row of `spread`'s drops on `substrate`, each changed by `change` (which also gets the drop's
/// geometry before the change) before it is drawn.
void addSpreadRow(Group& g, const std::string& name, sd::Backdrop substrate, const Spread& sp,
                  const std::function<void(sd::DropScene&, const sd::DropGeometry&, size_t)>& change) {
    // The name has to be in place before the first addCase, which takes the noise seed from it.
    Row row{name, {}};
    for (const double angle : sp.angles)
        for (const double bond : sp.bonds)
            for (const double widest : sp.widths) {
                sd::DropScene s = baseScene(substrate, angle, bond);
                // Sized before `change` runs, so a block, band or tilt added there does not alter
                // the size of the drop itself.
                s.baseHalfWidth = sd::baseHalfWidthForWidest(s, widest);
                sd::DropGeometry geometry;
                // A drop whose shape cannot be computed is left out without a trace: it takes no
                // case number and is not among the scenes reported as not drawn, which are those
                // that fail later in runCase.
                if (!sd::dropGeometry(s, geometry)) continue;
                // The third argument is the number that this case is about to get; localTilt uses
                // it to alternate the direction. `change` must not rely on an angle or a size that
                // it has altered itself, because the geometry is that of the plain drop.
                change(s, geometry, row.cases.size());
                addCase(row, s, caseLabel("angle %g Bond %g widest %g", angle, bond, widest));
            }
    g.rows.push_back(std::move(row));
}

// Eight rows: five heights of the band above the dark face, and three above a grey face. The
// lambdas copy `band`, the loop's variable, and are called before addSpreadRow returns.
Group reflectionBands(bool quick) {
    Group g{
        "bands",
        "Reflection bands",
        "a glossy dark substrate seen slightly from above: a band of the backlight with the drop's mirror image "
        "in it, 2, 3, 8, 20 or 40 px high, above the substrate's dark face; none, 2 or 3 px high above a grey face, "
        "lighter than the band's image (the face at 148, the image at 45 as above, the drop at 25); angles 30-150, "
        "Bond "
        "numbers 0.3 and 1, widest half-width 100 and 200 px",
        {},
        {}};
    for (const double band : {2.0, 3.0, 8.0, 20.0, 40.0})
        addSpreadRow(g, "band " + number(band, 0) + " px", sd::Backdrop::DarkBlock, spread(quick),
                     [band](sd::DropScene& s, const sd::DropGeometry&, size_t) { s.reflectionBand = band; });
    // Height 0 shows the grey face alone, the case that the bands of 2 and 3 px above it are to be
    // compared with; it gets a name of its own instead of "band 0 px".
    for (const double band : {0.0, 2.0, 3.0})
        addSpreadRow(g, band > 0.0 ? "band " + number(band, 0) + " px, grey face" : "no band, grey face",
                     sd::Backdrop::DarkBlock, spread(quick), [band](sd::DropScene& s, const sd::DropGeometry&, size_t) {
                         s.reflectionBand = band;
                         // Replaces the level that setBackdrop chose for the dark block; the rest
                         // of that backdrop stays.
                         s.substrateLevel = 148.0;
                     });
    return g;
}

// The helper lambdas below each return a function that changes one scene, and each row hands one
// of them to addSpreadRow. They hold references to `clearance`, a local of this function, so they
// must not outlive the call; addSpreadRow uses them at once and keeps none.
Group unevenSubstrates(bool quick) {
    Group g{"uneven",
            "Uneven substrates",
            "dark blocks 40 px wide and 30 px high beside the drop (beyond its widest point, 15 px or more from it), "
            "and one 120 px wide and 60 px high on its left; "
            "steps 15 px high 30 px or more beside the contact points (down on both sides: the drop on a raised "
            "block; up on one side or both); the piece of substrate under the drop tilted by 2, 3 or 4 degrees "
            "(alternately up and down to the right) against the level substrate beside it, so that the contact "
            "points lie at different heights; a light grey face without reflection (180, 196 and 205 before a "
            "background of 215, the drop at 25) and one as light as the background; dark substrate unless said; "
            "angles 30-150, Bond numbers 0.3 and 1, "
            "widest half-width 100 and 200 px",
            {},
            {}};
    const Spread sp = spread(quick);
    // Blocks and steps stand beyond the drop's widest point.
    const auto clearance = [](const sd::DropGeometry& geometry) {
        // How far the drop overhangs its contact point, plus 15 px. Up to 90° there is no overhang
        // and the result is 15; a drop 200 px at its widest on a contact half-width of 160 gives
        // 55. The left side serves for both, as the drops of these rows are symmetric.
        return std::max(geometry.widestHalfWidth - geometry.leftHalfWidth, 0.0) + 15.0;
    };
    // `sides` is captured by value because it is a parameter of the outer lambda and is gone when
    // the returned function runs; a reference to it would dangle.
    const auto blocks = [&](sd::Sides sides) {
        return [&, sides](sd::DropScene& s, const sd::DropGeometry& geometry, size_t) {
            s.blocks = sides;
            // The lower limit decides for drops without much overhang: a clearance of 15 becomes
            // 20, one of 55 stays 55.
            s.blockGap = std::max(20.0, clearance(geometry));
        };
    };
    // A positive height raises the substrate beside the drop, a negative one lowers it; `height`
    // and `sides` are copied for the same reason as in `blocks`.
    const auto steps = [&](sd::Sides sides, double height) {
        return [&, sides, height](sd::DropScene& s, const sd::DropGeometry& geometry, size_t) {
            s.steps = sides;
            s.stepHeight = height;
            // At least 30 px of level surface remain beside each contact point, more where the
            // drop overhangs.
            s.stepGap = std::max(30.0, clearance(geometry));
        };
    };
    const auto localTilt = [](double degrees) {
        return [degrees](sd::DropScene& s, const sd::DropGeometry&, size_t index) {
            // Even case numbers are tilted one way, odd ones the other. The two sizes form the
            // innermost loop of addSpreadRow, so as long as no drop is skipped the 100 px drops
            // get the positive and the 200 px drops the negative angle.
            s.localTiltDeg = index % 2 ? -degrees : degrees;
        };
    };
    addSpreadRow(g, "block left", sd::Backdrop::DarkBlock, sp, blocks(sd::Sides::Left));
    addSpreadRow(g, "wide block left (120 x 60)", sd::Backdrop::DarkBlock, sp,
                 [&](sd::DropScene& s, const sd::DropGeometry& geometry, size_t index) {
                     // Reuses the ordinary block for side and gap and then overrides its size, so
                     // both rows keep the same distance from the drop.
                     blocks(sd::Sides::Left)(s, geometry, index);
                     s.blockWidth = 120.0;
                     s.blockHeight = 60.0;
                 });
    addSpreadRow(g, "blocks both sides", sd::Backdrop::DarkBlock, sp, blocks(sd::Sides::Both));
    addSpreadRow(g, "blocks both sides, mirror", sd::Backdrop::Mirror, sp, blocks(sd::Sides::Both));
    // The minus sign makes the substrate fall away on both sides, which leaves the drop on a
    // raised block.
    addSpreadRow(g, "steps down both (raised block)", sd::Backdrop::DarkBlock, sp, steps(sd::Sides::Both, -15.0));
    addSpreadRow(g, "step up right", sd::Backdrop::DarkBlock, sp, steps(sd::Sides::Right, 15.0));
    addSpreadRow(g, "steps up both", sd::Backdrop::DarkBlock, sp, steps(sd::Sides::Both, 15.0));
    addSpreadRow(g, "local tilt ±2", sd::Backdrop::DarkBlock, sp, localTilt(2.0));
    addSpreadRow(g, "local tilt ±4", sd::Backdrop::DarkBlock, sp, localTilt(4.0));
    addSpreadRow(g, "local tilt ±3, mirror", sd::Backdrop::Mirror, sp, localTilt(3.0));
    // A grey face (translucent, frosted or textured), lighter than the drop, a little darker than the
    // background (by 18, 10 and 5 % of the contrast) or as light as it, without a reflection.
    const auto lightFace = [](double level) {
        // Changes nothing but the grey level of the face; the backdrop stays DarkBlock, the one
        // without a mirror image.
        return [level](sd::DropScene& s, const sd::DropGeometry&, size_t) { s.substrateLevel = level; };
    };
    addSpreadRow(g, "light face (180)", sd::Backdrop::DarkBlock, sp, lightFace(180.0));
    addSpreadRow(g, "light face (196)", sd::Backdrop::DarkBlock, sp, lightFace(196.0));
    addSpreadRow(g, "light face (205)", sd::Backdrop::DarkBlock, sp, lightFace(205.0));
    // At 215 the face equals the background that the group's text names, so no step in grey marks
    // the surface beside the drop: what remains is the drop's own outline.
    addSpreadRow(g, "face as light as the background", sd::Backdrop::DarkBlock, sp, lightFace(215.0));
    return g;
}

// One row per substrate with 5 x 2 x 2 = 20 cases, or 3 x 1 x 2 = 6 when quick. No needle is
// involved, unlike the two-angle rows of needleHeld.
Group twoAngleDrops(bool quick) {
    Group g{"two",
            "Free drops of two angles",
            "two halves of different angles meeting at the apex (left/right: 80/95, 60/75, 100/120, 40/50, "
            "120/140), Bond numbers 0.3 and 1, widest half-width of the left half 100 and 200 px",
            {},
            {}};
    struct Pair {
        double left, right;
    };
    std::vector<Pair> pairs = {{80, 95}, {60, 75}, {100, 120}, {40, 50}, {120, 140}};
    std::vector<double> bonds = {0.3, 1.0};
    if (quick) {
        pairs = {{80, 95}, {40, 50}, {120, 140}};
        bonds = {1.0};
    }
    for (const sd::Backdrop substrate : {sd::Backdrop::DarkBlock, sd::Backdrop::Mirror}) {
        Row row{std::string("two angles ") + backdropName(substrate), {}};
        for (const Pair& p : pairs)
            for (const double bond : bonds)
                for (const double widest : {100.0, 200.0}) {
                    sd::DropScene s = baseScene(substrate, p.left, bond);
                    // Computed while the scene still has one angle, so `widest` describes the left
                    // half. The right angle is set after it and leaves this size alone; a right
                    // half with a larger angle can reach further out.
                    s.baseHalfWidth = sd::baseHalfWidthForWidest(s, widest);
                    s.rightAngleDeg = p.right;
                    addCase(row, s, caseLabel("angles %g/%g Bond %g widest %g", p.left, p.right, bond, widest));
                }
        g.rows.push_back(std::move(row));
    }
    return g;
}

/// The rendered groups, in the order they are printed.
std::vector<Group> renderedGroups(bool quick) {
    // Only describes scenes; no pixel is drawn here. Both runRendered and --case build the whole
    // list, so that rows can be found by name across groups and a case number means the same in
    // both, given the same --quick.
    std::vector<Group> groups;
    groups.push_back(freeDrops(quick));
    groups.push_back(needleHeld(quick));
    groups.push_back(flatDrops(quick));
    groups.push_back(reflectionBands(quick));
    groups.push_back(unevenSubstrates(quick));
    groups.push_back(twoAngleDrops(quick));
    return groups;
}

/// The scene a case is drawn as: a holding needle at the first of its heights that can be drawn, and the
/// frame grown (sceneThatFits, the axis again 7.3 px right of the middle) where the drop, its top 20 rows
/// below the frame's and its widest point 50 px inside the sides, would not fit. `note` says which height
/// was taken.
Status prepareScene(const Case& c, sd::DropScene& out, std::string& note) {
    // Works on a copy, so the case in the table stays as it was defined and can be prepared again
    // by another run.
    sd::DropScene s = c.scene;
    sd::DropGeometry geometry;
    Status drawn = Status::failure("no height of the needle given");
    if (c.needleMeets.empty()) {
        drawn = sd::dropGeometry(s, geometry);
    } else {
        for (const double meet : c.needleMeets) {
            // Each try changes the height and computes the shape anew. For a bulge 0.8 is tried
            // first and 0.9 only if 0.8 cannot be drawn. When no height works, the failure of the
            // last one is returned.
            s.needleMeet = meet;
            drawn = sd::dropGeometry(s, geometry);
            if (drawn) {
                // Recorded so that a listing shows which height a frame really had, which the
                // label does not say.
                note = "meet " + number(meet, 2);
                break;
            }
        }
    }
    if (!drawn) return drawn;
    // The two tilts are added by amount, whatever their directions, so that the check of the frame
    // below errs towards too much room.
    const double tilt = meniskor::radians(std::fabs(s.tiltDeg) + std::fabs(s.localTiltDeg));
    // The farthest point to either side, counted as if blocks stood on both sides even when there
    // is one. Steps run to the frame's border and need no room.
    const double reach = geometry.widestHalfWidth + (s.blocks != sd::Sides::None ? s.blockGap + s.blockWidth : 0.0);
    // The highest row that the tilted drop can reach. With a height and a reach of 200 px and a
    // tilt of 3° it is 504 - 199.7 - 10.5, about row 294. Rows count downwards, so a smaller
    // number is higher.
    const double top = s.baseRow - geometry.height * std::cos(tilt) - reach * std::sin(tilt);
    const double axis = sd::dropAxisX(s);
    // Only scenes that break a margin are changed; the others keep the common 1280x720 frame,
    // which keeps their pixels comparable between rows.
    if (top < 20 || axis - reach < 50 || axis + reach > s.width - 50) {
        s = sd::sceneThatFits(s);
        // The width may have changed, so the axis is placed again relative to the new middle.
        s.centerX = s.width / 2.0 + 7.3;
    }
    // Written only on success; after a failure the caller's scene is untouched and must not be
    // rendered.
    out = s;
    return Status();
}

/// What one rendered frame gave.
struct Outcome {
    // False means that the frame does not exist; Tally then counts it apart and ignores the other
    // fields except `failure`.
    bool drawn = false;
    std::string failure;  ///< why the scene could not be drawn
    std::string note;     ///< what prepareScene chose
    // In this array and the two below, index 0 is the left side and 1 the right.
    double truth[2] = {kNaN, kNaN};
    double angle[2] = {kNaN, kNaN};
    // NaN when the measurement gave no bar; such a side counts as not within its bar.
    double bar[2] = {kNaN, kNaN};
    bool ok = false;
    std::string reason;
};

/// Renders a case and measures it with `measurer` (nothing given: the surface found by itself). The
/// frame id 0 makes each frame measured anew.
Outcome runCase(const Case& c, AutomaticMeasurer& measurer) {
    // Each step runs only when the one before succeeded, and the first failure is what gets
    // reported. The function shares nothing but its arguments, so workers can run it at the same
    // time as long as each has its own measurer.
    Outcome o;
    sd::DropScene scene;
    cv::Mat frame;
    sd::FrameTruth truth;
    Status drawn = prepareScene(c, scene, o.note);
    if (drawn) drawn = sd::renderDrop(scene, frame);
    // The truth is taken from the prepared scene and not from c.scene, because the needle's height
    // and the frame may have been changed in between.
    if (drawn) drawn = sd::truthOf(scene, 1, truth);
    if (!drawn) {
        o.failure = drawn.reason();
        return o;
    }
    o.drawn = true;
    o.truth[0] = truth.leftAngleDeg;
    o.truth[1] = truth.rightAngleDeg;
    AutomaticMeasurement m;
    // A frame that could not be measured keeps NaN angles and ok = false: Tally counts it as
    // flagged, with two sides without an angle.
    if (const Status measured = measurer.measure(frame, AutomaticSettings{}, m, 0); !measured) {
        o.reason = "not measured: " + measured.reason();
        return o;
    }
    o.angle[0] = m.leftAngle;
    o.angle[1] = m.rightAngle;
    o.bar[0] = m.leftError;
    o.bar[1] = m.rightError;
    o.ok = m.ok;
    o.reason = m.reason;
    return o;
}

/// The figures of a row or a group.
struct Tally {
    // `frames` counts the drawn ones only and is the whole for the share of ok. `okOver2` counts
    // frames, `noAngle` counts sides.
    int frames = 0, notDrawn = 0, ok = 0, okOver2 = 0, noAngle = 0;
    // Sums and not means are kept, so that tallies can be added up without losing the weight of
    // each row.
    double sumAll = 0, maxAll = 0, sumOk = 0, maxOk = 0;
    int sidesAll = 0, sidesOk = 0;
    // An infinite bar does not count as barred, or it would contain any error.
    int okBarred = 0, okWithin = 0;  // ok sides with a finite bar; of them, within it
    int flaggedSides = 0, flaggedBarred = 0, flaggedWithin = 0;
    // Keyed by reasonKind, so that the numbers inside the texts do not split one cause into many.
    std::map<std::string, int> reasons;  // of flagged frames, by kind
    std::string firstNotDrawn;

    void add(const Outcome& o) {
        if (!o.drawn) {
            // Keeps the first failure as the example to print; the later ones are only counted.
            if (notDrawn++ == 0) firstNotDrawn = o.failure;
            return;
        }
        ++frames;
        if (o.ok)
            ++ok;
        else
            ++reasons[reasonKind(o.reason)];
        // Collected over both sides and counted once below: an ok frame that is 2.5° off on the
        // left and 3° on the right adds 1 to okOver2 and 3 to the candidates for maxOk.
        bool over2 = false;
        for (int side = 0; side < 2; ++side) {
            // A side without an angle enters no sum and no maximum; it shows up in noAngle alone.
            // Without the test one NaN would turn the whole sum into NaN.
            if (std::isnan(o.angle[side])) {
                ++noAngle;
                continue;
            }
            const double e = std::fabs(o.angle[side] - o.truth[side]);
            const bool barred = std::isfinite(o.bar[side]);
            // An error equal to the bar counts as within it.
            const bool within = barred && e <= o.bar[side];
            sumAll += e;
            maxAll = std::max(maxAll, e);
            ++sidesAll;
            if (o.ok) {
                sumOk += e;
                maxOk = std::max(maxOk, e);
                ++sidesOk;
                // The flags are added as 0 or 1.
                okBarred += barred;
                okWithin += within;
                over2 = over2 || e > 2.0;
            } else {
                ++flaggedSides;
                flaggedBarred += barred;
                flaggedWithin += within;
            }
        }
        if (over2) ++okOver2;
    }
    // Joins the tally of a row to its group, and of a group to the total. A row of 2 sides with
    // sum 1.0 and one of 6 sides with sum 1.2 give a mean of 2.2 / 8 = 0.275, each side weighing
    // the same, and not the mean of the two means, 0.35. A field added to Tally must be added here
    // too.
    void add(const Tally& t) {
        frames += t.frames;
        notDrawn += t.notDrawn;
        ok += t.ok;
        okOver2 += t.okOver2;
        noAngle += t.noAngle;
        sumAll += t.sumAll;
        maxAll = std::max(maxAll, t.maxAll);
        sumOk += t.sumOk;
        maxOk = std::max(maxOk, t.maxOk);
        sidesAll += t.sidesAll;
        sidesOk += t.sidesOk;
        okBarred += t.okBarred;
        okWithin += t.okWithin;
        flaggedSides += t.flaggedSides;
        flaggedBarred += t.flaggedBarred;
        flaggedWithin += t.flaggedWithin;
        for (const auto& [kind, count] : t.reasons) reasons[kind] += count;
        if (firstNotDrawn.empty()) firstNotDrawn = t.firstNotDrawn;
    }
    // NaN when there is nothing to average, which the tables print as a dash.
    double meanAll() const { return sidesAll ? sumAll / sidesAll : kNaN; }
    double meanOk() const { return sidesOk ? sumOk / sidesOk : kNaN; }
    // The maximum starts at 0, so without the test a row with no ok side would look perfect.
    double largestOk() const { return sidesOk ? maxOk : kNaN; }
    double largestAll() const { return sidesAll ? maxAll : kNaN; }
    /// Share of ok sides within their bar; "n/a" while no ok side has a bar.
    std::string okWithinText() const { return okBarred ? percent(okWithin, sidesOk) : "n/a"; }
    // Sides without a bar stay in the whole: of 10 flagged sides, 6 with a bar and 5 within it
    // give 50.0 %, not 83.3 %. The share for ok sides is formed the same way.
    std::string flaggedWithinText() const { return flaggedBarred ? percent(flaggedWithin, flaggedSides) : "n/a"; }
    /// The reasons of flagged frames, the most frequent first: "12 × fit residual # px above # px; ...".
    std::string reasonsText(size_t most = 100) const {
        std::vector<std::pair<int, std::string>> byCount;
        // The counts are negated so that the plain ascending sort puts the most frequent first and
        // orders equal counts by their text, which keeps the output the same from run to run.
        for (const auto& [kind, count] : reasons) byCount.push_back({-count, kind});
        std::sort(byCount.begin(), byCount.end());
        std::string text;
        for (size_t i = 0; i < byCount.size() && i < most; ++i)
            text += (i ? "; " : "") + std::to_string(-byCount[i].first) + " × " + byCount[i].second;
        // The number of kinds that were left out, not of frames.
        if (byCount.size() > most) text += "; " + std::to_string(byCount.size() - most) + " more";
        return text;
    }
};

// Holds what the benchmark's tables depend on; the settings of the single-frame modes are kept
// apart in main.
struct Options {
    bool quick = false, markdown = false, verbose = false;
    std::set<std::string> only, skipped;  // parts: the groups' ids, photos, video, speed
    std::string row;                      // AUTO_ONLY / --row
    // Applies to the rendered rows. The speed part measures with thread counts of its own.
    int jobs = 2;
    // The macro, like the one below, comes from the build and must be a string literal, since it
    // is joined to the text or taken as the initial value at compile time.
    std::string realdrops = MENISKOR_SOURCE_DIR "/../shared/realdrops";
    std::string keep = MENISKOR_BENCH_VIDEOS;  // the folder where the rendered speed video is kept and reused
    bool fresh = false;                        // render it anew all the same
};

// Leaving out wins over picking: --only free,flat with --no-flat runs the free drops alone. An
// empty `only` means everything.
bool runs(const Options& o, const std::string& part) {
    return !o.skipped.count(part) && (o.only.empty() || o.only.count(part));
}

/// Whether a row is run: every row without --row; with it, the row of exactly that name, or else every
/// row whose name contains it.
bool rowRuns(const Options& o, const std::vector<Group>& groups, const std::string& name) {
    // The search for an exact name goes through the rows of all groups, not just the one being
    // run. "band 2 px" is also contained in "band 2 px, grey face": because a row of exactly that
    // name exists, only that one runs. "band 2", which names no row, runs both.
    if (o.row.empty()) return true;
    for (const Group& g : groups)
        for (const Row& r : g.rows)
            if (r.name == o.row) return name == o.row;
    return name.find(o.row) != std::string::npos;
}

/// Renders and measures every case of the rows, `jobs` at once, each worker with a measurer of its own.
std::vector<std::vector<Outcome>> measureRows(const std::vector<const Row*>& rows, int jobs) {
    // Takes pointers into the caller's groups, which must outlive the call. The results come back
    // in the order of rows and cases whatever the number of jobs, so the tables do not depend on
    // it.
    std::vector<std::vector<Outcome>> outcomes(rows.size());
    // All cases of all rows form one list of pairs (row, case), so threads stay busy across the
    // borders of rows.
    std::vector<std::pair<size_t, size_t>> work;
    for (size_t r = 0; r < rows.size(); ++r) {
        // Sized completely before a thread starts. Each worker writes only the element of its own
        // case, so no lock is needed; growing a vector while they run would move the elements
        // under them.
        outcomes[r].resize(rows[r]->cases.size());
        for (size_t c = 0; c < rows[r]->cases.size(); ++c) work.push_back({r, c});
    }
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        // One per worker and not shared, because a measurer is used again from frame to frame and
        // carries its working state along.
        AutomaticMeasurer measurer;
        // The atomic increment hands each index to one worker only. A worker ends when its number
        // is past the list, so `next` finishes above work.size(), which does no harm.
        for (size_t i; (i = next++) < work.size();) {
            const auto [r, c] = work[i];
            outcomes[r][c] = runCase(rows[r]->cases[c], measurer);
        }
    };
    std::vector<std::thread> threads;
    // At least one worker runs, even if `jobs` were 0.
    for (int j = 0; j < std::max(1, jobs); ++j) threads.emplace_back(worker);
    // Needed before returning: the workers hold references to the locals of this function.
    for (std::thread& t : threads) t.join();
    return outcomes;
}

// The widths here and in printTableRow must be kept equal, column by column, as nothing ties the
// two together.
void printTableHead(bool markdown) {
    if (markdown) {
        std::printf(
            "| condition | frames | ok | all sides: mean / largest | ok sides: mean / largest | ok frames > 2° | ok "
            "sides within bar | flagged sides within bar | sides without angle | flagged for |\n"
            "|---|---|---|---|---|---|---|---|---|---|\n");
    } else {
        printCells({{"condition", 32},
                    {"frames", -6},
                    {"ok", -7},
                    {"  all: mean / max", 18},
                    {"ok: mean / max", 16},
                    {">2°", -4},
                    {"bar ok", -8},
                    {"bar flag", -8},
                    {"none", -5}});
    }
}

// The Markdown form gives the three most frequent reasons in the last cell; the text form lists up
// to 100 on a line of its own below the row. Scenes that could not be drawn are reported here only
// in the text form, and runRendered adds that sentence for Markdown.
void printTableRow(const std::string& name, const Tally& t, bool markdown) {
    const std::string all = number(t.meanAll(), 3) + " / " + number(t.largestAll(), 2);
    const std::string okSides = number(t.meanOk(), 3) + " / " + number(t.largestOk(), 2);
    if (markdown) {
        std::printf("| %s | %d | %s | %s | %s | %d | %s | %s | %d | %s |\n", name.c_str(), t.frames,
                    percent(t.ok, t.frames).c_str(), all.c_str(), okSides.c_str(), t.okOver2, t.okWithinText().c_str(),
                    t.flaggedWithinText().c_str(), t.noAngle, t.reasonsText(3).c_str());
        return;
    }
    printCells({{name, 32},
                {std::to_string(t.frames), -6},
                {percent(t.ok, t.frames), -7},
                {"  " + all, 18},
                {okSides, 16},
                {std::to_string(t.okOver2), -4},
                {t.okWithinText(), -8},
                {t.flaggedWithinText(), -8},
                {std::to_string(t.noAngle), -5}});
    if (!t.reasons.empty()) std::printf("%6s flagged for: %s\n", "", t.reasonsText().c_str());
    if (t.notDrawn)
        std::printf("%6s %d scenes could not be drawn (left out), e.g.: %s\n", "", t.notDrawn, t.firstNotDrawn.c_str());
}

/// The goal of a group beside its figures: "met" or what misses.
std::string goalText(const Goal& goal, const Tally& t) {
    // Builds two lists side by side: each goal that applies goes into `wanted`, and those missed
    // also go into `missed` with the figure that was measured.
    std::string wanted, missed;
    // `has` switches off a goal that the group does not set; `met` is ignored then, so it may have
    // been computed from a NaN.
    const auto check = [&](bool has, const std::string& what, bool met, const std::string& measured) {
        if (!has) return;
        wanted += (wanted.empty() ? "" : ", ") + what;
        if (!met) missed += (missed.empty() ? "" : ", ") + measured;
    };
    // Without an ok side the mean is NaN and the comparison false, so the goal counts as missed
    // and not as met by default.
    check(!std::isnan(goal.mean), "mean ≤ " + number(goal.mean, 1) + "°", t.meanOk() <= goal.mean,
          "mean " + number(t.meanOk(), 2) + "°");
    check(!std::isnan(goal.largest), "largest ≤ " + number(goal.largest, 1) + "°", t.largestOk() <= goal.largest,
          "largest " + number(t.largestOk(), 2) + "°");
    // For 84 frames and a share of 0.9 the limit is 75.6, so 76 must be ok. A group in which
    // nothing was drawn misses the goal.
    check(!std::isnan(goal.okShare), "≥ " + number(100 * goal.okShare, 0) + " % ok",
          t.frames && t.ok >= goal.okShare * t.frames, percent(t.ok, t.frames) + " ok");
    // This check and the next hold for every group, also for those with an empty Goal and for the
    // total.
    check(true, "no ok frame > 2° off", t.okOver2 == 0, std::to_string(t.okOver2) + " ok frames > 2° off");
    // The whole is all ok sides, so an ok side without a bar counts against the 95 %. With no bars
    // at all the check is missed and shows "n/a".
    check(true, "≥ 95 % of ok sides within their bar", t.okBarred && t.okWithin >= 0.95 * t.sidesOk,
          t.okWithinText() + " within their bar");
    return "goal (over ok sides): " + wanted + ": " + (missed.empty() ? "met" : "missed (" + missed + ")");
}

// The number behind '#' can be given to --case together with the row's name, and with --quick if
// this run had it. The angles are formatted directly, so a missing one shows as "nan" here and not
// as a dash.
void printCaseLine(const Row& row, size_t index, const Outcome& o) {
    std::printf("%8s #%-3zu %-44s %s %7.2f / %-7.2f (true %g / %g, bar %s / %s) %s%s\n", "", index,
                row.cases[index].label.c_str(), o.note.c_str(), o.angle[0], o.angle[1], o.truth[0], o.truth[1],
                number(o.bar[0], 2).c_str(), number(o.bar[1], 2).c_str(), o.ok ? "ok" : "flagged: ", o.reason.c_str());
}

/// Runs the rendered groups that the options select; returns the tally over all of them.
Tally runRendered(const Options& options) {
    // Must live to the end of the function: `rows` below holds pointers into it.
    const std::vector<Group> groups = renderedGroups(options.quick);
    Tally everything;
    for (const Group& g : groups) {
        if (!runs(options, g.id)) continue;
        std::vector<const Row*> rows;
        for (const Row& r : g.rows)
            if (rowRuns(options, groups, r.name)) rows.push_back(&r);
        // A group without a selected row prints no heading, so --row leaves just the table that it
        // concerns.
        if (rows.empty()) continue;
        // The time printed beside the goal includes the rendering, not the measurement alone; the
        // speed part is the place for speeds.
        const auto start = Clock::now();
        const std::vector<std::vector<Outcome>> outcomes = measureRows(rows, options.jobs);
        std::printf("\n%s %s (%s)\n", options.markdown ? "####" : "==", g.title.c_str(), g.id.c_str());
        std::printf("%s\n\n", g.about.c_str());
        printTableHead(options.markdown);
        Tally group;
        for (size_t r = 0; r < rows.size(); ++r) {
            Tally t;
            // Adds up after all threads have finished, so the Tally needs no protection.
            for (const Outcome& o : outcomes[r]) t.add(o);
            printTableRow(rows[r]->name, t, options.markdown);
            if (options.verbose)
                for (size_t c = 0; c < outcomes[r].size(); ++c) {
                    const Outcome& o = outcomes[r][c];
                    // The missing angles are asked for separately, because a comparison with NaN
                    // is false and would let such a frame pass as right.
                    const bool wrong = o.drawn && (std::fabs(o.angle[0] - o.truth[0]) > 2.0 ||
                                                   std::fabs(o.angle[1] - o.truth[1]) > 2.0 || std::isnan(o.angle[0]) ||
                                                   std::isnan(o.angle[1]));
                    // An ok frame with a side whose true error lies outside its bar, too.
                    const bool outside = o.drawn && o.ok &&
                                         (std::fabs(o.angle[0] - o.truth[0]) > o.bar[0] ||
                                          std::fabs(o.angle[1] - o.truth[1]) > o.bar[1]);
                    if (o.drawn && (!o.ok || wrong || outside)) printCaseLine(*rows[r], c, o);
                }
            group.add(t);
        }
        printTableRow("all " + g.title, group, options.markdown);
        // The text table has said this already in printTableRow, below the group's row.
        if (options.markdown && group.notDrawn)
            std::printf("\n%d scenes could not be drawn (left out), e.g.: %s\n", group.notDrawn,
                        group.firstNotDrawn.c_str());
        std::printf("%s%s  [%.0f s]\n", options.markdown ? "\n" : "", goalText(g.goal, group).c_str(),
                    seconds(Clock::now() - start));
        // Shows each finished group at once when the output goes to a file or a pipe, where it
        // would otherwise wait in the buffer during the next long group.
        std::fflush(stdout);
        everything.add(group);
    }
    // Skipped when the options selected no row, so that no empty total appears.
    if (everything.frames + everything.notDrawn > 0) {
        std::printf("\n%s All rendered conditions\n\n", options.markdown ? "####" : "==");
        printTableHead(options.markdown);
        printTableRow("all", everything, options.markdown);
        // An empty Goal leaves the two checks common to all groups, since the limits on mean and
        // largest error differ from group to group.
        std::printf("%s%s\n", options.markdown ? "\n" : "", goalText(Goal{}, everything).c_str());
    }
    return everything;
}

// ---------------------------------------------------------------------------------------------------
// The photographs of real drops

/// The angles that the folder's README gives for a photograph: other programs' results, not ground truth.
struct PhotoReference {
    // Compared with the bare file name, exactly. A photograph without an entry here is still
    // measured and shown, as one without a reference.
    const char* file;
    double left, right;  ///< degrees; the same for a reference of one value for the drop
    // Keeps the reference as it was stated, for example "52 ± 5"; the comparison uses the numbers
    // alone and not that spread.
    const char* text;    ///< as the table shows it
};
const PhotoReference kPhotoReferences[] = {
    {"pydsa.png", 85.1, 85.9, "85.1 / 85.9"},
    {"menipy_sessile3.png", 52.0, 52.0, "52 ± 5"},
    {"opendrop_docs.png", 120.0, 124.2, "120.0 / 124.2"},
    {"opendrop_111.png", 111.03, 111.03, "111.03"},
    {"opendrop_114.png", 113.98, 113.98, "113.98"},
    {"opendrop_120.png", 120.32, 120.32, "120.32"},
    {"opendrop_121.png", 121.06, 121.06, "121.06"},
    {"opendrop_162.png", 162.0, 162.0, "162"},
    {"conan_113.png", 113.66, 113.66, "113.66"},
    {"conan_114.png", 114.47, 114.47, "114.47"},
    {"conan_115.png", 115.00, 115.00, "115.00"},
};
// In degrees, applied to each side separately; both must be within it. It judges the agreement
// with other programs and has nothing to do with the error bars.
constexpr double kPhotoTolerance = 3.0;

/// The PNG photographs in `folder`, by name; none where it cannot be read.
std::vector<std::string> photographsIn(const fs::path& folder) {
    // The list decides what the two photograph parts measure; an empty one makes them say "not
    // present" and return.
    std::vector<std::string> files;
    // With the error code a missing folder gives an empty range instead of an exception, so the
    // benchmark runs without the photographs too.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".png") files.push_back(e.path().filename().string());
    if (ec) return {};
    // A directory is read in no particular order; sorting keeps the tables comparable between runs
    // and machines.
    std::sort(files.begin(), files.end());
    return files;
}

void runPhotos(const Options& options) {
    // Resolves the ".." of the default path as text, for a readable heading.
    const fs::path folder = fs::path(options.realdrops).lexically_normal();
    std::printf("\n%s Photographs of real drops (%s)\n", options.markdown ? "####" : "==", folder.string().c_str());
    const std::vector<std::string> files = photographsIn(folder);
    if (files.empty()) {
        std::printf("not present: no photograph measured\n");
        return;
    }
    std::printf(
        "Each measured as one frame with nothing given. The references are other programs' results, not ground\n"
        "truth (a single value: one angle for the drop, compared with each side). Difference = measured - "
        "reference; within: every side within %.0f° of its reference.\n\n",
        kPhotoTolerance);
    if (options.markdown)
        std::printf(
            "| photograph | measured left / right | error bar | reference | difference | verdict |\n"
            "|---|---|---|---|---|---|\n");
    else
        printCells({{"photograph", 20},
                    {"measured", 17},
                    {"error bar", 13},
                    {"reference", 15},
                    {"difference", 15},
                    {"verdict", 0}});
    // Each photograph with a reference falls into exactly one of the first three counts, so within
    // + flagged + okButOff equals their number.
    int within = 0, flagged = 0, okButOff = 0, unreferenced = 0;
    std::vector<std::string> offNames;
    std::map<std::string, int> reasons;
    for (const std::string& file : files) {
        const PhotoReference* ref = nullptr;
        for (const PhotoReference& r : kPhotoReferences)
            if (file == r.file) ref = &r;
        const cv::Mat image = cv::imread((folder / file).string(), cv::IMREAD_COLOR);
        // A new measurer for each photograph: none can profit from the one before, and the time
        // shown is that of a first, cold measurement.
        AutomaticMeasurer measurer;
        AutomaticMeasurement m;
        const auto start = Clock::now();
        // imread reports an unreadable file by an empty picture, not by an exception, so this is
        // tested before measuring.
        const Status status = image.empty() ? Status::failure("cannot read the picture")
                                            : measurer.measure(image, AutomaticSettings{}, m);
        const double ms = 1e3 * seconds(Clock::now() - start);
        const std::string reason = status ? m.reason : "not measured: " + status.reason();
        // NaN without a reference and also when the side has no angle; both print as a dash.
        const double dl = ref ? m.leftAngle - ref->left : kNaN, dr = ref ? m.rightAngle - ref->right : kNaN;
        const std::string judged = m.ok ? "ok" : "flagged: " + reason;
        std::string verdict;
        // The order of the cases matters: without a reference nothing can be compared, and a
        // flagged photograph is not counted as wrong however far off it is. An ok one with a
        // missing angle ends in the last case, because a comparison with NaN is false.
        if (!ref) {
            ++unreferenced;
            verdict = "no reference; " + judged;
        } else if (!m.ok) {
            ++flagged;
            ++reasons[reasonKind(reason)];
            verdict = judged;
        } else if (std::fabs(dl) <= kPhotoTolerance && std::fabs(dr) <= kPhotoTolerance) {
            ++within;
            verdict = "ok, within " + number(kPhotoTolerance, 0) + "°";
        } else {
            ++okButOff;
            offNames.push_back(file);
            verdict = "OK BUT OFF by more than " + number(kPhotoTolerance, 0) + "°";
        }
        const std::string measured = number(m.leftAngle, 2) + " / " + number(m.rightAngle, 2);
        const std::string bars = number(m.leftError, 2) + " / " + number(m.rightError, 2);
        const std::string reference = ref ? ref->text : "–";
        const std::string difference = number(dl, 2) + " / " + number(dr, 2);
        if (options.markdown)
            std::printf("| %s | %s | %s | %s | %s | %s |\n", file.c_str(), measured.c_str(), bars.c_str(),
                        reference.c_str(), difference.c_str(), verdict.c_str());
        else
            printCells({{file, 20},
                        {measured, 17},
                        {bars, 13},
                        {reference, 15},
                        {difference, 15},
                        {verdict + "  [" + number(ms, 0) + " ms cold]", 0}});
    }
    // Of 12 photographs with 1 unreferenced the summary speaks of 11, the ones that can be within,
    // flagged or off.
    std::string summary = "\nOf " + std::to_string(files.size() - unreferenced) +
                          " photographs with a reference: " + std::to_string(within) + " ok and within " +
                          number(kPhotoTolerance, 0) + "°, " + std::to_string(flagged) + " flagged";
    std::string flaggedFor;
    for (const auto& [kind, count] : reasons)
        flaggedFor += (flaggedFor.empty() ? "" : "; ") + std::to_string(count) + " × " + kind;
    if (!flaggedFor.empty()) summary += " (" + flaggedFor + ")";
    summary +=
        ", " + std::to_string(okButOff) + " ok but more than " + number(kPhotoTolerance, 0) + "° off (goal: none)";
    for (size_t i = 0; i < offNames.size(); ++i) summary += (i ? ", " : ": ") + offNames[i];
    summary += ".";
    if (unreferenced) summary += " " + std::to_string(unreferenced) + " without a reference.";
    std::printf("%s\n", summary.c_str());
}

// ---------------------------------------------------------------------------------------------------
// The photographs changed as another camera, lens or file would change them

/// One change of a photograph; the angles stay the drop's own (a mirrored picture swaps its ends).
struct PhotoChange {
    // Shown in the table and used for the file name when the changed pictures are kept.
    const char* name;
    // Tells runChangedPhotos to swap left and right back after measuring, so that each side is
    // compared with the same side of the drop.
    bool mirrored;
    // Must return a new picture and leave the given one alone: the same grey picture goes to all
    // changes, and a const cv::Mat does not protect the pixels that its copies share.
    std::function<cv::Mat(const cv::Mat& grey)> apply;
};

// The changes of size scale both directions by the same factor, since unequal factors would change
// the angles themselves.
std::vector<PhotoChange> photoChanges() {
    return {
        {"mirrored", true,
         [](const cv::Mat& g) {
             cv::Mat o;
             // Flip code 1 mirrors left and right; 0 would turn the drop upside down.
             cv::flip(g, o, 1);
             return o;
         }},
        {"half size", false,
         [](const cv::Mat& g) {
             cv::Mat o;
             // INTER_AREA averages the pixels that fall together, which avoids the jagged edges
             // that sampling alone gives when shrinking.
             cv::resize(g, o, {}, 0.5, 0.5, cv::INTER_AREA);
             return o;
         }},
        {"1.5 x size", false,
         [](const cv::Mat& g) {
             cv::Mat o;
             cv::resize(g, o, {}, 1.5, 1.5, cv::INTER_CUBIC);
             return o;
         }},
        {"darker (gamma 1.4)", false,
         [](const cv::Mat& g) {
             // One entry for each grey value. Black and white stay where they are and the middle
             // gets darker: 128 becomes 255 x (128 / 255)^1.4, about 97.
             cv::Mat table(1, 256, CV_8U);
             for (int i = 0; i < 256; ++i)
                 table.at<uchar>(i) = cv::saturate_cast<uchar>(255.0 * std::pow(i / 255.0, 1.4));
             cv::Mat o;
             cv::LUT(g, table, o);
             return o;
         }},
        {"noise 6", false,
         [](const cv::Mat& g) {
             // Signed 16-bit values, because the noise has negative ones that 8 bits without a
             // sign cannot hold.
             cv::Mat noise(g.size(), CV_16S);
             // A fixed seed gives the same noise in each run, so a changed figure comes from the
             // measurement and not from chance.
             cv::RNG rng(1);
             rng.fill(noise, cv::RNG::NORMAL, 0, 6);
             cv::Mat wide, o;
             g.convertTo(wide, CV_16S);
             wide += noise;
             // The conversion back limits the values to 0 to 255: 250 + 12 becomes 255 and not 6,
             // as it would by wrapping round.
             wide.convertTo(o, CV_8U);
             return o;
         }},
        {"JPEG 60", false,
         [](const cv::Mat& g) {
             std::vector<uchar> bytes;
             // Compressed and read back in memory, so no file is left behind.
             cv::imencode(".jpg", g, bytes, {cv::IMWRITE_JPEG_QUALITY, 60});
             return cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
         }},
        {"turned 2°", false,
         [](const cv::Mat& g) {
             const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(g.cols / 2.0f, g.rows / 2.0f), 2.0, 1.0);
             cv::Mat o;
             // The corners that the turn uncovers repeat the border's pixels; black corners would
             // bring in dark shapes with straight edges. The surface turns with the drop, so the
             // angles between them stay.
             cv::warpAffine(g, o, turn, g.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
             return o;
         }},
    };
}

/// Each photograph measured as it is and under each change: a drop does not change its angles, so two
/// measurements judged ok should agree within their bars (the root sum of squares of the two 95 % bars).
void runChangedPhotos(const Options& options) {
    const fs::path folder = fs::path(options.realdrops).lexically_normal();
    std::printf("\n%s Photographs changed as another camera or file would change them (%s)\n",
                options.markdown ? "####" : "==", folder.string().c_str());
    const std::vector<std::string> files = photographsIn(folder);
    if (files.empty()) {
        std::printf("not present: no photograph measured\n");
        return;
    }
    const std::vector<PhotoChange> changes = photoChanges();
    std::printf(
        "Each photograph in grey, as it is and changed (mirrored: its ends swapped back), measured with nothing "
        "given. Apart: a change judged ok whose angle differs from the unchanged picture's (judged ok too) by "
        "more than their bars together allow (root sum of squares).\n\n");
    if (options.markdown)
        std::printf("| photograph | change | left / right | error bar | verdict |\n|---|---|---|---|---|\n");
    else
        printCells({{"photograph", 20}, {"change", 20}, {"left / right", 17}, {"error bar", 13}, {"verdict", 0}});
    // These count changed pictures only; the unchanged one is the yardstick and appears in the
    // table but not in the sums.
    int measured = 0, ok = 0, compared = 0, apart = 0;
    double largestApart = 0.0;
    std::map<std::string, int> reasons;
    for (const std::string& file : files) {
        const cv::Mat grey = cv::imread((folder / file).string(), cv::IMREAD_GRAYSCALE);
        // A file that cannot be read is left out here; runPhotos is the part that reports it.
        if (grey.empty()) continue;
        // Filled in the first turn of the loop below and read in all later ones, so the unchanged
        // picture has to come first.
        AutomaticMeasurement original;
        // One turn more than there are changes: k = 0 is the picture as it is, k = 1 the first
        // change. With the seven changes above each photograph is measured eight times.
        for (size_t k = 0; k <= changes.size(); ++k) {
            const PhotoChange* change = k == 0 ? nullptr : &changes[k - 1];
            // New for each picture, so that no state of the unchanged measurement can make the
            // changed one agree with it.
            AutomaticMeasurer measurer;
            AutomaticMeasurement m;
            const cv::Mat picture = change ? change->apply(grey) : grey;
            // Written before measuring, so a picture that cannot be measured is kept as well.
            // imwrite makes no folder, so the one named must exist.
            if (const char* keep = std::getenv("AUTO_CHANGED_DIR"); keep && change) {
                std::string name = fs::path(file).stem().string() + "_" + change->name + ".png";
                // Bytes other than letters, digits, points and underscores become '_', since the
                // names of the changes contain blanks and signs: "1.5 x size" gives "1.5_x_size",
                // and "turned 2°" ends in two underscores because "°" has two bytes.
                std::replace_if(
                    name.begin(), name.end(),
                    [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_'; }, '_');
                cv::imwrite((fs::path(keep) / name).string(), picture);
            }
            const Status status = measurer.measure(picture, AutomaticSettings{}, m);
            if (!status) m.reason = "not measured: " + status.reason();
            if (change && change->mirrored) {
                // Has to happen before the comparison and the printing; angle and bar of a side
                // move together.
                std::swap(m.leftAngle, m.rightAngle);
                std::swap(m.leftError, m.rightError);
            }
            if (!change) original = m;
            std::string verdict = m.ok ? "ok" : "flagged: " + m.reason;
            if (change) {
                ++measured;
                if (m.ok)
                    ++ok;
                else
                    ++reasons[reasonKind(m.reason)];
                // Compared only when both were judged ok: a flagged result makes no claim that
                // could be contradicted.
                if (m.ok && original.ok) {
                    ++compared;
                    const double dl = std::abs(m.leftAngle - original.leftAngle),
                                 dr = std::abs(m.rightAngle - original.rightAngle);
                    // With bars of 0.3° and 0.4° the two may differ by 0.5°, so 0.6° is apart and
                    // 0.45° is not. The sides are tested one by one, and one of them is enough.
                    const bool farLeft = dl > std::hypot(m.leftError, original.leftError),
                               farRight = dr > std::hypot(m.rightError, original.rightError);
                    if (farLeft || farRight) {
                        ++apart;
                        // Only a side that is apart enters, so a large difference covered by large
                        // bars does not raise the figure.
                        largestApart = std::max(largestApart, std::max(farLeft ? dl : 0.0, farRight ? dr : 0.0));
                        verdict += ", APART from the unchanged by " + number(dl, 2) + " / " + number(dr, 2);
                    }
                }
            }
            const std::string angles = number(m.leftAngle, 2) + " / " + number(m.rightAngle, 2);
            const std::string bars = number(m.leftError, 2) + " / " + number(m.rightError, 2);
            const std::string name = change ? change->name : "as it is";
            if (options.markdown)
                std::printf("| %s | %s | %s | %s | %s |\n", k == 0 ? file.c_str() : "", name.c_str(), angles.c_str(),
                            bars.c_str(), verdict.c_str());
            else
                printCells({{k == 0 ? file : "", 20}, {name, 20}, {angles, 17}, {bars, 13}, {verdict, 0}});
        }
    }
    std::string flaggedFor;
    for (const auto& [kind, count] : reasons)
        flaggedFor += (flaggedFor.empty() ? "" : "; ") + std::to_string(count) + " × " + kind;
    std::printf(
        "\nOf %d changed photographs: %d judged ok, %d flagged%s%s%s; of the %d judged ok whose unchanged "
        "picture is ok too, %d apart from it by more than their bars allow%s.\n",
        measured, ok, measured - ok, flaggedFor.empty() ? "" : " (", flaggedFor.c_str(), flaggedFor.empty() ? "" : ")",
        compared, apart, apart ? (" (largest " + number(largestApart, 2) + "°)").c_str() : "");
}

// ---------------------------------------------------------------------------------------------------
// The video of a moving drop: against its reference, and the same rows however it is measured

/// A folder of our own for the data files that the analysis writes beside a video; removed at the end.
class TemporaryFolder {
public:
    // A failure leaves the path empty instead of throwing; main asks for that before it runs the
    // parts that need the folder.
    TemporaryFolder() {
        // A writable array and not a pointer to a literal, because mkdtemp replaces the X's in
        // place. It also creates the folder, so two runs at once get different ones.
        char pattern[] = "/tmp/meniskor-bench-auto-XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
    }
    ~TemporaryFolder() {
        // The variant with an error code does not throw, as a destructor should not. remove_all
        // deletes links themselves and does not follow them, which matters because videoInFolder
        // puts links to the original videos here.
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    // A copy would delete the folder a second time, or while the other still uses it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

/// The video at `video` seen from inside `folder` (a link, or a copy where links cannot be made), so that
/// the data file of an analysis lands there and not beside the original.
std::string videoInFolder(const std::string& video, const std::string& folder) {
    // Keeps the file's name, so two videos of the same name from different folders would meet in
    // one place here.
    const fs::path target = fs::path(folder) / fs::path(video).filename();
    std::error_code ec;
    // Follows links, so it is true when an earlier part of this run has already linked the same
    // video; the speed part asks for needle_moving.avi again after the video part.
    if (fs::equivalent(video, target, ec)) return target.string();  // made before
    // The usual case here is that the target does not exist yet, which is no error for what
    // follows.
    ec.clear();
    // A link with a relative target is resolved from the folder that holds the link, not from the
    // current one, hence the absolute path.
    fs::create_symlink(fs::absolute(video), target, ec);
    if (ec) fs::copy_file(video, target, fs::copy_options::overwrite_existing, ec);
    // An empty string tells the caller that neither link nor copy could be made.
    return ec ? std::string() : target.string();
}

meniskor::MethodChoice automaticChoice() {
    meniskor::MethodChoice choice;
    choice.method = meniskor::Method::Automatic;
    return choice;
}

/// One frame's measurement, as the data file writes it and in full precision.
struct FrameRow {
    // The text as it goes to the data file, with its rounding; `m` beside it reveals differences
    // too small to show in the text.
    std::string row;
    AutomaticMeasurement m;
};

// Exact comparison on purpose: the claim being tested is that repeated measurements are identical,
// not merely close.
bool sameMeasurement(const FrameRow& a, const FrameRow& b) {
    // NaN is not equal to itself, so two missing angles would count as different without the first
    // half of the test.
    const auto same = [](double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; };
    return a.row == b.row && a.m.ok == b.m.ok && a.m.reason == b.m.reason && same(a.m.leftAngle, b.m.leftAngle) &&
           same(a.m.rightAngle, b.m.rightAngle) && same(a.m.leftError, b.m.leftError) &&
           same(a.m.rightError, b.m.rightError);
}

// Reads the latest measurement out of the method, so it has to be called before the next frame is
// measured. `number` counts from 1, as in the data file.
FrameRow rowOf(meniskor::FrameMethod& method, int number) {
    FrameRow r;
    r.row = method.dataRow(number);
    // For a method of another kind the cast gives null and `m` stays empty; the comparison then
    // rests on the text alone.
    if (const auto* automatic = dynamic_cast<const meniskor::AutomaticMethod*>(&method)) r.m = automatic->measurement();
    return r;
}

/// The movie analysis of the video as the batch analyser runs it (read-ahead); its rows, or nothing when
/// it did not complete (`problem` says why).
std::vector<FrameRow> analysedRows(const std::string& video, std::string& problem) {
    meniskor::FrameSource source;
    if (const Status opened = source.open(video); !opened) {
        problem = opened.reason();
        return {};
    }
    meniskor::AnalysisOptions options;
    // Decodes on a second thread, so the comparison in runMovingDrop also covers this way of
    // getting the frames.
    options.readAhead = true;
    std::vector<FrameRow> rows;
    const meniskor::AnalysisOutcome outcome =
        meniskor::analyzeMovie(source, automaticChoice(), options, [&](meniskor::AnalysedFrame& f) {
            // The rows are stored in the order in which the frames are handed over; the callers
            // take position i for frame i + 1.
            rows.push_back(rowOf(f.method, f.number));
            return true;
        });
    std::error_code ec;
    // Removed before the outcome is looked at, so a stopped analysis leaves nothing behind either
    // and the next one starts without a data file.
    fs::remove(outcome.dataPath, ec);
    if (outcome.kind != meniskor::AnalysisOutcome::Kind::Complete) {
        // The rows gathered so far are dropped: an incomplete list would be compared with complete
        // ones.
        problem = "the analysis stopped after " + std::to_string(outcome.framesWritten) +
                  " frames: " + outcome.status.reason();
        return {};
    }
    return rows;
}

// One line of the reference file; `frame` counts from 1.
struct Reference {
    int frame;
    double left, right;
};

std::vector<Reference> readReferences(const std::string& path) {
    std::vector<Reference> refs;
    // A missing file gives an empty list, and the table then shows dashes in place of the
    // references.
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        // Numbers are read with a decimal point whatever language the program runs in.
        fields.imbue(std::locale::classic());
        Reference r{};
        // Lines that do not begin with three numbers are skipped, and further columns are ignored.
        if (fields >> r.frame >> r.left >> r.right) refs.push_back(r);
    }
    return refs;
}

/// Counts the rows of `again` equal to those of `first`; lists the first few that differ.
int compareRows(const char* what, const std::vector<FrameRow>& first, const std::vector<FrameRow>& again) {
    // `shown` limits the listing to three frames; the count goes on to the end.
    int same = 0, shown = 0;
    // Runs over the common length, so that a list that is too short still shows where it differs.
    for (size_t i = 0; i < first.size() && i < again.size(); ++i) {
        if (sameMeasurement(first[i], again[i])) {
            ++same;
        } else if (shown++ < 3) {
            std::printf("    %s, frame %zu differs:\n      %s      %s", what, i + 1, first[i].row.c_str(),
                        again[i].row.c_str());
        }
    }
    // -1 marks lists of different length, so that it cannot be mistaken for a count, not even for
    // 0 equal rows.
    return first.size() == again.size() ? same : -1;
}

void runMovingDrop(const Options& options, const std::string& folder) {
    const fs::path dir = fs::path(options.realdrops).lexically_normal();
    const std::string video = (dir / "needle_moving.avi").string();
    std::printf("\n%s needle_moving.avi, frame by frame (%s)\n", options.markdown ? "####" : "==", video.c_str());
    if (!fs::exists(video)) {
        std::printf("not present: not measured\n");
        return;
    }
    const std::vector<Reference> refs = readReferences((dir / "needle_moving.ref.tsv").string());
    // The analysis works on a link in our own folder, so its data file never lands beside the
    // original.
    const std::string linked = videoInFolder(video, folder);
    std::string problem;
    // These rows serve twice: for the table against the references and as the pattern for the
    // three repetitions below.
    const std::vector<FrameRow> first = linked.empty() ? std::vector<FrameRow>() : analysedRows(linked, problem);
    if (first.empty()) {
        std::printf("cannot analyse it: %s\n", linked.empty() ? "no temporary copy" : problem.c_str());
        return;
    }
    std::printf(
        "The movie analysis (read-ahead); the reference is a straight line through the first dark pixel of each of "
        "the 10 rows above a hand-set base row: crude, expect several degrees of spread.\n\n");
    if (options.markdown)
        std::printf(
            "| frame | measured left / right | error bar | reference | difference | verdict |\n"
            "|---|---|---|---|---|---|\n");
    else
        printCells({{"frame", -5},
                    {"measured", 17},
                    {"error bar", 13},
                    {"reference", 15},
                    {"difference", 15},
                    {"verdict", 0}});
    // Despite its name `okSides` counts frames, those that are ok and have both sides compared.
    // Each adds one difference per side, so a side's mean divides by it and the mean over both by
    // twice as much.
    int ok = 0, okSides = 0;
    double sum[2] = {0, 0}, largest = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        const AutomaticMeasurement& m = first[i].m;
        const Reference* ref = nullptr;
        // Found by frame number and not by position, so the reference file may leave frames out.
        for (const Reference& r : refs)
            if (r.frame == static_cast<int>(i) + 1) ref = &r;
        const double d[2] = {ref ? m.leftAngle - ref->left : kNaN, ref ? m.rightAngle - ref->right : kNaN};
        if (m.ok) {
            ++ok;
            // A frame with a side missing is left out of both sums, which keeps left and right on
            // the same frames.
            if (ref && !std::isnan(d[0]) && !std::isnan(d[1])) {
                ++okSides;
                for (int s = 0; s < 2; ++s) {
                    sum[s] += std::fabs(d[s]);
                    largest = std::max(largest, std::fabs(d[s]));
                }
            }
        }
        const std::string measured = number(m.leftAngle, 2) + " / " + number(m.rightAngle, 2);
        const std::string bars = number(m.leftError, 2) + " / " + number(m.rightError, 2);
        const std::string reference = ref ? number(ref->left, 2) + " / " + number(ref->right, 2) : "–";
        const std::string difference = number(d[0], 2) + " / " + number(d[1], 2);
        const std::string verdict = m.ok ? "ok" : "flagged: " + m.reason;
        if (options.markdown)
            std::printf("| %zu | %s | %s | %s | %s | %s |\n", i + 1, measured.c_str(), bars.c_str(), reference.c_str(),
                        difference.c_str(), verdict.c_str());
        else
            printCells({{std::to_string(i + 1), -5},
                        {measured, 17},
                        {bars, 13},
                        {reference, 15},
                        {difference, 15},
                        {verdict, 0}});
    }
    std::printf(
        "\n%s frames ok (%d of %zu); mean |difference| over ok frames: left %s°, right %s°, both %s°; largest %s°.\n",
        percent(ok, static_cast<int>(first.size())).c_str(), ok, first.size(),
        number(okSides ? sum[0] / okSides : kNaN, 2).c_str(), number(okSides ? sum[1] / okSides : kNaN, 2).c_str(),
        number(okSides ? (sum[0] + sum[1]) / (2 * okSides) : kNaN, 2).c_str(),
        number(okSides ? largest : kNaN, 2).c_str());

    // The same rows however the frames come: analysed again; every decoded frame measured in reverse
    // order by a new method; and in order with each frame measured twice in a row (both times anew).
    const std::vector<FrameRow> again = analysedRows(linked, problem);
    // All frames are kept in memory at once, since reading them in reverse needs each of them at
    // hand; for a long video this would take much room.
    std::vector<cv::Mat> frames;
    {
        meniskor::FrameSource source;
        if (source.open(linked))
            for (cv::Mat frame; source.read(static_cast<int>(frames.size()), frame);) frames.push_back(frame.clone());
    }
    std::vector<FrameRow> reverse(frames.size()), twiceFirst(frames.size()), twiceSecond(frames.size());
    {
        const std::unique_ptr<meniskor::FrameMethod> method =
            meniskor::makeFrameMethod(automaticChoice(), meniskor::MethodUse::Analysis);
        // The index is unsigned, so it is tested before it is lowered: the body sees the last
        // frame first and frame 0 last, and the loop ends without i running below 0.
        for (size_t i = frames.size(); i-- > 0;) {
            (void)method->measure(frames[i], 0);
            // Stored under the frame's own position and number, so the rows line up with those of
            // the forward run.
            reverse[i] = rowOf(*method, static_cast<int>(i) + 1);
        }
    }
    {
        const std::unique_ptr<meniskor::FrameMethod> method =
            meniskor::makeFrameMethod(automaticChoice(), meniskor::MethodUse::Analysis);
        for (size_t i = 0; i < frames.size(); ++i) {
            (void)method->measure(frames[i], 0);
            // Read between the two measurements, because the second replaces the first inside the
            // method.
            twiceFirst[i] = rowOf(*method, static_cast<int>(i) + 1);
            (void)method->measure(frames[i], 0);
            twiceSecond[i] = rowOf(*method, static_cast<int>(i) + 1);
        }
    }
    const auto text = [&](int same, size_t of) {
        // The second figure is the number of frames of the first analysis, the one that the others
        // are held against.
        return same < 0 ? std::string("a different number of frames (") + std::to_string(of) + ")"
                        : std::to_string(same) + " of " + std::to_string(of);
    };
    std::printf("Determinism (the data file's rows and the angles, bars and verdicts to the last bit):\n");
    // With an empty list compareRows returns -1, which would only say "a different number of
    // frames"; this line gives the cause.
    if (again.empty()) std::printf("    analysed again: %s\n", problem.c_str());
    const int sameAgain = compareRows("analysed again", first, again);
    const int sameReverse = compareRows("reverse order", first, reverse);
    const int sameFirst = compareRows("twice in a row, first", first, twiceFirst);
    const int sameSecond = compareRows("twice in a row, second", first, twiceSecond);
    // The first condition ties the count to the full number of frames; without it four equal but
    // incomplete counts would pass as identical.
    const bool all = sameAgain == static_cast<int>(first.size()) && sameReverse == sameAgain &&
                     sameFirst == sameAgain && sameSecond == sameAgain;
    std::printf("  analysed again: %s identical; in reverse order: %s; each frame twice in a row: %s and %s: %s\n",
                text(sameAgain, first.size()).c_str(), text(sameReverse, first.size()).c_str(),
                text(sameFirst, first.size()).c_str(), text(sameSecond, first.size()).c_str(),
                all ? "identical" : "NOT IDENTICAL");
}

// ---------------------------------------------------------------------------------------------------
// Speed

/// The long rendered video: a drop held by a needle (60 degrees receding, 95 advancing, contact radius
/// 150 to 190 px, capillary length 220 px) on a dark substrate, blurred and noisy, along the volume
/// program of advancing and receding angles, written as MJPG by the video library.
sd::DropVideo longVideo(int frames, const std::string& path) {
    sd::DropVideo v;
    // The Bond number is 0 because the capillary length set below takes its place: it is a fixed
    // length in pixels, while the drop's size changes along the video.
    v.scene = baseScene(sd::Backdrop::DarkBlock, 60.0, 0.0);
    v.scene.jpegQuality = 0;  // the video writer compresses
    v.scene.baseHalfWidth = 150;
    v.scene.capillaryLength = 220;
    v.scene.needle = sd::Needle::Holding;
    v.scene.needleWidth = 30;
    // One fixed height, a slight neck; unlike the cases of needleHeld there is no second one to
    // fall back on.
    v.scene.needleMeet = 1.1;
    v.scene.noiseSeed = 7;
    v.frames = frames;
    // Made from the scene, so it comes after all of the scene's fields have been set.
    v.program = sd::advancingRecedingProgram(v.scene, 95.0, 190.0, frames);
    v.path = path;
    // Kept beside the video; runSpeed reads it both for the errors and to decide whether a kept
    // video can be used again.
    v.truthPath = path + ".truth.txt";
    return v;
}

void runSpeed(const Options& options, const std::string& folder) {
    std::printf("\n%s Speed: the movie analysis next to the bare decode (load average %s)\n",
                options.markdown ? "####" : "==", loadAverage().c_str());
    struct Video {
        std::string name, path;
        // Entry i belongs to frame i + 1; empty for a video without known angles, which is then
        // timed without errors.
        std::vector<sd::FrameTruth> truth;
    };
    std::vector<Video> videos;
    const std::string moving = (fs::path(options.realdrops) / "needle_moving.avi").lexically_normal().string();
    if (fs::exists(moving)) {
        const std::string linked = videoInFolder(moving, folder);
        if (!linked.empty()) videos.push_back({"needle_moving.avi (1216x1216, MJPG)", linked, {}});
    } else {
        std::printf("needle_moving.avi not present: not timed\n");
    }
    const int frames = options.quick ? 150 : 600;
    // The number of frames is in the name, so the quick and the full video are kept side by side
    // and do not replace each other.
    const std::string name = "held-advancing-receding-" + std::to_string(frames) + ".avi";
    std::error_code ec;
    fs::create_directories(options.keep, ec);
    // Where the folder cannot be made, the video goes to the temporary one and is rendered anew in
    // each run.
    const fs::path keptIn = ec ? fs::path(folder) : fs::path(options.keep);
    const sd::DropVideo video = longVideo(frames, (keptIn / name).string());
    std::vector<sd::FrameTruth> truth;
    std::string path = video.path;
    // A kept video is used only with a truth file that has the expected number of frames. Nothing
    // else about it is compared, so after a change to longVideo it takes --fresh to see the
    // effect.
    if (!options.fresh && fs::exists(video.path) && sd::readTruthFile(video.truthPath, truth) &&
        static_cast<int>(truth.size()) == frames) {
        std::printf("the rendered video as kept in %s (--fresh renders it anew)\n", keptIn.string().c_str());
    } else {
        const auto start = Clock::now();
        if (const Status written = sd::writeDropVideo(video); !written) {
            // The empty path leaves this video out; the other one is still timed.
            std::printf("cannot render the long video: %s\n", written.reason().c_str());
            path.clear();
        } else {
            std::printf("rendered %s in %.0f s, kept in %s\n", name.c_str(), seconds(Clock::now() - start),
                        keptIn.string().c_str());
            // Without the truth the video is still timed, and the column of errors says so.
            if (!sd::readTruthFile(video.truthPath, truth)) truth.clear();
        }
    }
    // The analysis writes its data file beside the video: analyse it from our own folder.
    if (!path.empty() && keptIn != fs::path(folder)) path = videoInFolder(path, folder);
    if (!path.empty())
        videos.push_back(
            {"rendered needle-held drop, " + std::to_string(frames) + " frames 1280x720 MJPG", path, truth});

    // Limited by both the machine and the analysis; the number also stands in the heading, as the
    // figures mean little without it.
    const unsigned atOnce = std::min(meniskor::availableCores(), meniskor::maxFramesAtOnce());
    std::printf(
        "Best of 3 runs each, decode and analysis taking turns; the analysis is the batch's: the movie "
        "analysis with read-ahead (a second thread decodes), measuring one frame at a time and %u at once (one "
        "per core).\n\n",
        atOnce);
    if (options.markdown)
        std::printf(
            "| video | decode fps | analysis fps, one frame at a time | ratio | analysis fps, %u at once | ratio (goal "
            "≥ 0.5) | ok frames | mean / largest error, ok sides |\n"
            "|---|---|---|---|---|---|---|---|\n",
            atOnce);
    else
        printCells({{"video", 52},
                    {"decode fps", -10},
                    {"1 at a time", -11},
                    {"ratio", -6},
                    {std::to_string(atOnce) + " at once", -10},
                    {"ratio", -6},
                    {"ok", -8},
                    {"  error, ok sides: mean / largest", 0}});
    for (const Video& v : videos) {
        // The best of the runs is kept and not the mean, because other work on the machine can
        // only slow a run down.
        double decodeBest = 0, oneBest = 0, analysisBest = 0;
        int decoded = 0, okFrames = 0, analysed = 0;
        Tally accuracy;
        // One analysis of the video measuring `threads` frames at once: frames per second, or 0.
        const auto analyse = [&](unsigned threads) {
            // The clock starts before the video is opened, as it does for the bare decode, so both
            // carry the same overhead.
            const auto start = Clock::now();
            meniskor::FrameSource source;
            meniskor::AnalysisOptions analysis;
            analysis.readAhead = true;
            analysis.threads = threads;
            // Counted locally and copied out at the end of the run: the figures shown are those of
            // the last run, not a sum over all of them.
            int ok = 0;
            Tally tally;
            meniskor::AnalysisOutcome outcome;
            if (source.open(v.path))
                outcome = meniskor::analyzeMovie(source, automaticChoice(), analysis, [&](meniskor::AnalysedFrame& f) {
                    ok += f.result.ok;
                    // Frame numbers start at 1, the vector at 0. Frames beyond the truth, or all
                    // of them without one, are measured but not judged.
                    if (static_cast<size_t>(f.number) <= v.truth.size()) {
                        const sd::FrameTruth& t = v.truth[f.number - 1];
                        // Filled by hand so that the same Tally can judge it. The bars stay NaN,
                        // since this table has no column for them.
                        Outcome o;
                        o.drawn = true;
                        o.truth[0] = t.leftAngleDeg;
                        o.truth[1] = t.rightAngleDeg;
                        o.angle[0] = f.result.leftAngle;
                        o.angle[1] = f.result.rightAngle;
                        o.ok = f.result.ok;
                        o.reason = f.result.reason;
                        tally.add(o);
                    }
                    return true;
                });
            // Taken before the data file is removed, so that the clean-up is not part of the time.
            const double s = seconds(Clock::now() - start);
            std::error_code ec;
            fs::remove(outcome.dataPath, ec);
            analysed = outcome.framesWritten;
            okFrames = ok;
            accuracy = tally;
            if (outcome.kind == meniskor::AnalysisOutcome::Kind::Complete && outcome.framesWritten > 0)
                return outcome.framesWritten / s;
            std::printf("  %s: the analysis stopped after %d frames: %s\n", v.name.c_str(), outcome.framesWritten,
                        outcome.status.reason().c_str());
            // 0 never beats an earlier best, and a ratio made from it prints as a dash.
            return 0.0;
        };
        // Decoding and both analyses alternate within each run, so a change in the machine's load
        // during the part falls on all three and disturbs their ratio less.
        for (int run = 0; run < 3; ++run) {
            {
                const auto start = Clock::now();
                meniskor::FrameSource source;
                cv::Mat frame;
                int count = 0;
                if (source.open(v.path))
                    while (source.read(count, frame)) ++count;
                const double s = seconds(Clock::now() - start);
                // A video that cannot be opened gives 0 frames and leaves the best at 0, which
                // ratioOf guards against.
                if (count > 0) decodeBest = std::max(decodeBest, count / s);
                decoded = count;
            }
            oneBest = std::max(oneBest, analyse(1));
            analysisBest = std::max(analysisBest, analyse(atOnce));
        }
        const auto ratioOf = [&](double fps) {
            // 300 frames per second of analysis against 600 of decoding give 0.50, just the goal
            // named in the heading. Since the analysis decodes too, 1 means that measuring costs
            // no extra time.
            return decodeBest > 0 && fps > 0 ? number(fps / decodeBest, 2) : std::string("–");
        };
        // Both numbers come from the last analysis, the one with several frames at once.
        const std::string okText = std::to_string(okFrames) + "/" + std::to_string(analysed);
        const std::string error =
            v.truth.empty() ? "(no truth)" : number(accuracy.meanOk(), 3) + " / " + number(accuracy.largestOk(), 2);
        if (options.markdown)
            std::printf("| %s | %.1f | %.1f | %s | %.1f | %s | %s | %s |\n", v.name.c_str(), decodeBest, oneBest,
                        ratioOf(oneBest).c_str(), analysisBest, ratioOf(analysisBest).c_str(), okText.c_str(),
                        error.c_str());
        else
            printCells({{v.name, 52},
                        {number(decodeBest, 1), -10},
                        {number(oneBest, 1), -11},
                        {ratioOf(oneBest), -6},
                        {number(analysisBest, 1), -10},
                        {ratioOf(analysisBest), -6},
                        {okText, -8},
                        {"  " + error, 0}});
        // The rates are comparable only when both went through the same frames, so a difference is
        // reported.
        if (decoded != analysed) std::printf("  (decoded %d frames, analysed %d)\n", decoded, analysed);
        if (!v.truth.empty() && !accuracy.reasons.empty())
            std::printf("%6s flagged for: %s\n", "", accuracy.reasonsText().c_str());
        std::fflush(stdout);
    }
    std::printf("(load average now %s)\n", loadAverage().c_str());
}

// ---------------------------------------------------------------------------------------------------
// Development modes: one frame, measured and printed in full

void printMeasurement(const AutomaticMeasurement& m) {
    // The angles go straight to printf and a missing one appears as "nan"; the bars pass through
    // number() and show a dash.
    std::printf("  left %.3f  right %.3f  error bars %s / %s  ok %d  reason '%s'\n", m.leftAngle, m.rightAngle,
                number(m.leftError, 3).c_str(), number(m.rightError, 3).c_str(), m.ok ? 1 : 0, m.reason.c_str());
    std::printf("  rms %.3f px  points %d  tilt %.3f deg  bond %.4f  r0 %.2f  apex (%.2f, %.2f)\n", m.rmsPx,
                m.outlinePoints, m.tiltDeg, m.bond, m.r0Px, m.apex.x, m.apex.y);
    std::printf("  surface from %s: (%.2f, %.3f)-(%.2f, %.3f)  contacts (%.2f, %.2f) (%.2f, %.2f)\n",
                m.surfaceMethod.c_str(), m.surface.p1.x, m.surface.p1.y, m.surface.p2.x, m.surface.p2.y,
                m.leftContact.x, m.leftContact.y, m.rightContact.x, m.rightContact.y);
}

void saveAnnotated(const cv::Mat& frame, const AutomaticMeasurement& m, const std::string& path) {
    // The annotation is drawn into the pixels, and the caller's frame must stay as it was
    // measured.
    cv::Mat shown = frame.clone();
    meniskor::drawAutomaticAnnotation(shown, m);
    cv::cvtColor(shown, shown, cv::COLOR_RGB2BGR);  // the annotation's bytes are red, green, blue
    cv::imwrite(path, shown);
}

/// Sets one field of a scene from "FIELD=VALUE"; false for an unknown field or a value that is no number
/// (or no word of its field).
bool setField(sd::DropScene& s, const std::string& assignment) {
    // Splits at the first '=', so the value itself may contain one and is then refused as no
    // number.
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos) return false;
    const std::string field = assignment.substr(0, eq), text = assignment.substr(eq + 1);
    // Reads one of four words into a field of type Sides; used for blocks and steps. The field is
    // left unchanged when the word is unknown.
    const auto sides = [&](sd::Sides& out) {
        if (text == "none")
            out = sd::Sides::None;
        else if (text == "left")
            out = sd::Sides::Left;
        else if (text == "right")
            out = sd::Sides::Right;
        else if (text == "both")
            out = sd::Sides::Both;
        else
            return false;
        return true;
    };
    // The fields that take words come before the conversion to a number, which would refuse them.
    if (field == "needle") {
        if (text == "none")
            s.needle = sd::Needle::None;
        else if (text == "above")
            s.needle = sd::Needle::Above;
        else if (text == "inside")
            s.needle = sd::Needle::Inside;
        else if (text == "holding")
            s.needle = sd::Needle::Holding;
        else
            return false;
        return true;
    }
    if (field == "blocks") return sides(s.blocks);
    if (field == "steps") return sides(s.steps);
    const std::optional<double> v = meniskor::parseDecimal(text);
    if (!v) return false;
    // Names of the command line and the fields they set. The pointers lead into `s` and are used
    // within this call only. A field added here belongs in kUsage as well.
    const std::map<std::string, double*> numbers = {
        {"angle", &s.angleDeg},
        {"right", &s.rightAngleDeg},
        {"halfwidth", &s.baseHalfWidth},
        {"righthalfwidth", &s.rightHalfWidth},
        {"bond", &s.bond},
        {"lc", &s.capillaryLength},
        {"tilt", &s.tiltDeg},
        {"localtilt", &s.localTiltDeg},
        {"localhalflength", &s.localHalfLength},
        {"needlewidth", &s.needleWidth},
        {"needlegap", &s.needleGap},
        {"needlemeet", &s.needleMeet},
        {"needledepth", &s.needleDepth},
        {"band", &s.reflectionBand},
        {"bandlevel", &s.bandLevel},
        {"blockgap", &s.blockGap},
        {"blockwidth", &s.blockWidth},
        {"blockheight", &s.blockHeight},
        {"stepgap", &s.stepGap},
        {"stepheight", &s.stepHeight},
        {"gradient", &s.lightGradient},
        {"blur", &s.blurSigma},
        {"noise", &s.noiseSigma},
        {"centerx", &s.centerX},
        {"droplevel", &s.dropLevel},
        {"backgroundlevel", &s.backgroundLevel},
        {"substratelevel", &s.substrateLevel},
        {"reflectionlevel", &s.reflectionLevel},
    };
    if (const auto it = numbers.find(field); it != numbers.end()) {
        *it->second = *v;
        return true;
    }
    // The remaining fields are whole numbers or a switch, so the value is rounded: 89.6 sets a
    // JPEG quality of 90. Fields not matched by now are unknown.
    const int whole = static_cast<int>(std::lround(*v));
    if (field == "jpeg")
        s.jpegQuality = whole;
    else if (field == "pattern")
        s.noiseSeed = static_cast<unsigned>(whole);
    else if (field == "width")
        s.width = whole;
    else if (field == "height")
        s.height = whole;
    else if (field == "baserow")
        s.baseRow = whole;
    else if (field == "reflection")
        s.reflection = whole != 0;
    else
        return false;
    return true;
}

// Printed by fputs or as an argument of %s and never as a format, so its text needs no doubled
// percent signs.
const char* const kUsage =
    "Usage: bench_auto_method [--quick] [--markdown] [--only PARTS] [--no-PART ...] [--jobs N] [--verbose]\n"
    "                         [--row TEXT] [--realdrops DIR] [--keep DIR] [--fresh]\n"
    "       bench_auto_method --image FILE [--annotated OUT.png] [--roi X,Y,W,H] [--surface X1,Y1,X2,Y2]\n"
    "       bench_auto_method --scene ANGLE BOND HALFWIDTH dark|mirror|bright CONDITION [--set FIELD=VALUE ...]\n"
    "                         [--annotated OUT.png]\n"
    "       bench_auto_method --case ROW INDEX [--quick] [--set FIELD=VALUE ...] [--annotated OUT.png]\n"
    "The automatic measurement on rendered drops of known angle (one row per condition), on the photographs\n"
    "of real drops and needle_moving.avi in ../shared/realdrops (when present), and its speed next to decoding.\n"
    "PARTS (comma-separated): free, needle, flat, bands, uneven, two (the rendered groups), photos, changed\n"
    "(the photographs mirrored, scaled, darker, noisier, compressed and turned), video, speed;\n"
    "--no-PART leaves one out; --no-rendered (or --no-matrix) all rendered groups.\n"
    "  --quick        fewer cases per row and a shorter rendered video: about a fifth of the time\n"
    "  --markdown     the tables in Markdown, as the documentation carries them\n"
    "  --jobs N       rendered frames measured at once (default 2)\n"
    "  --verbose      list each row's flagged and wrong frames (and ok frames outside their error bars) with\n"
    "                 their case numbers (or AUTO_VERBOSE=1)\n"
    "  --row TEXT     only the row named TEXT, or else the rows whose names contain it (or AUTO_ONLY=TEXT)\n"
    "  --realdrops D  the folder of real drops (default ../shared/realdrops beside the project's root)\n"
    "  --keep DIR     keep the rendered video of the speed part in DIR and reuse it when it is there\n"
    "                 (default: auto_method_videos beside this program)\n"
    "  --fresh        render that video anew\n"
    "--scene: the free drop of the given angle, Bond number and widest half-width on a substrate under one of\n"
    "the free drops' conditions (clean, blur1+noise3+jpeg, +tilt3, +gradient, +needle above, +needle in drop);\n"
    "--set changes any field of it (angle, right, halfwidth, righthalfwidth, bond, lc, tilt, localtilt,\n"
    "localhalflength, needle=none|above|inside|holding, needlewidth, needlegap, needlemeet, needledepth, band,\n"
    "bandlevel, blocks=none|left|right|both, blockgap, blockwidth, blockheight, steps=..., stepgap,\n"
    "stepheight, gradient, blur, noise, jpeg, pattern, width, height, baserow, centerx, reflection=0|1,\n"
    "droplevel, backgroundlevel, substratelevel, reflectionlevel);\n"
    "(pattern=N picks its noise). --case: case INDEX of the row named ROW, as --verbose lists them (with\n"
    "--quick: of the quick rows).\n";

// Splits at the commas and demands exactly `count` numbers: "10,20,300,200" passes for 4, while
// three numbers or a word among them give nothing.
std::optional<std::vector<double>> parseNumbers(const std::string& text, size_t count) {
    std::vector<double> out;
    size_t start = 0;
    // The comparison is <= so that a comma at the very end still yields its empty last piece
    // instead of being overlooked.
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const auto v =
            meniskor::parseDecimal(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!v) return std::nullopt;
        out.push_back(*v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (out.size() != count) return std::nullopt;
    return out;
}

/// Measures one frame (a picture, a scene or a case) cold and again, prints everything, and writes the
/// annotated frame when `annotated` names a file.
int measureOne(const cv::Mat& frame, const AutomaticSettings& settings, const std::string& annotated) {
    // Catches a picture that imread could not load; the exit code 1 differs from the 2 of a wrong
    // call or a scene that cannot be drawn.
    if (frame.empty()) return 1;
    AutomaticMeasurer measurer;
    AutomaticMeasurement m;
    const auto start = Clock::now();
    const Status status = measurer.measure(frame, settings, m);
    const double cold = 1e3 * seconds(Clock::now() - start);
    AutomaticMeasurement warm;
    // Three untimed repetitions with the same measurer, so that the fourth, the timed one, finds
    // memory and caches in a settled state.
    for (int i = 0; i < 3; ++i) (void)measurer.measure(frame, settings, warm);
    const auto again = Clock::now();
    (void)measurer.measure(frame, settings, warm);
    // The warm time is taken while the arguments are evaluated, right after the measurement, and
    // so does not include the printing.
    std::printf("frame %dx%d; status %s; cold %.2f ms, warm %.2f ms\n", frame.cols, frame.rows,
                status ? "ok" : status.reason().c_str(), cold, 1e3 * seconds(Clock::now() - again));
    printMeasurement(m);
    std::printf("  models: profile %.3f / %.3f, local %.3f / %.3f (%s / %s)\n", m.leftProfileAngle, m.rightProfileAngle,
                m.leftLocalAngle, m.rightLocalAngle, m.leftModel.c_str(), m.rightModel.c_str());
    // Printed with more decimals than the first result, to show whether a repetition by the same
    // measurer gives the same angles.
    std::printf("  measured again: %.4f / %.4f\n", warm.leftAngle, warm.rightAngle);
    if (!annotated.empty()) saveAnnotated(frame, m, annotated);
    // Also returned when the measurement failed; the status in the first line tells.
    return 0;
}

int measureScene(const Case& c, const AutomaticSettings& settings, const std::string& annotated) {
    sd::DropScene scene;
    std::string note;
    cv::Mat frame;
    sd::FrameTruth truth;
    // The same steps as in runCase, so a case run alone is the frame that the table judged. Here a
    // failure ends the program with a message instead of being counted.
    Status drawn = prepareScene(c, scene, note);
    if (drawn) drawn = sd::renderDrop(scene, frame);
    if (drawn) drawn = sd::truthOf(scene, 1, truth);
    if (!drawn) {
        std::fprintf(stderr, "the scene cannot be drawn: %s\n", drawn.reason().c_str());
        return 2;
    }
    std::printf("%s%s%s\n", c.label.c_str(), note.empty() ? "" : ", ", note.c_str());
    std::printf("truth: angles %.3f / %.3f  contacts (%.2f, %.2f) (%.2f, %.2f)  Bond %.4f  height %.2f px  tilt %.2f\n",
                truth.leftAngleDeg, truth.rightAngleDeg, truth.leftContact.x, truth.leftContact.y, truth.rightContact.x,
                truth.rightContact.y, truth.bond, truth.height, truth.surfaceTiltDeg);
    return measureOne(frame, settings, annotated);
}

}  // namespace

int main(int argc, char** argv) {
    meniskor::configureVideoLibrary(false);
    meniskor::keepFreedMemory();
    std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    // Read before the command line, so --row overrides the variable.
    if (const char* only = std::getenv("AUTO_ONLY")) options.row = only;
    // Being set is enough: an empty AUTO_VERBOSE or one with the value 0 switches the listing on
    // too.
    options.verbose = std::getenv("AUTO_VERBOSE") != nullptr;
    std::string image, annotated;
    AutomaticSettings settings;
    std::vector<std::string> scene, sceneChanges;
    std::optional<std::pair<std::string, int>> caseToRun;
    // The names that --only and --no-PART accept. It is also walked near the end to see whether a
    // rendered group is selected, so a new part that is not a rendered group has to be excluded
    // there.
    const std::set<std::string> parts = {"free", "needle", "flat",    "bands", "uneven",
                                         "two",  "photos", "changed", "video", "speed"};
    // Prints the problem before the help and yields the exit code that main returns.
    const auto usage = [](const std::string& problem) {
        std::fprintf(stderr, "bench_auto_method: %s\n%s", problem.c_str(), kUsage);
        return 2;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that needs a value but stands last fails its condition and ends as an unknown
        // argument.
        const bool hasValue = i + 1 < args.size();
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--quick") {
            options.quick = true;
        } else if (a == "--markdown") {
            options.markdown = true;
        } else if (a == "--verbose") {
            options.verbose = true;
        } else if (a == "--only" && hasValue) {
            std::stringstream list(args[++i]);
            for (std::string part; std::getline(list, part, ',');) {
                // A misspelt part stops the program; otherwise it would select nothing and the run
                // would end without figures.
                if (!parts.count(part)) return usage("unknown part " + part);
                options.only.insert(part);
            }
        } else if (a == "--no-rendered" || a == "--no-matrix") {
            // Tested before the general --no-PART, since "rendered" and "matrix" are no parts
            // themselves.
            for (const char* g : {"free", "needle", "flat", "bands", "uneven", "two"}) options.skipped.insert(g);
        } else if (a.rfind("--no-", 0) == 0 && parts.count(a.substr(5))) {
            // Cuts off the five characters of "--no-": for "--no-speed" that leaves "speed",
            // already checked against `parts`.
            options.skipped.insert(a.substr(5));
        } else if (a == "--jobs" && hasValue) {
            const auto jobs = meniskor::parseInteger(args[++i], 1, 64);
            if (!jobs) return usage("--jobs takes 1 to 64");
            options.jobs = static_cast<int>(*jobs);
        } else if (a == "--row" && hasValue) {
            options.row = args[++i];
        } else if (a == "--realdrops" && hasValue) {
            options.realdrops = args[++i];
        } else if (a == "--keep" && hasValue) {
            options.keep = args[++i];
        } else if (a == "--fresh") {
            options.fresh = true;
        } else if (a == "--image" && hasValue) {
            image = args[++i];
        } else if (a == "--annotated" && hasValue) {
            annotated = args[++i];
        } else if (a == "--roi" && hasValue) {
            const auto v = parseNumbers(args[++i], 4);
            if (!v) return usage("--roi takes X,Y,W,H");
            // Whole pixels: decimals are cut off, not rounded.
            settings.roi = cv::Rect(int((*v)[0]), int((*v)[1]), int((*v)[2]), int((*v)[3]));
        } else if (a == "--surface" && hasValue) {
            const auto v = parseNumbers(args[++i], 4);
            if (!v) return usage("--surface takes X1,Y1,X2,Y2");
            settings.surface = meniskor::SurfaceLine{{(*v)[0], (*v)[1]}, {(*v)[2], (*v)[3]}};
        } else if (a == "--scene" && i + 5 < args.size()) {
            // Takes the next five arguments as they stand. The loop's own step then moves past the
            // option, so `i` is raised by 5 and not by 6.
            scene.assign(args.begin() + static_cast<long>(i) + 1, args.begin() + static_cast<long>(i) + 6);
            i += 5;
        } else if (a == "--case" && i + 2 < args.size()) {
            const auto index = meniskor::parseInteger(args[i + 2], 0, 1000000);
            if (!index) return usage("--case takes a row's name and a case number");
            caseToRun = {args[i + 1], static_cast<int>(*index)};
            i += 2;
        } else if (a == "--set" && hasValue) {
            sceneChanges.push_back(args[++i]);
        } else {
            return usage("unknown argument " + a);
        }
    }
    // A picture takes precedence over --scene and --case, and --set has no effect on it.
    if (!image.empty()) return measureOne(cv::imread(image, cv::IMREAD_COLOR), settings, annotated);
    if (!scene.empty() || caseToRun) {
        Case c;
        if (!scene.empty()) {
            // Stays null for a name that is not in the table, which is reported with the other
            // mistakes below.
            const FreeCondition* condition = nullptr;
            for (const FreeCondition& fc : kFreeConditions)
                if (scene[4] == fc.name) condition = &fc;
            const auto angle = meniskor::parseDecimal(scene[0]), bond = meniskor::parseDecimal(scene[1]),
                       widest = meniskor::parseDecimal(scene[2]);
            if (!condition || !angle || !bond || !widest) return usage("--scene: see the conditions below");
            // Words other than "mirror" and "bright" give the dark block.
            const sd::Backdrop substrate = scene[3] == "mirror"   ? sd::Backdrop::Mirror
                                           : scene[3] == "bright" ? sd::Backdrop::BrightMirror
                                                                  : sd::Backdrop::DarkBlock;
            c.scene = freeScene(*angle, *bond, *widest, substrate, *condition);
            // A fixed pattern, not the one of a table's case: the same drop from --scene and from
            // --case differs in its noise. --set pattern=N chooses another.
            c.scene.noiseSeed = 1;
            c.label = "scene " + scene[0] + " " + scene[1] + " " + scene[2] + " " + scene[3] + " " + scene[4];
        } else {
            bool found = false;
            for (const Group& g : renderedGroups(options.quick))
                for (const Row& r : g.rows)
                    if (r.name == caseToRun->first && caseToRun->second < static_cast<int>(r.cases.size())) {
                        // Copies the case with its list of needle heights, so prepareScene makes
                        // the same choice as in the table.
                        c = r.cases[static_cast<size_t>(caseToRun->second)];
                        c.label = r.name + " #" + std::to_string(caseToRun->second) + ": " + c.label;
                        found = true;
                    }
            if (!found) return usage("no case " + std::to_string(caseToRun->second) + " in a row " + caseToRun->first);
        }
        for (const std::string& change : sceneChanges) {
            if (!setField(c.scene, change)) return usage("--set " + change + ": unknown field or value");
            // Otherwise prepareScene would try the heights of the case and overwrite the one just
            // given. With the list empty it uses the scene's own.
            if (change.rfind("needlemeet=", 0) == 0) c.needleMeets.clear();
            // The changes become part of the printed label, so an output shows what was measured.
            c.label += " " + change;
        }
        return measureScene(c, settings, annotated);
    }

    const auto start = Clock::now();
    std::printf("Automatic measurement benchmark%s; %d jobs; load average %s\n", options.quick ? " (--quick)" : "",
                options.jobs, loadAverage().c_str());
    std::printf(
        "Figures in degrees: |measured - true| over the sides with an angle (all: of every frame; ok: of the "
        "frames judged ok); >2°: ok frames with a side more than 2° off; bar ok / bar flag: the share of ok / "
        "flagged sides whose true error lies within their 95 %% error bar (n/a while no bar is given); none: "
        "sides without an angle.\n");
    // Asks only whether any rendered group is wanted; runRendered then checks each group by
    // itself.
    if (std::any_of(parts.begin(), parts.end(), [&](const std::string& p) {
            return p != "photos" && p != "changed" && p != "video" && p != "speed" && runs(options, p);
        }))
        runRendered(options);
    if (runs(options, "photos")) runPhotos(options);
    if (runs(options, "changed")) runChangedPhotos(options);
    // Lives until main returns, so the links made for the video part are still there for the speed
    // part, and all is removed after both.
    const TemporaryFolder folder;
    // Without the folder the data files would land beside the originals, so both parts are left
    // out; the message appears only if one of them was asked for.
    if (folder.path().empty() && (runs(options, "video") || runs(options, "speed"))) {
        std::printf("\ncannot make a temporary folder: no video measured\n");
    } else {
        if (runs(options, "video")) runMovingDrop(options, folder.path());
        if (runs(options, "speed")) runSpeed(options, folder.path());
    }
    std::printf("\nwhole run: %.0f s\n", seconds(Clock::now() - start));
    // Also when goals were missed: the program reports figures, and judging them is left to the
    // reader.
    return 0;
}
