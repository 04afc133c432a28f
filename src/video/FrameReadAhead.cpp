/*
 * A single producer thread fills the ring while callers take frames with next() and hand them back
 * with release(). Both sides wait on one condition variable, and the counters and flags they test
 * change only under mutex_, with a notify_all after each change.
 */
#include "video/FrameReadAhead.h"

#include <algorithm>
#include <exception>

namespace meniskor {

FrameReadAhead::FrameReadAhead(Reader read, int count, int slots)
    : read_(std::move(read)), count_(count), slots_(static_cast<size_t>(std::clamp(slots, kMinSlots, kMaxSlots))) {
    thread_ = std::thread([this] { decode(); });
}

FrameReadAhead::~FrameReadAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so the decoder cannot miss it between testing its condition and
        // going to sleep.
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

const cv::Mat* FrameReadAhead::next(int index) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return decoded_ > index || finished_; });
    // Frames decoded before a failure are still delivered, even once finished_ is set.
    if (decoded_ <= index) return nullptr;
    return &slots_[static_cast<size_t>(index) % slots_.size()];
}

void FrameReadAhead::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++released_;
    }
    changed_.notify_all();
}

Status FrameReadAhead::status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void FrameReadAhead::decode() {
    Status status;
    for (int index = 0; index < count_ && status; ++index) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // With 4 slots and released_ at 2, frame 5 may be decoded, but frame 6 waits: it would
            // overwrite slot 2, still holding frame 2.
            changed_.wait(lock, [&] { return stop_ || index - released_ < static_cast<int>(slots_.size()); });
            if (stop_) break;
        }
        // The slot is the decoder's alone until it is published below.
        try {
            status = read_(index, slots_[static_cast<size_t>(index) % slots_.size()]);
        } catch (const std::exception& e) {
            // An exception leaving the thread's function would terminate the process.
            status = Status::failure("Frame " + std::to_string(index + 1) + " could not be decoded: " + e.what());
        }
        if (status) {
            std::lock_guard<std::mutex> lock(mutex_);
            decoded_ = index + 1;
        }
        changed_.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        status_ = status;
    }
    changed_.notify_all();
}

}  // namespace meniskor
