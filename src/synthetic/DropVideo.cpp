// The videos of synthetic drops: each frame's scene (linear or along a volume program), its truth, the
// truth file, and the writer of video and truth.

#include "synthetic/SyntheticDrop.h"

#include "core/Numeric.h"
#include "core/Text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <opencv2/videoio.hpp>
#include <optional>
#include <sstream>
#include <utility>

namespace meniskor::synthetic {
namespace {

// Stands for a value that is not given. NaN is unequal even to itself, so code must ask
// std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// The value of frame `frameIndex0` of `frames` on the line from `first` (frame 0) to `last` (the last
/// frame); `first` when `last` is NaN or there is only one frame.
double linear(double first, double last, const DropVideo& video, int frameIndex0) {
    if (std::isnan(last) || video.frames <= 1) return first;
    // Dividing by frames - 1 makes the last frame reach `last` exactly: from 70 to 110 in 60
    // frames, frame 30 gets 70 + 40 * 30 / 59, about 90.3. The product is a double before the
    // division, so nothing is truncated.
    return first + (last - first) * frameIndex0 / (video.frames - 1);
}

/// What a volume program moves: both sides' angles and contact radii (the right one NaN where the scene
/// leaves it to the drop).
struct SideValues {
    double leftAngle, rightAngle, leftWidth, rightWidth;
};

// A missing right angle becomes the left one here, but a missing right width stays NaN, because
// between() has to tell whether either end gave one.
SideValues sidesOf(const DropScene& s) {
    return {s.angleDeg, std::isnan(s.rightAngleDeg) ? s.angleDeg : s.rightAngleDeg, s.baseHalfWidth, s.rightHalfWidth};
}

SideValues sidesOf(const ProgramPhase& p) {
    return {p.leftAngleDeg, std::isnan(p.rightAngleDeg) ? p.leftAngleDeg : p.rightAngleDeg, p.leftHalfWidth,
            p.rightHalfWidth};
}

// The right width stays NaN only when both ends leave it open. With a left width of 50 and no
// right one at the start, and a right one of 60 at the end, halfway gives 55.
SideValues between(const SideValues& a, const SideValues& b, double t) {
    const auto at = [t](double from, double to) { return from + (to - from) * t; };
    SideValues out{at(a.leftAngle, b.leftAngle), at(a.rightAngle, b.rightAngle), at(a.leftWidth, b.leftWidth), kNaN};
    // A right contact radius left to the drop at one end is the left one there.
    if (!std::isnan(a.rightWidth) || !std::isnan(b.rightWidth))
        out.rightWidth = at(std::isnan(a.rightWidth) ? a.leftWidth : a.rightWidth,
                            std::isnan(b.rightWidth) ? b.leftWidth : b.rightWidth);
    return out;
}

/// The part of a video a frame belongs to: the frames it runs between (the first frame shows where it
/// starts) and the index of its program phase (0 without a program).
struct Stretch {
    int first = 0, last = 0;
    size_t phase = 0;
};

// Neighbouring stretches share their border frame: phases of 10 and 20 frames give 0 to 10 and 10
// to 30, and frame 10 itself counts to the first. So the phases' frames add up to one less than
// the video's, as frame 0 is the start. Frames past the end fall into the last phase.
Stretch stretchOf(const DropVideo& video, int frameIndex0) {
    if (video.program.empty()) return {0, std::max(0, video.frames - 1), 0};
    int end = 0;
    for (size_t k = 0; k < video.program.size(); ++k) {
        const int start = end;
        end += video.program[k].frames;
        if (frameIndex0 <= end || k + 1 == video.program.size()) return {start, end, k};
    }
    return {};
}

// Interpolates the axis positions from dropAxisX rather than the raw centerX, and does so over the
// whole video even when a program divides it into phases. Without an end position centerX is
// handed on as it stands.
double linearCenter(const DropVideo& video, int frameIndex0) {
    if (std::isnan(video.centerXEnd)) return video.scene.centerX;
    DropScene last = video.scene;
    last.centerX = video.centerXEnd;
    return linear(dropAxisX(video.scene), dropAxisX(last), video, frameIndex0);
}

/// The right side's contact radius of a scene: given, the left's, or (a free drop with two angles) the
/// drop's own.
double rightHalfWidthOf(const DropScene& s) {
    if (!std::isnan(s.rightHalfWidth)) return s.rightHalfWidth;
    // Equal angles count as symmetric even when the right one is given, which matters because
    // sceneForFrame fills in the right angle for every frame of a program.
    if (std::isnan(s.rightAngleDeg) || s.rightAngleDeg == s.angleDeg || s.needle == Needle::Holding)
        return s.baseHalfWidth;
    DropGeometry g;
    return dropGeometry(s, g) ? g.rightHalfWidth : kNaN;
}

// `outward` is the distance a contact point moves away from the drop, negative towards it. The
// small threshold keeps rounding noise from passing for motion; NaN fails both comparisons and
// gives Pinned.
ContactPhase phaseOf(double outward) {
    constexpr double kStill = 1e-9;  // pixels
    return outward > kStill    ? ContactPhase::Advancing
           : outward < -kStill ? ContactPhase::Receding
                               : ContactPhase::Pinned;
}

/// The truth file's columns: name and where the value lives in a FrameTruth. The first ones every file
/// has; those from `base` on were added later and may be missing.
struct TruthColumn {
    // A column uses one of three ways to reach its value: `value` alone, `point` together with
    // `coordinate`, or `phase` alone. The unused pointers are null, and the code picks the way by
    // testing them.
    const char* name;
    double FrameTruth::*value;
    double cv::Point2d::*coordinate;  // for a point; null for a plain value
    cv::Point2d FrameTruth::*point;
    ContactPhase FrameTruth::*phase;  // for a phase; null otherwise
};

// The order here is the order of the fields in a written row. New columns belong at the end: one
// inserted among the first kRequiredColumns would become compulsory and push another out, so files
// without it would be refused.
const TruthColumn kTruthColumns[] = {
    {"left_angle", &FrameTruth::leftAngleDeg, nullptr, nullptr, nullptr},
    {"right_angle", &FrameTruth::rightAngleDeg, nullptr, nullptr, nullptr},
    {"left_x", nullptr, &cv::Point2d::x, &FrameTruth::leftContact, nullptr},
    {"left_y", nullptr, &cv::Point2d::y, &FrameTruth::leftContact, nullptr},
    {"right_x", nullptr, &cv::Point2d::x, &FrameTruth::rightContact, nullptr},
    {"right_y", nullptr, &cv::Point2d::y, &FrameTruth::rightContact, nullptr},
    {"surface_x", nullptr, &cv::Point2d::x, &FrameTruth::surfacePoint, nullptr},
    {"surface_y", nullptr, &cv::Point2d::y, &FrameTruth::surfacePoint, nullptr},
    {"surface_tilt", &FrameTruth::surfaceTiltDeg, nullptr, nullptr, nullptr},
    {"bond", &FrameTruth::bond, nullptr, nullptr, nullptr},
    {"half_width", &FrameTruth::halfWidth, nullptr, nullptr, nullptr},
    {"height", &FrameTruth::height, nullptr, nullptr, nullptr},
    {"base", &FrameTruth::base, nullptr, nullptr, nullptr},
    {"left_phase", nullptr, nullptr, nullptr, &FrameTruth::leftPhase},
    {"right_phase", nullptr, nullptr, nullptr, &FrameTruth::rightPhase},
    {"volume", &FrameTruth::volume, nullptr, nullptr, nullptr},
    {"area", &FrameTruth::area, nullptr, nullptr, nullptr},
    {"needle_width", &FrameTruth::needleWidth, nullptr, nullptr, nullptr},
    {"needle_meet", &FrameTruth::needleMeet, nullptr, nullptr, nullptr},
    {"capillary_length", &FrameTruth::capillaryLength, nullptr, nullptr, nullptr},
};
/// Columns every truth file has: the frame and the first 12 of kTruthColumns.
constexpr size_t kRequiredColumns = 12;

// Not for phase columns, whose `value` and `point` are both null; callers test `column.phase`
// first. For a point, the first member pointer picks the point and the second its x or y.
double& fieldOf(FrameTruth& truth, const TruthColumn& column) {
    return column.value ? truth.*column.value : truth.*column.point.*column.coordinate;
}

/// A number of the truth file: a decimal number with a decimal point, "nan", "inf" or "-inf".
std::optional<double> truthNumber(const std::string& text) {
    // Streams print non-finite numbers as words, so these are matched before the text is parsed as
    // a decimal. An empty result tells the caller that the field is not a number.
    if (text == "nan") return kNaN;
    if (text == "inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
    return parseDecimal(text);
}

const char* needleName(Needle needle) {
    switch (needle) {
        case Needle::None: return "none";
        case Needle::Above: return "above";
        case Needle::Inside: return "inside";
        case Needle::Holding: return "holding";
    }
    return "none";
}

const char* sidesName(Sides sides) {
    switch (sides) {
        case Sides::None: return "none";
        case Sides::Left: return "left";
        case Sides::Right: return "right";
        case Sides::Both: return "both";
    }
    return "none";
}

}  // namespace

// This and sceneForFrame call each other without looping: with a program this one asks
// sceneForFrame, which then reads the phases; without one sceneForFrame asks here, and linear()
// answers. Keep the two tests of `program` in step. With a program the result is the left angle.
double trueAngleForFrame(const DropVideo& video, int frameIndex0) {
    if (!video.program.empty()) return sceneForFrame(video, frameIndex0).angleDeg;
    return linear(video.scene.angleDeg, video.angleEnd, video, frameIndex0);
}

DropScene sceneForFrame(const DropVideo& video, int frameIndex0) {
    DropScene scene = video.scene;
    if (video.program.empty()) {
        // Without a program only the left angle, the left width and the centre move; a right angle
        // or right width given in the scene stays the same in all frames.
        scene.angleDeg = trueAngleForFrame(video, frameIndex0);
        scene.baseHalfWidth = linear(video.scene.baseHalfWidth, video.halfWidthEnd, video, frameIndex0);
    } else {
        const Stretch stretch = stretchOf(video, frameIndex0);
        // A phase states where it ends, so it starts from the target of the phase before it, and
        // the first one from the scene itself.
        const SideValues from = stretch.phase == 0 ? sidesOf(video.scene) : sidesOf(video.program[stretch.phase - 1]);
        const SideValues to = sidesOf(video.program[stretch.phase]);
        // In a stretch from frame 10 to 30, frame 15 gets 5 / 20 = 0.25. A phase of no frames has
        // no length to divide by and goes straight to its target; the clamp holds the target for
        // frames past the end.
        const double t =
            stretch.last > stretch.first
                ? std::clamp(static_cast<double>(frameIndex0 - stretch.first) / (stretch.last - stretch.first), 0.0,
                             1.0)
                : 1.0;
        const SideValues now = between(from, to, t);
        scene.angleDeg = now.leftAngle;
        scene.rightAngleDeg = now.rightAngle;
        scene.baseHalfWidth = now.leftWidth;
        scene.rightHalfWidth = now.rightWidth;
    }
    scene.centerX = linearCenter(video, frameIndex0);
    // Each frame gets its own seed, so the noise differs between frames, yet the same video
    // settings give the same seeds again.
    scene.noiseSeed = video.scene.noiseSeed + static_cast<unsigned>(frameIndex0);
    return scene;
}

std::vector<ProgramPhase> advancingRecedingProgram(const DropScene& scene, double advancingDeg, double wideHalfWidth,
                                                   int frames) {
    // The scene supplies the start of the cycle, at the receding angle and the narrow width. The
    // phases then raise the angle, widen the base, lower the angle and narrow the base, which ends
    // where it began.
    const double recedingDeg = scene.angleDeg, narrow = scene.baseHalfWidth;
    std::vector<ProgramPhase> program = {{0, advancingDeg, kNaN, narrow, kNaN},
                                         {0, advancingDeg, kNaN, wideHalfWidth, kNaN},
                                         {0, recedingDeg, kNaN, wideHalfWidth, kNaN},
                                         {0, recedingDeg, kNaN, narrow, kNaN}};
    // One frame is kept for the start. For 60 frames, 59 are shared out: 14 each and one more for
    // the first three, so 15, 15, 15 and 14. With one frame or fewer all phases are empty.
    const int shared = std::max(0, frames - 1);
    for (size_t k = 0; k < program.size(); ++k)
        program[k].frames = shared / 4 + (static_cast<int>(k) < shared % 4 ? 1 : 0);
    return program;
}

// Both contact points move right by `shift` while the axis stays: radii of 50 and 50 with a shift
// of 5 become 45 and 55, so the base keeps its width of 100. A single phase takes all frames after
// the first.
std::vector<ProgramPhase> slidingProgram(const DropScene& scene, double shift, int frames) {
    const double right = std::isnan(scene.rightHalfWidth) ? scene.baseHalfWidth : scene.rightHalfWidth;
    return {{frames - 1, scene.angleDeg, std::isnan(scene.rightAngleDeg) ? scene.angleDeg : scene.rightAngleDeg,
             scene.baseHalfWidth - shift, right + shift}};
}

Status truthOf(const DropScene& scene, int frame, FrameTruth& out) {
    DropGeometry geometry;
    // On failure `out` keeps its old content, as it is assigned at the very end.
    if (Status placed = dropGeometry(scene, geometry); !placed) return placed;
    FrameTruth t;
    t.frame = frame;
    t.leftAngleDeg = geometry.leftAngleDeg;
    t.rightAngleDeg = geometry.rightAngleDeg;
    t.leftContact = geometry.leftContact;
    t.rightContact = geometry.rightContact;
    t.surfacePoint = 0.5 * (geometry.leftContact + geometry.rightContact);
    t.surfaceTiltDeg = scene.tiltDeg + scene.localTiltDeg;
    t.bond = geometry.bond;
    // The mean of both contact radii, so an uneven drop still has one half-width; `base` below is
    // measured between the contact points instead.
    t.halfWidth = 0.5 * (geometry.leftHalfWidth + geometry.rightHalfWidth);
    t.height = geometry.height;
    t.base = cv::norm(geometry.rightContact - geometry.leftContact);
    // A single scene shows no motion. frameTruth replaces these two with phases taken from the
    // video.
    t.leftPhase = t.rightPhase = ContactPhase::Pinned;
    t.volume = geometry.volume;
    t.area = geometry.area;
    t.needleWidth = geometry.needleWidth;
    t.needleMeet = geometry.needleMeet;
    t.capillaryLength = geometry.capillaryLength;
    out = t;
    return {};
}

Status frameTruth(const DropVideo& video, int frameIndex0, FrameTruth& out) {
    FrameTruth t;
    // Frames count from 0 in the calls but from 1 in the truth.
    if (Status known = truthOf(sceneForFrame(video, frameIndex0), frameIndex0 + 1, t); !known) return known;
    // How each contact point moves along the surface over the frame's stretch of the video: the axis's
    // foot moves with centerX, each contact point by its contact radius beside it.
    const Stretch stretch = stretchOf(video, frameIndex0);
    // The ends of the stretch are compared, not neighbouring frames, so all frames of a stretch
    // get the same phases, and slow motion is not lost below the threshold of phaseOf.
    const DropScene first = sceneForFrame(video, stretch.first), last = sceneForFrame(video, stretch.last);
    // The horizontal shift of the axis is projected onto the direction of the surface: 10 pixels
    // at a tilt of 60 degrees count as 5.
    const double axis = (dropAxisX(last) - dropAxisX(first)) * std::cos(radians(first.tiltDeg + first.localTiltDeg));
    // Positive is to the right, which is inward for the left contact, hence the minus sign. With
    // the axis at rest, a left radius going from 50 to 45 gives -5, Receding, and a right one
    // going from 50 to 55 gives 5, Advancing.
    t.leftPhase = phaseOf(-(axis - (last.baseHalfWidth - first.baseHalfWidth)));
    t.rightPhase = phaseOf(axis + (rightHalfWidthOf(last) - rightHalfWidthOf(first)));
    out = t;
    return {};
}

// These words are also the file format: formatTruthRow writes them and readTruthFile compares
// against them, so changing one makes existing files unreadable.
const char* phaseName(ContactPhase phase) {
    switch (phase) {
        case ContactPhase::Unknown: return "unknown";
        case ContactPhase::Pinned: return "pinned";
        case ContactPhase::Advancing: return "advancing";
        case ContactPhase::Receding: return "receding";
    }
    return "unknown";
}

// The frame number is an integer outside kTruthColumns, so it is put first by hand here and in
// formatTruthRow; both must keep the same order.
std::string truthColumns() {
    std::string names = "frame";
    for (const TruthColumn& column : kTruthColumns) names += std::string(" ") + column.name;
    return names;
}

std::string formatTruthRow(const FrameTruth& truth) {
    std::ostringstream out;
    // Keeps the decimal point, and digits without grouping, whatever the global locale is;
    // truthNumber expects that form.
    out.imbue(std::locale::classic());
    out << std::fixed;
    out.precision(6);
    out << truth.frame;
    // fieldOf returns a reference that can be written through, so it needs a truth that is not
    // const.
    FrameTruth copy = truth;
    for (const TruthColumn& column : kTruthColumns) {
        if (column.phase)
            out << ' ' << phaseName(copy.*column.phase);
        else
            out << ' ' << fieldOf(copy, column);
    }
    return out.str();
}

Status readTruthFile(const std::string& path, std::vector<FrameTruth>& rows) {
    // Rows are gathered in `read` and handed over at the end, so after any failure the caller has
    // an empty list, not part of a file.
    rows.clear();
    std::ifstream in(path);
    if (!in) return Status::failure("cannot read the truth file " + path);
    const std::string columnsMark = "# columns = ";
    std::vector<std::string> names;
    std::vector<FrameTruth> read;
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        const std::string where = path + ", line " + std::to_string(lineNumber);
        // Must come before the test for '#', which would skip this line as a remark. A later line
        // of this kind replaces the names for the rows after it.
        if (line.rfind(columnsMark, 0) == 0) {
            std::istringstream fields(line.substr(columnsMark.size()));
            names.clear();
            for (std::string name; fields >> name;) names.push_back(name);
            // Only the first columns are demanded. A later one that a file lacks leaves its field
            // at the default of FrameTruth.
            std::vector<std::string> needed{"frame"};
            for (size_t i = 0; i < kRequiredColumns; ++i) needed.push_back(kTruthColumns[i].name);
            for (const std::string& name : needed)
                if (std::find(names.begin(), names.end(), name) == names.end())
                    return Status::failure(where + ": no column " + name);
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        if (names.empty()) return Status::failure(where + ": a row before the \"# columns = \" line");
        std::istringstream fields(line);
        std::vector<std::string> values;
        for (std::string value; fields >> value;) values.push_back(value);
        // Values are matched to names by position, so a row with a field too few or too many would
        // shift values into the wrong columns.
        if (values.size() != names.size())
            return Status::failure(where + ": " + std::to_string(values.size()) + " fields instead of " +
                                   std::to_string(names.size()));
        FrameTruth truth;
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == "frame") {
                // The upper limit keeps the conversion to int below from losing digits.
                const std::optional<long long> frame = parseInteger(values[i], 0, INT_MAX);
                if (!frame) return Status::failure(where + ": frame \"" + values[i] + "\" is not a frame number");
                truth.frame = static_cast<int>(*frame);
                continue;
            }
            const auto column = std::find_if(std::begin(kTruthColumns), std::end(kTruthColumns),
                                             [&](const TruthColumn& c) { return names[i] == c.name; });
            // Unknown columns are passed over, so a file with additional ones can still be read.
            if (column == std::end(kTruthColumns)) continue;
            if (column->phase) {
                const ContactPhase phases[] = {ContactPhase::Unknown, ContactPhase::Pinned, ContactPhase::Advancing,
                                               ContactPhase::Receding};
                const auto phase = std::find_if(std::begin(phases), std::end(phases),
                                                [&](ContactPhase p) { return values[i] == phaseName(p); });
                if (phase == std::end(phases))
                    return Status::failure(where + ": " + names[i] + " \"" + values[i] +
                                           "\" is not pinned, advancing, receding or unknown");
                truth.*column->phase = *phase;
                continue;
            }
            const std::optional<double> number = truthNumber(values[i]);
            if (!number) return Status::failure(where + ": " + names[i] + " \"" + values[i] + "\" is not a number");
            fieldOf(truth, *column) = *number;
        }
        read.push_back(truth);
    }
    // An empty file ends here too, while a file with the column line and no rows is a success with
    // no rows.
    if (names.empty()) return Status::failure("no \"# columns = \" line in the truth file " + path);
    rows = std::move(read);
    return {};
}

// Checks the settings, opens the truth file with its header, then the video writer, and then goes
// through the frames, writing image and truth row together. A failure on the way goes through
// `discard`, so no half-finished pair is left as a result.
Status writeDropVideo(const DropVideo& video) {
    if (Status valid = checkDropVideo(video); !valid) return valid;
    const DropScene& s = video.scene;
    const DropScene last = sceneForFrame(video, std::max(0, video.frames - 1));

    // Whatever fails after a file is opened removes what was written of it.
    std::ofstream truth;
    // Until the writer has opened, a file already at `video.path` is not this run's work, and
    // `discard` leaves it alone.
    bool videoOpened = false;
    const auto discard = [&](const std::string& reason) {
        // Taking an error code keeps a failed removal from throwing, and it is ignored so that the
        // caller gets the reason for the original failure.
        std::error_code ignored;
        if (!video.truthPath.empty()) {
            // Closed before removal because some systems refuse to delete an open file.
            truth.close();
            std::filesystem::remove(video.truthPath, ignored);
        }
        if (videoOpened) std::filesystem::remove(video.path, ignored);
        return Status::failure(reason);
    };

    // The truth file is opened first so that a bad path fails before the slow part.
    if (!video.truthPath.empty()) {
        truth.open(video.truthPath);
        if (!truth) return Status::failure("cannot write the truth file " + video.truthPath);
        truth.imbue(std::locale::classic());
        // A full reflection takes precedence over a band when both are set.
        const char* substrate = s.reflection ? "mirror" : s.reflectionBand > 0.0 ? "band" : "dark";
        // One '#' line for people, which readTruthFile skips. The stream still has its default
        // precision of six significant digits here, unlike the rows; settings that are not given
        // appear as nan. The end values come from the last frame's scene, so they hold for
        // programs as well.
        truth << "# make-drop-video: frames=" << video.frames << " width=" << s.width << " height=" << s.height
              << " angle=" << s.angleDeg << " angle-end=" << last.angleDeg << " half-width=" << s.baseHalfWidth
              << " half-width-end=" << last.baseHalfWidth << " base-row=" << s.baseRow << " center-x=" << dropAxisX(s)
              << " center-x-end=" << dropAxisX(last) << " bond=" << s.bond << " tilt=" << s.tiltDeg
              << " substrate=" << substrate << " needle=" << needleName(s.needle) << " needle-width=" << s.needleWidth
              << " light-gradient=" << s.lightGradient << " blur=" << s.blurSigma << " noise=" << s.noiseSigma
              << " noise-pattern=" << s.noiseSeed << " fps=" << video.fps << " codec=" << video.fourcc
              << " right-angle=" << s.rightAngleDeg << " right-half-width=" << s.rightHalfWidth
              << " capillary-length=" << s.capillaryLength << " needle-meet=" << s.needleMeet
              << " needle-depth=" << s.needleDepth << " band=" << s.reflectionBand << " blocks=" << sidesName(s.blocks)
              << " block-gap=" << s.blockGap << " block-width=" << s.blockWidth << " block-height=" << s.blockHeight
              << " steps=" << sidesName(s.steps) << " step-gap=" << s.stepGap << " step-height=" << s.stepHeight
              << " local-tilt=" << s.localTiltDeg << " local-half-length=" << s.localHalfLength
              << " program-phases=" << video.program.size()
              << "; angles in degrees inside the drop against the surface, lengths in pixels, pixel (col, row)"
                 " covers [col, col+1) x [row, row+1), the surface is the line through surface_x, surface_y"
                 " rising surface_tilt degrees to the right\n";
        // Has to precede the rows, as readTruthFile refuses a row before it.
        truth << "# columns = " << truthColumns() << '\n';
    }

    const auto failWriter = [&](const std::string& reason) {
        return discard("cannot open the video writer for " + video.path + ": " + reason);
    };
    // Otherwise every video backend tries the missing directory in turn and logs its own complaint.
    std::error_code ec;
    // A bare file name has an empty parent and means the current directory, so it skips the check.
    const std::filesystem::path parent = std::filesystem::path(video.path).parent_path();
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
        return failWriter("no directory " + parent.string());
    // Reads four characters, so the codec string must have at least that many.
    const int fourcc = cv::VideoWriter::fourcc(video.fourcc[0], video.fourcc[1], video.fourcc[2], video.fourcc[3]);
    cv::VideoWriter writer;
    // OpenCV can report a failure by an exception or by a writer that stays closed; both end in
    // failWriter, which also removes the truth file begun above.
    try {
        // The final `true` announces colour frames, so renderDrop has to deliver colour images of
        // exactly this size.
        writer.open(video.path, cv::CAP_FFMPEG, fourcc, video.fps, cv::Size(s.width, s.height), true);
    } catch (const cv::Exception& e) {
        return failWriter(e.what());
    }
    if (!writer.isOpened()) return failWriter("codec " + video.fourcc + " not available for this file type");
    videoOpened = true;

    cv::Mat image;
    FrameTruth truthOfFrame;
    for (int i = 0; i < video.frames; ++i) {
        // Every frame's scene is valid: checkDropVideo checked the ends of every stretch. A drop held by
        // a needle may still be one that cannot be drawn.
        const DropScene scene = sceneForFrame(video, i);
        if (Status rendered = renderDrop(scene, image); !rendered) {
            // The writer must let go of the file before `discard` deletes it.
            writer.release();
            return discard("frame " + std::to_string(i + 1) + ": " + rendered.reason());
        }
        writer.write(image);
        // Without a truth path the stream was never opened, and the video is written alone.
        if (truth.is_open()) {
            if (Status known = frameTruth(video, i, truthOfFrame); !known) {
                writer.release();
                return discard("frame " + std::to_string(i + 1) + ": " + known.reason());
            }
            truth << formatTruthRow(truthOfFrame) << '\n';
        }
    }
    // Finishes the file; the container is complete only after this.
    writer.release();
    if (truth.is_open()) {
        // Closing flushes the last buffered rows. A stream keeps its error state, so the one test
        // after it also catches a write that failed at an earlier frame, such as on a full disk,
        // and then both files are removed.
        truth.close();
        if (!truth) return discard("cannot write the truth file " + video.truthPath);
    }
    return {};
}

// The angle passes from 70 to 110 degrees in 59 steps of about 0.68, crossing 90 on the way; what
// is not set here keeps its default.
DropVideo sampleVideo() {
    DropVideo video;
    video.frames = 60;
    video.scene.angleDeg = 70.0;
    video.angleEnd = 110.0;
    video.scene.reflection = true;
    video.scene.blurSigma = 1.0;
    video.scene.noiseSigma = 2.0;
    return video;
}

}  // namespace meniskor::synthetic
