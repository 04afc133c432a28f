#include "automatic/Verdict.h"

#include <cmath>

#include "automatic/SubpixelOutline.h"
#include "core/Numeric.h"
#include "core/Text.h"

namespace meniskor {

namespace {

std::string oneDecimal(double v) { return formatDecimal(v, 1); }

}  // namespace

bool largeEnough(size_t points, double heightPx) {
    return static_cast<int>(points) >= kMinOutlinePoints && heightPx >= kMinDropHeightPx;
}

bool darkInside(const FrameWork& w, const std::vector<cv::Point2d>& points, const DropShape& shape,
                const SurfaceLine& surface, double heightPx) {
    std::vector<double> inside;
    const cv::Point2d up = surfaceUp(surface);
    const cv::Point2d e1(std::cos(shape.tilt), -std::sin(shape.tilt));
    for (int i = 1; i <= 5; ++i) {
        const double depth = heightPx * (0.15 + 0.14 * i);
        // Half the outline's width at that depth, from the points near it.
        double halfWidth = 0;
        const cv::Point2d onAxis = shape.apex - depth * up;
        for (const auto& p : points)
            if (std::abs((p - onAxis).dot(up)) < 1.5) halfWidth = std::max(halfWidth, std::abs((p - onAxis).dot(e1)));
        for (int j = -3; j <= 3; ++j) {
            const cv::Point2d q = onAxis + (0.6 * halfWidth * j / 3.0) * e1;
            inside.push_back(sampleGrey(w.grey, q.x, q.y));
        }
    }
    return median(inside) < w.levels.drop + 0.5 * w.contrastAt(shape.apex.x, shape.apex.y);
}

std::string verdict(bool darkInside, bool bothContacts, double rmsPx, double bond, bool bothLocal,
                    double leftDisagreementDeg, double rightDisagreementDeg) {
    if (!darkInside) return "the drop is not dark inside (no silhouette: front-lit or transparent?)";
    if (!bothContacts) return "the fitted profile does not reach the surface";
    if (rmsPx > kMaxRmsPx) return "fit residual " + oneDecimal(rmsPx) + " px above " + oneDecimal(kMaxRmsPx) + " px";
    if (bond >= ProfileTable::kBondMax - 1e-6) return "Bond number beyond " + oneDecimal(ProfileTable::kBondMax);
    if (!bothLocal) return "the local fit of an end failed";
    if (leftDisagreementDeg > kMaxDisagreementDeg)
        return "left end: the two fits differ by " + oneDecimal(leftDisagreementDeg) + " degrees";
    if (rightDisagreementDeg > kMaxDisagreementDeg)
        return "right end: the two fits differ by " + oneDecimal(rightDisagreementDeg) + " degrees";
    return {};
}

}  // namespace meniskor
