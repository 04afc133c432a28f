#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace meniskor::synthetic {

/// Exact area coverage of polygons on a pixel grid, for rendering shapes whose edges must sit where the
/// geometry says to a small fraction of a pixel.
///
/// Pixel (col, row) covers the square [col, col+1) × [row, row+1). Each polygon adds `weight` times the
/// area of each pixel that it covers (0 to 1 of the pixel), computed exactly for its straight edges by
/// accumulating signed areas along the edges and summing them across each row. Weighted polygons add
/// up, so several shapes of different grey levels go into one image in one pass; two polygons that
/// overlap add both their weights where they overlap.
///
/// Debian 12's cairo (1.16) samples 15 sub-rows per pixel and keeps coverage in 8 bits; the truth of a
/// synthetic drop needs the area in full double precision, so the coverage is computed here.
class AreaCoverage {
public:
    /// An empty accumulation for an image of `width` × `height` pixels (both ≥ 1).
    AreaCoverage(int width, int height);

    /// Adds a closed polygon (the last vertex joins the first) of any orientation, self-intersections
    /// not allowed, vertices in pixels (anywhere, also far outside the image). Each pixel gains
    /// weight × (share of its area inside the polygon).
    void addPolygon(const std::vector<cv::Point2d>& vertices, double weight);

    /// The accumulated image, CV_32FC1, height × width: `base` plus the weighted coverage of every
    /// polygon added.
    cv::Mat image(double base) const;

private:
    void addEdge(cv::Point2d from, cv::Point2d to, double weight);
    void addClippedEdge(cv::Point2d from, cv::Point2d to, double weight);

    int width_;
    int height_;
    int stride_;  // width + 2: edges at the right border write one column past it
    std::vector<double> accumulation_;
};

/// Signed area of a closed polygon in square pixels: positive when its vertices run clockwise on the
/// screen (x to the right, y downwards), negative otherwise.
double signedArea(const std::vector<cv::Point2d>& vertices);

}  // namespace meniskor::synthetic
