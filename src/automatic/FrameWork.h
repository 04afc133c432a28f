#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <vector>

#include "automatic/Levels.h"
#include "automatic/Needles.h"
#include "automatic/Tuning.h"

namespace meniskor {

/// Everything about one frame, in the coordinates of the measured area.
struct FrameWork {
    const cv::Mat& grey;
    const LevelModel* local;  ///< the background around the drop, in the frame work's coordinates, or null
    LevelModel& levels;
    cv::Mat& mask;
    cv::Mat& scratch;  ///< working mask of the same size
    std::vector<Needle> needles;
    double blurPx = 1.0;
    double bandPx = 2.0;
    /// A coarse copy of the frame, where only where the drop is matters (and its blur is halved).
    bool coarseCopy = false;

    double contrastAt(double x, double y) const { return levels.backgroundAt(x, y) - levels.drop; }
    /// Halfway between the background (around the drop, where modelled) and the drop.
    double halfAt(double x, double y) const {
        if (local && local->area.contains(cv::Point(static_cast<int>(x), static_cast<int>(y))))
            return local->halfAt(x, y);
        return levels.halfAt(x, y);
    }
    std::function<double(double, double)> half() const {
        return [this](double x, double y) { return halfAt(x, y); };
    }
    double detectAt(double x, double y) const { return levels.drop + tuning().detectShare * contrastAt(x, y); }

    bool inNeedle(cv::Point2d p) const {
        const double margin = 2.0 + 2.0 * blurPx;
        for (const Needle& n : needles)
            if (p.x > n.left - margin && p.x < n.right + margin && p.y < n.bottom + margin) return true;
        return false;
    }
};

}  // namespace meniskor
