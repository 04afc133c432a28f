#include "automatic/ContactLineMotion.h"

#include <algorithm>
#include <cmath>

#include "core/Numeric.h"

namespace meniskor {

namespace {

/// Standard deviations per median absolute deviation of a normal distribution.
constexpr double kMadToSigma = 1.4826;
/// The speed's standard error per (scatter / root of the frame offsets' squares), for normal noise: the
/// median of 9-frame windows' robust scatter is 0.755 of the positions' standard deviation (the line takes
/// two of the nine), and Theil–Sen's slope varies 1.085 times as much as a least-squares slope.
constexpr double kSlopeErrorPerScatter = 1.085 / 0.755;

}  // namespace

std::vector<FrameMotion> ContactLineMotion::add(double leftPosition, double rightPosition) {
    constexpr int kWindow = 2 * kHalfWindow + 1;
    positions_.push_back({leftPosition, rightPosition});
    if (static_cast<int>(positions_.size()) > kWindow) positions_.pop_front();
    ++added_;
    std::vector<FrameMotion> motions;
    if (added_ < kWindow) return motions;
    if (added_ == kWindow) {
        // The first full window's scatter first, for the frames before it, whose windows are cut.
        const FrameMotion first = motionOf(kHalfWindow);
        for (int frame = 0; frame < kHalfWindow; ++frame) motions.push_back(motionOf(frame));
        motions.push_back(first);
    } else {
        motions.push_back(motionOf(added_ - 1 - kHalfWindow));
    }
    given_ = added_ - kHalfWindow;
    return motions;
}

std::vector<FrameMotion> ContactLineMotion::finish() {
    std::vector<FrameMotion> motions;
    for (int frame = given_; frame < added_; ++frame) motions.push_back(motionOf(frame));
    *this = ContactLineMotion();
    return motions;
}

FrameMotion ContactLineMotion::motionOf(int frame) { return {sideMotion(0, frame), sideMotion(1, frame)}; }

LineMotion ContactLineMotion::sideMotion(int side, int frame) {
    const int oldest = added_ - static_cast<int>(positions_.size());
    const int first = std::max(oldest, frame - kHalfWindow), last = std::min(added_ - 1, frame + kHalfWindow);
    // The window's measured positions against the frame offset from the frame judged.
    std::vector<double> t, p;
    for (int k = first; k <= last; ++k) {
        const double position = positions_[static_cast<size_t>(k - oldest)][static_cast<size_t>(side)];
        if (!std::isfinite(position)) continue;
        t.push_back(k - frame);
        p.push_back(position);
    }
    LineMotion motion;
    const size_t n = t.size();
    if (static_cast<int>(n) < kMinPositions) return motion;
    std::vector<double> slopes;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) slopes.push_back((p[j] - p[i]) / (t[j] - t[i]));
    const double slope = median(slopes);
    std::vector<double> intercepts, residuals;
    for (size_t i = 0; i < n; ++i) intercepts.push_back(p[i] - slope * t[i]);
    const double intercept = median(intercepts);
    for (size_t i = 0; i < n; ++i) residuals.push_back(std::abs(p[i] - intercept - slope * t[i]));

    // The scatter of full windows, for which its bias is known; a video too short for one has its own.
    const double scatterHere = kMadToSigma * median(residuals);
    std::deque<double>& scatter = scatter_[side];
    if (last - first == 2 * kHalfWindow) {
        scatter.push_back(scatterHere);
        if (static_cast<int>(scatter.size()) > kScatterWindows) scatter.pop_front();
    }
    const double sigma = scatter.empty() ? scatterHere : median(std::vector<double>(scatter.begin(), scatter.end()));
    double meanT = 0;
    for (double v : t) meanT += v;
    meanT /= static_cast<double>(n);
    double spread = 0;
    for (double v : t) spread += (v - meanT) * (v - meanT);
    const double pinnedBelow =
        kPinnedStandardErrors * kSlopeErrorPerScatter * sigma / std::sqrt(spread) + kPinnedFloorPxPerFrame;

    motion.position = intercept;
    motion.speed = side == 0 ? -slope : slope;
    motion.phase = std::abs(motion.speed) <= pinnedBelow ? LinePhase::Pinned
                   : motion.speed > 0                    ? LinePhase::Advancing
                                                         : LinePhase::Receding;
    return motion;
}

}  // namespace meniskor
