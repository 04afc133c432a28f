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
/// [col, col+1) × [row, row+1). The surface is the straight line through the contact line's midpoint
/// (centerX, baseRow), horizontal unless tilted.
///
/// The drop's outline is the axisymmetric sessile-drop profile of the Young–Laplace equation
/// (core/YoungLaplace.h) for the scene's Bond number, scaled so that its contact radius is the
/// half-width (Bond number 0 gives a spherical cap). The drop, the needle, the substrate and the
/// reflection are polygons whose exact area in each pixel sets its grey level (AreaCoverage).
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
    None,    ///< no needle
    Above,   ///< the needle ends above the apex, a gap of DropScene::needleGap away
    Inside,  ///< the needle enters the drop through its apex (its tip is hidden in the drop)
};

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
};

/// Where the drop of a scene lies in the image, in pixels and image coordinates.
struct DropGeometry {
    /// Radius of curvature at the apex, R0, pixels.
    double apexRadius = 0.0;
    /// Height of the apex above the surface, measured along the surface's normal, pixels.
    double height = 0.0;
    /// Largest distance of the outline from the drop's axis, pixels (the half-width for angles up to
    /// 90 degrees, more above).
    double widestHalfWidth = 0.0;
    /// The contact points, where the outline meets the surface: left and right end of the footprint.
    cv::Point2d leftContact, rightContact;
    /// The apex, the top of the drop on its axis.
    cv::Point2d apex;
    /// Unit vector along the surface towards its right end.
    cv::Point2d along;
    /// Unit normal of the surface pointing into the drop (upwards for a level surface: (0, -1)).
    cv::Point2d up;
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

/// A video of a drop whose contact angle, half-width and position change linearly from the first
/// frame (the values in `scene`) to the last frame (the *End fields).
struct DropVideo {
    /// The scene of the first frame; its noiseSeed is used for frame 0 and incremented per frame.
    DropScene scene;
    /// Number of frames, ≥ 0.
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
};

/// The program's sample video as the build makes it (make-drop-video --frames 60 --angle 70
/// --angle-end 110 --reflection --blur 1.0 --noise 2): 640x480, the surface on row 240, 70 to 110 degrees.
/// Its path and truthPath are empty.
DropVideo sampleVideo();

/// Checks the scenes of the first and the last frame and the video fields of `video` (path
/// non-empty, frames ≥ 0, fps, fourcc). Odd frame sizes are refused: the video writer stores even
/// sizes only and would write a frame one pixel smaller than the truth says.
/// @return success, or a one-line reason naming the first field out of range
Status checkDropVideo(const DropVideo& video);

/// True contact angle in degrees of frame `frameIndex0` (counted from 0): linear from scene.angleDeg at
/// frame 0 to angleEnd at frame frames-1; scene.angleDeg when there is only one frame or angleEnd is NaN.
double trueAngleForFrame(const DropVideo& video, int frameIndex0);

/// The scene of frame `frameIndex0`: video.scene with the frame's true angle, half-width and axis
/// (each linear from the first to the last frame) and noise pattern scene.noiseSeed + frameIndex0.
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
    double bond = 0.0;            ///< the drop's Bond number
    double halfWidth = 0.0;       ///< half the contact line
    double height = 0.0;          ///< the apex's height above the surface
};

/// The truth of a scene shown as frame number `frame` (from 1).
/// @return the reason of checkScene for a scene that is not valid, with `out` untouched
Status truthOf(const DropScene& scene, int frame, FrameTruth& out);

/// The names of the truth file's columns, separated by single blanks, as its "# columns = " line
/// lists them.
std::string truthColumns();

/// A line of the truth file for `truth`, without the line end: the fields in the order of
/// truthColumns(), separated by single blanks, numbers with a decimal point in every locale (angles
/// and lengths with 6 decimals).
std::string formatTruthRow(const FrameTruth& truth);

/// Reads a truth file that writeDropVideo wrote: its "#" lines (the first lists the parameters, one
/// of them "# columns = NAMES" names the columns in any order, extra columns are allowed) and one
/// line per frame. Numbers are read with a decimal point whatever the locale.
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
