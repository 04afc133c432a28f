#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "core/Status.h"
#include "video/ImageSequence.h"

namespace meniskor {

/// Whether `a` comes before `b` in natural order, as camera software numbers its images: runs of digits
/// compare as numbers ("img2" before "img10"; "img007" beside "img7"), letters without regard to case
/// (ASCII), other bytes by their value. Names that this order finds equal ("img07", "img7") come in the
/// order of their bytes, so that the order is total.
bool naturalLess(const std::string& a, const std::string& b);

/// Whether a file of a folder is one of its frames by its name: not hidden (no leading dot, which also
/// leaves out the "._img1.png" files that some systems write beside each image), ending in .tif, .tiff,
/// .png, .bmp, .jpg or .jpeg in any case.
bool isFrameImageName(const std::string& name);

/// The images of a folder as frames, in natural order of their names (naturalLess): every regular file,
/// or link to one, whose name isFrameImageName; other files and subfolders are left out. A TIFF file
/// gives its first page. The folder is listed once, when it is opened.
class ImageFolder final : public ImageSequence {
public:
    /// Lists the images of `folder` (a narrow path in the file system's bytes) and reads the first into
    /// `first`.
    /// @return a failure when the folder cannot be listed, holds no images, or its first image cannot
    ///         be read ("it holds no images (TIFF, PNG, BMP or JPEG)", "img1.png cannot be read as an
    ///         image")
    Status open(const std::string& folder, cv::Mat& first);

    int count() const override { return static_cast<int>(names_.size()); }
    cv::Size size() const override { return size_; }
    std::string nameOf(int index) const override;
    Status read(int index, cv::Mat& out) override;

    /// The file names of the images, in the order of the frames.
    const std::vector<std::string>& names() const { return names_; }

private:
    Status readFile(int index, cv::Mat& out) const;

    std::string folder_;
    std::vector<std::string> names_;
    cv::Size size_;
};

}  // namespace meniskor
