/*
 * Fits the outline of a sessile drop to image points, evaluating profiles from a lazily filled
 * table instead of integrating them during the fit. A Bond number selects two neighbouring table
 * rows, which are blended and then scaled, tilted and moved into the image. For fitting, the path
 * is reversed: each image point is mapped into R0 units, folded onto the profile's right half and
 * matched to its nearest profile point. These signed distances drive Levenberg–Marquardt rounds,
 * whose point weights, nearest-sample hints and cached matches live in one functor shared by the
 * rounds. A separate algebraic circle fit can supply a start.
 */
#include "automatic/YoungLaplaceFit.h"

#include "core/Numeric.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/LevenbergMarquardt>

#include <algorithm>
#include <cmath>

#include "automatic/YoungLaplace.h"

namespace meniskor {

double ProfileTable::phiOf(double k) { return k * kPhiStepDeg * kDegree; }

// Rounding before the cast keeps a quotient such as 299.999… from losing a row. The result is 301
// rows and 717 angles. The storage is never resized afterwards, so pointers handed out by row()
// stay valid as long as the table does.
ProfileTable::ProfileTable() {
    rows_ = static_cast<int>(std::lround(kBondMax / kBondStep)) + 1;
    angles_ = static_cast<int>(std::lround(kPhiMaxDeg / kPhiStepDeg)) + 1;
    data_.resize(static_cast<size_t>(rows_) * angles_ * 2);
    // A once_flag can be neither copied nor moved, which rules out a resizable vector of them.
    computed_ = std::make_unique<std::once_flag[]>(static_cast<size_t>(rows_));
}

// Fills row r on its first request; threads asking for the same row meanwhile wait in call_once
// until it is complete. The cast is well defined because the vector's elements are not const
// objects, even though the table is.
const float* ProfileTable::row(int r) const {
    float* out = const_cast<float*>(&data_[static_cast<size_t>(r) * angles_ * 2]);
    std::call_once(computed_[static_cast<size_t>(r)], [&] {
        SessileProfile profile;
        // The range of the table is valid for SessileProfile, so this cannot fail.
        (void)SessileProfile::compute(r * kBondStep, kPhiMaxDeg * kDegree, profile);
        for (int k = 0; k < angles_; ++k) {
            const ProfilePoint p = profile.at(phiOf(k));
            out[2 * k] = static_cast<float>(p.x);
            out[2 * k + 1] = static_cast<float>(p.z);
        }
    });
    return out;
}

const ProfileTable& ProfileTable::instance() {
    static const ProfileTable table;
    return table;
}

ProfileTable::Profile ProfileTable::at(double bond) const {
    const double b = std::clamp(bond, 0.0, kBondMax) / kBondStep;
    // Capping at the second-last row keeps lower + 1 inside the table. Bond 0.51 gives b = 25.5,
    // so rows 25 and 26 are blended with weight 0.5; bond 6.0 uses rows 299 and 300 with a weight
    // of 1.
    const int lower = std::min(static_cast<int>(b), rows_ - 2);
    Profile p;
    p.lower_ = row(lower);
    p.upper_ = row(lower + 1);
    p.weight_ = b - lower;
    p.n_ = angles_;
    return p;
}

cv::Point2d ProfileTable::Profile::point(int k) const {
    const double w = weight_;
    return {(1 - w) * lower_[2 * k] + w * upper_[2 * k], (1 - w) * lower_[2 * k + 1] + w * upper_[2 * k + 1]};
}

// This is the exact slope of the linear blend in point(), so residuals and Jacobian agree. It is
// constant between two rows and jumps where the Bond number crosses a row.
cv::Point2d ProfileTable::Profile::bondDerivative(int k) const {
    return {(upper_[2 * k] - lower_[2 * k]) / kBondStep, (upper_[2 * k + 1] - lower_[2 * k + 1]) / kBondStep};
}

ShapeOutline::ShapeOutline(const DropShape& shape, DropSide side)
    : shape_(shape), profile_(ProfileTable::instance().at(shape.bond)) {
    const cv::Point2d e1(std::cos(shape.tilt), -std::sin(shape.tilt)), e2(std::sin(shape.tilt), std::cos(shape.tilt));
    // The left side is the right profile mirrored in the axis, so the sign goes into the lateral
    // vector and sample() needs no case for it.
    lateral_ = (side == DropSide::Right ? shape.r0 : -shape.r0) * e1;
    down_ = shape.r0 * e2;
}

cv::Point2d ShapeOutline::sample(int k) const {
    const cv::Point2d p = profile_.point(k);
    return shape_.apex + p.x * lateral_ + p.y * down_;
}

cv::Point2d ShapeOutline::at(double phi) const {
    const double k = std::clamp(phi / (ProfileTable::kPhiStepDeg * kDegree), 0.0, profile_.size() - 1.0);
    // At the last angle k is 716, so i becomes 715 and t becomes 1; sample(i + 1) therefore stays
    // in range.
    const int i = std::min(static_cast<int>(k), profile_.size() - 2);
    const double t = k - i;
    return (1 - t) * sample(i) + t * sample(i + 1);
}

// Looks up the profile again on each call; for many points of one shape, keep a ShapeOutline
// instead.
cv::Point2d shapePoint(const DropShape& s, DropSide side, double phi) { return ShapeOutline(s, side).at(phi); }

namespace {

/// The nearest point of a profile to a point (x >= 0, z) in R0 units.
struct Nearest {
    double distance;  // signed, along the outward normal; R0 units
    cv::Point2d normal;
    cv::Point2d foot;  // the nearest point of the profile (between its samples, on the straight piece)
    int k;             // the sample below the nearest point
    double t;          // 0 to 1 between samples k and k + 1
};

/// A profile's points computed once (as ProfileTable::Profile::point computes them), for the many
/// nearest-point searches of one evaluation of a fit.
class ProfilePoints {
public:
    explicit ProfilePoints(const ProfileTable::Profile& profile) : points_(static_cast<size_t>(profile.size())) {
        for (int k = 0; k < profile.size(); ++k) points_[static_cast<size_t>(k)] = profile.point(k);
    }
    cv::Point2d point(int k) const { return points_[static_cast<size_t>(k)]; }
    int size() const { return static_cast<int>(points_.size()); }

private:
    std::vector<cv::Point2d> points_;
};

// Templated so that the search runs on both a ProfileTable::Profile, which interpolates on demand,
// and the precomputed ProfilePoints.
template <class Points>
double squaredDistance(const Points& profile, int k, cv::Point2d q) {
    const cv::Point2d d = q - profile.point(k);
    return d.dot(d);
}

// Walks from a starting sample to a neighbour as long as that is strictly nearer, then refines on
// the adjoining segments. The strict comparison makes the walk end, since the distance falls with
// each step. It finds a local minimum, so the start matters: a hint from the previous search keeps
// the walk short, and a negative hint asks for an estimate.
template <class Points>
Nearest nearestOnProfile(const Points& profile, cv::Point2d q, int hint) {
    const int n = profile.size();
    int k = std::clamp(hint, 0, n - 1);
    if (hint < 0) {
        // No previous match: where the nearest point of the osculating circle at the apex (centre (0, 1))
        // lies, from which the walk below goes downhill.
        const double phi = std::atan2(q.x, 1.0 - q.y);
        k = std::clamp(static_cast<int>(std::lround(phi / (ProfileTable::kPhiStepDeg * kDegree))), 0, n - 1);
    }
    double d = squaredDistance(profile, k, q);
    for (;;) {
        if (k + 1 < n) {
            const double e = squaredDistance(profile, k + 1, q);
            if (e < d) {
                d = e, ++k;
                continue;
            }
        }
        if (k > 0) {
            const double e = squaredDistance(profile, k - 1, q);
            if (e < d) {
                d = e, --k;
                continue;
            }
        }
        break;
    }
    // Project onto the two segments next to sample k; keep the nearer.
    Nearest best{0, {}, {}, k, 0.0};
    double bestSquared = 1e300;
    // At either end of the profile one of the two segments does not exist and is skipped.
    for (int i : {k - 1, k}) {
        if (i < 0 || i + 1 >= n) continue;
        const cv::Point2d a = profile.point(i), b = profile.point(i + 1), ab = b - a;
        const double t = std::clamp((q - a).dot(ab) / ab.dot(ab), 0.0, 1.0);
        const cv::Point2d c = a + t * ab;
        const double squared = (q - c).dot(q - c);
        if (squared < bestSquared) {
            bestSquared = squared;
            best.foot = c;
            best.k = i;
            best.t = t;
        }
    }
    // The normal comes from the tangent angle, not from the segment, so it turns smoothly along
    // the profile. At the apex it is (0, -1), and at 90 degrees (1, 0). A point at (0, -0.1),
    // above the apex, thus gets the distance +0.1, and points inside get negative values.
    const double phi = ProfileTable::phiOf(best.k + best.t);
    best.normal = {std::sin(phi), -std::cos(phi)};
    best.distance = (q - best.foot).dot(best.normal);
    return best;
}

/// The parameters that a fit adjusts, in this order: apex x, apex y, r0, then bond and tilt if fitted.
struct Parameters {
    bool bond, tilt;
    int count() const { return 3 + (bond ? 1 : 0) + (tilt ? 1 : 0); }
    Eigen::VectorXd pack(const DropShape& s) const {
        Eigen::VectorXd v(count());
        v[0] = s.apex.x;
        v[1] = s.apex.y;
        v[2] = s.r0;
        int i = 3;
        if (bond) v[i++] = s.bond;
        if (tilt) v[i++] = s.tilt;
        return v;
    }
    DropShape unpack(const Eigen::VectorXd& v, const DropShape& base) const {
        DropShape s = base;
        s.apex = {v[0], v[1]};
        s.r0 = v[2];
        int i = 3;
        // A Bond number below 0 is reflected into the table's range, so that a fit near 0 is not stuck at
        // a bound.
        if (bond) s.bond = std::min(std::abs(v[i++]), ProfileTable::kBondMax);
        if (tilt) s.tilt = v[i++];
        return s;
    }
};

// The functor that Eigen's solver calls: one residual per point, plus one for the tilt prior if it
// applies. It holds the points by reference, so they must outlive it.
struct ShapeResiduals : Eigen::DenseFunctor<double> {
    ShapeResiduals(const std::vector<cv::Point2d>& points, const DropShape& base, Parameters params, double tiltPrior,
                   double tiltPriorWeight)
        : Eigen::DenseFunctor<double>(params.count(),
                                      static_cast<int>(points.size()) + (usesPrior(params, tiltPrior) ? 1 : 0)),
          points(points),
          base(base),
          params(params),
          tiltPrior(tiltPrior),
          priorWeight(tiltPriorWeight * base.r0 * std::sqrt(static_cast<double>(points.size()))),
          hints(points.size(), -1),
          weights(points.size(), 1.0) {}

    // A prior on a tilt that is not fitted would add a constant residual with no column to act on,
    // so it is left out, as is a NaN prior.
    static bool usesPrior(const Parameters& params, double prior) { return params.tilt && std::isfinite(prior); }

    const std::vector<cv::Point2d>& points;
    DropShape base;
    Parameters params;
    double tiltPrior;
    // The factor sqrt(n) makes the single prior residual weigh as much as n point residuals. With
    // 100 points, r0 = 200 and weight 0.01 it is 20; half a degree (0.0087 rad) then gives 0.175,
    // whose square equals that of 100 points each 0.0175 pixels off. It uses the starting r0 and
    // stays fixed during the fit.
    double priorWeight;
    // The sample matched last for each point, kept across evaluations and rounds; -1 until the
    // first search.
    std::vector<int> hints;
    std::vector<double> weights;  // Huber weights of the current round
    // Counts Jacobian calls and the unweighted pass after each round as well as residual calls.
    int evaluations = 0;
    // The nearest profile points of the last parameters searched: the Jacobian is asked for at the point
    // whose residuals were just computed.
    Eigen::VectorXd nearestAt;
    std::vector<Nearest> nearest;

    /// Residuals (pixels, unweighted) and, when `jacobian` is not null, their weighted Jacobian; the
    /// weighted residuals go to `weighted`.
    void evaluate(const Eigen::VectorXd& v, Eigen::VectorXd* weighted, std::vector<double>* plain,
                  JacobianType* jacobian) {
        ++evaluations;
        const DropShape s = params.unpack(v, base);
        const ProfileTable::Profile profile = ProfileTable::instance().at(s.bond);
        const double c = std::cos(s.tilt), sn = std::sin(s.tilt);
        const cv::Point2d e1(c, -sn), e2(sn, c);
        // The size is compared first because nearestAt starts empty and Eigen needs equal sizes
        // for the element comparison. Matches do not depend on the weights, so they stay valid
        // when a new round changes those.
        const bool searched = nearestAt.size() == v.size() && (nearestAt.array() == v.array()).all();
        if (!searched) {
            const ProfilePoints samples(profile);
            nearest.resize(points.size());
            for (size_t i = 0; i < points.size(); ++i) {
                const cv::Point2d u = points[i] - s.apex;
                const double lateral = u.dot(e1), depth = u.dot(e2);
                // Folds the point onto x >= 0, the half that the profile covers; a point exactly
                // on the axis counts as right.
                const double side = lateral < 0 ? -1.0 : 1.0;
                nearest[i] = nearestOnProfile(samples, cv::Point2d(side * lateral / s.r0, depth / s.r0), hints[i]);
                hints[i] = nearest[i].k;
            }
            nearestAt = v;
        }
        // unpack() reads v[3] = -0.1 as Bond number 0.1, so raising v[3] lowers the Bond number
        // and the derivative changes sign.
        const double bondSign = params.bond && v[3] < 0 ? -1.0 : 1.0;
        // From here on unpack() clamps, so changing v[3] slightly further out has no effect on the
        // shape.
        const bool bondAtBound = params.bond && std::abs(v[3]) >= ProfileTable::kBondMax;
        for (size_t i = 0; i < points.size(); ++i) {
            const cv::Point2d u = points[i] - s.apex;
            const double lateral = u.dot(e1), depth = u.dot(e2);
            const double side = lateral < 0 ? -1.0 : 1.0;
            const Nearest& near = nearest[i];
            const double r = near.distance * s.r0;
            // The solver squares the residuals, so the square root makes each point count as
            // weight times r².
            const double w = std::sqrt(weights[i]);
            if (plain) (*plain)[i] = r;
            if (weighted) (*weighted)[static_cast<Eigen::Index>(i)] = w * r;
            if (!jacobian) continue;
            // Foot and normal are treated as fixed in the derivatives. To first order the foot
            // slides along the tangent, which is perpendicular to the normal, so its movement does
            // not change the distance.
            const cv::Point2d n = near.normal;
            const cv::Point2d curve =
                (1 - near.t) * profile.point(near.k) + near.t * profile.point(std::min(near.k + 1, profile.size() - 1));
            // r = (side · u·e1 - r0 cx) nx + (u·e2 - r0 cz) nz
            const cv::Point2d dApex = -(side * n.x * e1 + n.y * e2);
            auto& J = *jacobian;
            const Eigen::Index row = static_cast<Eigen::Index>(i);
            J(row, 0) = w * dApex.x;
            J(row, 1) = w * dApex.y;
            // A larger r0 pushes the outline outwards and lowers the distance: on a sphere at 90
            // degrees the curve point is (1, 1) and the normal (1, 0), giving -1 before weighting.
            J(row, 2) = w * -(curve.dot(n));
            int col = 3;
            if (params.bond) {
                const cv::Point2d dc = (1 - near.t) * profile.bondDerivative(near.k) +
                                       near.t * profile.bondDerivative(std::min(near.k + 1, profile.size() - 1));
                J(row, col++) = bondAtBound ? 0.0 : w * bondSign * -s.r0 * dc.dot(n);
            }
            // Increasing the tilt turns e1 towards -e2 and e2 towards e1, so lateral changes by
            // -depth and depth by +lateral.
            if (params.tilt) J(row, col++) = w * (-side * depth * n.x + lateral * n.y);
        }
        // The prior acts on the tilt alone, the last column. It goes into neither `plain` nor the
        // Huber weights, so the reported RMS covers the points only.
        if (usesPrior(params, tiltPrior)) {
            const Eigen::Index row = static_cast<Eigen::Index>(points.size());
            if (weighted) (*weighted)[row] = priorWeight * (s.tilt - tiltPrior);
            if (jacobian) {
                jacobian->row(row).setZero();
                (*jacobian)(row, params.count() - 1) = priorWeight;
            }
        }
    }

    int operator()(const InputType& v, ValueType& f) {
        evaluate(v, &f, nullptr, nullptr);
        return 0;
    }
    int df(const InputType& v, JacobianType& J) {
        J.resize(values(), inputs());
        evaluate(v, nullptr, nullptr, &J);
        return 0;
    }
};

}  // namespace

double distanceToShape(const DropShape& s, cv::Point2d point, cv::Point2d* foot) {
    const ProfileTable::Profile profile = ProfileTable::instance().at(s.bond);
    const cv::Point2d e1(std::cos(s.tilt), -std::sin(s.tilt)), e2(std::sin(s.tilt), std::cos(s.tilt));
    const cv::Point2d u = point - s.apex;
    const double side = u.dot(e1) < 0 ? -1.0 : 1.0;
    const cv::Point2d q(side * u.dot(e1) / s.r0, u.dot(e2) / s.r0);
    // A single point has no earlier match, so the search starts from the circle estimate.
    const Nearest near = nearestOnProfile(profile, q, -1);
    if (foot) {
        // Back from the profile's coordinates to the image.
        *foot = s.apex + s.r0 * (side * near.foot.x * e1 + near.foot.y * e2);
    }
    return near.distance * s.r0;
}

// `shape` and `report` are written only after the last round, so every failure leaves both as they
// were.
Status fitDropShape(const std::vector<cv::Point2d>& points, DropShape& shape, const ShapeFitOptions& options,
                    ShapeFitReport& report) {
    // Up to five parameters are fitted, so six points leave at least one residual more than there
    // are unknowns.
    if (points.size() < 6) return Status::failure("too few outline points to fit");
    // The negated comparison also rejects a NaN radius.
    if (!(shape.r0 > 0.0) || !std::isfinite(shape.r0) || !std::isfinite(shape.apex.x) || !std::isfinite(shape.apex.y) ||
        !std::isfinite(shape.bond) || !std::isfinite(shape.tilt))
        return Status::failure("no usable start for the fit");
    for (const cv::Point2d& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return Status::failure("an outline point is not a number");
    const Parameters params{options.fitBond, options.fitTilt};
    ShapeResiduals residuals(points, shape, params, options.tiltPrior, options.tiltPriorWeight);
    Eigen::VectorXd v = params.pack(shape);
    std::vector<double> plain(points.size());
    const auto rmsOf = [&plain]() {
        double sum = 0.0;
        for (double r : plain) sum += r * r;
        return std::sqrt(sum / plain.size());
    };
    // Huber by reweighting: a round of least squares, then weights from its residuals, twice more.
    for (int round = 0; round < 3; ++round) {
        // The solver is new in each round but works on the same functor, so weights and hints
        // carry over, and v continues from the previous round's result.
        Eigen::LevenbergMarquardt<ShapeResiduals> lm(residuals);
        lm.setMaxfev(options.maxEvaluations);
        lm.setXtol(1e-7);
        lm.setFtol(1e-7);
        lm.minimize(v);
        if (!(params.unpack(v, shape).r0 > 0.0)) return Status::failure("the fit diverged");
        // The solver's last trial step may have been rejected, so the residuals are taken again at
        // the v it settled on.
        residuals.evaluate(v, nullptr, &plain, nullptr);
        if (options.abandonAboveRmsPx > 0.0 && !(rmsOf() <= options.abandonAboveRmsPx))
            return Status::failure("the profile does not follow the outline");
        double change = 0.0;
        for (size_t i = 0; i < plain.size(); ++i) {
            const double a = std::abs(plain[i]);
            // With huberPx = 1, a residual of 4 pixels gets weight 0.25 and contributes 0.25 · 16
            // = 4 instead of 16.
            const double w = a <= options.huberPx ? 1.0 : options.huberPx / a;
            change = std::max(change, std::abs(w - residuals.weights[i]));
            residuals.weights[i] = w;
        }
        // Nearly unchanged weights would reproduce nearly the same fit. If all points lie within
        // huberPx after the first round, the weights stay 1 and the fit ends there.
        if (change < 0.05) break;
    }
    shape = params.unpack(v, shape);
    report.rmsPx = rmsOf();
    report.points = static_cast<int>(points.size());
    report.evaluations = residuals.evaluations;
    return {};
}

// Solves x² + y² + a·x + b·y + c = 0 for a, b and c by linear least squares; the centre is then
// (-a/2, -b/2) and the squared radius |centre|² - c. For (±1, 0) and (0, ±1) this gives a = b = 0
// and c = -1, hence radius 1.
std::optional<std::pair<cv::Point2d, double>> fitCircle(const std::vector<cv::Point2d>& points) {
    if (points.size() < 3) return std::nullopt;
    cv::Point2d mean(0, 0);
    for (const auto& p : points) mean += p;
    mean /= static_cast<double>(points.size());
    cv::Mat A(static_cast<int>(points.size()), 3, CV_64F), b(static_cast<int>(points.size()), 1, CV_64F);
    for (int i = 0; i < A.rows; ++i) {
        // Working relative to the mean keeps the squared coordinates small next to the column of
        // ones, which helps the precision of the solve; the mean is added back at the end.
        const cv::Point2d p = points[static_cast<size_t>(i)] - mean;
        A.at<double>(i, 0) = p.x;
        A.at<double>(i, 1) = p.y;
        A.at<double>(i, 2) = 1.0;
        b.at<double>(i) = -(p.x * p.x + p.y * p.y);
    }
    cv::Mat s;
    if (!cv::solve(A, b, s, cv::DECOMP_SVD)) return std::nullopt;
    const cv::Point2d centre(-s.at<double>(0) / 2, -s.at<double>(1) / 2);
    const double r2 = centre.dot(centre) - s.at<double>(2);
    // Points that all coincide give a squared radius of 0 and end here, as does a NaN.
    if (!(r2 > 0)) return std::nullopt;
    return std::make_pair(centre + mean, std::sqrt(r2));
}

}  // namespace meniskor
