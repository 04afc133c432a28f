#pragma once

#include <vector>

#include "core/Status.h"

namespace meniskor {

/// One point of a dimensionless sessile-drop profile.
///
/// Lengths are in units of the radius of curvature at the apex, R0. The apex is the origin; x is the
/// distance from the drop's axis, z the depth below the apex (downwards, towards the surface), phi the
/// angle of the outline's tangent against the horizontal, in radians: 0 at the apex, growing along the
/// outline to the contact angle at the surface (pi/2 where the outline is vertical).
struct ProfilePoint {
    double x = 0.0;    ///< radius, R0 units
    double z = 0.0;    ///< depth below the apex, R0 units
    double phi = 0.0;  ///< tangent angle, radians
};

/// The outline of an axisymmetric sessile drop from the Young–Laplace equation.
///
/// In the standard dimensionless form, with the arc length s from the apex:
///   dx/ds = cos phi,  dz/ds = sin phi,  dphi/ds = 2 + Bo z - sin(phi) / x,
/// where the Bond number Bo = rho g R0^2 / gamma weighs gravity against surface tension (Bo = 0 is a
/// spherical cap). The curvature dphi/ds stays positive for a sessile drop, so the profile is
/// integrated with phi as the independent variable (fourth-order Runge–Kutta, fixed steps), which ends
/// it exactly at the contact angle.
class SessileProfile {
public:
    /// Integrates the profile of Bond number `bond` (0 to 1000) from the apex to the tangent angle
    /// `contactAngle` (radians, strictly between 0 and pi), with `stepsPerRadian` steps per radian of
    /// tangent angle (at least 16; the default gives about 1e-10 R0 up to 175 degrees).
    static Status compute(double bond, double contactAngle, SessileProfile& out, int stepsPerRadian = 400);

    double bond() const { return bond_; }
    double contactAngle() const { return contactAngle_; }
    /// The profile from the apex (first) to the contact point (last), equally spaced in phi.
    const std::vector<ProfilePoint>& points() const { return points_; }
    /// Radius of the contact circle, R0 units.
    double contactRadius() const { return points_.back().x; }
    /// Height of the apex above the surface, R0 units.
    double height() const { return points_.back().z; }
    /// Volume of the drop, R0^3 units.
    double volume() const { return volume_; }
    /// Area of the drop's liquid–air surface (the outline turned about the axis), R0^2 units.
    double area() const { return area_; }

    /// The profile at tangent angle `phi` (0 to contactAngle()), interpolated between the integration
    /// points with their derivatives (cubic Hermite), as accurate as the integration.
    ProfilePoint at(double phi) const;

private:
    struct Derivative {
        double dx, dz, dv, da;  // d/dphi of x, z, the volume and the area
    };
    Derivative derivative(double phi, double x, double z) const;

    double bond_ = 0.0;
    double contactAngle_ = 0.0;
    double step_ = 0.0;  // phi between points
    std::vector<ProfilePoint> points_;
    double volume_ = 0.0;
    double area_ = 0.0;
};

}  // namespace meniskor
