#pragma once

#include <opencv2/core.hpp>

#include <string>

#include "core/Status.h"

namespace meniskor {

/// Frames that are still images: the images of a folder (ImageFolder) or the pages of a multi-page
/// TIFF file (TiffStack). FrameSource reads them as it reads the frames of a video.
///
/// Every image is read on demand, one at a time, into the caller's buffer: memory does not grow with the
/// number of images. All images must have the size of the first; an image of another size is refused
/// when it is read, with its name.
class ImageSequence {
public:
    virtual ~ImageSequence() = default;

    /// The number of images, at least 1 once open.
    virtual int count() const = 0;
    /// The size of the first image, which every image must have (pixels).
    virtual cv::Size size() const = 0;
    /// How a message names image `index` (zero-based): its file name ("img7.png"), or "page 7".
    virtual std::string nameOf(int index) const = 0;
    /// Reads image `index` (0 to count() - 1) as an 8-bit BGR image into `out` (its buffer reused
    /// where the decoder allows).
    /// @return a failure naming the image ("img7.png is 640 x 480, not 320 x 240 like the first image")
    virtual Status read(int index, cv::Mat& out) = 0;
};

/// The failure for an image whose size differs from the first's: "NAME is W x H, not W0 x H0 like the
/// first image".
Status imageOfAnotherSize(const std::string& name, cv::Size size, cv::Size first);

}  // namespace meniskor
