/*
 * Opens a video file through OpenCV's FFmpeg backend and hands out decoded frames by index,
 * counted from 0. Opening decodes frame 0 at once and keeps it; later requests get the kept frame
 * or a fresh decode, with a seek only when the capture does not already stand at the wanted index.
 * position_ is the index the capture decodes next and frameIndex_ the index of the image in frame_
 * (-1 for none), so code that moves the capture or overwrites frame_ must update them.
 */
#include "core/FrameSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/videoio.hpp>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

namespace meniskor {

namespace {

/// Identities of decoded frames, unique in the process.
std::atomic<long> lastFrameId{0};

Status cannotOpen(const std::string& path, const std::string& reason) {
    return Status::failure("Cannot open video '" + path + "': " + reason);
}

}  // namespace

int captureValueToInt(double value) {
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(value > 0.0)) return 0;
    // Converting a double beyond the range of int is undefined, so large values stop here; smaller
    // ones lose their fraction (29.97 gives 29).
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

FrameSource::FrameSource() = default;
FrameSource::FrameSource(FrameSource&&) noexcept = default;
FrameSource& FrameSource::operator=(FrameSource&&) noexcept = default;
FrameSource::~FrameSource() = default;

bool FrameSource::isOpened() const { return capture_ && capture_->isOpened(); }

Status FrameSource::open(const std::string& path) {
    if (path.empty()) return cannotOpen(path, "no file named");
    struct stat file;
    if (::stat(path.c_str(), &file) != 0) return cannotOpen(path, std::strerror(errno));
    if (S_ISDIR(file.st_mode)) return cannotOpen(path, "it is a folder");
    if (!S_ISREG(file.st_mode)) return cannotOpen(path, "it is not a regular file");
    if (::access(path.c_str(), R_OK) != 0) return cannotOpen(path, std::strerror(errno));

    // The new video is tried in a local object: each failure returns before close(), so a video
    // that was already open stays usable.
    auto opened = std::make_unique<cv::VideoCapture>();
    cv::Mat first;
    try {
        // Files go to the FFmpeg backend only: another backend may read a name as something else (a
        // GStreamer pipeline).
        if (!opened->open(path, cv::CAP_FFMPEG) || !opened->isOpened())
            return cannotOpen(path, "it is not a video that can be read");
        if (!opened->read(first) || first.empty()) return cannotOpen(path, "the decoder cannot read its frames");
    } catch (const cv::Exception& e) {
        return cannotOpen(path, e.what());
    }

    close();
    capture_ = std::move(opened);
    path_ = path;
    info_.width = captureValueToInt(capture_->get(cv::CAP_PROP_FRAME_WIDTH));
    info_.height = captureValueToInt(capture_->get(cv::CAP_PROP_FRAME_HEIGHT));
    info_.frameCount = captureValueToInt(capture_->get(cv::CAP_PROP_FRAME_COUNT));
    const double fps = capture_->get(cv::CAP_PROP_FPS);
    // A rate that is NaN, infinite, not positive or at least 1e6 is stored as 0.
    info_.framesPerSecond = std::isfinite(fps) && fps > 0.0 && fps < 1e6 ? fps : 0.0;
    // The first frame is kept: showing it, or analysing from it, needs no second decode.
    frame_ = first;
    frameIndex_ = 0;
    // Counting up before use makes the first identity 1, which leaves 0 free to mean an unknown
    // frame.
    frameId_ = ++lastFrameId;
    position_ = 1;
    decodes_ = 1;
    return {};
}

void FrameSource::close() {
    capture_.reset();
    path_.clear();
    info_ = VideoInfo();
    frame_.release();
    frameIndex_ = -1;
    position_ = 0;
    seeks_ = 0;
    decodes_ = 0;
}

const cv::Mat* FrameSource::frame(int index) {
    // The pointer leads to frame_ itself, so its image changes when a later call decodes another
    // frame.
    if (index >= 0 && index == frameIndex_) return &frame_;
    if (!read(index, frame_)) return nullptr;
    frameIndex_ = index;
    frameId_ = ++lastFrameId;
    return &frame_;
}

Status FrameSource::read(int index, cv::Mat& out) {
    const auto unreadable = [&] {
        return Status::failure("Frame " + std::to_string(index + 1) + " could not be read");
    };
    if (!isOpened() || index < 0) return unreadable();
    // The address check keeps frame_ from being copied onto itself.
    if (index == frameIndex_ && &out != &frame_) {
        frame_.copyTo(out);
        return {};
    }
    // When out is frame_, its old image is about to be lost; the index stays -1 on failure, and
    // frame() sets it again after success.
    frameIndex_ = -1;
    // Right after open() position_ is 1, so index 1 is decoded without a seek while index 5 needs
    // one.
    if (index != position_) {
        ++seeks_;
        capture_->set(cv::CAP_PROP_POS_FRAMES, static_cast<double>(index));
    }
    ++decodes_;
    if (!capture_->read(out) || out.empty()) {
        position_ = -1;  // where a failed read leaves the capture is not known
        return unreadable();
    }
    position_ = index + 1;
    return {};
}

}  // namespace meniskor
