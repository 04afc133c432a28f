#include "video/TiffStack.h"

#include <tiffio.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>

namespace meniskor {

bool looksLikeTiff(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[4] = {};
    if (!in.read(head, sizeof head)) return false;
    const std::string magic(head, sizeof head);
    // Little-endian ("II") or big-endian ("MM"), 42 for a classic TIFF file, 43 for a BigTIFF file.
    for (const char* known : {"II*\0", "MM\0*", "II+\0", "MM\0+"})
        if (magic == std::string(known, 4)) return true;
    return false;
}

TiffStack::~TiffStack() {
    if (file_) TIFFClose(file_);
}

int TiffStack::onError(tiff*, void* stack, const char*, const char* format, std::va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    static_cast<TiffStack*>(stack)->message_ = text;
    return 1;  // handled: the library's global handler, which prints, is not called
}

int TiffStack::onWarning(tiff*, void*, const char*, const char*, std::va_list) { return 1; }

Status TiffStack::failure(const std::string& what) const {
    return Status::failure(message_.empty() ? what : what + " (" + message_ + ")");
}

Status TiffStack::open(const std::string& path, cv::Mat& first) {
    if (file_) TIFFClose(file_);
    message_.clear();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, this);
    // "m": read, not mapped; a mapped file's pages would count as the program's memory as they are read.
    file_ = TIFFOpenExt(path.c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    if (!file_) return failure("it cannot be read as a TIFF file");
    const tdir_t pages = TIFFNumberOfDirectories(file_);
    count_ = pages > static_cast<tdir_t>(INT_MAX) ? INT_MAX : static_cast<int>(pages);
    if (count_ < 1) return failure("it holds no pages");
    current_ = -1;
    if (Status selected = select(0); !selected) return selected;
    uint32_t width = 0, height = 0;
    TIFFGetField(file_, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(file_, TIFFTAG_IMAGELENGTH, &height);
    if (width < 1 || height < 1 || width > INT_MAX / 4 || height > INT_MAX / 4)
        return failure("its first page is " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    size_ = cv::Size(static_cast<int>(width), static_cast<int>(height));
    return read(0, first);
}

Status TiffStack::select(int index) {
    if (index == current_) return {};
    message_.clear();
    // The next page follows from the current one; any other is found from the first.
    const int found = current_ >= 0 && index == current_ + 1 ? TIFFReadDirectory(file_)
                                                             : TIFFSetDirectory(file_, static_cast<tdir_t>(index));
    current_ = found ? index : -1;
    if (!found) return failure(nameOf(index) + " cannot be read");
    return {};
}

Status TiffStack::read(int index, cv::Mat& out) {
    if (!file_ || index < 0 || index >= count_) return Status::failure("there is no " + nameOf(index));
    if (Status selected = select(index); !selected) return selected;
    uint32_t width = 0, height = 0;
    TIFFGetField(file_, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(file_, TIFFTAG_IMAGELENGTH, &height);
    // Checked before decoding: a page of another size costs nothing.
    if (width != static_cast<uint32_t>(size_.width) || height != static_cast<uint32_t>(size_.height))
        return imageOfAnotherSize(nameOf(index),
                                  cv::Size(static_cast<int>(std::min<uint32_t>(width, INT_MAX)),
                                           static_cast<int>(std::min<uint32_t>(height, INT_MAX))),
                                  size_);
    rgba_.create(size_, CV_8UC4);
    message_.clear();
    // Stopping at the first damaged strip or tile: a page is read whole or not at all.
    if (!TIFFReadRGBAImageOriented(file_, width, height, reinterpret_cast<uint32_t*>(rgba_.data), ORIENTATION_TOPLEFT,
                                   1))
        return failure(nameOf(index) + " cannot be read");
    // Each pixel is a 32-bit word with red in its lowest byte: in memory (little-endian) R, G, B, A.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the pixels' byte order assumes a little-endian host");
    cv::cvtColor(rgba_, out, cv::COLOR_RGBA2BGR);
    return {};
}

}  // namespace meniskor
