#pragma once

#include <opencv2/core.hpp>

#include <cstdarg>
#include <string>

#include "core/Status.h"
#include "video/ImageSequence.h"

struct tiff;  // the TIFF library's handle

namespace meniskor {

/// Whether the file at `path` begins as a TIFF file does (classic or BigTIFF, either byte order).
bool looksLikeTiff(const std::string& path);

/// The pages of a TIFF file as frames, in the order the file holds them; a file of one page is one frame.
/// The file stays open; pages are read one at a time, in order without going back to the file's start
/// (reading page i again, or an earlier page, walks the file's chain of pages from its start). Any
/// page layout and sample depth of 1 to 16 bits that the TIFF library reads as colour is read (grey,
/// RGB, palette, YCbCr, strips or tiles, any compression it knows); floating-point samples are not.
class TiffStack final : public ImageSequence {
public:
    TiffStack() = default;
    ~TiffStack() override;
    TiffStack(const TiffStack&) = delete;
    TiffStack& operator=(const TiffStack&) = delete;

    /// Opens the TIFF file `path` (a narrow path in the file system's bytes), counts its pages and reads
    /// the first into `first`.
    /// @return a failure with the TIFF library's reason when the file or its first page cannot be read
    Status open(const std::string& path, cv::Mat& first);

    int count() const override { return count_; }
    cv::Size size() const override { return size_; }
    std::string nameOf(int index) const override { return "page " + std::to_string(index + 1); }
    Status read(int index, cv::Mat& out) override;

private:
    /// The TIFF library's handler of this file's errors (user data: the stack): keeps the last one as
    /// the reason of a failure, so that nothing reaches the terminal.
    static int onError(tiff* file, void* stack, const char* module, const char* format, std::va_list arguments);
    /// The handler of its warnings: nothing a user must act on.
    static int onWarning(tiff* file, void* stack, const char* module, const char* format, std::va_list arguments);
    /// A failure with the library's reason, when it gave one.
    Status failure(const std::string& what) const;
    /// Makes page `index` the current one.
    Status select(int index);

    tiff* file_ = nullptr;
    int count_ = 0;
    int current_ = -1;  // the page the library has read the description of
    cv::Size size_;
    cv::Mat rgba_;         // the library's decoded page, reused
    std::string message_;  // the library's last error
};

}  // namespace meniskor
