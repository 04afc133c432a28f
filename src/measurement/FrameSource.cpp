/*
 * Delivers video frames by index while tracking which frame the capture will decode next, so that
 * it seeks only when another one is wanted. frame() adds a one-image cache on top of read(), and
 * close() resets the cache, position and counters together, also when open() replaces a video.
 */
#include "measurement/FrameSource.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace meniskor {

int captureValueToInt(double value) {
    // The negated test also catches NaN, for which every ordered comparison is false.
    if (!(value > 0.0)) return 0;
    // Casting a double outside the range of int is undefined behaviour, so large values must be
    // caught before the cast.
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

SliderSetup slidersForVideo(const VideoInfo& info) {
    SliderSetup s;
    const int height = std::max(info.height, 0);
    s.frameMax = std::max(info.frameCount, 1);
    s.fitRowsMax = std::max(height, 1);
    s.fitRowsValue = std::max(std::min(height, 80), 1);
    s.baseMax = std::max(height - 1, 0);
    s.baseValue = std::min(height / 2, s.baseMax);
    return s;
}

FrameSource::FrameSource() = default;
FrameSource::FrameSource(FrameSource&&) noexcept = default;
FrameSource& FrameSource::operator=(FrameSource&&) noexcept = default;
FrameSource::~FrameSource() = default;

bool FrameSource::open(const std::string& path) {
    if (path.empty()) return false;
    auto opened = std::make_unique<cv::VideoCapture>();
    if (!opened->open(path) || !opened->isOpened()) return false;
    // The current video is given up only once the new one has opened.
    close();
    capture_ = std::move(opened);
    info_.width = captureValueToInt(capture_->get(cv::CAP_PROP_FRAME_WIDTH));
    info_.height = captureValueToInt(capture_->get(cv::CAP_PROP_FRAME_HEIGHT));
    info_.frameCount = captureValueToInt(capture_->get(cv::CAP_PROP_FRAME_COUNT));
    return true;
}

void FrameSource::close() {
    capture_.reset();
    info_ = VideoInfo();
    frameIndex_ = -1;
    position_ = 0;
    seeks_ = 0;
    decodes_ = 0;
}

const cv::Mat* FrameSource::frame(int index) {
    // Without the sign check, index -1 would match the marker for no kept frame.
    if (index >= 0 && index == frameIndex_) return &frame_;
    if (!read(index, frame_)) return nullptr;
    frameIndex_ = index;
    return &frame_;
}

bool FrameSource::read(int index, cv::Mat& out) {
    if (!isOpened() || index < 0) return false;
    // `out` may be frame_ itself, so the kept index is invalid once decoding starts. frame() sets
    // it again after a success.
    frameIndex_ = -1;
    if (index != position_) {
        ++seeks_;
        capture_->set(cv::CAP_PROP_POS_FRAMES, static_cast<double>(index));
    }
    ++decodes_;
    if (!capture_->read(out) || out.empty()) {
        position_ = -1;  // where a failed read leaves the capture is not known
        return false;
    }
    position_ = index + 1;
    return true;
}

}  // namespace meniskor
