/*
 * Scales three-channel 8-bit images with integer arithmetic alone, so results are exactly
 * reproducible. scaleLikeToolkit checks the arguments, copies an image that already has the right
 * size, and otherwise allocates the target before handing over to one of two helpers. The helpers
 * check nothing themselves: they take the output size from the target, and shrinkBy also relies on
 * factors that divide the source evenly.
 */
#include "core/ViewScaling.h"

#include <vector>

namespace meniskor {

namespace {

/// Whole-number reduction: block averages, truncated.
void shrinkBy(const cv::Mat& source, int xFactor, int yFactor, cv::Mat& target) {
    const int width = target.cols, height = target.rows;
    const int count = xFactor * yFactor;
    // Sums of every source column over the block's rows, then over the block's columns; the rows are
    // added whole, which the compiler vectorises.
    std::vector<int> columnSums(static_cast<size_t>(width) * xFactor * 3);
    for (int y = 0; y < height; ++y) {
        std::fill(columnSums.begin(), columnSums.end(), 0);
        for (int y1 = 0; y1 < yFactor; ++y1) {
            const unsigned char* row = source.ptr<unsigned char>(y * yFactor + y1);
            for (size_t i = 0; i < columnSums.size(); ++i) columnSums[i] += row[i];
        }
        unsigned char* out = target.ptr<unsigned char>(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                // The sums keep the three channels interleaved, so neighbouring columns are 3
                // entries apart: with xFactor 4, x = 1 and x1 = 2 the channels start at entry 18.
                for (int x1 = 0; x1 < xFactor; ++x1) sum += columnSums[(static_cast<size_t>(x) * xFactor + x1) * 3 + c];
                // A sum is at most 255 * count, so the quotient fits a byte; a 2x2 block with sum
                // 7 gives 1.
                out[x * 3 + c] = static_cast<unsigned char>(sum / count);
            }
    }
}

/// Nearest source pixel in 16.16 fixed point.
void resampleNearest(const cv::Mat& source, cv::Mat& target) {
    // Truncating the step keeps the last index inside the source, but can also pick one pixel
    // earlier than the exact ratio: 640 to 400 columns gives 104857, and column 5 reads 524285 >>
    // 16 = 7, not 8.
    const unsigned long xDelta = (static_cast<unsigned long>(source.cols) << 16) / target.cols;
    const unsigned long yDelta = (static_cast<unsigned long>(source.rows) << 16) / target.rows;
    std::vector<int> columns(target.cols);
    unsigned long x = 0;
    // Byte offsets into a row, worked out once and used for every row.
    for (int i = 0; i < target.cols; ++i, x += xDelta) columns[i] = static_cast<int>(x >> 16) * 3;
    unsigned long y = 0;
    for (int j = 0; j < target.rows; ++j, y += yDelta) {
        const unsigned char* row = source.ptr<unsigned char>(static_cast<int>(y >> 16));
        unsigned char* out = target.ptr<unsigned char>(j);
        for (int i = 0; i < target.cols; ++i) {
            const unsigned char* pixel = row + columns[i];
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
            out += 3;
        }
    }
}

}  // namespace

void scaleLikeToolkit(const cv::Mat& source, cv::Size size, cv::Mat& target) {
    CV_Assert(source.type() == CV_8UC3 && !source.empty() && size.width > 0 && size.height > 0);
    if (source.size() == size) {
        source.copyTo(target);
        return;
    }
    target.create(size, CV_8UC3);
    // Both sides must divide evenly: 640x480 to 640x240 averages 1x2 blocks, but 640x480 to
    // 320x300 takes nearest pixels in both directions, because 480 % 300 is 180.
    if (source.cols % size.width == 0 && source.rows % size.height == 0 && source.cols >= size.width &&
        source.rows >= size.height) {
        shrinkBy(source, source.cols / size.width, source.rows / size.height, target);
    } else {
        resampleNearest(source, target);
    }
}

}  // namespace meniskor
