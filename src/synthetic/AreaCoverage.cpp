#include "synthetic/AreaCoverage.h"

#include <algorithm>
#include <cmath>

namespace meniskor::synthetic {

AreaCoverage::AreaCoverage(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      stride_(width_ + 2),
      accumulation_(static_cast<size_t>(stride_) * height_, 0.0) {}

double signedArea(const std::vector<cv::Point2d>& vertices) {
    double twice = 0.0;
    for (size_t i = 0, n = vertices.size(); i < n; ++i) {
        const cv::Point2d& a = vertices[i];
        const cv::Point2d& b = vertices[(i + 1) % n];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2.0;
}

void AreaCoverage::addPolygon(const std::vector<cv::Point2d>& vertices, double weight) {
    if (vertices.size() < 3) return;
    // The accumulation gives the inside of a clockwise polygon the sign opposite to its edges' weight.
    const double oriented = signedArea(vertices) > 0.0 ? -weight : weight;
    for (size_t i = 0, n = vertices.size(); i < n; ++i) addClippedEdge(vertices[i], vertices[(i + 1) % n], oriented);
}

void AreaCoverage::addClippedEdge(cv::Point2d from, cv::Point2d to, double weight) {
    // Parts of an edge left of the image still cover every pixel to their right: they are moved onto
    // the left border. Parts right of the image cover nothing in it. Splitting at the borders keeps
    // each part straight when it is moved.
    double cuts[4] = {0.0, 1.0, 1.0, 1.0};
    int count = 1;
    for (double border : {0.0, static_cast<double>(width_)}) {
        const double dx = to.x - from.x;
        if (dx == 0.0) continue;
        const double t = (border - from.x) / dx;
        if (!(t > 0.0 && t < 1.0)) continue;
        // Kept in ascending order: at most two cuts.
        int at = count++;
        for (; at > 1 && cuts[at - 1] > t; --at) cuts[at] = cuts[at - 1];
        cuts[at] = t;
    }
    cuts[count++] = 1.0;
    const auto clampX = [this](cv::Point2d p) {
        p.x = std::clamp(p.x, 0.0, static_cast<double>(width_));
        return p;
    };
    for (int i = 0; i + 1 < count; ++i) {
        if (cuts[i + 1] <= cuts[i]) continue;
        const cv::Point2d a = from + (to - from) * cuts[i];
        const cv::Point2d b = i + 2 == count ? to : from + (to - from) * cuts[i + 1];
        addEdge(clampX(a), clampX(b), weight);
    }
}

void AreaCoverage::addEdge(cv::Point2d from, cv::Point2d to, double weight) {
    if (from.y == to.y) return;
    double direction = weight;
    if (from.y > to.y) {
        std::swap(from, to);
        direction = -weight;
    }
    const double slope = (to.x - from.x) / (to.y - from.y);
    const int firstRow = std::max(0, static_cast<int>(std::floor(from.y)));
    const int endRow = std::min(height_, static_cast<int>(std::ceil(to.y)));
    for (int row = firstRow; row < endRow; ++row) {
        const double top = std::max<double>(row, from.y), bottom = std::min<double>(row + 1, to.y);
        if (bottom <= top) continue;
        const double d = (bottom - top) * direction;
        const double xTop = from.x + slope * (top - from.y), xBottom = from.x + slope * (bottom - from.y);
        const double x0 = std::min(xTop, xBottom), x1 = std::max(xTop, xBottom);
        double* acc = accumulation_.data() + static_cast<size_t>(row) * stride_;
        const double x0Floor = std::floor(x0);
        const int x0i = static_cast<int>(x0Floor);
        const int x1i = static_cast<int>(std::ceil(x1));
        if (x1i <= x0i + 1) {
            // The edge stays within one pixel column of this row: the pixel gets the share right of
            // the edge's mean position, the next one the rest of the step.
            const double mid = 0.5 * (xTop + xBottom) - x0Floor;
            acc[x0i] += d * (1.0 - mid);
            acc[x0i + 1] += d * mid;
            continue;
        }
        // Across several columns: the covered share grows as a triangle in the first column, linearly
        // in the middle ones and reaches the full step after the last.
        const double inverse = 1.0 / (x1 - x0);
        const double x0f = x0 - x0Floor;
        const double first = 0.5 * inverse * (1.0 - x0f) * (1.0 - x0f);
        const double x1f = x1 - x1i + 1.0;
        const double last = 0.5 * inverse * x1f * x1f;
        acc[x0i] += d * first;
        if (x1i == x0i + 2) {
            acc[x0i + 1] += d * (1.0 - first - last);
        } else {
            const double second = inverse * (1.5 - x0f);
            acc[x0i + 1] += d * (second - first);
            for (int x = x0i + 2; x < x1i - 1; ++x) acc[x] += d * inverse;
            const double beforeLast = second + (x1i - x0i - 3) * inverse;
            acc[x1i - 1] += d * (1.0 - beforeLast - last);
        }
        acc[x1i] += d * last;
    }
}

cv::Mat AreaCoverage::image(double base) const {
    cv::Mat out(height_, width_, CV_32F);
    for (int row = 0; row < height_; ++row) {
        const double* acc = accumulation_.data() + static_cast<size_t>(row) * stride_;
        float* pixel = out.ptr<float>(row);
        double run = 0.0;
        for (int x = 0; x < width_; ++x) {
            run += acc[x];
            pixel[x] = static_cast<float>(base + run);
        }
    }
    return out;
}

}  // namespace meniskor::synthetic
