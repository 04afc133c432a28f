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
/// [col, col+1) × [row, row+1). The surface is the horizontal line y = baseRow.
///
/// The grey levels are chosen for a measuring program that converts each frame to grey, equalises its
/// histogram and thresholds at 110 of 255 (dark when the equalised value is at most 110). Equalisation
/// maps a level L to about 255·(share of pixels at or below L), so the threshold falls at the level below
/// which about 43 % of the pixels lie. The substrate below the surface (and the reflection) supplies that
/// share with levels half-way between drop and background, which keeps the drop dark, the background
/// above the surface clean white and the edge where the drop covers about half a pixel — also with noise.
/// This holds as long as the part of the frame below the surface is at least about 45 % of the frame and
/// the visible drop covers at most about 40 % of it.
namespace meniskor::synthetic {

/// A backlit drop resting on a flat horizontal surface, seen from the side.
struct DropScene {
    /// Frame width in pixels, 16 … 8192.
    int width = 640;
    /// Frame height in pixels, 16 … 8192.
    int height = 480;
    /// True contact angle in degrees, strictly between 0 and 180.
    double angleDeg = 90.0;
    /// Half the length of the contact line (the drop's footprint) in pixels, > 0.
    double baseHalfWidth = 150.0;
    /// x coordinate of the drop's axis in pixels (may lie outside the frame); negative means width / 2.
    double centerX = -1.0;
    /// Row whose top edge is the surface, 1 … height-1: the drop occupies y < baseRow.
    int baseRow = 240;
    /// Draw the drop's mirror image below the surface (a glossy substrate).
    bool reflection = false;
    /// Standard deviation of the Gaussian blur in pixels, ≥ 0; 0 means sharp.
    double blurSigma = 0.0;
    /// Standard deviation of the additive Gaussian grey noise in grey levels, ≥ 0; 0 means none.
    double noiseSigma = 0.0;
    /// Number of the noise pattern; the same number gives the same noise.
    unsigned noiseSeed = 1;
    /// Grey level of the drop, 0 … 255; must be the darkest part.
    double dropLevel = 40.0;
    /// Grey level of the reflection, 0 … 255; between drop and substrate.
    double reflectionLevel = 122.0;
    /// Grey level of the substrate below the surface, 0 … 255; between reflection and background.
    double substrateLevel = 148.0;
    /// Grey level of the bright background above the surface, 0 … 255; must be the brightest part.
    double backgroundLevel = 230.0;
};

/// Checks that every field of `scene` lies in its documented range.
/// @return true when valid; otherwise false, with a one-line reason in `*error` when error is not null.
bool checkScene(const DropScene& scene, std::string* error = nullptr);

/// Renders the scene as an anti-aliased 8-bit BGR image (all three channels equal), width × height,
/// into `image`. Each pixel blends the levels of the parts it contains by their covered area (exact
/// across the row, 64 sub-rows down the row), then the image is blurred and the noise added.
/// @return the reason of checkScene, with `image` untouched, for a scene that is not valid
Status renderDrop(const DropScene& scene, cv::Mat& image);

/// Height of the drop's apex above the surface in pixels: baseHalfWidth · tan(angle / 2). Not clipped
/// to the frame.
double dropHeight(const DropScene& scene);

/// Radius of the drop's circular outline in pixels: baseHalfWidth / sin(angle).
double dropRadius(const DropScene& scene);

/// x coordinate of the drop's axis in pixels (centerX, or width / 2 when centerX is negative).
double dropAxisX(const DropScene& scene);

/// A scene of a drop with `angleDeg` and `baseHalfWidth` in a frame of `usualSize`, or in a frame
/// grown so that the drop fits: the apex 20 or more rows below the top, the surface in the middle (the
/// grey levels rely on the substrate filling about half the frame) and the drop's widest point well
/// inside the columns that a measurement scans (50 from each border).
DropScene sceneThatFits(double angleDeg, double baseHalfWidth, cv::Size usualSize);

/// A video of a drop whose contact angle changes linearly from scene.angleDeg in the first frame to
/// angleEnd in the last frame.
struct DropVideo {
    /// The scene of the first frame; its noiseSeed is used for frame 0 and incremented per frame.
    DropScene scene;
    /// Number of frames, ≥ 0.
    int frames = 30;
    /// Contact angle of the last frame in degrees, (0, 180); NaN means scene.angleDeg (constant angle).
    double angleEnd = std::numeric_limits<double>::quiet_NaN();
    /// Frame rate written into the file, frames per second, > 0.
    double fps = 25.0;
    /// Four-character codec code for cv::VideoWriter, e.g. "MJPG".
    std::string fourcc = "MJPG";
    /// Video file to write (the container follows the extension, e.g. .avi); must not be empty.
    std::string path;
    /// Text file receiving the true angle of every frame; empty means none.
    std::string truthPath;
};

/// The program's sample video as the build makes it (make-drop-video --frames 60 --angle 70
/// --angle-end 110 --reflection --blur 1.0 --noise 2): 640x480, the surface on row 240, 70 to 110 degrees.
/// Its path and truthPath are empty.
DropVideo sampleVideo();

/// Checks the scene and the video fields of `video` (path non-empty, frames ≥ 0, end angle, fps, fourcc).
/// @return true when valid; otherwise false, with a one-line reason in `*error` when error is not null.
bool checkDropVideo(const DropVideo& video, std::string* error = nullptr);

/// True contact angle in degrees of frame `frameIndex0` (counted from 0): linear from scene.angleDeg at
/// frame 0 to angleEnd at frame frames-1; scene.angleDeg when there is only one frame or angleEnd is NaN.
double trueAngleForFrame(const DropVideo& video, int frameIndex0);

/// The scene of frame `frameIndex0`: video.scene with the frame's true angle and noise pattern
/// scene.noiseSeed + frameIndex0.
DropScene sceneForFrame(const DropVideo& video, int frameIndex0);

/// Renders every frame and writes the video, and the truth file when truthPath is set. The truth file is
/// plain text: a first line starting with "#" that lists the parameters, then one line per frame
/// "FRAME ANGLE" with FRAME counted from 1 and ANGLE in degrees with 6 decimals (always a decimal point).
/// @return true on success; otherwise false, with a one-line reason in `*error` when error is not null
///         (invalid parameters, or a file that cannot be opened or written).
bool writeDropVideo(const DropVideo& video, std::string* error = nullptr);

/// Outcome of parseDropVideoArgs.
enum class ParseOutcome {
    Run,    ///< The parameters are complete and valid: write the video.
    Help,   ///< --help was given: print dropVideoUsage() and stop successfully.
    Error,  ///< Invalid command line: print the message and stop with status 2.
};

/// Parses the make-drop-video command line (without the program name) into `*video`. Options take their
/// value as the next argument or after "=": --width, --height, --frames, --angle, --angle-end,
/// --half-width, --base-row (default height / 2), --center-x, --reflection (no value), --blur, --noise,
/// --noise-pattern, --fps, --codec, --output (required), --truth, --help. Numbers use a decimal point in every
/// locale.
/// @return the outcome; on Error `*error` holds a one-line message.
ParseOutcome parseDropVideoArgs(const std::vector<std::string>& args, DropVideo* video, std::string* error);

/// The usage text of make-drop-video, several lines ending in a newline.
std::string dropVideoUsage();

}  // namespace meniskor::synthetic
