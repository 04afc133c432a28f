#pragma once

#include <limits>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "core/Status.h"

/// Synthetic side views of a sessile drop with a known contact angle, for tests, benchmarks and the
/// sample video.
///
/// Image coordinates: x grows to the right, y grows downwards; pixel (col, row) covers the square
/// [col, col+1) × [row, row+1). The surface is the straight line through the foot of the drop's axis
/// (centerX, baseRow), horizontal unless tilted.
///
/// The drop's outline is the axisymmetric sessile-drop profile of the Young–Laplace equation
/// (automatic/YoungLaplace.h) for the scene's Bond number, scaled so that its contact radius is the
/// half-width (Bond number 0 gives a spherical cap). A drop held by a needle inside it has no apex: its
/// outline is the meridian integrated from the contact line until it meets the needle
/// (automatic/ContactProfile.h). The drop, the needle, the substrate, the reflection and what stands
/// beside the drop are polygons whose exact area in each pixel sets its grey level (AreaCoverage).
///
/// The grey levels are chosen for a measuring program that converts each frame to grey, equalises its
/// histogram and thresholds at 110 of 255 (dark when the equalised value is at most 110). Equalisation
/// maps a level L to about 255·(share of pixels at or below L), so the threshold falls at the level below
/// which about 43 % of the pixels lie. The substrate below the surface (and the reflection) supplies that
/// share with levels half-way between drop and background, which keeps the drop dark, the background
/// above the surface clean white and the edge where the drop covers about half a pixel — also with noise.
/// This holds as long as the part of the frame below the surface is at least about 45 % of the frame and
/// the visible drop covers at most about 40 % of it, and as long as the light is even and no needle is
/// drawn.
namespace meniskor::synthetic {

/// Where a dispensing needle is drawn: a dark bar along the drop's axis from beyond the top border.
enum class Needle {
    None,     ///< no needle
    Above,    ///< the needle ends above the apex, a gap of DropScene::needleGap away
    Inside,   ///< the needle enters the free drop through its apex (its tip is hidden in the drop)
    Holding,  ///< the needle enters the drop and holds its top: the liquid meets the needle's sides at a
              ///< chosen height (DropScene::needleMeet), the outline is drawn out into a neck or pushed
              ///< into a bulge, and the drop has no apex
};

/// Which sides of the drop something stands on.
enum class Sides { None, Left, Right, Both };

/// A drop resting on a flat surface, seen from the side: backlit (a dark silhouette) unless frontLit.
struct DropScene {
    /// Frame width in pixels, 16 … 8192.
    int width = 640;
    /// Frame height in pixels, 16 … 8192.
    int height = 480;
    /// True contact angle in degrees, strictly between 0 and 180 (measured inside the drop, against
    /// the surface, on both sides).
    double angleDeg = 90.0;
    /// Half the length of the contact line (the drop's footprint) in pixels, > 0.
    double baseHalfWidth = 150.0;
    /// x coordinate of the drop's axis at the surface, pixels (may lie outside the frame); negative
    /// means width / 2.
    double centerX = -1.0;
    /// Row whose top edge is the surface at centerX, 1 … height-1: a level drop occupies y < baseRow.
    int baseRow = 240;
    /// Bond number ρ g R0² / γ of the drop, R0 its radius of curvature at the apex, 0 … 100: 0 is a
    /// spherical cap, larger values flatten the drop under gravity. The scale follows the half-width:
    /// R0 in pixels is baseHalfWidth divided by the profile's dimensionless contact radius.
    double bond = 0.0;
    /// Tilt of the surface in degrees, -45 … 45, positive when its right end is higher. The surface,
    /// the drop, its reflection and the needle are rotated together about (centerX, baseRow), as when
    /// the camera is rolled: the drop stays axisymmetric about the surface's normal.
    double tiltDeg = 0.0;
    /// The substrate is a mirror: the drop's (and the needle's) mirror image is drawn below the
    /// surface at reflectionLevel. Otherwise the substrate is a plain dark block at substrateLevel.
    /// A mirror whose substrateLevel equals backgroundLevel shows the backlight as bright as it is:
    /// only the reflection marks the surface.
    bool reflection = false;
    /// The dispensing needle, drawn at dropLevel.
    Needle needle = Needle::None;
    /// Width of the needle in pixels; 0 means max(3, 0.3 × baseHalfWidth). Less than 2 × baseHalfWidth.
    double needleWidth = 0.0;
    /// Gap between the apex and the tip of a Needle::Above in pixels, along the drop's axis, ≥ 0;
    /// negative means max(3, 0.15 × the drop's height).
    double needleGap = -1.0;
    /// A front-lit transparent drop: only a rim rimWidth wide inside its outline is drawn at dropLevel
    /// (and its mirror image at reflectionLevel); within the rim the drop is as bright as what lies
    /// behind it (backgroundLevel, substrateLevel below the surface). The rim ends rimWidth above the
    /// surface. Not with Needle::Inside.
    bool frontLit = false;
    /// Width of a front-lit drop's dark rim in pixels, measured along the outline's normal, > 0.
    double rimWidth = 3.0;
    /// An empty frame: the drop and its reflection are not drawn (dropGeometry still says where the drop
    /// would be); background, substrate and needle are.
    bool noDrop = false;
    /// Uneven light: every level is scaled down linearly across the frame so that the background's
    /// level falls by this many grey levels from the left border's column to the right border's,
    /// 0 … backgroundLevel (exclusive); 0 means even light.
    double lightGradient = 0.0;
    /// Standard deviation of the Gaussian blur in pixels, ≥ 0; 0 means sharp.
    double blurSigma = 0.0;
    /// Standard deviation of the additive Gaussian grey noise in grey levels, ≥ 0; 0 means none.
    double noiseSigma = 0.0;
    /// Number of the noise pattern; the same number gives the same noise.
    unsigned noiseSeed = 1;
    /// JPEG quality, 1 … 100, at which the frame is compressed and decoded again after the noise, as a
    /// camera or a video codec leaves it; 0 means none.
    int jpegQuality = 0;
    /// Grey level of the drop and the needle, 0 … 255; must be the darkest part.
    double dropLevel = 40.0;
    /// Grey level of the reflection, 0 … 255; between drop and substrate when the reflection is drawn,
    /// unused otherwise.
    double reflectionLevel = 122.0;
    /// Grey level of the substrate below the surface, 0 … 255; above the drop's (and the reflection's)
    /// level, at most the background's.
    double substrateLevel = 148.0;
    /// Grey level of the bright background above the surface, 0 … 255; must be the brightest part.
    double backgroundLevel = 230.0;

    // Drops that are not one free axisymmetric profile.

    /// Contact angle of the right side in degrees, strictly between 0 and 180; NaN means angleDeg (then
    /// angleDeg is the left side's). A free drop with two angles is made of two halves meeting at the apex,
    /// each the free profile of its own angle and the same capillary length, the right half's contact
    /// radius (rightHalfWidth is then not given) chosen so that both reach the same apex height. A drop
    /// held by a needle (Needle::Holding) has each side's outline meet the needle at the same height.
    double rightAngleDeg = std::numeric_limits<double>::quiet_NaN();
    /// Contact radius of the right side of a drop held by a needle (Needle::Holding), pixels, > 0; NaN
    /// means baseHalfWidth (then baseHalfWidth is the left side's). Not given for a free drop.
    double rightHalfWidth = std::numeric_limits<double>::quiet_NaN();
    /// Capillary length √(γ / ρg) in pixels, > 0; 0 means it follows from `bond`: R0 / √bond for the free
    /// drop of angleDeg and baseHalfWidth (infinite for bond 0: no gravity). When given, `bond` must be 0
    /// and the drop's Bond number follows from it. A video whose drop changes keeps its capillary length
    /// only when it is given here.
    double capillaryLength = 0.0;
    /// Needle::Holding: where the liquid meets the needle's sides, as a share of the height at which the
    /// free drop of the same angle, half-width and capillary length crosses the needle's radius (the mean
    /// of both sides'), > 0. 1 is the free drop; below 1 the needle pushes the top down into a bulge,
    /// above 1 it draws the liquid up into a neck (too high and the neck cannot be drawn: renderDrop
    /// says so).
    double needleMeet = 1.0;
    /// Needle::Holding: how far the needle's tip reaches below the height where the liquid meets it,
    /// pixels, ≥ 0 and below that height. The tip is hidden in the drop; only the truth's volume, which
    /// leaves out the needle, depends on it.
    double needleDepth = 0.0;

    // Substrates that are not one flat line.

    /// A glossy dark substrate seen slightly from above: below the surface a band this many pixels high
    /// (0 … 8192; 0 means none) shows the bright backlight (at bandLevel) with the drop's own mirror
    /// image in it (at reflectionLevel, clipped to the band); below the band the substrate's dark front
    /// face (at substrateLevel). The contact line is at the top of the band. Not with `reflection`.
    double reflectionBand = 0.0;
    /// Grey level of the reflection band, 0 … 255, above reflectionLevel; negative means backgroundLevel.
    double bandLevel = -1.0;
    /// Raised blocks beside the drop: dark rectangles (at dropLevel) standing on the substrate, on the
    /// given sides, mirrored by a mirror substrate and in a reflection band like the drop.
    Sides blocks = Sides::None;
    /// Distance along the surface from a contact point to the near side of its block, pixels, ≥ 0; the
    /// block must stand beyond the drop's widest point.
    double blockGap = 20.0;
    /// Width of each block along the surface, pixels, > 0.
    double blockWidth = 40.0;
    /// Height of each block above the substrate it stands on, pixels, > 0.
    double blockHeight = 30.0;
    /// Steps in the substrate: on the given sides, beyond stepGap from the contact point, the substrate
    /// lies stepHeight higher than under the drop (lower when negative): a drop on a raised block has
    /// steps down beside it.
    Sides steps = Sides::None;
    /// Distance along the surface from a contact point to its step's edge, pixels, ≥ 0; the edge must lie
    /// beyond the drop's widest point.
    double stepGap = 30.0;
    /// Height of the substrate beyond the step above the substrate under the drop, pixels, finite,
    /// -8192 … 8192; negative: lower.
    double stepHeight = -15.0;
    /// The drop and the substrate within localHalfLength of its axis are tilted by this many degrees
    /// (positive: the right end higher), -45 … 45, against the rest of the substrate, which stays at
    /// tiltDeg: the two contact points lie at different heights while the surface beside the drop is
    /// level. The truth's surface is the drop's own (tilted by tiltDeg + localTiltDeg).
    double localTiltDeg = 0.0;
    /// Half the length of the tilted piece of substrate along it, pixels, ≥ 0; 0 means the drop's widest
    /// reach on either side plus 20. It must reach beyond the contact points.
    double localHalfLength = 0.0;
};

/// Where the drop of a scene lies in the image, in pixels and image coordinates.
struct DropGeometry {
    /// Radius of curvature at the apex, R0, pixels (of the left half when the halves differ); NaN for a
    /// drop held by a needle, which has no apex.
    double apexRadius = 0.0;
    /// Height of the apex above the surface, measured along the surface's normal, pixels; for a drop held
    /// by a needle the height of its highest point.
    double height = 0.0;
    /// Largest distance of the outline from the drop's axis, pixels (the half-width for angles up to
    /// 90 degrees, more above; the larger of both sides').
    double widestHalfWidth = 0.0;
    /// The contact points, where the outline meets the surface: left and right end of the footprint.
    cv::Point2d leftContact, rightContact;
    /// The apex, the top of the drop on its axis (for a drop held by a needle: on the axis at the height
    /// of its highest point).
    cv::Point2d apex;
    /// Unit vector along the drop's surface towards its right end.
    cv::Point2d along;
    /// Unit normal of the drop's surface pointing into the drop (upwards for a level surface: (0, -1)).
    cv::Point2d up;
    /// Contact radius of each side, pixels: baseHalfWidth, and the right side's own when it differs.
    double leftHalfWidth = 0.0, rightHalfWidth = 0.0;
    /// Contact angle of each side, degrees.
    double leftAngleDeg = 0.0, rightAngleDeg = 0.0;
    /// Bond number on the apex radius of the (left) free drop: the scene's, or the one that follows from
    /// its capillary length; for a drop held by a needle, that of the free drop of its left side.
    double bond = 0.0;
    /// Capillary length in pixels; infinity without gravity.
    double capillaryLength = 0.0;
    /// The liquid's volume in cubic pixels: the solid of revolution of each half, averaged over both
    /// halves when they differ, less the needle's part in it.
    double volume = 0.0;
    /// The liquid–air area in square pixels, the outline turned about the axis (averaged likewise).
    double area = 0.0;
    /// Height above the surface where the liquid meets a holding needle, pixels; NaN otherwise.
    double needleMeet = 0.0;
    /// The needle's width in pixels; 0 without a needle.
    double needleWidth = 0.0;
};

/// Checks that every field of `scene` lies in its documented range.
/// @return success, or a one-line reason naming the first field out of range
Status checkScene(const DropScene& scene);

/// Renders the scene as an anti-aliased 8-bit BGR image (all three channels equal), width × height,
/// into `image`. Each pixel blends the levels of the parts it contains (background, drop, needle,
/// substrate, reflection) by the exact area they cover in it; then the light gradient scales the
/// levels, the image is blurred, the noise added and the frame JPEG-compressed.
/// @return the reason of checkScene, with `image` untouched, for a scene that is not valid
Status renderDrop(const DropScene& scene, cv::Mat& image);

/// Where the scene's drop lies: its profile scaled to the half-width, placed and tilted.
/// @return the reason of checkScene for a scene that is not valid, with `out` untouched
Status dropGeometry(const DropScene& scene, DropGeometry& out);

/// Height of the drop's apex above the surface in pixels (for Bond number 0: baseHalfWidth ·
/// tan(angle / 2)). Not clipped to the frame. NaN for a scene that is not valid.
double dropHeight(const DropScene& scene);

/// Radius in pixels of the spherical cap with the scene's angle and half-width, baseHalfWidth /
/// sin(angle): the drop's outline when its Bond number is 0.
double dropRadius(const DropScene& scene);

/// The grey levels of a backlit silhouette, as the automatic measurement's tests and benchmark draw it:
/// the drop at 25 before a background of 215, standing on one of three substrates.
enum class Backdrop {
    DarkBlock,     ///< a dark block (45)
    Mirror,        ///< a mirror on a substrate darker than the background (165), the reflection at 55
    BrightMirror,  ///< a mirror as bright as the background: only the reflection (45) marks the surface
};

/// Sets the scene's levels (drop, background, substrate, reflection) and its mirror for `backdrop`.
void setBackdrop(DropScene& scene, Backdrop backdrop);

/// The half-width (baseHalfWidth) at which the scene's drop is `widestHalfWidth` pixels wide at its
/// widest: widestHalfWidth itself up to 90 degrees, less above, where the outline bulges beyond the
/// contact line. NaN for a scene that is not valid (its needle aside) or a widestHalfWidth not > 0.
double baseHalfWidthForWidest(const DropScene& scene, double widestHalfWidth);

/// x coordinate of the drop's axis at the surface in pixels (centerX, or width / 2 when centerX is
/// negative).
double dropAxisX(const DropScene& scene);

/// The scene with its frame grown where the drop would not fit in it: the apex 20 or more rows below
/// the top, the surface in the middle (the grey levels rely on the substrate filling about half the
/// frame; baseRow becomes height / 2) and the drop's widest point well inside the columns that a
/// measurement scans (50 from each border). The drop's axis is put in the middle (centerX -1). Frame
/// sizes stay even. Every other field is kept; the frame is at least scene.width × scene.height.
DropScene sceneThatFits(DropScene scene);

/// sceneThatFits for the default scene with `angleDeg` and `baseHalfWidth` in a frame of `usualSize`.
DropScene sceneThatFits(double angleDeg, double baseHalfWidth, cv::Size usualSize);

/// One phase of a volume program: over its frames the contact angles and contact radii move linearly
/// from where the previous phase (or the video's first frame) left them to these values.
struct ProgramPhase {
    /// Number of frames of the phase, ≥ 1; its last frame shows the end values.
    int frames = 1;
    /// Contact angle of the left side at the phase's end, degrees, (0, 180).
    double leftAngleDeg = 90.0;
    /// Contact angle of the right side at the phase's end, degrees, (0, 180); NaN means leftAngleDeg.
    double rightAngleDeg = std::numeric_limits<double>::quiet_NaN();
    /// Contact radius of the left side at the phase's end, pixels, > 0.
    double leftHalfWidth = 150.0;
    /// Contact radius of the right side at the phase's end, pixels, > 0 (a drop held by a needle); NaN
    /// means: as the scene has it (leftHalfWidth, or the free drop's own).
    double rightHalfWidth = std::numeric_limits<double>::quiet_NaN();
};

/// How a contact point moves: advancing (outward, over dry surface), receding (inward) or pinned.
enum class ContactPhase { Unknown, Pinned, Advancing, Receding };

/// A video of a drop whose contact angle, half-width and position change linearly from the first
/// frame (the values in `scene`) to the last frame (the *End fields), or phase by phase along a volume
/// program.
struct DropVideo {
    /// The scene of the first frame; its noiseSeed is used for frame 0 and incremented per frame.
    DropScene scene;
    /// Number of frames, ≥ 0; with a program 1 + the sum of its phases' frames.
    int frames = 30;
    /// Contact angle of the last frame in degrees, (0, 180); NaN means scene.angleDeg (constant angle).
    double angleEnd = std::numeric_limits<double>::quiet_NaN();
    /// Half-width of the last frame in pixels, > 0; NaN means scene.baseHalfWidth.
    double halfWidthEnd = std::numeric_limits<double>::quiet_NaN();
    /// x of the drop's axis in the last frame in pixels (negative: the middle); NaN means the first
    /// frame's.
    double centerXEnd = std::numeric_limits<double>::quiet_NaN();
    /// Frame rate written into the file, frames per second, > 0.
    double fps = 25.0;
    /// Four-character codec code for cv::VideoWriter, e.g. "MJPG".
    std::string fourcc = "MJPG";
    /// Video file to write (the container follows the extension, e.g. .avi); must not be empty.
    std::string path;
    /// Text file receiving the truth of every frame (writeDropVideo); empty means none.
    std::string truthPath;
    /// A volume program: the first frame shows the scene, then each phase's frames follow. Empty means the
    /// linear change above; with a program angleEnd and halfWidthEnd stay NaN (centerXEnd still moves
    /// the axis linearly over the whole video).
    std::vector<ProgramPhase> program;
};

/// The volume program of advancing and receding angles: pinned while the angle rises from the scene's
/// (the receding angle) to `advancingDeg`, advancing at it while both contact radii grow to
/// `wideHalfWidth`, pinned while the angle falls back, receding at the scene's angle while the radii
/// shrink back to the scene's. `frames` (≥ 5) is the video's whole length: the four phases share
/// frames - 1 as evenly as they can.
std::vector<ProgramPhase> advancingRecedingProgram(const DropScene& scene, double advancingDeg, double wideHalfWidth,
                                                   int frames);

/// A drop held by a needle sliding to the right over `frames` frames (≥ 2) in one phase: the left side
/// recedes at the scene's angle and the right advances at its own, both contact points moving `shift`
/// pixels to the right.
std::vector<ProgramPhase> slidingProgram(const DropScene& scene, double shift, int frames);

/// The program's sample video as the build makes it (make-drop-video --frames 60 --angle 70
/// --angle-end 110 --reflection --blur 1.0 --noise 2): 640x480, the surface on row 240, 70 to 110 degrees.
/// Its path and truthPath are empty.
DropVideo sampleVideo();

/// Checks the scenes of the first and the last frame (with a program: of every phase's end) and the
/// video fields of `video` (path non-empty, frames ≥ 0, fps, fourcc). Odd frame sizes are refused: the
/// video writer stores even sizes only and would write a frame one pixel smaller than the truth says.
/// @return success, or a one-line reason naming the first field out of range
Status checkDropVideo(const DropVideo& video);

/// True contact angle in degrees of frame `frameIndex0` (counted from 0): linear from scene.angleDeg at
/// frame 0 to angleEnd at frame frames-1; scene.angleDeg when there is only one frame or angleEnd is NaN.
/// With a program, the left side's angle of the frame.
double trueAngleForFrame(const DropVideo& video, int frameIndex0);

/// The scene of frame `frameIndex0`: video.scene with the frame's true angles, half-widths and axis
/// (each linear from the first to the last frame, or along the program) and noise pattern
/// scene.noiseSeed + frameIndex0.
DropScene sceneForFrame(const DropVideo& video, int frameIndex0);

/// What a perfect measurement of one frame gives. Lengths in pixels, image coordinates, angles in
/// degrees.
struct FrameTruth {
    int frame = 0;                ///< frame number, from 1
    double leftAngleDeg = 0.0;    ///< left contact angle, inside the drop, against the (tilted) surface
    double rightAngleDeg = 0.0;   ///< right contact angle, likewise
    cv::Point2d leftContact;      ///< left end of the contact line (on the surface)
    cv::Point2d rightContact;     ///< right end of the contact line (on the surface)
    cv::Point2d surfacePoint;     ///< a point of the surface line: the contact line's midpoint
    double surfaceTiltDeg = 0.0;  ///< the surface line's rise towards the right, degrees
    double bond = 0.0;            ///< the drop's Bond number (DropGeometry::bond)
    double halfWidth = 0.0;       ///< half the contact line
    double height = 0.0;          ///< the apex's (or the highest point's) height above the surface
    // Added later: NaN (phases Unknown) when a truth file has no such column.
    double base = kUnknown;                           ///< the contact line's length, pixels
    ContactPhase leftPhase = ContactPhase::Unknown;   ///< how the left contact point moves
    ContactPhase rightPhase = ContactPhase::Unknown;  ///< how the right contact point moves
    double volume = kUnknown;           ///< the liquid's volume, cubic pixels (a needle's part not counted)
    double area = kUnknown;             ///< the liquid–air area, square pixels
    double needleWidth = kUnknown;      ///< the needle's width, pixels; 0 without a needle
    double needleMeet = kUnknown;       ///< where the liquid meets a holding needle, pixels above the surface
    double capillaryLength = kUnknown;  ///< pixels; infinity without gravity

    static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
};

/// The truth of a scene shown as frame number `frame` (from 1); both contact points pinned.
/// @return the reason of dropGeometry for a scene that is not valid or cannot be drawn, with `out`
///         untouched
Status truthOf(const DropScene& scene, int frame, FrameTruth& out);

/// The truth of frame `frameIndex0` (counted from 0) of `video`: truthOf its scene, with the phase of
/// each contact point from how it moves (along the surface) in the part of the video the frame belongs
/// to: the whole video, or its program's phase (the first frame: the first phase).
/// @return the reason of dropGeometry for a frame that cannot be drawn, with `out` untouched
Status frameTruth(const DropVideo& video, int frameIndex0, FrameTruth& out);

/// The word of a contact point's phase in the truth file: "pinned", "advancing", "receding", "unknown".
const char* phaseName(ContactPhase phase);

/// The names of the truth file's columns, separated by single blanks, as its "# columns = " line
/// lists them.
std::string truthColumns();

/// A line of the truth file for `truth`, without the line end: the fields in the order of
/// truthColumns(), separated by single blanks, numbers with a decimal point in every locale (angles
/// and lengths with 6 decimals).
std::string formatTruthRow(const FrameTruth& truth);

/// Reads a truth file that writeDropVideo wrote: its "#" lines (the first lists the parameters, one
/// of them "# columns = NAMES" names the columns in any order, extra columns are allowed) and one
/// line per frame. Numbers are read with a decimal point whatever the locale ("nan" and "inf" too). The
/// columns added later (base and after) may be missing, as in older files: NaN, phases Unknown.
/// @return a failure naming the file and the line when the file cannot be read, has no columns line,
///         lacks a column or has a field that is not a number; `rows` is then left empty
Status readTruthFile(const std::string& path, std::vector<FrameTruth>& rows);

/// Renders every frame and writes the video, and the truth file when truthPath is set. The truth file is
/// plain text: a first line starting with "#" that lists the parameters, a line "# columns = ..." naming
/// the columns (truthColumns()), then one line per frame (formatTruthRow) with the frame counted from 1.
/// Nothing half-written is left behind: when a frame cannot be rendered or a file not written, the
/// video and the truth file are removed.
/// @return success, or a one-line reason (invalid parameters, or a file that cannot be opened or written)
Status writeDropVideo(const DropVideo& video);

}  // namespace meniskor::synthetic
