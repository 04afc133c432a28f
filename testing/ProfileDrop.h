#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "core/Status.h"

/// Side views of sessile drops whose outline is a Young–Laplace profile (any Bond number), on a dark or a
/// mirror substrate, optionally tilted, unevenly lit, with a needle, blurred, noisy and JPEG-compressed:
/// the test and development images of the automatic measurement, with their exact truth.
///
/// Image coordinates: x grows to the right, y downwards; pixel (col, row) covers [col, col+1) × [row,
/// row+1), so the point (x, y) lies in pixel (floor x, floor y). Every part is drawn with its covered
/// area (8 × 8 samples per pixel at the edges), then blurred, then noise is added.
namespace meniskor::profiledrop {

/// What lies below the surface.
enum class Substrate {
    Dark,    ///< an opaque dark block: its edge is the surface line
    Mirror,  ///< a glossy surface: a lighter substrate with the drop's reflection below the surface
    Bright,  ///< an opaque substrate a little darker than the background, no reflection
};

/// One frame.
struct Scene {
    int width = 1280;        ///< pixels, 32 to 8192
    int height = 720;        ///< pixels, 32 to 8192
    double angleDeg = 90.0;  ///< true contact angle, degrees, 1 to 179
    double bond = 0.0;       ///< Bond number on the apex radius, 0 to 50
    /// The drop's widest half-width (the equator above 90 degrees, the contact radius below), pixels, > 1.
    double halfWidth = 200.0;
    /// The middle of the contact line, pixels; negative x means width / 2, negative y 0.62 · height.
    cv::Point2d contact{-1.0, -1.0};
    /// Tilt of the whole scene (surface and drop) about `contact`, degrees, -20 to 20; positive raises the
    /// right end.
    double tiltDeg = 0.0;
    Substrate substrate = Substrate::Dark;
    double backgroundLevel = 215.0;  ///< grey level above the surface at the frame's centre
    double dropLevel = 25.0;         ///< grey level of the drop (and of the needle)
    double substrateLevel = 45.0;    ///< grey level of the substrate (Dark: the block; Mirror and Bright: the surface)
    double reflectionLevel = 60.0;   ///< grey level of the reflection (Mirror only)
    /// Light gradient: the background falls linearly from (1 + gradient/2) × level at the left border to
    /// (1 - gradient/2) × level at the right, 0 to 1.
    double gradient = 0.0;
    /// A needle from the top border down to `needleDepth` above the apex (negative: into the drop),
    /// `needleWidth` pixels wide, centred `needleOffset` pixels right of the drop's axis.
    bool needle = false;
    double needleWidth = 30.0;
    double needleDepth = 40.0;
    double needleOffset = 0.0;
    /// A front-lit transparent drop: the drop is as bright as the background inside, with a dark rim of
    /// `rimWidth` pixels along its outline only.
    bool transparent = false;
    double rimWidth = 3.0;
    /// An empty frame: background and substrate only.
    bool noDrop = false;
    double blurSigma = 0.0;   ///< Gaussian blur, pixels, >= 0
    double noiseSigma = 0.0;  ///< additive Gaussian noise, grey levels, >= 0
    int jpegQuality = 0;      ///< JPEG compression quality 1 to 100; 0 means none
    unsigned seed = 1;        ///< noise pattern
};

/// The truth of a rendered frame.
struct Truth {
    double apexRadius = 0.0;   ///< R0, pixels
    cv::Point2d apex;          ///< image coordinates
    cv::Point2d leftContact;   ///< image coordinates
    cv::Point2d rightContact;  ///< image coordinates
    double dropHeight = 0.0;   ///< apex above the surface, pixels
};

/// Renders the scene into `bgr` (CV_8UC3, three equal channels) and its truth into `truth`.
/// @return a failure naming the field for a scene outside the documented ranges
Status render(const Scene& scene, cv::Mat& bgr, Truth* truth = nullptr);

}  // namespace meniskor::profiledrop
