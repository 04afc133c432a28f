#include "automatic/Needles.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "core/Numeric.h"

namespace meniskor {

namespace {

/// The dark run in each row of a bar in `mask`, from row `from` in steps of `step` (+1 down, -1 up),
/// starting from the run [a, b): in each row the run that meets the last one (one column either side),
/// as long as `keep(width)` accepts its width. Runs as [first, last + 1) column pairs, one per row.
std::vector<std::pair<int, int>> barRuns(const cv::Mat& mask, int from, int step, int a, int b,
                                         const std::function<bool(int)>& keep) {
    std::vector<std::pair<int, int>> runs;
    for (int y = from; y >= 0 && y < mask.rows; y += step) {
        const uchar* row = mask.ptr<uchar>(y);
        int first = -1;
        for (int c = std::max(0, a - 1); c < std::min(mask.cols, b + 1); ++c)
            if (row[c]) {
                first = c;
                break;
            }
        if (first < 0) break;
        int ra = first, rb = first + 1;
        while (ra > 0 && row[ra - 1]) --ra;
        while (rb < mask.cols && row[rb]) ++rb;
        if (!keep(rb - ra)) break;
        runs.emplace_back(ra, rb);
        a = ra, b = rb;
    }
    return runs;
}

}  // namespace

std::vector<Needle> removeNeedles(cv::Mat& mask) {
    constexpr int kShortestBarBelowTop = 6;
    std::vector<Needle> needles;
    if (mask.rows < 2) return needles;
    // A needle may start a few rows below the top when the picture has a light margin.
    const int topRows = std::max(1, std::min(mask.rows / 2, std::max(8, mask.rows / 30)));
    // Whether a run has nothing dark above it is judged on the mask as it was: a bar removed above does
    // not open the rows below it (a drop's top within those rows would be eaten row by row).
    const cv::Mat before = mask.rowRange(0, std::min(mask.rows, topRows)).clone();
    for (int y0 = 0; y0 < topRows; ++y0) {
        const uchar* row0 = mask.ptr<uchar>(y0);
        const uchar* above = y0 > 0 ? before.ptr<uchar>(y0 - 1) : nullptr;
        for (int x = 0; x < mask.cols;) {
            if (!row0[x]) {
                ++x;
                continue;
            }
            int end = x;
            bool open = true;  // nothing dark right above the run
            while (end < mask.cols && row0[end]) {
                if (above && above[end]) open = false;
                ++end;
            }
            const int width = end - x;
            if (!open || width > mask.cols / 4) {
                x = end;
                continue;
            }
            Needle needle{static_cast<double>(x), static_cast<double>(end), static_cast<double>(y0)};
            const auto runs = barRuns(mask, y0, 1, x, end, [&](int w) { return w <= 1.5 * width + 3; });
            // Below the top border only a bar that keeps its width for a few rows is a needle: the top of
            // a drop that reaches up there widens at once.
            if (y0 > 0 && static_cast<int>(runs.size()) < kShortestBarBelowTop) {
                x = end;
                continue;
            }
            std::vector<double> lefts, rights;
            for (size_t i = 0; i < runs.size(); ++i) {
                const auto [ra, rb] = runs[i];
                uchar* row = mask.ptr<uchar>(y0 + static_cast<int>(i));
                std::fill(row + ra, row + rb, uchar(0));
                needle.left = std::min(needle.left, static_cast<double>(ra));
                needle.right = std::max(needle.right, static_cast<double>(rb));
                needle.bottom = y0 + static_cast<int>(i) + 1;
                lefts.push_back(ra);
                rights.push_back(rb);
            }
            if (!lefts.empty()) {
                needle.shaftLeft = median(lefts);
                needle.shaftRight = median(rights);
                // The middles of the upper three quarters of its rows, a straight line followed down to its end.
                const size_t shaft = std::max<size_t>(1, lefts.size() * 3 / 4);
                double sy = 0.0, sm = 0.0, syy = 0.0, sym = 0.0;
                for (size_t i = 0; i < shaft; ++i) {
                    const double y = y0 + static_cast<double>(i) + 0.5, m = 0.5 * (lefts[i] + rights[i]);
                    sy += y, sm += m, syy += y * y, sym += y * m;
                }
                const double n = static_cast<double>(shaft), spread = n * syy - sy * sy;
                const double slope = shaft >= 10 && spread > 0.0 ? (n * sym - sy * sm) / spread : 0.0;
                needle.shaftBottomMiddle = sm / n + slope * (needle.bottom - sy / n);
            }
            // A short dark run at the top that ends soon is a speck, not a bar; it is removed all the same.
            needles.push_back(needle);
            x = end;
        }
    }
    return needles;
}

int removeNeedleReflections(cv::Mat& mask, double tolerancePx) {
    if (mask.rows < 2) return 0;
    int removed = 0;
    const uchar* bottom = mask.ptr<uchar>(mask.rows - 1);
    for (int x = 0; x < mask.cols;) {
        if (!bottom[x]) {
            ++x;
            continue;
        }
        int end = x;
        while (end < mask.cols && bottom[end]) ++end;
        const int width = end - x;
        const int start = x;
        x = end;
        if (width > mask.cols / 8) continue;
        // The bar's run in each row upwards, while its width stays that of the bottom run.
        const auto runs =
            barRuns(mask, mask.rows - 1, -1, start, end, [&](int w) { return std::abs(w - width) <= tolerancePx; });
        if (static_cast<int>(runs.size()) < std::max(10, 2 * width)) continue;
        for (size_t i = 0; i < runs.size(); ++i) {
            uchar* row = mask.ptr<uchar>(mask.rows - 1 - static_cast<int>(i));
            std::fill(row + runs[i].first, row + runs[i].second, uchar(0));
        }
        ++removed;
    }
    return removed;
}

std::optional<Needle> holdingNeedle(const std::vector<Needle>& needles, const cv::Rect& drop) {
    for (const Needle& n : needles)
        if (n.bottom >= drop.y - 2.0 && n.right > drop.x && n.left < drop.x + drop.width) return n;
    return std::nullopt;
}

}  // namespace meniskor
