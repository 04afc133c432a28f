#include "classic/FramePreparation.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <mutex>

namespace meniskor {

namespace {

/// The frame in grey (a copy for a grey frame), or why it cannot be measured.
Status toGrey(const cv::Mat& frame, cv::Mat& grey) {
    if (frame.empty()) return Status::failure("the frame is empty");
    if (frame.depth() == CV_8U) {
        switch (frame.channels()) {
            case 3: cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY); return {};
            case 4: cv::cvtColor(frame, grey, cv::COLOR_BGRA2GRAY); return {};
            case 1: frame.copyTo(grey); return {};
        }
    }
    return Status::failure("frames of " + std::to_string(frame.channels()) + " channels of " +
                           std::to_string(8 * frame.elemSize1()) + " bits cannot be measured");
}

/// Adds the grey levels of rows [begin, end) of `grey` to `histogram`.
void countLevels(const cv::Mat& grey, int begin, int end, int* histogram) {
    // Four interleaved counts, so that neighbouring equal pixels do not wait on each other's increments.
    int parts[4][256] = {};
    for (int y = begin; y < end; ++y) {
        const unsigned char* row = grey.ptr<unsigned char>(y);
        int x = 0;
        for (; x + 4 <= grey.cols; x += 4) {
            ++parts[0][row[x]];
            ++parts[1][row[x + 1]];
            ++parts[2][row[x + 2]];
            ++parts[3][row[x + 3]];
        }
        for (; x < grey.cols; ++x) ++parts[0][row[x]];
    }
    for (int i = 0; i < 256; ++i) histogram[i] += parts[0][i] + parts[1][i] + parts[2][i] + parts[3][i];
}

/// The table of cv::equalizeHist for a histogram of `total` pixels: the darkest level present maps to
/// 0, every other level to its cumulative count scaled to 255, computed in single precision as the
/// library does; a frame of one grey level stays as it is.
void equalisationTable(const int* histogram, int total, unsigned char* table) {
    int level = 0;
    while (level < 255 && histogram[level] == 0) ++level;
    if (histogram[level] == total) {
        for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(level);
        return;
    }
    for (int i = 0; i < level; ++i) table[i] = 0;
    const float scale = 255.f / static_cast<float>(total - histogram[level]);
    int sum = 0;
    table[level] = 0;
    for (int i = level + 1; i < 256; ++i) {
        sum += histogram[i];
        table[i] = cv::saturate_cast<unsigned char>(static_cast<float>(sum) * scale);
    }
}

/// The first grey level that the table lifts above the threshold (256 for none): the table never
/// decreases, so the bright pixels are those from this level up.
int firstBrightLevel(const unsigned char* table, int threshold) {
    int first = 0;
    while (first < 256 && table[first] <= threshold) ++first;
    return first;
}

/// Thresholds `grey` at `first` (from firstBrightLevel) into `thresholded` of the same size.
void thresholdAt(const cv::Mat& grey, int first, cv::Mat& thresholded) {
    if (first == 256) {
        thresholded.setTo(0);
    } else if (first == 0) {
        thresholded.setTo(255);
    } else {
        cv::threshold(grey, thresholded, first - 1, 255.0, cv::THRESH_BINARY);
    }
}

}  // namespace

Status prepareFrame(const cv::Mat& frame, int threshold, cv::Mat& thresholded, cv::Mat& annotated) {
    cv::Mat equalised;
    if (Status grey = toGrey(frame, equalised); !grey) return grey;
    cv::equalizeHist(equalised, equalised);
    cv::threshold(equalised, thresholded, static_cast<double>(threshold), 255.0, cv::THRESH_BINARY);
    cv::cvtColor(thresholded, annotated, cv::COLOR_GRAY2BGR);
    return {};
}

Status makeGreyFrame(const cv::Mat& frame, GreyFrame& out) {
    // toGrey fails before it writes anything, so `out` stays as it was.
    if (Status converted = toGrey(frame, out.grey); !converted) return converted;
    // A large frame is counted in stripes on the library's worker threads, each stripe adding its
    // counts under a lock; for a small one the threads would cost more than they save.
    int histogram[256] = {};
    const cv::Mat& grey = out.grey;
    constexpr size_t kParallelPixels = 1 << 19;
    if (grey.total() < kParallelPixels) {
        countLevels(grey, 0, grey.rows, histogram);
    } else {
        std::mutex merge;
        cv::parallel_for_(
            cv::Range(0, grey.rows),
            [&](const cv::Range& rows) {
                int stripe[256] = {};
                countLevels(grey, rows.start, rows.end, stripe);
                const std::lock_guard<std::mutex> lock(merge);
                for (int i = 0; i < 256; ++i) histogram[i] += stripe[i];
            },
            4);
    }

    equalisationTable(histogram, static_cast<int>(grey.total()), out.equalised);
    return {};
}

void thresholdGreyFrame(const GreyFrame& frame, int threshold, cv::Mat& thresholded) {
    thresholded.create(frame.grey.size(), CV_8UC1);
    thresholdAt(frame.grey, firstBrightLevel(frame.equalised, threshold), thresholded);
}

Status makeGreyFrameRows(const cv::Mat& frame, cv::Range rows, GreyFrame& out) {
    // Refuses what toGrey refuses before anything is written.
    if (Status convertible = toGrey(frame.empty() ? frame : frame.rowRange(0, 1), out.rowScratch); !convertible)
        return convertible;
    // A few rows at a time: converted where they are kept (the rows asked for) or into a small scratch
    // image that stays in the cache, and counted at once.
    constexpr int kChunkRows = 8;
    out.grey.create(frame.size(), CV_8UC1);
    out.rowScratch.create(kChunkRows, frame.cols, CV_8UC1);
    int histogram[256] = {};
    for (int begin = 0; begin < frame.rows; begin += kChunkRows) {
        const int end = std::min(begin + kChunkRows, frame.rows);
        const bool kept = begin < rows.end && end > rows.start;
        cv::Mat target = kept ? out.grey.rowRange(begin, end) : out.rowScratch.rowRange(0, end - begin);
        if (Status converted = toGrey(frame.rowRange(begin, end), target); !converted) return converted;
        countLevels(target, 0, end - begin, histogram);
    }
    equalisationTable(histogram, static_cast<int>(frame.total()), out.equalised);
    return {};
}

void thresholdGreyFrameRows(const GreyFrame& frame, int threshold, cv::Range rows, cv::Mat& thresholded) {
    thresholded.create(frame.grey.size(), CV_8UC1);
    rows.start = std::max(rows.start, 0);
    rows.end = std::min(rows.end, frame.grey.rows);
    if (rows.start >= rows.end) return;
    cv::Mat target = thresholded.rowRange(rows);
    thresholdAt(frame.grey.rowRange(rows), firstBrightLevel(frame.equalised, threshold), target);
}

}  // namespace meniskor
