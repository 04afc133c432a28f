#include "automatic/DropRegion.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace meniskor {

std::vector<Component> darkComponents(const cv::Mat& mask, cv::Mat& labels) {
    CV_Assert(mask.type() == CV_8UC1);
    // Eight mask bytes at a time: all light, or all dark (no zero byte among them).
    const auto word = [](const uchar* p) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    const auto allDark = [](std::uint64_t v) {
        return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) == 0;
    };
    const auto emptyRow = [&](int y) {
        const uchar* dark = mask.ptr<uchar>(y);
        int x = 0;
        while (x + 8 <= mask.cols && word(dark + x) == 0) x += 8;
        while (x < mask.cols && !dark[x]) ++x;
        return x == mask.cols;
    };
    // The light rows above and below everything dark are not labelled (the area above a drop, where its
    // needle was taken off). The library labels two rows at a time and numbers the components in the order
    // it meets them: the rows labelled start on an even row, so that the numbers are the whole mask's.
    int top = 0, bottom = mask.rows;
    while (top < bottom && emptyRow(top)) ++top;
    while (bottom > top && emptyRow(bottom - 1)) --bottom;
    top -= top % 2;
    labels.create(mask.size(), CV_32S);
    if (top > 0) labels.rowRange(0, top).setTo(0);
    if (bottom < mask.rows) labels.rowRange(bottom, mask.rows).setTo(0);
    // The labelling alone; the boxes and areas are gathered here run by run (the pixels of a run along a
    // row are one component), several times faster than the library's statistics pixel by pixel.
    int count = 1;
    if (top < bottom) {
        cv::Mat part = labels.rowRange(top, bottom);
        count = cv::connectedComponents(mask.rowRange(top, bottom), part, 8, CV_32S);
        CV_Assert(part.data == labels.ptr(top));
    }
    struct Extent {
        int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1, area = 0;
    };
    std::vector<Extent> extents(static_cast<size_t>(std::max(count, 1)));
    for (int y = top; y < bottom; ++y) {
        const uchar* dark = mask.ptr<uchar>(y);
        const int* label = labels.ptr<int>(y);
        for (int x = 0; x < mask.cols;) {
            while (x + 8 <= mask.cols && word(dark + x) == 0) x += 8;
            if (x >= mask.cols) break;
            if (!dark[x]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x + 8 <= mask.cols && allDark(word(dark + x))) x += 8;
            while (x < mask.cols && dark[x]) ++x;
            Extent& e = extents[static_cast<size_t>(label[start])];
            e.left = std::min(e.left, start);
            e.right = std::max(e.right, x - 1);
            e.top = std::min(e.top, y);
            e.bottom = y;
            e.area += x - start;
        }
    }
    std::vector<Component> out;
    for (int i = 1; i < count; ++i) {
        const Extent& e = extents[static_cast<size_t>(i)];
        out.push_back({i, {e.left, e.top, e.right - e.left + 1, e.bottom - e.top + 1}, e.area, {}});
    }
    return out;
}

namespace {

/// Each pixel of `to`: every (`all`) or any pixel of its column in `from` within `half` rows, beyond the
/// border left out (for every: counted as dark; for any: as light). Masks of 0 and 255.
template <bool all>
void combineColumns(const cv::Mat& from, cv::Mat& to, int half) {
    const int rows = from.rows, cols = from.cols;
    for (int y = 0; y < rows; ++y) {
        const int first = std::max(0, y - half), last = std::min(rows - 1, y + half);
        uchar* row = to.ptr<uchar>(y);
        int x = 0;
#if CV_SIMD128
        for (; x + 16 <= cols; x += 16) {
            cv::v_uint8x16 v = cv::v_load(from.ptr<uchar>(first) + x);
            for (int k = first + 1; k <= last; ++k) {
                const cv::v_uint8x16 p = cv::v_load(from.ptr<uchar>(k) + x);
                v = all ? (v & p) : (v | p);
            }
            cv::v_store(row + x, v);
        }
#endif
        for (; x < cols; ++x) {
            uchar v = from.ptr<uchar>(first)[x];
            for (int k = first + 1; k <= last; ++k) v = all ? (v & from.ptr<uchar>(k)[x]) : (v | from.ptr<uchar>(k)[x]);
            row[x] = v;
        }
    }
}

}  // namespace

void openColumns(const cv::Mat& mask, cv::Mat& out, int length) {
    CV_Assert(mask.type() == CV_8UC1 && length % 2 == 1 && length >= 1 && out.data != mask.data);
    // Erosion (dark where every pixel of the column within half the length is), then dilation.
    cv::Mat eroded(mask.size(), CV_8U);
    out.create(mask.size(), CV_8U);
    combineColumns<true>(mask, eroded, length / 2);
    combineColumns<false>(eroded, out, length / 2);
}

bool touchesSidesOrTop(const cv::Rect& box, cv::Size size) {
    return box.x <= 0 || box.y <= 0 || box.x + box.width >= size.width;
}

void clearBelow(cv::Mat& mask, const SurfaceLine& line, double cut) {
    const cv::Point2d up = surfaceUp(line);
    // Per column, the first row cleared; the rows that every column clears are cleared whole.
    std::vector<int> firstRow(static_cast<size_t>(mask.cols));
    int top = mask.rows, whole = 0;
    for (int x = 0; x < mask.cols; ++x) {
        // Height of the pixel centre (x + 0.5, y + 0.5) above the line: (p - p1) · up, decreasing in y.
        const double atTop = (cv::Point2d(x + 0.5, 0.5) - line.p1).dot(up);
        // atTop + y · up.y > cut  <=>  y < (cut - atTop) / up.y  (up.y < 0)
        const double limit = (cut - atTop) / up.y;
        int first = std::clamp(static_cast<int>(std::floor(limit)) + 1, 0, mask.rows);
        if (first > 0 && atTop + (first - 1) * up.y <= cut) --first;
        firstRow[static_cast<size_t>(x)] = first;
        top = std::min(top, first);
        whole = std::max(whole, first);
    }
    for (int y = top; y < whole; ++y) {
        uchar* row = mask.ptr<uchar>(y);
        for (int x = 0; x < mask.cols; ++x)
            if (y >= firstRow[static_cast<size_t>(x)]) row[x] = 0;
    }
    if (whole < mask.rows) mask.rowRange(whole, mask.rows).setTo(0);
}

/// The drop standing on `line`: the largest dark region of the mask above it (cleared up to `cut`) whose
/// lowest row reaches the cut and that does not touch the area's sides or top. `scratch` (the mask's size,
/// CV_8U) is overwritten.
std::optional<Component> dropOnLine(const cv::Mat& mask, const SurfaceLine& line, double cut, cv::Mat& scratch,
                                    bool* touchesBorder) {
    mask.copyTo(scratch);
    clearBelow(scratch, line, cut);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(scratch, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    std::optional<Component> best;
    bool bestTouches = false;
    int bestTouching = 0;
    for (auto& contour : contours) {
        const cv::Rect box = cv::boundingRect(contour);
        // The pixels of a region: its outline's polygon and the half pixel outside it.
        const int area = static_cast<int>(cv::contourArea(contour) + contour.size() / 2.0 + 1.0);
        if (area < 30 || box.height < 3) continue;
        const double bottom = box.y + box.height;
        const double lineRow = surfaceRowAt(line, box.x + box.width / 2.0);
        if (bottom < lineRow - cut - 3.0) continue;
        if (touchesSidesOrTop(box, mask.size())) {
            bestTouching = std::max(bestTouching, area);
            continue;
        }
        if (!best || area > best->area) best = Component{0, box, area, std::move(contour)};
    }
    bestTouches = bestTouching > 0 && (!best || bestTouching > best->area);
    if (touchesBorder) *touchesBorder = !best && bestTouches;
    return best;
}

/// The outer contour of the drop down to half a pixel above the surface: the drop was found in a mask cut
/// further above the surface (so that it stays apart from a substrate's blurred edge or a reflection),
/// which would lose the thin ends of a flat drop. Within the drop's columns (and a few more), the mask is
/// cut again just above the surface, and the contour of the region that holds the drop is taken.
std::vector<cv::Point> dropContour(const cv::Mat& mask, const Component& drop, const SurfaceLine& surface,
                                   cv::Mat& scratch) {
    const int margin = 4;
    const double bottomRow =
        std::max(surfaceRowAt(surface, drop.box.x), surfaceRowAt(surface, drop.box.x + drop.box.width));
    cv::Rect part(drop.box.x - margin, drop.box.y - margin, drop.box.width + 2 * margin,
                  static_cast<int>(std::ceil(bottomRow)) + 2 - (drop.box.y - margin));
    part &= cv::Rect(0, 0, mask.cols, mask.rows);
    cv::Mat near = scratch(part);
    mask(part).copyTo(near);
    const SurfaceLine line = shiftedLine(surface, -cv::Point2d(part.x, part.y));
    clearBelow(near, line, 0.5);
    // The base closed from one contact to the other: light seen through the drop that reaches down to the
    // surface is inside the drop, not part of its outline.
    int first = -1, last = -1;
    const auto baseRow = [&](int x) { return static_cast<int>(std::floor(surfaceRowAt(line, x + 0.5) - 1.5)); };
    for (int x = 0; x < near.cols; ++x) {
        const int y = baseRow(x);
        if (y >= 0 && y < near.rows && near.at<uchar>(y, x)) {
            if (first < 0) first = x;
            last = x;
        }
    }
    if (first >= 0 && last > first)
        cv::line(near, {first, baseRow(first)}, {last, baseRow(last)}, cv::Scalar(255), 1, cv::LINE_4);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(near, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, part.tl());
    // The contour that holds the drop's region.
    const cv::Point onDrop = drop.contour.front();
    size_t best = contours.size();
    for (size_t i = 0; i < contours.size(); ++i)
        if (cv::pointPolygonTest(contours[i], cv::Point2f(onDrop.x, onDrop.y), false) >= 0 &&
            (best == contours.size() || contours[i].size() > contours[best].size()))
            best = i;
    if (best == contours.size()) return drop.contour;
    return std::move(contours[best]);
}

}  // namespace meniskor
