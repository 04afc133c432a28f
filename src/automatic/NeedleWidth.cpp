/*
 * Measures a needle's width from the darkness it adds to each row instead of from thresholded
 * edges. A binary mask serves to locate the bar and to reject rows with other dark things beside
 * it; the grey levels then give each row's width and centre. The rows are pooled at the end: their
 * spread decides whether the bar is a needle at all, their median gives the width, and a line
 * through their centres gives the tilt that corrects it.
 */
#include "automatic/NeedleWidth.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "automatic/SurfaceSearch.h"
#include "core/Numeric.h"

namespace meniskor {

namespace {

/// Background samples on each side of the bar, pixels.
constexpr int kBackgroundPx = 4;
/// Least difference between background and needle, grey levels.
constexpr double kMinContrast = 20.0;

/// The widest dark run of a mask's row that meets the columns [from, to).
bool runIn(const uchar* row, int cols, int from, int to, int& runLeft, int& runRight) {
    int best = 0;
    for (int x = std::max(0, from); x < std::min(cols, to);) {
        if (!row[x]) {
            ++x;
            continue;
        }
        // The window may start in the middle of a run, so the run is followed to both its ends,
        // beyond the window if need be.
        int a = x, b = x + 1;
        while (a > 0 && row[a - 1]) --a;
        while (b < cols && row[b]) ++b;
        // Of equally wide runs the leftmost stays. Without a run the outputs keep their old
        // values, so callers must check the result first.
        if (b - a > best) best = b - a, runLeft = a, runRight = b;
        x = b;
    }
    return best > 0;
}

}  // namespace

Status measureNeedleWidth(const cv::Mat& frame, const std::optional<cv::Rect>& roi, NeedleWidth& out) {
    if (frame.empty() || frame.depth() != CV_8U || (frame.channels() != 1 && frame.channels() != 3))
        return Status::failure("The frame is empty or not 8-bit grey or colour");
    cv::Rect area(0, 0, frame.cols, frame.rows);
    if (roi) area &= *roi;
    if (area.width < 8 || area.height < 8) return Status::failure("The region of interest misses the frame");
    cv::Mat grey;
    // From here on columns and rows count from the region's corner, which changes neither width
    // nor tilt.
    if (frame.channels() == 3)
        cv::cvtColor(frame(area), grey, cv::COLOR_BGR2GRAY);
    else
        frame(area).copyTo(grey);

    cv::Mat mask;
    cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    // removeNeedles erases the bars it finds, so it works on a copy; the rows below still need the
    // bar in `mask`.
    cv::Mat bars = mask.clone();
    const std::vector<Needle> needles = removeNeedles(bars);
    const Needle* needle = nullptr;
    // Of the bars at least 3 pixels wide, the one reaching lowest is taken.
    for (const Needle& n : needles)
        if (n.right - n.left >= 3 && (!needle || n.bottom > needle->bottom)) needle = &n;
    if (!needle) return Status::failure("No needle found: no narrow dark bar enters the frame from its top");

    // Rows of the bar's upper three quarters, from its first row.
    int first = 0;
    int runLeft = 0, runRight = 0;
    // `left` and `right` are extremes over all the bar's rows, so for a tilted needle this window
    // is wider than the bar in a single row.
    const int from = static_cast<int>(needle->left) - 1, to = static_cast<int>(needle->right) + 1;
    while (first < needle->bottom && !runIn(mask.ptr<uchar>(first), mask.cols, from, to, runLeft, runRight)) ++first;
    const int last = first + static_cast<int>(0.75 * (needle->bottom - first));
    std::vector<double> widths, ys, centres;
    for (int y = first + 1; y < last; ++y) {
        const uchar* maskRow = mask.ptr<uchar>(y);
        if (!runIn(maskRow, mask.cols, from, to, runLeft, runRight)) continue;
        const int w = runRight - runLeft;
        // The margin takes in the blurred edges outside the mask's run: a run of 30 gets 10 pixels
        // on each side, one of 9 gets 4.
        const int margin = std::max(4, w / 3);
        const int windowLeft = runLeft - margin, windowRight = runRight + margin;
        if (windowLeft - kBackgroundPx < 0 || windowRight + kBackgroundPx > grey.cols) continue;
        // The background on each side, clear of anything dark.
        std::vector<double> leftSamples, rightSamples;
        bool clear = true;
        const uchar* row = grey.ptr<uchar>(y);
        for (int k = 0; k < kBackgroundPx; ++k) {
            const int a = windowLeft - kBackgroundPx + k, b = windowRight + k;
            clear = clear && !maskRow[a] && !maskRow[b];
            leftSamples.push_back(row[a]);
            rightSamples.push_back(row[b]);
        }
        for (int x = windowLeft; x < runLeft; ++x) clear = clear && !maskRow[x];
        for (int x = runRight; x < windowRight; ++x) clear = clear && !maskRow[x];
        if (!clear) continue;
        std::vector<double> middle;
        // Only the middle half is sampled, away from the blurred edges: for a run of 20, columns 5
        // to 14. The upper bound guarantees at least one sample.
        for (int x = runLeft + w / 4; x < std::max(runLeft + w / 4 + 1, runRight - w / 4); ++x)
            middle.push_back(row[x]);
        const double needleLevel = median(middle);
        const double leftLevel = median(leftSamples), rightLevel = median(rightSamples);
        // This also keeps the division below sound: the interpolated background lies between the
        // two side levels, so it exceeds the needle's level by at least kMinContrast.
        if (std::min(leftLevel, rightLevel) - needleLevel < kMinContrast) continue;
        // The background across the window, linear between the two sides' samples.
        const double leftX = windowLeft - 0.5 * kBackgroundPx, rightX = windowRight + 0.5 * kBackgroundPx;
        double darkness = 0, moment = 0;
        for (int x = windowLeft; x < windowRight; ++x) {
            const double centre = x + 0.5;
            const double background = leftLevel + (rightLevel - leftLevel) * (centre - leftX) / (rightX - leftX);
            // With background 200 and needle 40, a pixel at 120 counts 0.5. Values are not
            // clamped, so noise around the background can cancel out in the sum.
            const double d = (background - row[x]) / (background - needleLevel);
            darkness += d;
            moment += d * centre;
        }
        if (!(darkness > 1.0)) continue;
        widths.push_back(darkness);
        ys.push_back(y + 0.5);
        centres.push_back(moment / darkness);
    }
    const int rows = static_cast<int>(widths.size());
    if (rows < kMinNeedleRows)
        return Status::failure("The needle is too short to measure: " + std::to_string(rows) + " of its rows, not " +
                               std::to_string(kMinNeedleRows));

    // A needle keeps its width: a bar that widens from row to row (the top of a drop) is none.
    std::vector<double> sorted = widths;
    std::sort(sorted.begin(), sorted.end());
    const double quartiles = sorted[3 * sorted.size() / 4] - sorted[sorted.size() / 4];
    // The middle half of the widths may spread by 5 % of the median, but at least 1 pixel: 2
    // pixels for a width of 40, 1 for a width of 10.
    if (quartiles > std::max(1.0, 0.05 * sorted[sorted.size() / 2]))
        return Status::failure("No needle found: the dark bar at the frame's top changes its width from row to row");

    // The axis: a least-squares line through the rows' centres.
    double meanY = 0, meanX = 0;
    for (int i = 0; i < rows; ++i) meanY += ys[i], meanX += centres[i];
    meanY /= rows;
    meanX /= rows;
    double syy = 0, sxy = 0;
    for (int i = 0; i < rows; ++i) {
        syy += (ys[i] - meanY) * (ys[i] - meanY);
        sxy += (ys[i] - meanY) * (centres[i] - meanX);
    }
    const double slope = syy > 0 ? sxy / syy : 0.0;
    // A row cuts a tilted needle obliquely, which lengthens the cut by this root: at 6 degrees the
    // slope is about 0.105, and a needle 20 pixels wide measures about 20.11 along the row. `out`
    // is written only here, after the last failure return.
    out.widthPx = median(widths) / std::sqrt(1.0 + slope * slope);
    out.rows = rows;
    out.axisTiltDeg = degrees(std::atan(slope));
    return {};
}

}  // namespace meniskor
