#include "automatic/Levels.h"

#include "core/Numeric.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace meniskor {

namespace {

/// The six quadratic terms at a pixel.
std::array<double, 6> terms(double x, double y, const cv::Rect& area) {
    const double u = (x - area.x) / area.width - 0.5, v = (y - area.y) / area.height - 0.5;
    return {1.0, u, v, u * u, u * v, v * v};
}

struct Sample {
    double x, y, value;
    bool used;
};

/// Fits the quadratic to the samples, leaving out those far below (edges, shadows, a vignette it cannot
/// follow) or above it, five times.
bool fitQuadratic(std::vector<Sample>& samples, LevelModel& out) {
    bool fitted = false;
    for (int round = 0; round < 5; ++round) {
        Eigen::Matrix<double, 6, 6> normal = Eigen::Matrix<double, 6, 6>::Zero();
        Eigen::Matrix<double, 6, 1> rhs = Eigen::Matrix<double, 6, 1>::Zero();
        int used = 0;
        for (const Sample& s : samples) {
            if (!s.used) continue;
            const auto t = terms(s.x, s.y, out.area);
            const Eigen::Map<const Eigen::Matrix<double, 6, 1>> tv(t.data());
            normal += tv * tv.transpose();
            rhs += tv * s.value;
            ++used;
        }
        if (used < 12) break;
        const Eigen::Matrix<double, 6, 1> c = normal.ldlt().solve(rhs);
        for (int i = 0; i < 6; ++i) out.coefficients[i] = c[i];
        fitted = true;
        std::vector<double> residuals, absolute;
        residuals.reserve(samples.size());
        absolute.reserve(samples.size());
        for (const Sample& s : samples) {
            residuals.push_back(s.value - out.backgroundAt(s.x, s.y));
            absolute.push_back(std::abs(residuals.back()));
        }
        const double spread = std::max(2.0, 1.4826 * median(std::move(absolute)));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i].used = residuals[i] > -3.0 * spread && residuals[i] < 6.0 * spread;
    }
    return fitted;
}

/// Otsu's split of a histogram: the level that best separates the two classes (dark <= level).
int otsuLevel(const std::array<double, 256>& hist) {
    double total = 0, sum = 0;
    for (int i = 0; i < 256; ++i) total += hist[i], sum += i * hist[i];
    double weightDark = 0, sumDark = 0, best = -1;
    int level = 127;
    for (int i = 0; i < 255; ++i) {
        weightDark += hist[i];
        sumDark += i * hist[i];
        const double weightBright = total - weightDark;
        if (weightDark <= 0 || weightBright <= 0) continue;
        const double meanDark = sumDark / weightDark, meanBright = (sum - sumDark) / weightBright;
        const double between = weightDark * weightBright * (meanDark - meanBright) * (meanDark - meanBright);
        if (between > best) best = between, level = i;
    }
    return level;
}

}  // namespace

double LevelModel::backgroundAt(double x, double y) const {
    const auto t = terms(x, y, area);
    double value = 0;
    for (int i = 0; i < 6; ++i) value += coefficients[i] * t[i];
    return value;
}

cv::Mat LevelModel::backgroundImage() const {
    cv::Mat image(area.size(), CV_32F);
    backgroundInto(area, image);
    return image;
}

namespace {

/// The background model along row `y` of `rect` (frame pixels): for a fixed row the quadratic is one in u
/// alone, a + b u + c3 u², with u = u0 + x du at column x of `rect`.
struct RowQuadratic {
    double a, b, c3, u0, du;
    double at(int x) const {
        const double u = u0 + x * du;
        return a + (b + c3 * u) * u;
    }
};

RowQuadratic rowQuadratic(const double* c, cv::Rect area, cv::Rect rect, int y) {
    const double v = (rect.y + y + 0.5 - area.y) / area.height - 0.5;
    return {c[0] + c[2] * v + c[5] * v * v, c[1] + c[4] * v, c[3], (rect.x + 0.5 - area.x) / area.width - 0.5,
            1.0 / area.width};
}

}  // namespace

void LevelModel::backgroundInto(cv::Rect rect, cv::Mat& out) const {
    CV_Assert(out.type() == CV_32F && out.size() == rect.size());
    for (int y = 0; y < rect.height; ++y) {
        const RowQuadratic q = rowQuadratic(coefficients, area, rect, y);
        float* row = out.ptr<float>(y);
        for (int x = 0; x < rect.width; ++x) row[x] = static_cast<float>(q.at(x));
    }
}

void LevelModel::levelInto(double share, cv::Rect rect, cv::Mat& out) const {
    out.create(rect.size(), CV_8U);
    const double low = drop + 20.0;
    for (int y = 0; y < rect.height; ++y) {
        const RowQuadratic q = rowQuadratic(coefficients, area, rect, y);
        uchar* row = out.ptr<uchar>(y);
        const auto at = [&](int column) {
            return cv::saturate_cast<uchar>(drop + share * (std::clamp(q.at(column), low, 255.0) - drop));
        };
        int x = 0;
#if CV_SIMD128_64F
        // Two pixels at a time where the processor has double vectors: the same arithmetic in the same order,
        // rounded to nearest even and saturated as saturate_cast does.
        const cv::v_float64x2 vA = cv::v_setall_f64(q.a), vB = cv::v_setall_f64(q.b), vC3 = cv::v_setall_f64(q.c3);
        const cv::v_float64x2 vU0 = cv::v_setall_f64(q.u0), vDu = cv::v_setall_f64(q.du);
        const cv::v_float64x2 vLow = cv::v_setall_f64(low), vHigh = cv::v_setall_f64(255.0);
        const cv::v_float64x2 vDrop = cv::v_setall_f64(drop), vShare = cv::v_setall_f64(share);
        const auto level = [&](int from) {
            const cv::v_float64x2 u = vU0 + cv::v_float64x2(from, from + 1.0) * vDu;
            const cv::v_float64x2 background = cv::v_min(cv::v_max(vA + (vB + vC3 * u) * u, vLow), vHigh);
            return vDrop + vShare * (background - vDrop);
        };
        const auto sixteen = [&](int from) {
            cv::v_int32x4 r[4];
            for (int k = 0; k < 4; ++k) r[k] = cv::v_round(level(from + 4 * k), level(from + 4 * k + 2));
            cv::v_store(row + from, cv::v_pack_u(cv::v_pack(r[0], r[1]), cv::v_pack(r[2], r[3])));
        };
        // Where the quadratic has no turning point within a block of 32 pixels (it is monotonic there, and so
        // is the level after clamping and rounding), ends of the same level give it to the whole block: the
        // level changes by a few grey values across a frame, so most blocks are filled without computing
        // their pixels.
        const double turn = q.c3 != 0.0 ? -q.b / (2.0 * q.c3) : std::numeric_limits<double>::infinity();
        for (; x + 32 <= rect.width; x += 32) {
            const double u0 = q.u0 + x * q.du, u1 = q.u0 + (x + 31) * q.du;
            const uchar first = at(x);
            if (!(turn > std::min(u0, u1) && turn < std::max(u0, u1)) && first == at(x + 31)) {
                std::memset(row + x, first, 32);
            } else {
                sixteen(x);
                sixteen(x + 16);
            }
        }
        for (; x + 16 <= rect.width; x += 16) sixteen(x);
#endif
        for (; x < rect.width; ++x) row[x] = at(x);
    }
}

double LevelModel::halfAt(double x, double y) const {
    return 0.5 * (std::clamp(backgroundAt(x, y), drop + 20.0, 255.0) + drop);
}

bool LevelModel::usable() const {
    return area.area() > 0 && backgroundAt(area.x + area.width / 2.0, area.y + area.height / 2.0) > drop + 20.0;
}

CoarseCopy coarseCopyOf(const cv::Mat& grey) {
    CV_Assert(grey.type() == CV_8UC1);
    CoarseCopy out;
    out.factor = std::max(1, static_cast<int>(std::lround(std::max(grey.cols, grey.rows) / 320.0)));
    if (out.factor == 1)
        out.image = grey;
    else
        cv::resize(grey, out.image, cv::Size(std::max(1, grey.cols / out.factor), std::max(1, grey.rows / out.factor)),
                   0, 0, cv::INTER_AREA);
    return out;
}

Status estimateLevels(const cv::Mat& grey, const cv::Mat& excluded, LevelModel& out) {
    return estimateLevels(grey, coarseCopyOf(grey), excluded, out);
}

Status estimateLevels(const cv::Mat& grey, const CoarseCopy& copy, const cv::Mat& excluded, LevelModel& out) {
    CV_Assert(grey.type() == CV_8UC1);
    // A coarse copy of about 320 pixels across is plenty for smooth models.
    const cv::Mat& coarse = copy.image;
    const int factor = copy.factor;
    cv::Mat coarseExcluded;
    if (!excluded.empty()) cv::resize(excluded, coarseExcluded, coarse.size(), 0, 0, cv::INTER_NEAREST);
    std::array<double, 256> hist{};
    for (int y = 0; y < coarse.rows; ++y)
        for (int x = 0; x < coarse.cols; ++x)
            if (coarseExcluded.empty() || !coarseExcluded.at<uchar>(y, x)) hist[coarse.at<uchar>(y, x)] += 1;
    const int split = otsuLevel(hist);
    // The median level of each class, from the histogram.
    auto classMedian = [&hist](int from, int to) {
        double count = 0;
        for (int i = from; i <= to; ++i) count += hist[i];
        double seen = 0;
        for (int i = from; i <= to; ++i)
            if ((seen += hist[i]) >= count / 2) return count > 0 ? static_cast<double>(i) : -1.0;
        return -1.0;
    };
    const double darkMedian = classMedian(0, split), brightLevel = classMedian(split + 1, 255);
    if (darkMedian < 0 || brightLevel < 0) return Status::failure("the frame has no contrast");
    // The dark class may hold a grey substrate as well, or be one: the darkest twentieth of a percent of
    // the frame is the drop's level even for a small drop (on the first frame the level is then measured
    // on the drop itself). Too dark a level costs little: the drop is still found.
    double total = 0;
    for (double h : hist) total += h;
    double seen = 0, darkest = 0;
    for (int i = 0; i < 256; ++i)
        if ((seen += hist[i]) >= 0.0005 * total) {
            darkest = i;
            break;
        }
    const double darkLevel = std::min(darkMedian, darkest);
    if (brightLevel - darkLevel < 20.0) return Status::failure("the frame has no contrast");

    // Samples on a grid of at most about 5000 coarse pixels from the bright class: plenty for six terms.
    const int step = std::max(1, static_cast<int>(std::ceil(std::sqrt(coarse.total() / 5000.0))));
    std::vector<Sample> samples;
    for (int y = 0; y < coarse.rows; y += step)
        for (int x = 0; x < coarse.cols; x += step) {
            if (!coarseExcluded.empty() && coarseExcluded.at<uchar>(y, x)) continue;
            const double v = coarse.at<uchar>(y, x);
            if (v > split) samples.push_back({(x + 0.5) * factor, (y + 0.5) * factor, v, true});
        }
    out.area = cv::Rect(0, 0, grey.cols, grey.rows);
    out.drop = darkLevel;
    std::fill(std::begin(out.coefficients), std::end(out.coefficients), 0.0);
    out.coefficients[0] = brightLevel;
    fitQuadratic(samples, out);
    return {};
}

Status fitBackground(const cv::Mat& grey, const cv::Mat& usable, cv::Rect area, LevelModel& out) {
    CV_Assert(grey.type() == CV_8UC1 && usable.type() == CV_8UC1 && usable.size() == grey.size());
    area &= cv::Rect(0, 0, grey.cols, grey.rows);
    const int step = std::max(1, static_cast<int>(std::ceil(std::sqrt(area.area() / 5000.0))));
    std::vector<Sample> samples;
    for (int y = area.y; y < area.y + area.height; y += step) {
        const uchar* g = grey.ptr<uchar>(y);
        const uchar* u = usable.ptr<uchar>(y);
        for (int x = area.x; x < area.x + area.width; x += step)
            if (u[x]) samples.push_back({x + 0.5, y + 0.5, static_cast<double>(g[x]), true});
    }
    if (samples.size() < 50) return Status::failure("too little background around the drop");
    LevelModel model = out;
    model.area = area;
    if (!fitQuadratic(samples, model)) return Status::failure("too little background around the drop");
    out = model;
    return {};
}

}  // namespace meniskor
