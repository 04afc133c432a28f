#pragma once

#include <opencv2/core.hpp>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Status.h"

namespace meniskor {

/// Decodes frames 0, 1, 2, ... on a thread of its own into a small ring of buffers, so that decoding
/// the next frames overlaps measuring this one (or several at once). Memory stays at a few frames.
///
/// What `read` reads from (a FrameSource) belongs to the decoding thread until the object is destroyed;
/// the destructor stops the thread (after the frame it is decoding) and waits for it. An exception on
/// the thread ends the decoding and becomes status().
class FrameReadAhead {
public:
    /// Decodes a frame: the zero-based index and the buffer to decode into (reused).
    using Reader = std::function<Status(int index, cv::Mat& out)>;

    /// Starts decoding frames 0 to `count` - 1 with `read`, holding at most `slots` (kMinSlots to
    /// kMaxSlots) frames decoded and not yet released.
    FrameReadAhead(Reader read, int count, int slots = kMinSlots);
    ~FrameReadAhead();
    FrameReadAhead(const FrameReadAhead&) = delete;
    FrameReadAhead& operator=(const FrameReadAhead&) = delete;

    /// Waits for frame `index` (asked for in order, from 0, each once); nullptr when it cannot be read
    /// (status() then says why). The frame stays valid until release().
    const cv::Mat* next(int index);
    /// Gives the oldest frame's buffer back for decoding.
    void release();
    /// Why decoding stopped before `count` frames; success while it has not.
    Status status() const;

    /// Frames decoded and not yet released at most (next() for a frame waits while that many are held):
    /// enough to keep one frame measured while the next ones decode, and as many as are measured at once
    /// plus one, up to seven at once.
    static constexpr int kMinSlots = 4, kMaxSlots = 8;

private:
    void decode();

    Reader read_;
    const int count_;
    std::vector<cv::Mat> slots_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int decoded_ = 0;        // frames 0 to decoded_-1 are ready
    int released_ = 0;       // frames 0 to released_-1 are measured and their buffers free
    bool finished_ = false;  // the thread decodes no more frames
    Status status_;          // why it finished early
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace meniskor
