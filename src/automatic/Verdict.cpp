#include "automatic/Verdict.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "automatic/SubpixelOutline.h"
#include "automatic/Tuning.h"
#include "core/Numeric.h"
#include "core/Text.h"

namespace meniskor {

namespace {

std::string oneDecimal(double v) { return formatDecimal(v, 1); }

}  // namespace

std::string tooSmall(size_t points, double heightPx, double bandPx) {
    const double needed = tuning().minDropHeightPx + bandPx;
    if (heightPx < needed)
        return "the drop is too small to measure: " + oneDecimal(heightPx) + " px tall, at least " +
               oneDecimal(needed) + " px needed at this edge blur";
    if (static_cast<int>(points) < tuning().minOutlinePoints)
        return "the drop is too small to measure: " + std::to_string(points) + " outline points, at least " +
               std::to_string(tuning().minOutlinePoints) + " needed";
    return {};
}

bool darkInside(const FrameWork& w, const std::vector<cv::Point2d>& points) {
    if (points.size() < 3) return false;
    // The region the outline encloses with the surface, a few pixels in from its edge (the blur), on a
    // mask of its bounding box.
    std::vector<cv::Point> polygon;
    for (const cv::Point2d& p : points) polygon.emplace_back(cvRound(p.x), cvRound(p.y));
    const cv::Rect box = cv::boundingRect(polygon) & cv::Rect(0, 0, w.grey.cols, w.grey.rows);
    if (box.width < 3 || box.height < 3) return false;
    for (cv::Point& p : polygon) p -= box.tl();
    cv::Mat inside(box.size(), CV_8U, cv::Scalar(0));
    cv::fillPoly(inside, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(255));
    const int margin = std::max(2, static_cast<int>(std::ceil(2.0 * w.blurPx)));
    cv::erode(inside, inside, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * margin + 1, 2 * margin + 1)));
    // The median of those pixels: a bright spot of the backlight seen through the drop does not make a
    // silhouette bright; a drop lit from the front is bright inside but for its rim.
    int histogram[256] = {0}, count = 0;
    const cv::Mat grey = w.grey(box);
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x)
            if (inside.at<uchar>(y, x)) ++histogram[grey.at<uchar>(y, x)], ++count;
    if (count < 10) return true;  // too thin to tell: a flat drop is dark where it can be seen
    int level = 0;
    for (int seen = 0; level < 256 && (seen += histogram[level]) * 2 < count;) ++level;
    const cv::Point2d top = points[points.size() / 2];
    return level < w.levels.drop + 0.5 * w.contrastAt(top.x, top.y);
}

std::string verdict(bool darkInside, std::array<bool, 2> found, double rmsPx, std::array<double, 2> errorDeg) {
    if (!darkInside) return "the drop is not dark inside (no silhouette: front-lit or transparent?)";
    if (!found[0] || !found[1]) return std::string(!found[0] ? "left" : "right") + " end: no fit reaches the surface";
    if (!(rmsPx <= tuning().maxRmsPx))
        return "fit residual " + oneDecimal(rmsPx) + " px above " + oneDecimal(tuning().maxRmsPx) + " px";
    for (int s = 0; s < 2; ++s)
        if (!(errorDeg[s] <= tuning().maxErrorDeg))
            return std::string(s == 0 ? "left" : "right") + " end: uncertain by " + oneDecimal(errorDeg[s]) +
                   " degrees (more than " + oneDecimal(tuning().maxErrorDeg) + ")";
    return {};
}

}  // namespace meniskor
