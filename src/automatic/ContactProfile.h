#pragma once

#include <limits>
#include <vector>

#include "core/Status.h"

namespace meniskor {

/// The meridian of an axisymmetric liquid surface integrated from its contact line, in pixels: the
/// outline of a sessile drop whether or not it has an apex (a free drop) or meets a needle inside it (a
/// drop held by a needle, drawn out into a neck or pushed into a bulge).
///
/// With h the height above the substrate and r the distance from the drop's axis, the Young–Laplace
/// equation makes the sum of the two principal curvatures fall linearly with the height:
///   κ(h) = c0 − h / ℓc²,
/// c0 the curvature sum at the substrate (the pressure difference over the surface tension) and ℓc the
/// capillary length (infinite without gravity). From the contact line (r = a, h = 0, tangent angle
/// φ = θ, the contact angle) the outline runs inward and upward with the arc length s:
///   dr/ds = −cos φ,  dh/ds = sin φ,  dφ/ds = −(κ(h) − sin φ / r).
/// A spherical cap of radius R (ℓc infinite, c0 = 2/R) is the circle of radius R; the free drop's c0
/// (freeDropCurvature) brings the outline to the axis horizontally, at its apex; a lower c0 (liquid
/// drawn out) meets a needle higher, in a neck; a higher one lower, in a bulge (needleCurvature).

/// One point of a meridian.
struct MeridianPoint {
    /// Distance from the drop's axis, pixels, ≥ 0.
    double r = 0.0;
    /// Height above the substrate, pixels.
    double h = 0.0;
    /// Tangent angle in radians: the direction of travel (away from the contact line) is (−cos φ, sin φ)
    /// in (r, h). The contact angle at the contact line, π/2 where the outline is vertical, 0 where it is
    /// horizontal (a free drop's apex), negative where it runs down towards the axis.
    double phi = 0.0;
    /// Arc length from the contact line, pixels.
    double s = 0.0;
};

/// Why the integration of a meridian ended.
enum class MeridianEnd {
    StopRadius,  ///< r came down to the stop radius (a needle's side)
    Axis,        ///< r reached 0 (an apex when φ is 0 there)
    Turned,      ///< φ left (−π, π): the outline turned over
    Length,      ///< the length limit was reached
    Steps,       ///< the step limit was reached: a contact radius or capillary length far below the
                 ///< outline's size (as a fit may try), whose steps are as small
};

/// What to integrate.
struct MeridianSetup {
    /// Contact angle θ in radians, strictly between 0 and π.
    double contactAngle = 0.0;
    /// Contact radius a, the distance of the contact line from the axis, pixels, > 0.
    double contactRadius = 0.0;
    /// Capillary length ℓc = √(γ / ρg) in pixels, > 0; infinity for no gravity.
    double capillaryLength = std::numeric_limits<double>::infinity();
    /// Curvature sum at the substrate in 1/pixels, finite.
    double c0 = 0.0;
    /// The integration ends where r comes down to this radius in pixels, 0 ≤ stopRadius < contactRadius;
    /// 0 means at the axis.
    double stopRadius = 0.0;
    /// Longest arc length in pixels, > 0; 0 means 100 × contactRadius.
    double maxLength = 0.0;
    /// Longest step, and so the longest chord of the polyline, in pixels, ≥ 0; 0 means the steps the
    /// accuracy needs (at most 0.05 × the contact radius and the capillary length, and a turn of 0.01 rad).
    double maxStep = 0.0;
};

/// An integrated meridian.
struct Meridian {
    /// The outline from the contact line (first) to where the integration ended (last).
    std::vector<MeridianPoint> points;
    /// Why it ended.
    MeridianEnd end = MeridianEnd::Length;
    /// ∫ π r² dh along the outline: the volume of the solid of revolution between the outline and the axis
    /// (up to the last point's height for a drop that meets a needle), cubic pixels.
    double volume = 0.0;
    /// ∫ 2π r ds along the outline: the area of the liquid–air surface, square pixels.
    double area = 0.0;
};

/// Integrates the meridian of `setup` (fourth-order Runge–Kutta in the arc length; the step follows the
/// largest curvature at play and shortens towards the axis; the end at the stop radius is found to the
/// last digits). Points are about 1e-7 of the contact radius accurate (1e-8 for drops that are not drawn
/// into a neck). `out`'s storage is reused: call it again with the same Meridian to avoid allocations.
/// @return a failure naming the first input that is not finite or out of range, with `out` untouched; a
///         failure too where the steps the accuracy needs would be too many (MeridianEnd::Steps, `out`
///         holding the points so far)
Status integrateMeridian(const MeridianSetup& setup, Meridian& out);

/// The c0 of the free sessile drop with contact angle `contactAngle` (radians, (0, π)), contact radius
/// `contactRadius` (px, > 0) and capillary length `capillaryLength` (px, > 0, infinity for no gravity):
/// the c0 at which the meridian reaches the axis horizontally. Without gravity 2 sin θ / a. Solved on the
/// apex radius with the outline integrated from the apex, where it is regular (from the contact line the
/// miss at the axis grows without bound near the answer); about 1e-9 relative, 0.1 to 0.2 ms.
/// @return a failure for inputs out of range, with `c0` untouched
Status freeDropCurvature(double contactAngle, double contactRadius, double capillaryLength, double& c0);

/// A free sessile drop (one that reaches the axis at an apex) and its sizes, in pixels.
struct FreeDrop {
    double apexRadius = 0.0;     ///< radius of curvature at the apex, R0, px
    double bond = 0.0;           ///< Bond number on the apex radius, (R0 / ℓc)², 0 without gravity
    double contactRadius = 0.0;  ///< distance of the contact line from the axis, px
    double height = 0.0;         ///< height of the apex above the substrate, px
    double c0 = 0.0;             ///< curvature sum at the substrate, 2 / R0 + height / ℓc², 1/px
};

/// The free drop with contact angle `contactAngle` (radians, (0, π)), contact radius `contactRadius` (px,
/// > 0) and capillary length `capillaryLength` (px, > 0, infinity for no gravity); its c0 is
/// freeDropCurvature's.
/// @return a failure for inputs out of range, with `out` untouched
Status freeDropOfContactRadius(double contactAngle, double contactRadius, double capillaryLength, FreeDrop& out);

/// The smallest free drop with contact angle `contactAngle` (radians, (0, π)) whose apex stands `height`
/// px (> 0) above the substrate, for capillary length `capillaryLength` (px, > 0, infinity for no
/// gravity). Under gravity a growing drop spreads into a puddle whose height tends to 2 ℓc sin(θ/2),
/// after rising a little above it: a little above that height there are two drops, and none higher.
/// @return a failure for inputs out of range or a height that no drop of this angle reaches, with `out`
///         untouched
Status freeDropOfHeight(double contactAngle, double height, double capillaryLength, FreeDrop& out);

/// The c0 at which the meridian from the contact line (`contactAngle` in radians, `contactRadius` px,
/// `capillaryLength` px as for freeDropCurvature) meets the side of a needle of radius `needleRadius`
/// (px, 0 < needleRadius < contactRadius) at the height `meetHeight` (px, > 0).
/// @return a failure for inputs out of range or a height no outline of that angle reaches there (a neck
///         drawn too high), with `c0` untouched
Status needleCurvature(double contactAngle, double contactRadius, double capillaryLength, double needleRadius,
                       double meetHeight, double& c0);

}  // namespace meniskor
