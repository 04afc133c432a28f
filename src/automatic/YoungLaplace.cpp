/*
 * Integrates a sessile drop's outline from the apex to the contact angle and evaluates it at
 * angles in between. compute() checks its input, then steps x, z, volume and area together in
 * equal steps of phi, storing the outline's points. at() picks the two stored points around an
 * angle and joins them by a cubic. Both take their slopes from derivative(), which needs the Bond
 * number set beforehand.
 */
#include "automatic/YoungLaplace.h"

#include "core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace meniskor {

SessileProfile::Derivative SessileProfile::derivative(double phi, double x, double z) const {
    // The curvature of the outline, dphi/ds; at the apex sin(phi)/x tends to dphi/ds itself, which
    // gives (2 + Bo z) / 2.
    const double sinPhi = std::sin(phi);
    // The switch near the axis avoids 0/0 at the first point. For a Bond number of 0 the outline
    // is a unit circle, x = sin(phi), and both branches give a curvature of 1.
    const double curvature = x > 1e-12 ? 2.0 + bond_ * z - sinPhi / x : 1.0 + 0.5 * bond_ * z;
    const double ds = 1.0 / curvature;
    // Volume grows by discs, pi x^2 dz, and area by rings, 2 pi x ds, each turned into a rate per
    // radian by ds.
    return {std::cos(phi) * ds, sinPhi * ds, kPi * x * x * sinPhi * ds, 2.0 * kPi * x * ds};
}

Status SessileProfile::compute(double bond, double contactAngle, SessileProfile& out, int stepsPerRadian) {
    // Written as a negated "inside" so that NaN is refused too, as for the angle below.
    if (!(bond >= 0.0 && bond <= 1000.0)) return Status::failure("the Bond number must lie between 0 and 1000");
    // At 180 degrees the outline closes on the axis, where the equation is singular.
    if (!(contactAngle > 0.0 && contactAngle < kPi))
        return Status::failure("the contact angle must lie between 0 and 180 degrees");
    if (stepsPerRadian < 16) return Status::failure("at least 16 steps per radian are needed");

    // Built apart and moved out at the end, so a refused input leaves the caller's profile as it
    // was.
    SessileProfile p;
    p.bond_ = bond;
    p.contactAngle_ = contactAngle;
    // Rounding up keeps each step no longer than asked for: 90 degrees at 400 per radian is 628.3,
    // hence 629 steps. Very small angles still get four.
    const int steps = std::max(4, static_cast<int>(std::ceil(contactAngle * stepsPerRadian)));
    const double h = contactAngle / steps;
    p.step_ = h;
    p.points_.reserve(static_cast<size_t>(steps) + 1);
    p.points_.push_back({0.0, 0.0, 0.0});
    double x = 0.0, z = 0.0, v = 0.0, area = 0.0;
    for (int i = 0; i < steps; ++i) {
        const double phi = i * h;
        const Derivative k1 = p.derivative(phi, x, z);
        // The trial points carry only x and z, because no slope depends on the volume or area
        // gathered so far.
        const Derivative k2 = p.derivative(phi + h / 2, x + h / 2 * k1.dx, z + h / 2 * k1.dz);
        const Derivative k3 = p.derivative(phi + h / 2, x + h / 2 * k2.dx, z + h / 2 * k2.dz);
        const Derivative k4 = p.derivative(phi + h, x + h * k3.dx, z + h * k3.dz);
        x += h / 6 * (k1.dx + 2 * k2.dx + 2 * k3.dx + k4.dx);
        z += h / 6 * (k1.dz + 2 * k2.dz + 2 * k3.dz + k4.dz);
        v += h / 6 * (k1.dv + 2 * k2.dv + 2 * k3.dv + k4.dv);
        area += h / 6 * (k1.da + 2 * k2.da + 2 * k3.da + k4.da);
        // The last point takes the contact angle itself, not the product, whose rounding could
        // miss it slightly.
        p.points_.push_back({x, z, i + 1 == steps ? contactAngle : (i + 1) * h});
    }
    p.volume_ = v;
    p.area_ = area;
    out = std::move(p);
    return {};
}

ProfilePoint SessileProfile::at(double phi) const {
    if (points_.empty()) return {};
    phi = std::clamp(phi, 0.0, contactAngle_);
    const size_t last = points_.size() - 1;
    // At the contact angle the division can give the last point, which has no successor; the cap
    // keeps the final interval, evaluated at its end, t = 1.
    const size_t i = std::min(static_cast<size_t>(phi / step_), last - 1);
    const ProfilePoint& a = points_[i];
    const ProfilePoint& b = points_[i + 1];
    const double h = b.phi - a.phi;
    const double t = (phi - a.phi) / h;
    const Derivative da = derivative(a.phi, a.x, a.z), db = derivative(b.phi, b.x, b.z);
    // Cubic Hermite basis.
    const double h00 = (1 + 2 * t) * (1 - t) * (1 - t), h10 = t * (1 - t) * (1 - t);
    const double h01 = t * t * (3 - 2 * t), h11 = t * t * (t - 1);
    // The slopes are per radian while t runs from 0 to 1, hence the factor h. The phi returned is
    // the clamped one.
    return {h00 * a.x + h10 * h * da.dx + h01 * b.x + h11 * h * db.dx,
            h00 * a.z + h10 * h * da.dz + h01 * b.z + h11 * h * db.dz, phi};
}

}  // namespace meniskor
