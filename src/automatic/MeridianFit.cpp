#include "automatic/MeridianFit.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/LevenbergMarquardt>

#include <algorithm>
#include <cmath>

#include "automatic/ContactProfile.h"
#include "core/Numeric.h"

namespace meniskor {

namespace {

/// A point of an end in the meridian's own coordinates: r from the axis along the surface, h above it.
struct EndPoint {
    double r, h;
};

/// The signed distance of `q` to the polyline `line` (positive on the outward side, away from the liquid),
/// walking from segment `hint` downhill; `hint` receives the segment found.
double distanceToMeridian(const std::vector<MeridianPoint>& line, EndPoint q, int& hint) {
    const int n = static_cast<int>(line.size());
    if (n < 2) return n == 1 ? std::hypot(q.r - line[0].r, q.h - line[0].h) : 1e3;
    auto squared = [&](int k) {
        const double dr = q.r - line[static_cast<size_t>(k)].r, dh = q.h - line[static_cast<size_t>(k)].h;
        return dr * dr + dh * dh;
    };
    int k = std::clamp(hint, 0, n - 1);
    double d = squared(k);
    for (;;) {
        if (k + 1 < n && squared(k + 1) < d) {
            d = squared(++k);
            continue;
        }
        if (k > 0 && squared(k - 1) < d) {
            d = squared(--k);
            continue;
        }
        break;
    }
    double best = 1e300, signedBest = 0.0;
    int bestSegment = std::min(k, n - 2);
    for (int i : {k - 1, k}) {
        if (i < 0 || i + 1 >= n) continue;
        const MeridianPoint& a = line[static_cast<size_t>(i)];
        const MeridianPoint& b = line[static_cast<size_t>(i) + 1];
        const double dr = b.r - a.r, dh = b.h - a.h, length2 = dr * dr + dh * dh;
        const double t = length2 > 0 ? std::clamp(((q.r - a.r) * dr + (q.h - a.h) * dh) / length2, 0.0, 1.0) : 0.0;
        const double cr = q.r - (a.r + t * dr), ch = q.h - (a.h + t * dh);
        const double distance = std::sqrt(cr * cr + ch * ch);
        if (distance < best) {
            best = distance;
            bestSegment = i;
            // The outward normal of travel (dr, dh) is (dh, -dr).
            const double side = cr * dh - ch * dr;
            signedBest = side >= 0 ? distance : -distance;
        }
    }
    hint = bestSegment;
    return signedBest;
}

/// The fitted parameters: per end the contact's shift along the line (pixels), the angle (radians) and
/// c0 times the scale A (dimensionless); then 1/ℓc² times A² when gravity is fitted; then the axis's shift
/// along the line (pixels) when the axis is fitted (a free drop: its top is where its ends meet; a needle
/// fixes the axis of a drop it holds).
struct Layout {
    bool gravity, axis;
    int gravityIndex() const { return 6; }
    int axisIndex() const { return gravity ? 7 : 6; }
    int count() const { return 6 + (gravity ? 1 : 0) + (axis ? 1 : 0); }
};

struct Problem {
    const MeridianFitInput& input;
    Layout layout;
    double scale;                     // A: the mean contact radius, pixels
    double a0[2];                     // start contact radii, pixels
    double fixedGravity;              // 1/ℓc² when not fitted
    std::vector<EndPoint> points[2];  // r: signed distance along the line from the start's axis foot
    std::vector<double> weights[2];
    double maxLength[2];
    mutable Meridian meridian[2];

    double gravityOf(const Eigen::VectorXd& v) const {
        return layout.gravity ? std::abs(v[layout.gravityIndex()]) / (scale * scale) : fixedGravity;
    }
    double axisOf(const Eigen::VectorXd& v) const { return layout.axis ? v[layout.axisIndex()] : 0.0; }

    /// Integrates end s's meridian for the parameters v; false when it cannot be integrated.
    bool integrate(const Eigen::VectorXd& v, int s, Meridian& m) const {
        const int o = 3 * s;
        MeridianSetup setup;
        setup.contactRadius = a0[s] + v[o];
        setup.contactAngle = v[o + 1];
        setup.c0 = v[o + 2] / scale;
        const double g = gravityOf(v);
        setup.capillaryLength = g > 0 ? 1.0 / std::sqrt(g) : std::numeric_limits<double>::infinity();
        setup.stopRadius =
            input.needleRadius > 0 && input.needleRadius < setup.contactRadius ? input.needleRadius : 0.0;
        setup.maxLength = maxLength[s];
        setup.maxStep = 1.0;
        if (!(setup.contactRadius > 0) || !(setup.contactAngle > 0.01 && setup.contactAngle < kPi - 0.01)) return false;
        return integrateMeridian(setup, m).ok();
    }

    /// The residuals of end s (signed distances, pixels) into `out` at `offset`, weighted when asked.
    void residuals(const Eigen::VectorXd& v, int s, bool weighted, double* out) const {
        Meridian& m = meridian[s];
        const std::vector<EndPoint>& p = points[s];
        if (!integrate(v, s, m)) {
            for (size_t i = 0; i < p.size(); ++i) out[i] = 50.0;
            return;
        }
        int hint = 0;
        const double sign = s == 0 ? -1.0 : 1.0, axis = axisOf(v);
        for (size_t i = 0; i < p.size(); ++i) {
            const double r = distanceToMeridian(m.points, {sign * (p[i].r - axis), p[i].h}, hint);
            out[i] = weighted ? std::sqrt(weights[s][i]) * r : r;
        }
    }
};

struct Functor : Eigen::DenseFunctor<double> {
    Functor(Problem& problem, int values) : Eigen::DenseFunctor<double>(problem.layout.count(), values), p(problem) {}
    Problem& p;

    // The residuals last computed: the Jacobian is asked for where they were (forgotten when the weights change).
    mutable InputType lastAt;
    mutable ValueType last;

    int operator()(const InputType& v, ValueType& f) const {
        p.residuals(v, 0, true, f.data());
        p.residuals(v, 1, true, f.data() + p.points[0].size());
        lastAt = v;
        last = f;
        return 0;
    }
    void forget() const { lastAt.resize(0); }
    int df(const InputType& v, JacobianType& J) const {
        J.setZero(values(), inputs());
        const size_t n0 = p.points[0].size();
        ValueType base(values()), moved(values());
        if (lastAt.size() == v.size() && (lastAt.array() == v.array()).all())
            base = last;
        else
            (*this)(v, base);
        for (int j = 0; j < inputs(); ++j) {
            InputType w = v;
            // Steps well above the integration's own noise (its steps follow the parameters).
            const bool shared = j >= 6;
            const double step = shared && p.layout.gravity && j == p.layout.gravityIndex()
                                    ? 1e-4 * std::max(0.01, std::abs(v[j]))
                                : shared || j % 3 == 0 ? 1e-3
                                : j % 3 == 1           ? 1e-4
                                                       : 1e-4 * std::max(0.1, std::abs(v[j]));
            w[j] += step;
            // An end's parameters move only its own residuals; gravity and the axis move both.
            const bool left = j < 3 || shared, right = j >= 3;
            if (left) p.residuals(w, 0, true, moved.data());
            if (right) p.residuals(w, 1, true, moved.data() + n0);
            for (int i = 0; i < values(); ++i) {
                const bool onLeft = static_cast<size_t>(i) < n0;
                if ((onLeft && left) || (!onLeft && right)) J(i, j) = (moved[i] - base[i]) / step;
            }
        }
        return 0;
    }
};

}  // namespace

Status fitMeridians(const MeridianFitInput& input, double nearContactPx, MeridianFit& out) {
    out = MeridianFit{};
    const auto finite = [](cv::Point2d p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    if (!finite(input.surface.p1) || !finite(input.surface.p2) || !finite(input.axisFoot) ||
        !(input.needleRadius >= 0.0) || std::isnan(input.capillaryLength) || !(input.huberPx > 0.0))
        return Status::failure("the fit's input is not a number");
    for (int s = 0; s < 2; ++s) {
        if (!finite(input.contact[s]) || !std::isfinite(input.angleDeg[s]))
            return Status::failure("the fit's input is not a number");
        for (const cv::Point2d& p : input.points[s])
            if (!finite(p)) return Status::failure("an outline point is not a number");
    }
    const cv::Point2d along = surfaceDirection(input.surface), up = surfaceUp(input.surface);
    Problem problem{input, {input.fitGravity, !(input.needleRadius > 0)}, 0.0, {0.0, 0.0}, 0.0, {}, {}, {0.0, 0.0}, {}};
    for (int s = 0; s < 2; ++s) {
        const double sign = s == 0 ? -1.0 : 1.0;
        if (input.points[s].size() < 6) return Status::failure("too few outline points on an end");
        problem.a0[s] = sign * (input.contact[s] - input.axisFoot).dot(along);
        if (!(problem.a0[s] > 1.0)) return Status::failure("the contact lies on the wrong side of the axis");
        double arc = 0.0;
        for (size_t i = 0; i < input.points[s].size(); ++i) {
            const cv::Point2d d = input.points[s][i] - input.axisFoot;
            problem.points[s].push_back({d.dot(along), d.dot(up)});
            if (i > 0) arc += cv::norm(input.points[s][i] - input.points[s][i - 1]);
        }
        problem.weights[s].assign(input.points[s].size(), 1.0);
        problem.maxLength[s] = 1.3 * arc + 20.0;
    }
    problem.scale = 0.5 * (problem.a0[0] + problem.a0[1]);
    const double lc = input.capillaryLength;
    if (!(lc > 0)) return Status::failure("the capillary length must be positive");
    const double g0 = std::isfinite(lc) ? 1.0 / (lc * lc) : 0.0;
    problem.fixedGravity = g0;

    Eigen::VectorXd v(problem.layout.count());
    for (int s = 0; s < 2; ++s) {
        const double theta = std::clamp(input.angleDeg[s], 2.0, 178.0) * kDegree;
        double c0 = 0.0;
        if (!freeDropCurvature(theta, problem.a0[s], lc, c0)) c0 = 2.0 * std::sin(theta) / problem.a0[s];
        v[3 * s] = 0.0;
        v[3 * s + 1] = theta;
        v[3 * s + 2] = c0 * problem.scale;
    }
    if (problem.layout.gravity) v[problem.layout.gravityIndex()] = g0 * problem.scale * problem.scale;
    if (problem.layout.axis) v[problem.layout.axisIndex()] = 0.0;
    if (!v.allFinite()) return Status::failure("the start of the fit is not finite");

    const int values = static_cast<int>(problem.points[0].size() + problem.points[1].size());
    Functor functor(problem, values);
    std::vector<double> plain(static_cast<size_t>(values));
    // Huber by reweighting: a round of least squares, then weights from its residuals, twice more.
    for (int round = 0; round < 3; ++round) {
        Eigen::LevenbergMarquardt<Functor> lm(functor);
        lm.setMaxfev(200);
        lm.setXtol(1e-9);
        lm.setFtol(1e-9);
        lm.minimize(v);
        problem.residuals(v, 0, false, plain.data());
        problem.residuals(v, 1, false, plain.data() + problem.points[0].size());
        double change = 0.0;
        size_t i = 0;
        for (int s = 0; s < 2; ++s)
            for (double& w : problem.weights[s]) {
                const double a = std::abs(plain[i++]);
                const double updated = a <= input.huberPx ? 1.0 : input.huberPx / a;
                change = std::max(change, std::abs(updated - w));
                w = updated;
            }
        functor.forget();
        if (change < 0.05) break;
    }

    // The covariance of the parameters from the weighted Jacobian at the solution.
    Eigen::MatrixXd J;
    functor.df(v, J);
    Eigen::VectorXd f(values);
    functor(v, f);
    const int dof = std::max(1, values - problem.layout.count());
    const double s2 = f.squaredNorm() / dof;
    const Eigen::MatrixXd normal = J.transpose() * J;
    Eigen::MatrixXd covariance = Eigen::MatrixXd::Constant(problem.layout.count(), problem.layout.count(),
                                                           std::numeric_limits<double>::quiet_NaN());
    Eigen::FullPivLU<Eigen::MatrixXd> lu(normal);
    if (lu.isInvertible()) covariance = s2 * lu.inverse();

    const double g = problem.gravityOf(v);
    out.capillaryLength = g > 0 ? 1.0 / std::sqrt(g) : std::numeric_limits<double>::infinity();
    out.axisFoot = input.axisFoot + problem.axisOf(v) * along;
    size_t offset = 0;
    for (int s = 0; s < 2; ++s) {
        MeridianEndFit& e = out.end[s];
        const double sign = s == 0 ? -1.0 : 1.0;
        const size_t n = problem.points[s].size();
        Meridian m;
        if (!problem.integrate(v, s, m)) {
            offset += n;
            continue;
        }
        e.found = true;
        e.angleDeg = v[3 * s + 1] / kDegree;
        // Residuals that follow each other along the outline (a bend the meridian cannot follow, blur and
        // compression shared by neighbours) carry less information than as many independent ones: the
        // variance grows by (1 + rho) / (1 - rho), rho their correlation from one point to the next.
        double lagged = 0.0, squares = 0.0;
        for (size_t i = 0; i < n; ++i) {
            squares += plain[offset + i] * plain[offset + i];
            if (i > 0) lagged += plain[offset + i] * plain[offset + i - 1];
        }
        const double rho = squares > 0 ? std::clamp(lagged / squares, 0.0, 0.92) : 0.0;
        const double correlation = (1.0 + rho) / (1.0 - rho);
        e.sigmaDeg = std::sqrt(std::max(0.0, correlation * covariance(3 * s + 1, 3 * s + 1))) / kDegree;
        const double a = problem.a0[s] + v[3 * s];
        const cv::Point2d foot = input.axisFoot + problem.axisOf(v) * along;
        e.contact = foot + sign * a * along;
        e.c0 = v[3 * s + 2] / problem.scale;
        double sum = 0.0;
        for (size_t i = 0; i < n; ++i) sum += plain[offset + i] * plain[offset + i];
        e.rmsPx = std::sqrt(sum / n);
        // The points next to the contact: within nearContactPx of arc from the lowest, their distances to
        // the meridian against their arc length, a straight line (Huber-weighted).
        {
            std::vector<double> at, distance;
            double arc = 0.0;
            for (size_t i = 0; i < n; ++i) {
                if (i > 0) arc += cv::norm(input.points[s][i] - input.points[s][i - 1]);
                if (arc > nearContactPx) break;
                at.push_back(arc);
                distance.push_back(plain[offset + i]);
            }
            const size_t k = at.size();
            if (k >= 4 && at.back() > 0.3 * nearContactPx) {
                std::vector<double> w(k, 1.0);
                double slope = 0.0, intercept = 0.0, slopeVariance = 0.0;
                for (int round = 0; round < 3; ++round) {
                    double sw = 0, ss = 0, sd = 0, sss = 0, ssd = 0;
                    for (size_t i = 0; i < k; ++i) {
                        sw += w[i], ss += w[i] * at[i], sd += w[i] * distance[i];
                        sss += w[i] * at[i] * at[i], ssd += w[i] * at[i] * distance[i];
                    }
                    const double det = sw * sss - ss * ss;
                    if (!(det > 1e-12)) break;
                    slope = (sw * ssd - ss * sd) / det;
                    intercept = (sd - slope * ss) / sw;
                    double squares = 0.0;
                    std::vector<double> absolute(k);
                    for (size_t i = 0; i < k; ++i) {
                        const double r = distance[i] - intercept - slope * at[i];
                        squares += w[i] * r * r;
                        absolute[i] = std::abs(r);
                    }
                    // A floor on the scatter: sub-pixel edges are not better than a few hundredths of a pixel;
                    // neighbouring points share blur and compression, so they count as half as many.
                    const double scatter = std::max(0.05 * 0.05, squares / std::max<size_t>(1, k - 2));
                    slopeVariance = 2.0 * scatter * sw / det;
                    const double huber = std::max(0.05, 2.0 * 1.4826 * median(absolute));
                    for (size_t i = 0; i < k; ++i) w[i] = absolute[i] <= huber ? 1.0 : huber / absolute[i];
                }
                e.turnDeg = std::atan(slope) / kDegree;
                e.turnSigmaDeg = std::sqrt(slopeVariance) / (1.0 + slope * slope) / kDegree;
            }
        }
        // The meridian up to the height of the end's highest point.
        double top = 0.0;
        for (const EndPoint& p : problem.points[s]) top = std::max(top, p.h);
        for (const MeridianPoint& q : m.points) {
            e.polyline.push_back(foot + sign * q.r * along + q.h * up);
            if (q.h > top + 1.0 && q.phi < 0.5) break;
        }
        offset += n;
    }
    return {};
}

}  // namespace meniskor
