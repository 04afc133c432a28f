#include "video/FrameSource.h"

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/videoio.hpp>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "video/ImageFolder.h"
#include "video/TiffStack.h"

namespace meniskor {

namespace {

/// Identities of decoded frames, unique in the process.
std::atomic<long> lastFrameId{0};

Status cannotOpen(const std::string& path, const std::string& reason) {
    return Status::failure("Cannot open video '" + path + "': " + reason);
}

/// Frames looked for after one that cannot be delivered, to tell the end of a video from a damaged
/// frame in its middle.
constexpr int kFramesLookedForAfterAFailure = 8;

/// The path as the video library must see it: absolute, so that a relative name that starts like a
/// protocol ("file:drop.avi", "http:x") is still the file of that name.
std::string libraryPath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string folder(4096, '\0');
    if (!::getcwd(folder.data(), folder.size())) return "./" + path;
    folder.resize(std::strlen(folder.c_str()));
    return folder + "/" + path;
}

/// A folder's path ending in exactly one '/'.
std::string folderPath(const std::string& path) {
    const size_t end = path.find_last_not_of('/');
    return end == std::string::npos ? "/" : path.substr(0, end + 1) + "/";
}

}  // namespace

std::string inputPathFor(const std::string& path) {
    struct stat file;
    if (!path.empty() && ::stat(path.c_str(), &file) == 0 && S_ISDIR(file.st_mode)) return folderPath(path);
    return path;
}

void configureVideoLibrary(bool verbose) {
    // The library's FFmpeg reader opens nothing but files.
    ::setenv("OPENCV_FFMPEG_CAPTURE_OPTIONS", "protocol_whitelist;file", 1);
    // The decoders report through FFmpeg's log; the video library sets its level from this variable
    // when it opens its first video, and it may already have done so.
    ::setenv("OPENCV_FFMPEG_LOGLEVEL", verbose ? "16" : "-8", 1);
    av_log_set_level(verbose ? AV_LOG_ERROR : AV_LOG_QUIET);
    if (!verbose) cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
}

int captureValueToInt(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

FrameSource::FrameSource() = default;
FrameSource::FrameSource(FrameSource&&) noexcept = default;
FrameSource& FrameSource::operator=(FrameSource&&) noexcept = default;
FrameSource::~FrameSource() = default;

bool FrameSource::isOpened() const { return images_ || (capture_ && capture_->isOpened()); }

Status FrameSource::open(const std::string& path) {
    if (path.empty()) return cannotOpen(path, "no file named");
    struct stat file;
    if (::stat(path.c_str(), &file) != 0) return cannotOpen(path, std::strerror(errno));
    const bool folder = S_ISDIR(file.st_mode);
    if (!folder && !S_ISREG(file.st_mode)) return cannotOpen(path, "it is not a regular file");
    if (::access(path.c_str(), R_OK) != 0) return cannotOpen(path, std::strerror(errno));

    std::unique_ptr<ImageSequence> images;
    cv::Mat firstImage;
    if (folder) {
        auto opened = std::make_unique<ImageFolder>();
        if (Status listed = opened->open(path, firstImage); !listed)
            return Status::failure("Cannot open folder '" + path + "': " + listed.reason());
        images = std::move(opened);
    } else if (looksLikeTiff(path)) {
        auto opened = std::make_unique<TiffStack>();
        if (Status read = opened->open(path, firstImage); !read)
            return Status::failure("Cannot open TIFF file '" + path + "': " + read.reason());
        images = std::move(opened);
    }
    if (images) {
        close();
        images_ = std::move(images);
        path_ = folder ? folderPath(path) : path;
        info_.width = firstImage.cols;
        info_.height = firstImage.rows;
        info_.frameCount = images_->count();
        frame_ = firstImage;
        frameIndex_ = 0;
        frameId_ = ++lastFrameId;
        position_ = 1;
        decodes_ = 1;
        return {};
    }

    auto opened = std::make_unique<cv::VideoCapture>();
    cv::Mat first;
    try {
        // Files go to the FFmpeg backend only: another backend may read a name as something else (a
        // GStreamer pipeline).
        if (!opened->open(libraryPath(path), cv::CAP_FFMPEG) || !opened->isOpened())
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
    // Without a size in the container, the first frame's.
    if (info_.width == 0 || info_.height == 0) {
        info_.width = first.cols;
        info_.height = first.rows;
    }
    info_.frameCount = captureValueToInt(capture_->get(cv::CAP_PROP_FRAME_COUNT));
    const double fps = capture_->get(cv::CAP_PROP_FPS);
    info_.framesPerSecond = std::isfinite(fps) && fps > 0.0 && fps < 1e6 ? fps : 0.0;
    // The first frame is kept: showing it, or analysing from it, needs no second decode.
    frame_ = first;
    frameIndex_ = 0;
    frameId_ = ++lastFrameId;
    position_ = 1;
    decodes_ = 1;
    return {};
}

void FrameSource::close() {
    capture_.reset();
    images_.reset();
    path_.clear();
    info_ = VideoInfo();
    frame_.release();
    frameIndex_ = -1;
    position_ = 0;
    framesFound_ = -1;
    seeks_ = 0;
    decodes_ = 0;
    readStatus_ = Status();
}

Status FrameSource::countFrames() {
    if (!isOpened()) return Status::failure("No video is open");
    if (images_) {
        framesFound_ = images_->count();
        return {};
    }
    cv::VideoCapture counter;
    try {
        if (!counter.open(libraryPath(path_), cv::CAP_FFMPEG) || !counter.isOpened())
            return cannotOpen(path_, "it could not be opened a second time");
        // A frame that cannot be delivered with frames after it (a damaged one) is a frame of the
        // video too: the count goes on past it, as a read in order looks past it.
        int frames = 0, missed = 0;
        while (missed <= kFramesLookedForAfterAFailure) {
            if (counter.grab()) {
                frames += missed + 1;
                missed = 0;
            } else {
                ++missed;
            }
        }
        framesFound_ = frames;
    } catch (const cv::Exception& e) {
        return cannotOpen(path_, e.what());
    }
    return {};
}

const cv::Mat* FrameSource::frame(int index) {
    if (index >= 0 && index == frameIndex_) {
        readStatus_ = Status();
        return &frame_;
    }
    if (!read(index, frame_)) return nullptr;
    frameIndex_ = index;
    frameId_ = ++lastFrameId;
    return &frame_;
}

Status FrameSource::read(int index, cv::Mat& out) {
    readStatus_ = images_ ? readImage(index, out) : readVideo(index, out);
    return readStatus_;
}

Status FrameSource::readImage(int index, cv::Mat& out) {
    if (index < 0) return Status::failure("Frame " + std::to_string(index + 1) + " could not be read");
    if (index == frameIndex_ && &out != &frame_) {
        frame_.copyTo(out);
        return {};
    }
    frameIndex_ = -1;
    const int count = images_->count();
    if (index >= count) {
        framesFound_ = count;
        return Status::failure("The images end after frame " + std::to_string(count));
    }
    if (index != position_) ++seeks_;
    ++decodes_;
    position_ = index + 1;
    if (Status read = images_->read(index, out); !read)
        return Status::failure("Frame " + std::to_string(index + 1) + " could not be read: " + read.reason());
    return {};
}

Status FrameSource::readVideo(int index, cv::Mat& out) {
    const auto unreadable = [&] {
        return Status::failure("Frame " + std::to_string(index + 1) + " could not be read");
    };
    if (!isOpened() || index < 0) return unreadable();
    if (index == frameIndex_ && &out != &frame_) {
        frame_.copyTo(out);
        return {};
    }
    frameIndex_ = -1;
    const bool inOrder = index == position_;
    if (!inOrder) {
        ++seeks_;
        capture_->set(cv::CAP_PROP_POS_FRAMES, static_cast<double>(index));
    }
    ++decodes_;
    if (capture_->read(out) && !out.empty()) {
        position_ = index + 1;
        return {};
    }
    position_ = -1;  // where a failed read leaves the capture is not known
    if (!inOrder) return unreadable();
    for (int i = 0; i < kFramesLookedForAfterAFailure; ++i) {
        if (capture_->grab()) {
            // Frames follow: a count that ended here or before was wrong.
            if (framesFound_ >= 0 && framesFound_ <= index) framesFound_ = -1;
            return Status::failure("Frame " + std::to_string(index + 1) + " could not be read");
        }
    }
    framesFound_ = index;
    return Status::failure("The video ends after frame " + std::to_string(index));
}

}  // namespace meniskor
