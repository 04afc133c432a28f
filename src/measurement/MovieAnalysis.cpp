#include "measurement/MovieAnalysis.h"

#include <opencv2/imgproc.hpp>

#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "measurement/FramePreparation.h"

namespace meniskor {

bool FrameMeasurer::measure(const cv::Mat& frame, long frameId, int threshold, const DropSettings& settings,
                            bool makeAnnotated) {
    if (frameId < 0 || frameId != frameId_) {
        frameId_ = -1;
        if (!makeGreyFrame(frame, grey_)) return false;
        frameId_ = frameId;
    }
    thresholdGreyFrame(grey_, threshold, thresholded_);
    if (makeAnnotated) cv::cvtColor(thresholded_, annotated_, cv::COLOR_GRAY2BGR);
    measureDrop(thresholded_, settings, result_);
    return true;
}

namespace {

/// Decodes frames 0, 1, 2, ... of a source on a thread of its own into a small ring of buffers, so
/// that decoding the next frames overlaps measuring this one. Memory stays at a few frames.
class FrameReadAhead {
public:
    FrameReadAhead(FrameSource& source, int count) : source_(source), count_(count) {
        thread_ = std::thread([this] { decode(); });
    }
    ~FrameReadAhead() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    FrameReadAhead(const FrameReadAhead&) = delete;
    FrameReadAhead& operator=(const FrameReadAhead&) = delete;

    /// Waits for frame `index` (asked for in order, from 0); nullptr when it cannot be read. The frame
    /// stays valid until release().
    const cv::Mat* next(int index) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return decoded_ > index || failedAt_ <= index; });
        if (decoded_ <= index) return nullptr;
        return &slots_[index % kSlots];
    }
    /// Gives the oldest frame's buffer back for decoding.
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++released_;
        }
        changed_.notify_all();
    }

private:
    static constexpr int kSlots = 4;

    void decode() {
        for (int index = 0; index < count_; ++index) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || index - released_ < kSlots; });
                if (stop_) return;
            }
            // The slot is the decoder's alone until it is published below.
            const bool ok = source_.read(index, slots_[index % kSlots]);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (ok) {
                    decoded_ = index + 1;
                } else {
                    failedAt_ = index;
                }
            }
            changed_.notify_all();
            if (!ok) return;
        }
    }

    FrameSource& source_;
    const int count_;
    cv::Mat slots_[kSlots];
    std::mutex mutex_;
    std::condition_variable changed_;
    int decoded_ = 0;            // frames 0 to decoded_-1 are ready
    int released_ = 0;           // frames 0 to released_-1 are measured and their buffers free
    int failedAt_ = INT_MAX;     // the first frame that could not be read
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

AnalysisResult analyzeMovie(FrameSource& source, const std::string& videoName, const AnalysisSettings& settings,
                            AtomicFileWriter& writer, const AnalysisProgress& progress) {
    AnalysisResult result;
    const DataFileHeader header{videoName, settings.threshold, settings.drop.baseLeft, settings.drop.baseRight,
                                settings.drop.fitRows};
    if (!writer.write(formatDataHeader(header))) {
        result.outcome = AnalysisResult::Outcome::WriteFailed;
        return result;
    }
    FrameMeasurer measurer;
    const int frameCount = source.info().frameCount;
    FrameReadAhead frames(source, frameCount);
    for (int number = 1; number <= frameCount; ++number) {
        const cv::Mat* frame = frames.next(number - 1);
        // Every frame is a new one: -1 keeps the measurer from reusing the previous frame's grey image.
        const bool measured = frame && measurer.measure(*frame, -1, settings.threshold, settings.drop, false);
        if (frame) frames.release();
        if (!measured) {
            result.outcome = AnalysisResult::Outcome::FrameUnreadable;
            return result;
        }
        const DropMeasurement& m = measurer.result();
        if (!writer.write(formatDataRow(number, m.left.angle, m.right.angle))) {
            result.outcome = AnalysisResult::Outcome::WriteFailed;
            return result;
        }
        result.framesWritten = number;
        if (progress && !progress(number, frameCount)) {
            result.outcome = AnalysisResult::Outcome::Cancelled;
            return result;
        }
    }
    return result;
}

}  // namespace meniskor
