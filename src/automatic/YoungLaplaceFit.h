#pragma once

#include <opencv2/core.hpp>

#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/Status.h"

namespace meniskor {

/// Dimensionless sessile-drop profiles (SessileProfile) tabulated over Bond number × tangent angle, so that
/// a fit can evaluate the profile of any Bond number and its derivative by the Bond number without
/// integrating: Bond numbers 0 to kBondMax in steps of kBondStep, tangent angles 0 to kPhiMaxDeg in steps
/// of kPhiStepDeg, x and z in R0 units as floats (about 1.7 MB). Between two Bond numbers a profile is
/// interpolated linearly (within 5e-5 R0 of the integrated one).
class ProfileTable {
public:
    static constexpr double kBondMax = 6.0;
    static constexpr double kBondStep = 0.02;
    static constexpr double kPhiMaxDeg = 179.0;
    static constexpr double kPhiStepDeg = 0.25;

    /// The one table of the process; each Bond number's profile is integrated on first use (about a third
    /// of a millisecond each); thread-safe.
    static const ProfileTable& instance();

    /// Samples per profile: tangent angles k · kPhiStepDeg for k = 0 to angleCount() - 1.
    int angleCount() const { return angles_; }
    /// Tangent angle of sample k, radians.
    static double phiOf(double k);

    /// One profile of the table, interpolated to a Bond number.
    class Profile {
    public:
        /// Point k (x radius, z depth below the apex; R0 units).
        cv::Point2d point(int k) const;
        /// d(point k)/d(Bond number).
        cv::Point2d bondDerivative(int k) const;
        int size() const { return n_; }

    private:
        friend class ProfileTable;
        const float* lower_ = nullptr;
        const float* upper_ = nullptr;
        double weight_ = 0.0;
        int n_ = 0;
    };
    /// The profile of Bond number `bond`, clamped into 0 to kBondMax.
    Profile at(double bond) const;

private:
    ProfileTable();
    const float* row(int r) const;  // integrated on first use
    int rows_ = 0;
    int angles_ = 0;
    std::vector<float> data_;  // rows_ × angles_ × (x, z)
    std::unique_ptr<std::once_flag[]> computed_;
};

/// An axisymmetric sessile drop in image coordinates (pixels; x to the right, y downwards).
///
/// Its outline is the Young–Laplace profile of Bond number `bond` scaled by `r0`, hanging from `apex`
/// along the axis direction e2 = (sin tilt, cos tilt) (down, into the surface), with the lateral direction
/// e1 = (cos tilt, -sin tilt) (to the right along the surface). A point at profile coordinates (x, z) lies
/// at apex ± r0 · x · e1 + r0 · z · e2 (+ on the right side, - on the left).
struct DropShape {
    cv::Point2d apex;   ///< the apex, pixels
    double r0 = 0.0;    ///< radius of curvature at the apex, pixels, > 0
    double bond = 0.0;  ///< Bond number on r0, 0 to ProfileTable::kBondMax
    double tilt = 0.0;  ///< tilt of the axis, radians: positive when the surface under it rises to the right
};

/// Which side of the axis.
enum class DropSide { Left, Right };

/// The outline of one side of a drop shape in image coordinates, for evaluating many of its points.
class ShapeOutline {
public:
    ShapeOutline(const DropShape& shape, DropSide side);
    /// The point at tangent angle `phi` (radians, clamped into 0 to ProfileTable::kPhiMaxDeg), cubic between
    /// the table's samples in neither direction: linear, which is within 1e-5 R0 of the profile.
    cv::Point2d at(double phi) const;
    /// The point at the table's sample k (0 to samples() - 1).
    cv::Point2d sample(int k) const;
    int samples() const { return profile_.size(); }

private:
    DropShape shape_;
    ProfileTable::Profile profile_;
    cv::Point2d lateral_, down_;  // r0 · (±e1), r0 · e2
};

/// The outline point of `shape` at tangent angle `phi` (radians, 0 to ProfileTable::kPhiMaxDeg) on `side`.
cv::Point2d shapePoint(const DropShape& shape, DropSide side, double phi);

/// What fitDropShape adjusts and how.
struct ShapeFitOptions {
    bool fitBond = true;  ///< false keeps shape.bond
    bool fitTilt = true;  ///< false keeps shape.tilt
    /// The tilt that the axis is drawn towards, radians (NaN: none): the surface's own tilt, which an
    /// axisymmetric drop's axis is perpendicular to. It settles the tilt where the outline cannot (a
    /// spherical cap is the same circle about any axis; a flat drop shows little of its axis).
    double tiltPrior = std::numeric_limits<double>::quiet_NaN();
    /// How strongly, >= 0: a tilt off by one radian costs as much as every point lying this share of r0 off
    /// the outline (0.01: half a degree costs each point of a drop with r0 = 200 pixels 0.02 pixels).
    double tiltPriorWeight = 0.01;
    /// Residuals beyond this many pixels count linearly instead of squared (Huber), > 0.
    double huberPx = 1.0;
    /// Upper bound on residual evaluations of each of the (up to three) reweighted rounds.
    int maxEvaluations = 60;
    /// Where > 0: a round whose points lie further off the profile than this (root mean square, pixels)
    /// ends the fit as failed, for a caller that has no use for a fit that far off (the later rounds only
    /// reweight the points that lie off it).
    double abandonAboveRmsPx = 0.0;
};

/// The outcome of a fit.
struct ShapeFitReport {
    double rmsPx = 0.0;   ///< root mean square of the points' signed distances to the outline, pixels
    int points = 0;       ///< points fitted
    int evaluations = 0;  ///< residual evaluations used
};

/// Fits `shape` (apex, r0 and, as `options` say, Bond number and tilt) to outline points by least squares
/// of their distances to the profile (Levenberg–Marquardt, Huber-reweighted). `shape` is the start on
/// entry (a previous frame's result, or an estimate) and the result on return. Each point is matched to
/// the side of the axis it lies on.
/// @return a failure when there are fewer than 6 points or the start is not usable (r0 not positive);
///         `shape` then stays as it was
Status fitDropShape(const std::vector<cv::Point2d>& points, DropShape& shape, const ShapeFitOptions& options,
                    ShapeFitReport& report);

/// The signed distance, pixels, of `point` to the outline of `shape` (positive outside the drop), and the
/// nearest point of the outline in `foot` when not null.
double distanceToShape(const DropShape& shape, cv::Point2d point, cv::Point2d* foot = nullptr);

/// An algebraic circle fit (Kåsa) of points, to start a fit from: centre and radius (pixels), or nothing for
/// a degenerate set.
std::optional<std::pair<cv::Point2d, double>> fitCircle(const std::vector<cv::Point2d>& points);

}  // namespace meniskor
