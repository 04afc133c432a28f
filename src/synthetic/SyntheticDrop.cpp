#include "synthetic/SyntheticDrop.h"

#include "core/Numeric.h"

#include "automatic/YoungLaplace.h"
#include "classic/ClassicSettings.h"
#include "core/Text.h"
#include "synthetic/AreaCoverage.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <sstream>

namespace meniskor::synthetic {
namespace {

constexpr int kMinSize = 16;
constexpr int kMaxSize = 8192;
constexpr double kMaxBond = 100.0;
constexpr double kMaxTilt = 45.0;

bool isLevel(double v) { return std::isfinite(v) && v >= 0.0 && v <= 255.0; }

bool isAngle(double deg) { return std::isfinite(deg) && deg > 0.0 && deg < 180.0; }

std::string formatNumber(double v) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << v;
    return out.str();
}

/// The drop's Young–Laplace profile scaled to pixels, in the surface's own frame: r along the surface
/// from the axis, h above the surface.
struct ScaledProfile {
    SessileProfile profile;
    double scale = 0.0;  // R0 in pixels
    double height = 0.0;
    double widest = 0.0;
    /// A profile point in pixels: (r, h) of the right half.
    cv::Point2d local(const ProfilePoint& p) const { return {scale * p.x, height - scale * p.z}; }
};

/// Largest distance between neighbouring profile points in pixels.
double largestStep(const ScaledProfile& shape) {
    const std::vector<ProfilePoint>& points = shape.profile.points();
    double largest = 0.0;
    for (size_t i = 1; i < points.size(); ++i)
        largest = std::max(largest, std::hypot(points[i].x - points[i - 1].x, points[i].z - points[i - 1].z));
    return largest * shape.scale;
}

Status scaledProfile(const DropScene& s, ScaledProfile& out) {
    const double theta = radians(s.angleDeg);
    int steps = 400;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (Status computed = SessileProfile::compute(s.bond, theta, out.profile, steps); !computed) return computed;
        out.scale = s.baseHalfWidth / out.profile.contactRadius();
        // Points at most half a pixel apart put the polygon's chords within 1/(16 R) px of the arc,
        // far below what any measurement resolves.
        const double step = largestStep(out);
        if (step <= 0.5) break;
        steps = static_cast<int>(std::min(1e6, std::ceil(steps * step / 0.5)));
    }
    if (s.bond == 0.0) {
        // The closed forms of the cap, so that a cap's frame size does not hang on the integration's
        // last digits.
        out.height = s.baseHalfWidth * std::tan(theta / 2.0);
        out.widest = s.angleDeg > 90.0 ? s.baseHalfWidth / std::sin(theta) : s.baseHalfWidth;
    } else {
        out.height = out.scale * out.profile.height();
        out.widest = s.baseHalfWidth;
        for (const ProfilePoint& p : out.profile.points()) out.widest = std::max(out.widest, out.scale * p.x);
    }
    return {};
}

/// Maps the surface's own frame (r along the surface, h above it, pixels) to the image.
struct Placement {
    cv::Point2d origin;  // the contact line's midpoint
    cv::Point2d along, up;
    cv::Point2d operator()(double r, double h) const { return origin + r * along + h * up; }
    cv::Point2d operator()(cv::Point2d local) const { return (*this)(local.x, local.y); }
};

Placement placementOf(const DropScene& s) {
    const double tilt = radians(s.tiltDeg);
    // Image y grows downwards: a surface rising to the right runs towards smaller y.
    return {{dropAxisX(s), static_cast<double>(s.baseRow)},
            {std::cos(tilt), -std::sin(tilt)},
            {-std::sin(tilt), -std::cos(tilt)}};
}

double needleWidthOf(const DropScene& s) {
    return s.needleWidth > 0.0 ? s.needleWidth : std::max(3.0, 0.3 * s.baseHalfWidth);
}

/// The tangent angle (radians) at which the profile's radius first reaches `radius` pixels from the
/// apex; the radius grows monotonically up to there, since `radius` is less than the half-width.
double phiAtRadius(const ScaledProfile& shape, double radius) {
    const std::vector<ProfilePoint>& points = shape.profile.points();
    size_t i = 1;
    while (i + 1 < points.size() && shape.scale * points[i].x < radius) ++i;
    double low = points[i - 1].phi, high = points[i].phi;
    for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (low + high);
        (shape.scale * shape.profile.at(mid).x < radius ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

/// The dark parts above the surface in the surface's own frame: the drop, joined by the needle when it
/// enters it, and a separate needle when it ends above the apex. `far` is a height beyond the frame.
/// Without a drop, only the needle: ending above where the apex would be, or at it.
std::vector<std::vector<cv::Point2d>> darkShapes(const DropScene& s, const ScaledProfile& shape, double far) {
    const std::vector<ProfilePoint>& points = shape.profile.points();
    const double halfNeedle = needleWidthOf(s) / 2.0;
    const double gap = s.needleGap >= 0.0 ? s.needleGap : std::max(3.0, 0.15 * shape.height);
    const auto needleTo = [&](double tip) {
        return std::vector<cv::Point2d>{{halfNeedle, tip}, {halfNeedle, far}, {-halfNeedle, far}, {-halfNeedle, tip}};
    };
    if (s.noDrop) {
        if (s.needle == Needle::None) return {};
        return {needleTo(s.needle == Needle::Above ? shape.height + gap : shape.height)};
    }
    std::vector<cv::Point2d> drop;
    drop.reserve(2 * points.size() + 4);
    if (s.needle == Needle::Inside) {
        // The needle's sides cross the outline where its radius is half the needle's width; above
        // there, needle and drop are one dark shape.
        const double phiNeedle = phiAtRadius(shape, halfNeedle);
        const cv::Point2d crossing = shape.local(shape.profile.at(phiNeedle));
        for (size_t i = points.size(); i-- > 0 && points[i].phi > phiNeedle;) drop.push_back(shape.local(points[i]));
        drop.push_back({halfNeedle, crossing.y});
        drop.push_back({halfNeedle, far});
        drop.push_back({-halfNeedle, far});
        drop.push_back({-halfNeedle, crossing.y});
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i].phi > phiNeedle) drop.push_back({-shape.local(points[i]).x, shape.local(points[i]).y});
        return {drop};
    }
    for (size_t i = points.size(); i-- > 0;) drop.push_back(shape.local(points[i]));
    for (size_t i = 1; i < points.size(); ++i) drop.push_back({-shape.local(points[i]).x, shape.local(points[i]).y});
    if (s.needle != Needle::Above) return {drop};
    return {drop, needleTo(shape.height + gap)};
}

/// The bright inside of a front-lit drop in the surface's own frame: the outline moved inwards by the
/// rim's width along its normal, where that lies more than the rim's width above the surface. Empty
/// when the rim fills the drop.
std::vector<cv::Point2d> clearInside(const DropScene& s, const ScaledProfile& shape) {
    std::vector<cv::Point2d> right;
    for (const ProfilePoint& p : shape.profile.points()) {
        const cv::Point2d outline = shape.local(p);
        const cv::Point2d inner(outline.x - s.rimWidth * std::sin(p.phi), outline.y - s.rimWidth * std::cos(p.phi));
        if (inner.x >= 0.0 && inner.y > s.rimWidth) right.push_back(inner);
    }
    if (right.size() < 2) return {};
    std::vector<cv::Point2d> inside = right;
    for (size_t i = right.size(); i-- > 0;) inside.push_back({-right[i].x, right[i].y});
    return inside;
}

std::vector<cv::Point2d> placed(const Placement& place, const std::vector<cv::Point2d>& local, bool mirrored) {
    std::vector<cv::Point2d> out;
    out.reserve(local.size());
    for (const cv::Point2d& p : local) out.push_back(place(p.x, mirrored ? -p.y : p.y));
    return out;
}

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

Status checkScene(const DropScene& s) {
    if (s.width < kMinSize || s.width > kMaxSize || s.height < kMinSize || s.height > kMaxSize)
        return Status::failure("frame size " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                               " is outside " + std::to_string(kMinSize) + " to " + std::to_string(kMaxSize));
    if (!isAngle(s.angleDeg))
        return Status::failure("contact angle " + formatNumber(s.angleDeg) +
                               " is not strictly between 0 and 180 degrees");
    if (!(std::isfinite(s.baseHalfWidth) && s.baseHalfWidth > 0.0))
        return Status::failure("half-width " + formatNumber(s.baseHalfWidth) + " is not positive");
    if (!std::isfinite(s.centerX)) return Status::failure("centre x is not a number");
    if (s.baseRow < 1 || s.baseRow > s.height - 1)
        return Status::failure("base row " + std::to_string(s.baseRow) + " is outside 1 to " +
                               std::to_string(s.height - 1));
    if (!(s.bond >= 0.0 && s.bond <= kMaxBond))
        return Status::failure("Bond number " + formatNumber(s.bond) + " is outside 0 to " + formatNumber(kMaxBond));
    if (!(std::fabs(s.tiltDeg) <= kMaxTilt))
        return Status::failure("tilt " + formatNumber(s.tiltDeg) + " is outside -" + formatNumber(kMaxTilt) + " to " +
                               formatNumber(kMaxTilt) + " degrees");
    if (!(std::isfinite(s.needleWidth) && s.needleWidth >= 0.0))
        return Status::failure("needle width " + formatNumber(s.needleWidth) + " is negative");
    if (!std::isfinite(s.needleGap)) return Status::failure("needle gap is not a number");
    if (!(std::isfinite(s.rimWidth) && s.rimWidth > 0.0))
        return Status::failure("rim width " + formatNumber(s.rimWidth) + " is not positive");
    if (s.frontLit && s.needle == Needle::Inside)
        return Status::failure("a front-lit drop cannot have the needle inside (it would show through)");
    if (s.needle != Needle::None && !(needleWidthOf(s) < 2.0 * s.baseHalfWidth))
        return Status::failure("needle width " + formatNumber(needleWidthOf(s)) +
                               " is not less than the contact line's length " + formatNumber(2.0 * s.baseHalfWidth));
    if (!(std::isfinite(s.blurSigma) && s.blurSigma >= 0.0))
        return Status::failure("blur " + formatNumber(s.blurSigma) + " is negative");
    if (!(std::isfinite(s.noiseSigma) && s.noiseSigma >= 0.0))
        return Status::failure("noise " + formatNumber(s.noiseSigma) + " is negative");
    if (s.jpegQuality < 0 || s.jpegQuality > 100)
        return Status::failure("JPEG quality " + std::to_string(s.jpegQuality) + " is outside 0 to 100");
    if (!isLevel(s.dropLevel) || !isLevel(s.reflectionLevel) || !isLevel(s.substrateLevel) ||
        !isLevel(s.backgroundLevel))
        return Status::failure("grey levels must lie in 0 to 255");
    if (s.reflection && !(s.dropLevel < s.reflectionLevel && s.reflectionLevel < s.substrateLevel &&
                          s.substrateLevel <= s.backgroundLevel))
        return Status::failure(
            "grey levels must rise from drop to reflection to substrate, which is at most the background");
    if (!(s.dropLevel < s.substrateLevel && s.substrateLevel <= s.backgroundLevel))
        return Status::failure("grey levels must rise from drop to substrate, which is at most the background");
    if (!(s.lightGradient >= 0.0 && s.lightGradient < s.backgroundLevel))
        return Status::failure("light gradient " + formatNumber(s.lightGradient) +
                               " is outside 0 to the background level " + formatNumber(s.backgroundLevel) +
                               " (exclusive)");
    return {};
}

double dropRadius(const DropScene& scene) { return scene.baseHalfWidth / std::sin(radians(scene.angleDeg)); }

double dropHeight(const DropScene& scene) {
    DropGeometry geometry;
    return dropGeometry(scene, geometry) ? geometry.height : std::numeric_limits<double>::quiet_NaN();
}

void setBackdrop(DropScene& scene, Backdrop backdrop) {
    scene.backgroundLevel = 215;
    scene.dropLevel = 25;
    scene.reflection = backdrop != Backdrop::DarkBlock;
    scene.substrateLevel = backdrop == Backdrop::DarkBlock ? 45 : backdrop == Backdrop::Mirror ? 165 : 215;
    scene.reflectionLevel = backdrop == Backdrop::Mirror ? 55 : 45;
}

double baseHalfWidthForWidest(const DropScene& scene, double widestHalfWidth) {
    DropScene bare = scene;
    bare.needle = Needle::None;
    DropGeometry geometry;
    if (!(widestHalfWidth > 0.0) || !dropGeometry(bare, geometry)) return std::numeric_limits<double>::quiet_NaN();
    // The profile is scaled to the half-width: its widest point scales with it.
    return scene.baseHalfWidth * widestHalfWidth / geometry.widestHalfWidth;
}

double dropAxisX(const DropScene& scene) { return scene.centerX < 0.0 ? scene.width / 2.0 : scene.centerX; }

Status dropGeometry(const DropScene& scene, DropGeometry& out) {
    if (Status valid = checkScene(scene); !valid) return valid;
    ScaledProfile shape;
    if (Status computed = scaledProfile(scene, shape); !computed) return computed;
    const Placement place = placementOf(scene);
    DropGeometry g;
    g.apexRadius = shape.scale;
    g.height = shape.height;
    g.widestHalfWidth = shape.widest;
    g.leftContact = place(-scene.baseHalfWidth, 0.0);
    g.rightContact = place(scene.baseHalfWidth, 0.0);
    g.apex = place(0.0, shape.height);
    g.along = place.along;
    g.up = place.up;
    out = g;
    return {};
}

Status renderDrop(const DropScene& scene, cv::Mat& image) {
    if (Status valid = checkScene(scene); !valid) return valid;
    ScaledProfile shape;
    if (Status computed = scaledProfile(scene, shape); !computed) return computed;

    const Placement place = placementOf(scene);
    // Far enough from the contact line's midpoint to lie beyond every border.
    const double far =
        shape.height + 2.0 * (scene.width + scene.height) + std::fabs(place.origin.x) + std::fabs(place.origin.y);
    AreaCoverage levels(scene.width, scene.height);
    // Each part adds its level's difference to the part it lies in: the substrate to the background,
    // the dark parts to the background above the surface, their reflection to the substrate below.
    levels.addPolygon(placed(place, {{-far, 0.0}, {far, 0.0}, {far, -2.0 * far}, {-far, -2.0 * far}}, false),
                      scene.substrateLevel - scene.backgroundLevel);
    for (const std::vector<cv::Point2d>& dark : darkShapes(scene, shape, far)) {
        levels.addPolygon(placed(place, dark, false), scene.dropLevel - scene.backgroundLevel);
        if (scene.reflection)
            levels.addPolygon(placed(place, dark, true), scene.reflectionLevel - scene.substrateLevel);
    }
    if (scene.frontLit && !scene.noDrop) {
        // The clear inside gives back what the dark drop took there.
        const std::vector<cv::Point2d> inside = clearInside(scene, shape);
        if (!inside.empty()) {
            levels.addPolygon(placed(place, inside, false), scene.backgroundLevel - scene.dropLevel);
            if (scene.reflection)
                levels.addPolygon(placed(place, inside, true), scene.substrateLevel - scene.reflectionLevel);
        }
    }
    cv::Mat grey = levels.image(scene.backgroundLevel);

    if (scene.lightGradient > 0.0) {
        // The light behind the scene dims towards the right: every level is scaled by the same factor
        // in a column, so the background falls by lightGradient from the first column to the last.
        cv::Mat factor(1, scene.width, CV_32F);
        for (int x = 0; x < scene.width; ++x)
            factor.at<float>(x) =
                static_cast<float>(1.0 - scene.lightGradient / scene.backgroundLevel * x / (scene.width - 1));
        for (int y = 0; y < scene.height; ++y) {
            cv::Mat row = grey.row(y);
            cv::multiply(row, factor, row);
        }
    }
    if (scene.blurSigma > 0.0)
        cv::GaussianBlur(grey, grey, cv::Size(0, 0), scene.blurSigma, scene.blurSigma, cv::BORDER_REPLICATE);
    if (scene.noiseSigma > 0.0) {
        cv::Mat noise(grey.size(), CV_32F);
        cv::RNG rng(scene.noiseSeed);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, scene.noiseSigma);
        grey += noise;
    }

    cv::Mat grey8;
    grey.convertTo(grey8, CV_8U);
    if (scene.jpegQuality > 0) {
        std::vector<uchar> bytes;
        cv::imencode(".jpg", grey8, bytes, {cv::IMWRITE_JPEG_QUALITY, scene.jpegQuality});
        grey8 = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
    }
    cv::cvtColor(grey8, image, cv::COLOR_GRAY2BGR);
    return {};
}

Status checkDropVideo(const DropVideo& video) {
    if (Status valid = checkScene(video.scene); !valid) return valid;
    if (video.frames < 0) return Status::failure("frame count " + std::to_string(video.frames) + " is negative");
    if (!std::isnan(video.angleEnd) && !isAngle(video.angleEnd))
        return Status::failure("end angle " + formatNumber(video.angleEnd) +
                               " is not strictly between 0 and 180 degrees");
    if (!std::isnan(video.halfWidthEnd) && !(std::isfinite(video.halfWidthEnd) && video.halfWidthEnd > 0.0))
        return Status::failure("end half-width " + formatNumber(video.halfWidthEnd) + " is not positive");
    if (!std::isnan(video.centerXEnd) && !std::isfinite(video.centerXEnd))
        return Status::failure("end centre x is not a number");
    // Every value changes linearly, so the frames between two valid ends are valid too.
    if (video.frames > 1) {
        if (Status last = checkScene(sceneForFrame(video, video.frames - 1)); !last)
            return Status::failure("last frame: " + last.reason());
    }
    for (const auto& [name, size] : {std::pair{"width", video.scene.width}, std::pair{"height", video.scene.height}})
        if (size % 2 != 0)
            return Status::failure(std::string("frame ") + name + " " + std::to_string(size) +
                                   " is odd: the video writer stores even sizes only (it would write " +
                                   std::to_string(size - 1) + "); give an even " + name);
    if (!(std::isfinite(video.fps) && video.fps > 0.0))
        return Status::failure("frame rate " + formatNumber(video.fps) + " is not positive");
    if (video.fourcc.size() != 4) return Status::failure("codec \"" + video.fourcc + "\" is not four characters");
    if (video.path.empty()) return Status::failure("no output file given");
    return {};
}

namespace {

/// The value of frame `frameIndex0` of `frames` on the line from `first` (frame 0) to `last` (the last
/// frame); `first` when `last` is NaN or there is only one frame.
double linear(double first, double last, const DropVideo& video, int frameIndex0) {
    if (std::isnan(last) || video.frames <= 1) return first;
    return first + (last - first) * frameIndex0 / (video.frames - 1);
}

}  // namespace

double trueAngleForFrame(const DropVideo& video, int frameIndex0) {
    return linear(video.scene.angleDeg, video.angleEnd, video, frameIndex0);
}

DropScene sceneForFrame(const DropVideo& video, int frameIndex0) {
    DropScene scene = video.scene;
    scene.angleDeg = trueAngleForFrame(video, frameIndex0);
    scene.baseHalfWidth = linear(video.scene.baseHalfWidth, video.halfWidthEnd, video, frameIndex0);
    if (!std::isnan(video.centerXEnd)) {
        DropScene last = video.scene;
        last.centerX = video.centerXEnd;
        scene.centerX = linear(dropAxisX(video.scene), dropAxisX(last), video, frameIndex0);
    }
    scene.noiseSeed = video.scene.noiseSeed + static_cast<unsigned>(frameIndex0);
    return scene;
}

Status truthOf(const DropScene& scene, int frame, FrameTruth& out) {
    DropGeometry geometry;
    if (Status placed = dropGeometry(scene, geometry); !placed) return placed;
    FrameTruth t;
    t.frame = frame;
    // The drop is axisymmetric about the surface's normal: both angles are the scene's.
    t.leftAngleDeg = t.rightAngleDeg = scene.angleDeg;
    t.leftContact = geometry.leftContact;
    t.rightContact = geometry.rightContact;
    t.surfacePoint = 0.5 * (geometry.leftContact + geometry.rightContact);
    t.surfaceTiltDeg = scene.tiltDeg;
    t.bond = scene.bond;
    t.halfWidth = scene.baseHalfWidth;
    t.height = geometry.height;
    out = t;
    return {};
}

namespace {

/// The truth file's columns: name and where the value lives in a FrameTruth.
struct TruthColumn {
    const char* name;
    double FrameTruth::*value;
    double cv::Point2d::*coordinate;  // for a point; null for a plain value
    cv::Point2d FrameTruth::*point;
};

const TruthColumn kTruthColumns[] = {
    {"left_angle", &FrameTruth::leftAngleDeg, nullptr, nullptr},
    {"right_angle", &FrameTruth::rightAngleDeg, nullptr, nullptr},
    {"left_x", nullptr, &cv::Point2d::x, &FrameTruth::leftContact},
    {"left_y", nullptr, &cv::Point2d::y, &FrameTruth::leftContact},
    {"right_x", nullptr, &cv::Point2d::x, &FrameTruth::rightContact},
    {"right_y", nullptr, &cv::Point2d::y, &FrameTruth::rightContact},
    {"surface_x", nullptr, &cv::Point2d::x, &FrameTruth::surfacePoint},
    {"surface_y", nullptr, &cv::Point2d::y, &FrameTruth::surfacePoint},
    {"surface_tilt", &FrameTruth::surfaceTiltDeg, nullptr, nullptr},
    {"bond", &FrameTruth::bond, nullptr, nullptr},
    {"half_width", &FrameTruth::halfWidth, nullptr, nullptr},
    {"height", &FrameTruth::height, nullptr, nullptr},
};

double& fieldOf(FrameTruth& truth, const TruthColumn& column) {
    return column.value ? truth.*column.value : truth.*column.point.*column.coordinate;
}

}  // namespace

std::string truthColumns() {
    std::string names = "frame";
    for (const TruthColumn& column : kTruthColumns) names += std::string(" ") + column.name;
    return names;
}

std::string formatTruthRow(const FrameTruth& truth) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed;
    out.precision(6);
    out << truth.frame;
    FrameTruth copy = truth;
    for (const TruthColumn& column : kTruthColumns) out << ' ' << fieldOf(copy, column);
    return out.str();
}

Status readTruthFile(const std::string& path, std::vector<FrameTruth>& rows) {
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
        if (line.rfind(columnsMark, 0) == 0) {
            std::istringstream fields(line.substr(columnsMark.size()));
            names.clear();
            for (std::string name; fields >> name;) names.push_back(name);
            for (const std::string& needed : [] {
                     std::vector<std::string> all{"frame"};
                     for (const TruthColumn& column : kTruthColumns) all.push_back(column.name);
                     return all;
                 }())
                if (std::find(names.begin(), names.end(), needed) == names.end())
                    return Status::failure(where + ": no column " + needed);
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        if (names.empty()) return Status::failure(where + ": a row before the \"# columns = \" line");
        std::istringstream fields(line);
        std::vector<std::string> values;
        for (std::string value; fields >> value;) values.push_back(value);
        if (values.size() != names.size())
            return Status::failure(where + ": " + std::to_string(values.size()) + " fields instead of " +
                                   std::to_string(names.size()));
        FrameTruth truth;
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == "frame") {
                long long frame = 0;
                if (!parseLong(values[i], &frame) || frame < 0 || frame > INT_MAX)
                    return Status::failure(where + ": frame \"" + values[i] + "\" is not a frame number");
                truth.frame = static_cast<int>(frame);
                continue;
            }
            const auto column = std::find_if(std::begin(kTruthColumns), std::end(kTruthColumns),
                                             [&](const TruthColumn& c) { return names[i] == c.name; });
            if (column == std::end(kTruthColumns)) continue;
            if (!parseDouble(values[i], &fieldOf(truth, *column)))
                return Status::failure(where + ": " + names[i] + " \"" + values[i] + "\" is not a number");
        }
        read.push_back(truth);
    }
    if (names.empty()) return Status::failure("no \"# columns = \" line in the truth file " + path);
    rows = std::move(read);
    return {};
}

namespace {

const char* needleName(Needle needle) {
    switch (needle) {
        case Needle::None: return "none";
        case Needle::Above: return "above";
        case Needle::Inside: return "inside";
    }
    return "none";
}

}  // namespace

Status writeDropVideo(const DropVideo& video) {
    if (Status valid = checkDropVideo(video); !valid) return valid;
    const DropScene& s = video.scene;
    const DropScene last = sceneForFrame(video, std::max(0, video.frames - 1));

    // Whatever fails after a file is opened removes what was written of it.
    std::ofstream truth;
    bool videoOpened = false;
    const auto discard = [&](const std::string& reason) {
        std::error_code ignored;
        if (!video.truthPath.empty()) {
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
        truth << "# make-drop-video: frames=" << video.frames << " width=" << s.width << " height=" << s.height
              << " angle=" << s.angleDeg << " angle-end=" << last.angleDeg << " half-width=" << s.baseHalfWidth
              << " half-width-end=" << last.baseHalfWidth << " base-row=" << s.baseRow << " center-x=" << dropAxisX(s)
              << " center-x-end=" << dropAxisX(last) << " bond=" << s.bond << " tilt=" << s.tiltDeg
              << " substrate=" << (s.reflection ? "mirror" : "dark") << " needle=" << needleName(s.needle)
              << " needle-width=" << s.needleWidth << " light-gradient=" << s.lightGradient << " blur=" << s.blurSigma
              << " noise=" << s.noiseSigma << " noise-pattern=" << s.noiseSeed << " fps=" << video.fps
              << " codec=" << video.fourcc
              << "; angles in degrees inside the drop against the surface, lengths in pixels, pixel (col, row)"
                 " covers [col, col+1) x [row, row+1), the surface is the line through surface_x, surface_y"
                 " rising surface_tilt degrees to the right\n";
        truth << "# columns = " << truthColumns() << '\n';
    }

    const auto failWriter = [&](const std::string& reason) {
        return discard("cannot open the video writer for " + video.path + ": " + reason);
    };
    // Otherwise every video backend tries the missing directory in turn and logs its own complaint.
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(video.path).parent_path();
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
        return failWriter("no directory " + parent.string());
    const int fourcc = cv::VideoWriter::fourcc(video.fourcc[0], video.fourcc[1], video.fourcc[2], video.fourcc[3]);
    cv::VideoWriter writer;
    try {
        writer.open(video.path, cv::CAP_FFMPEG, fourcc, video.fps, cv::Size(s.width, s.height), true);
    } catch (const cv::Exception& e) {
        return failWriter(e.what());
    }
    if (!writer.isOpened()) return failWriter("codec " + video.fourcc + " not available for this file type");
    videoOpened = true;

    cv::Mat image;
    FrameTruth frameTruth;
    for (int i = 0; i < video.frames; ++i) {
        // Every frame's scene is valid: checkDropVideo checked the first and the last.
        const DropScene scene = sceneForFrame(video, i);
        if (Status rendered = renderDrop(scene, image); !rendered) {
            writer.release();
            return discard("frame " + std::to_string(i + 1) + ": " + rendered.reason());
        }
        writer.write(image);
        if (truth.is_open()) {
            if (Status known = truthOf(scene, i + 1, frameTruth); !known) {
                writer.release();
                return discard("frame " + std::to_string(i + 1) + ": " + known.reason());
            }
            truth << formatTruthRow(frameTruth) << '\n';
        }
    }
    writer.release();
    if (truth.is_open()) {
        truth.close();
        if (!truth) return discard("cannot write the truth file " + video.truthPath);
    }
    return {};
}

DropScene sceneThatFits(DropScene scene) {
    const auto roundUp = [](double v, int multiple) { return static_cast<int>(std::ceil(v / multiple)) * multiple; };
    scene.centerX = -1.0;
    ScaledProfile shape;
    if (!checkScene(scene) || !scaledProfile(scene, shape)) return scene;
    // How far the drop reaches above the surface's middle and to either side of the axis.
    double above = shape.height, aside = shape.widest;
    if (scene.tiltDeg != 0.0) {
        const Placement place = placementOf(scene);
        above = aside = 0.0;
        DropScene dropAlone = scene;
        dropAlone.needle = Needle::None;
        for (const std::vector<cv::Point2d>& dark : darkShapes(dropAlone, shape, shape.height))
            for (const cv::Point2d& p : placed(place, dark, false)) {
                above = std::max(above, place.origin.y - p.y);
                aside = std::max(aside, std::fabs(p.x - place.origin.x));
            }
    }
    const int usualHeight = scene.height + scene.height % 2, usualWidth = scene.width + scene.width % 2;
    scene.baseRow = std::max(usualHeight / 2, roundUp(above + 20.0, 8));
    scene.height = std::max(usualHeight, 2 * scene.baseRow);
    scene.width = std::max(usualWidth, roundUp(2.5 * aside + 2 * kScanMargin, 16));
    return scene;
}

DropScene sceneThatFits(double angleDeg, double baseHalfWidth, cv::Size usualSize) {
    DropScene scene;
    scene.angleDeg = angleDeg;
    scene.baseHalfWidth = baseHalfWidth;
    scene.width = usualSize.width;
    scene.height = usualSize.height;
    scene.baseRow = usualSize.height / 2;
    return sceneThatFits(scene);
}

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
