#include "automatic/ContactProfile.h"

#include "core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace meniskor {

namespace {

/// Largest turn of the tangent per step, radians: fourth-order steps of 0.01 rad keep the outline
/// within about 1e-8 of its size.
constexpr double kTurnPerStep = 0.01;
/// Longest step as a share of the contact radius and of the capillary length.
constexpr double kLengthPerStep = 0.05;
/// Steps per radian of the outline integrated from the apex (about 1e-9 of the apex radius).
constexpr double kApexStepsPerRadian = 300.0;
/// Most steps of one integration: the drops of the benchmarks need fewer than 3,000. A fit may try a
/// contact radius of a hundredth of a pixel, whose steps are as short, over an outline of hundreds of
/// pixels (millions of steps, and a frame's fit ran out of memory).
constexpr long kMaxSteps = 20000;

/// The integrated quantities: the outline's point, and the volume and area swept so far.
struct State {
    double r, h, phi, volume, area;
};

State advance(const State& y, const State& rate, double ds) {
    return {y.r + ds * rate.r, y.h + ds * rate.h, y.phi + ds * rate.phi, y.volume + ds * rate.volume,
            y.area + ds * rate.area};
}

/// The meridian's equations for one c0 and capillary length.
struct Equation {
    double c0;
    double inverseLc2;  // 1 / ℓc², 0 without gravity

    double curvature(double h) const { return c0 - h * inverseLc2; }

    State rate(const State& y) const {
        const double k = curvature(y.h);
        const double sinPhi = std::sin(y.phi), cosPhi = std::cos(y.phi);
        // On the axis itself sin φ / r tends to the meridian's own curvature, half the sum.
        const double azimuthal = y.r > 0.0 ? sinPhi / y.r : 0.5 * k;
        return {-cosPhi, sinPhi, -(k - azimuthal), kPi * y.r * y.r * sinPhi, 2.0 * kPi * y.r};
    }

    State step(const State& y, const State& k1, double ds) const {
        const State k2 = rate(advance(y, k1, ds / 2));
        const State k3 = rate(advance(y, k2, ds / 2));
        const State k4 = rate(advance(y, k3, ds));
        return {y.r + ds / 6 * (k1.r + 2 * k2.r + 2 * k3.r + k4.r), y.h + ds / 6 * (k1.h + 2 * k2.h + 2 * k3.h + k4.h),
                y.phi + ds / 6 * (k1.phi + 2 * k2.phi + 2 * k3.phi + k4.phi),
                y.volume + ds / 6 * (k1.volume + 2 * k2.volume + 2 * k3.volume + k4.volume),
                y.area + ds / 6 * (k1.area + 2 * k2.area + 2 * k3.area + k4.area)};
    }
};

struct Walk {
    double stopRadius = 0.0;
    double maxLength = 0.0;
    double maxStep = 0.0;     // already limited by the contact radius and the capillary length
    double axisRadius = 0.0;  // with stopRadius 0: the axis counts as reached below this radius
};

/// The step from `y` (rate `k1`) of the length in (0, longest] at which `value` (decreasing along the
/// step, positive at its start, ≤ 0 at `longest`) is 0: Newton's method on the step's length with
/// `slope` the derivative of `value` along the arc, kept inside a shrinking bracket.
template <class Value, class Slope>
double lengthTo(const Equation& eq, const State& y, const State& k1, double longest, Value value, Slope slope) {
    double low = 0.0, high = longest;
    double valueLow = value(y), valueHigh = value(eq.step(y, k1, longest));
    double ds = longest * valueLow / (valueLow - valueHigh);
    for (int i = 0; i < 30; ++i) {
        const State at = eq.step(y, k1, ds);
        const double v = value(at);
        if (v == 0.0) return ds;
        (v > 0.0 ? low : high) = ds;
        (v > 0.0 ? valueLow : valueHigh) = v;
        double next = ds - v / slope(at, eq.rate(at));
        if (!(next > low && next < high)) next = low + (high - low) * valueLow / (valueLow - valueHigh);
        if (std::fabs(next - ds) <= 1e-15 * longest) return next;
        ds = next;
    }
    return ds;
}

/// Integrates from the contact line until a stop; `visit(state, s)` sees every point kept, the first and
/// the last included. `y` and `s` end at the last point.
template <class Visit>
MeridianEnd walk(const Equation& eq, const Walk& w, State& y, double& s, Visit visit) {
    s = 0.0;
    visit(y, s);
    for (long steps = 0;; ++steps) {
        if (steps >= kMaxSteps) return MeridianEnd::Steps;
        const State k1 = eq.rate(y);
        // The largest of the curvatures at play sets the step: the meridian's own, the azimuthal one
        // (sin φ / r, large in a neck near a thin needle) and their sum.
        const double curvature =
            std::max({std::fabs(k1.phi), std::fabs(std::sin(y.phi)) / y.r, std::fabs(eq.curvature(y.h))});
        double ds = w.maxStep;
        if (curvature * ds > kTurnPerStep) ds = kTurnPerStep / curvature;
        // Towards the axis sin φ / r grows: the steps shrink with r, so that r never jumps past 0.
        ds = std::min(ds, 0.5 * y.r);
        // Only on the axis itself, headed outward, is there no step to take.
        if (!(ds > 0.0)) return MeridianEnd::Axis;
        bool lastStep = false;
        if (s + ds >= w.maxLength) {
            ds = w.maxLength - s;
            lastStep = true;
        }
        State next = eq.step(y, k1, ds);
        if (w.stopRadius > 0.0 && next.r <= w.stopRadius) {
            ds = lengthTo(
                eq, y, k1, ds, [&](const State& at) { return at.r - w.stopRadius; },
                [](const State&, const State& rate) { return rate.r; });
            y = eq.step(y, k1, ds);
            y.r = w.stopRadius;
            s += ds;
            visit(y, s);
            return MeridianEnd::StopRadius;
        }
        y = next;
        s += ds;
        if (w.stopRadius == 0.0 && y.r <= w.axisRadius && std::cos(y.phi) > 0.0) {
            // The last sliver to the axis along the tangent: a cone's volume and area.
            const double rest = y.r / std::cos(y.phi);
            const double phiEnd = y.phi + rest * eq.rate(y).phi;
            y.h += rest * std::sin(0.5 * (y.phi + phiEnd));
            y.phi = phiEnd;
            y.volume += kPi * y.r * y.r * rest * std::sin(y.phi) / 3.0;
            y.area += kPi * y.r * rest;
            y.r = 0.0;
            s += rest;
            visit(y, s);
            return MeridianEnd::Axis;
        }
        visit(y, s);
        if (std::fabs(y.phi) >= kPi) return MeridianEnd::Turned;
        if (lastStep) return MeridianEnd::Length;
    }
}

bool finite(double v) { return std::isfinite(v); }

Status checkShape(double contactAngle, double contactRadius, double capillaryLength) {
    if (!(contactAngle > 0.0 && contactAngle < kPi))
        return Status::failure("the contact angle must lie strictly between 0 and 180 degrees");
    if (!(finite(contactRadius) && contactRadius > 0.0))
        return Status::failure("the contact radius must be a positive number of pixels");
    if (!(capillaryLength > 0.0))
        return Status::failure("the capillary length must be positive (infinite: no gravity)");
    return {};
}

Equation equationOf(double c0, double capillaryLength) {
    return {c0, std::isinf(capillaryLength) ? 0.0 : 1.0 / (capillaryLength * capillaryLength)};
}

/// Longest step for the outline of a contact radius and capillary length.
double stepLimit(double contactRadius, double capillaryLength) {
    return kLengthPerStep * std::min(contactRadius, capillaryLength);
}

State contactState(double contactAngle, double contactRadius) { return {contactRadius, 0.0, contactAngle, 0.0, 0.0}; }

/// Brent's method for a root of f between a and b, f(a) and f(b) of opposite signs (or one zero), to
/// `tolerance` in the argument.
template <class F>
double brent(F f, double a, double b, double fa, double fb, double tolerance) {
    if (fa == 0.0) return a;
    if (fb == 0.0) return b;
    double c = a, fc = fa, d = b - a, e = d;
    for (int iteration = 0; iteration < 200; ++iteration) {
        if ((fb > 0.0) == (fc > 0.0)) {
            c = a;
            fc = fa;
            d = e = b - a;
        }
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol = 2.0 * 1e-16 * std::fabs(b) + 0.5 * tolerance;
        const double half = 0.5 * (c - b);
        if (std::fabs(half) <= tol || fb == 0.0) return b;
        if (std::fabs(e) >= tol && std::fabs(fa) > std::fabs(fb)) {
            const double sRatio = fb / fa;
            double p, q;
            if (a == c) {
                p = 2.0 * half * sRatio;
                q = 1.0 - sRatio;
            } else {
                const double qRatio = fa / fc, rRatio = fb / fc;
                p = sRatio * (2.0 * half * qRatio * (qRatio - rRatio) - (b - a) * (rRatio - 1.0));
                q = (qRatio - 1.0) * (rRatio - 1.0) * (sRatio - 1.0);
            }
            if (p > 0.0) q = -q;
            p = std::fabs(p);
            if (2.0 * p < std::min(3.0 * half * q - std::fabs(tol * q), std::fabs(e * q))) {
                e = d;
                d = p / q;
            } else {
                d = half;
                e = d;
            }
        } else {
            d = half;
            e = d;
        }
        a = b;
        fa = fb;
        b += std::fabs(d) > tol ? d : (half > 0.0 ? tol : -tol);
        fb = f(b);
    }
    return b;
}

/// The end of a free drop's outline integrated from its apex, in units of the apex radius R0: radius x
/// and depth z below the apex where the tangent reaches `contactAngle`.
struct ApexProfile {
    double x = 0.0, z = 0.0;
};

/// The sessile-drop outline from the apex with the tangent angle as the variable (as SessileProfile
/// does, without keeping its points): dx/dφ = cos φ / k, dz/dφ = sin φ / k, k = 2 + Bo z − sin φ / x.
ApexProfile apexProfile(double bond, double contactAngle) {
    const auto rate = [bond](double phi, double x, double z) {
        const double sinPhi = std::sin(phi);
        const double k = x > 1e-12 ? 2.0 + bond * z - sinPhi / x : 1.0 + 0.5 * bond * z;
        return std::pair<double, double>{std::cos(phi) / k, sinPhi / k};
    };
    const int steps = std::max(8, static_cast<int>(std::ceil(contactAngle * kApexStepsPerRadian)));
    const double dphi = contactAngle / steps;
    double x = 0.0, z = 0.0;
    for (int i = 0; i < steps; ++i) {
        const double phi = i * dphi;
        const auto [x1, z1] = rate(phi, x, z);
        const auto [x2, z2] = rate(phi + dphi / 2, x + dphi / 2 * x1, z + dphi / 2 * z1);
        const auto [x3, z3] = rate(phi + dphi / 2, x + dphi / 2 * x2, z + dphi / 2 * z2);
        const auto [x4, z4] = rate(phi + dphi, x + dphi * x3, z + dphi * z3);
        x += dphi / 6 * (x1 + 2 * x2 + 2 * x3 + x4);
        z += dphi / 6 * (z1 + 2 * z2 + 2 * z3 + z4);
    }
    return {x, z};
}

}  // namespace

Status integrateMeridian(const MeridianSetup& setup, Meridian& out) {
    if (Status valid = checkShape(setup.contactAngle, setup.contactRadius, setup.capillaryLength); !valid) return valid;
    if (!finite(setup.c0)) return Status::failure("the curvature c0 must be a finite number");
    if (!(setup.stopRadius >= 0.0 && setup.stopRadius < setup.contactRadius))
        return Status::failure("the stop radius must lie in 0 to the contact radius (exclusive)");
    if (!(finite(setup.maxLength) && setup.maxLength >= 0.0))
        return Status::failure("the length limit must be a positive number of pixels (0: the default)");
    if (!(finite(setup.maxStep) && setup.maxStep >= 0.0))
        return Status::failure("the longest step must be a positive number of pixels (0: the default)");

    const Equation eq = equationOf(setup.c0, setup.capillaryLength);
    Walk w;
    w.stopRadius = setup.stopRadius;
    w.maxLength = setup.maxLength > 0.0 ? setup.maxLength : 100.0 * setup.contactRadius;
    w.maxStep = stepLimit(setup.contactRadius, setup.capillaryLength);
    if (setup.maxStep > 0.0) w.maxStep = std::min(w.maxStep, setup.maxStep);
    // Closer to the axis the tangent angle would only gather the integration's error (it grows as 1 / r).
    w.axisRadius = 1e-4 * setup.contactRadius;

    out.points.clear();
    State y = contactState(setup.contactAngle, setup.contactRadius);
    double s = 0.0;
    out.end = walk(eq, w, y, s, [&](const State& at, double length) {
        out.points.push_back({at.r, at.h, at.phi, length});
    });
    if (out.end == MeridianEnd::Steps)
        return Status::failure("the meridian needs more than " + std::to_string(kMaxSteps) +
                               " steps (a contact radius or capillary length far below its size)");
    out.volume = y.volume;
    out.area = y.area;
    return {};
}

namespace {

/// The free drop whose apex radius makes `measure(R0, profile end)` (increasing with R0 from the cap's
/// `startRadius`) 0: Brent's method on log R0, the outline integrated from the apex for each try.
template <class Measure>
Status solveFreeDrop(double contactAngle, double capillaryLength, double startRadius, Measure measure, FreeDrop& out) {
    ApexProfile end;
    const auto miss = [&](double logRadius) {
        const double radius = std::exp(logRadius);
        end = apexProfile(radius * radius / (capillaryLength * capillaryLength), contactAngle);
        return measure(radius, end);
    };
    // From the cap's apex radius in steps of a factor e^0.5 until the miss changes sign.
    double low = std::log(startRadius), missLow = miss(low);
    double high = low, missHigh = missLow;
    // Beyond a Bond number of 1e8 a drop is a puddle whose size no longer changes.
    const double largest = std::log(1e4 * capillaryLength);
    while (missHigh < 0.0 && high < largest) missHigh = miss(high += 0.5);
    for (int i = 0; i < 200 && missLow > 0.0; ++i) missLow = miss(low -= 0.5);
    if (!(missLow <= 0.0 && missHigh >= 0.0))
        return Status::failure("no free drop of this angle has that size for this capillary length");
    const double logRadius = brent(miss, low, high, missLow, missHigh, 1e-14);
    miss(logRadius);
    const double radius = std::exp(logRadius), inverseLc2 = 1.0 / (capillaryLength * capillaryLength);
    out = {radius, radius * radius * inverseLc2, radius * end.x, radius * end.z,
           2.0 / radius + radius * end.z * inverseLc2};
    return {};
}

FreeDrop capOf(double contactAngle, double apexRadius) {
    return {apexRadius, 0.0, apexRadius * std::sin(contactAngle), apexRadius * (1.0 - std::cos(contactAngle)),
            2.0 / apexRadius};
}

}  // namespace

Status freeDropOfContactRadius(double contactAngle, double contactRadius, double capillaryLength, FreeDrop& out) {
    if (Status valid = checkShape(contactAngle, contactRadius, capillaryLength); !valid) return valid;
    const double capRadius = contactRadius / std::sin(contactAngle);
    if (std::isinf(capillaryLength)) {
        out = capOf(contactAngle, capRadius);
        return {};
    }
    // Integrated from the contact line, the outline meets the axis only for one c0, and a shot that
    // misses by a little turns away from it by a lot: a search on that miss takes some forty shots.
    // The same outline integrated from its apex is regular: the free drop is the apex radius R0 at which
    // the outline of Bond number R0² / ℓc², scaled by R0, reaches the contact angle at the contact radius
    // (a larger apex radius gives a larger drop).
    return solveFreeDrop(
        contactAngle, capillaryLength, capRadius,
        [&](double radius, const ApexProfile& end) { return std::log(radius * end.x / contactRadius); }, out);
}

Status freeDropOfHeight(double contactAngle, double height, double capillaryLength, FreeDrop& out) {
    if (Status valid = checkShape(contactAngle, 1.0, capillaryLength); !valid) return valid;
    if (!(finite(height) && height > 0.0)) return Status::failure("the drop's height must be positive");
    const double capRadius = height / (1.0 - std::cos(contactAngle));
    if (std::isinf(capillaryLength)) {
        out = capOf(contactAngle, capRadius);
        return {};
    }
    // The height rises with the apex radius up to a little above the puddle's 2 ℓc sin(θ/2), then
    // falls back to it: the search from the cap upwards finds the smallest drop of that height.
    return solveFreeDrop(
        contactAngle, capillaryLength, capRadius,
        [&](double radius, const ApexProfile& end) { return std::log(radius * end.z / height); }, out);
}

Status freeDropCurvature(double contactAngle, double contactRadius, double capillaryLength, double& c0) {
    FreeDrop drop;
    if (Status found = freeDropOfContactRadius(contactAngle, contactRadius, capillaryLength, drop); !found)
        return found;
    c0 = drop.c0;
    return {};
}

Status needleCurvature(double contactAngle, double contactRadius, double capillaryLength, double needleRadius,
                       double meetHeight, double& c0) {
    if (Status valid = checkShape(contactAngle, contactRadius, capillaryLength); !valid) return valid;
    if (!(needleRadius > 0.0 && needleRadius < contactRadius))
        return Status::failure("the needle's radius must lie between 0 and the contact radius");
    if (!(finite(meetHeight) && meetHeight > 0.0))
        return Status::failure("the height at which the liquid meets the needle must be positive");
    Walk w;
    w.stopRadius = needleRadius;
    w.maxLength = 100.0 * (contactRadius + meetHeight);
    w.maxStep = stepLimit(contactRadius, capillaryLength);
    // How far above the wanted height the outline meets the needle; one that turns over before (up and
    // outward for a low c0, down and outward for a high one) counts as far above or below.
    const double far = 10.0 * (contactRadius + meetHeight);
    const auto miss = [&](double c) {
        const Equation eq = equationOf(c, capillaryLength);
        State y = contactState(contactAngle, contactRadius);
        double s = 0.0;
        if (walk(eq, w, y, s, [](const State&, double) {}) == MeridianEnd::StopRadius) return y.h - meetHeight;
        return y.phi > 0.0 ? far : -far;
    };
    double start = 0.0;
    if (Status free = freeDropCurvature(contactAngle, contactRadius, capillaryLength, start); !free) return free;
    // From the free drop outwards in steps that double, until the miss changes its sign.
    const double missStart = miss(start);
    double other = start, missOther = missStart;
    const double up = missStart > 0.0 ? 1.0 : -1.0;
    double stride = 0.25 * std::max(std::fabs(start), 1.0 / contactRadius);
    for (int i = 0; i < 60 && (missOther > 0.0) == (missStart > 0.0) && missOther != 0.0; ++i) {
        other += up * stride;
        stride *= 2.0;
        missOther = miss(other);
    }
    if ((missOther > 0.0) == (missStart > 0.0) && missOther != 0.0)
        return Status::failure("no outline of this angle meets the needle at that height");
    const double found = brent(miss, start, other, missStart, missOther, 1e-15 * std::fabs(stride));
    // Where the outline stops reaching the needle the miss jumps over 0 without a root: a neck cannot
    // be drawn that high.
    if (!(std::fabs(miss(found)) <= 1e-6 * (contactRadius + meetHeight)))
        return Status::failure("the liquid cannot meet the needle that high: a neck of this angle tears before");
    c0 = found;
    return {};
}

}  // namespace meniskor
