/*
 * Turns a folder into a sequence of equally sized colour frames. open() filters the directory's
 * entries by name and type, sorts the names and decodes the first image, whose size becomes the
 * measure for the rest. From then on a frame number is an index into the sorted names, and read()
 * decodes that file on each call. No decoded image is kept, so open() has to succeed before read()
 * has a size to compare with.
 */
#include "video/ImageFolder.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace meniskor {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// The natural order's comparison: negative, zero or positive as `a` comes before, beside or after `b`.
int naturalCompare(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Two numbers: without their leading zeros, the longer is the larger; of equal length, the
            // first digit that differs decides.
            size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            while (i + 1 < endA && a[i] == '0') ++i;
            while (j + 1 < endB && b[j] == '0') ++j;
            // Comparing lengths needs no conversion, so a long run of digits cannot overflow: "10"
            // against "9" is 2 digits against 1.
            if (endA - i != endB - j) return endA - i < endB - j ? -1 : 1;
            for (; i < endA; ++i, ++j)
                if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
            // The numbers are equal and equally long here, so i and j both stand just past their
            // runs.
            continue;
        }
        // Unsigned, so that bytes above 127 sort after ASCII even where char is signed.
        const auto ca = static_cast<unsigned char>(lowerAscii(a[i]));
        const auto cb = static_cast<unsigned char>(lowerAscii(b[j]));
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace

bool naturalLess(const std::string& a, const std::string& b) {
    const int order = naturalCompare(a, b);
    // A tie falls back to the bytes: "img07" precedes "img7" because '0' < '7'.
    return order != 0 ? order < 0 : a < b;
}

bool isFrameImageName(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), lowerAscii);
    for (const char* known : {"tif", "tiff", "png", "bmp", "jpg", "jpeg"})
        if (extension == known) return true;
    return false;
}

Status ImageFolder::open(const std::string& folder, cv::Mat& first) {
    folder_ = folder;
    names_.clear();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    // A failed increment ends the loop with `error` set, so a partial listing is refused below
    // instead of passing for the whole folder.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::string name = entries->path().filename().string();
        if (!isFrameImageName(name)) continue;
        std::error_code ignored;
        // A dangling link gives false here; its error stays apart from `error`, which would end
        // the listing.
        if (entries->is_regular_file(ignored)) names_.push_back(std::move(name));  // links followed
    }
    if (error) return Status::failure("its files cannot be listed: " + error.message());
    if (names_.empty()) return Status::failure("it holds no images (TIFF, PNG, BMP or JPEG)");
    std::sort(names_.begin(), names_.end(), naturalLess);
    // Not read(), which would compare with a size_ that is not set yet.
    if (Status read = readFile(0, first); !read) return read;
    size_ = first.size();
    return {};
}

std::string ImageFolder::nameOf(int index) const {
    return index >= 0 && index < count() ? names_[static_cast<size_t>(index)] : "image " + std::to_string(index + 1);
}

Status ImageFolder::readFile(int index, cv::Mat& out) const {
    const std::string& name = names_[static_cast<size_t>(index)];
    try {
        out = cv::imread(folder_ + "/" + name, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        // Emptied so that an exception and an undecodable file meet the same check below.
        out.release();
    }
    if (out.empty()) return Status::failure(name + " cannot be read as an image");
    return {};
}

Status ImageFolder::read(int index, cv::Mat& out) {
    if (index < 0 || index >= count()) return Status::failure("there is no image " + std::to_string(index + 1));
    if (Status read = readFile(index, out); !read) return read;
    // On this failure `out` already holds the odd-sized image, so callers must go by the status.
    if (out.size() != size_) return imageOfAnotherSize(names_[static_cast<size_t>(index)], out.size(), size_);
    return {};
}

}  // namespace meniskor
