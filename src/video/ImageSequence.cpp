/*
 * Words the failure for an image whose size differs from the first one's, width before height; the
 * caller does the comparing.
 */
#include "video/ImageSequence.h"

namespace meniskor {

Status imageOfAnotherSize(const std::string& name, cv::Size size, cv::Size first) {
    return Status::failure(name + " is " + std::to_string(size.width) + " x " + std::to_string(size.height) + ", not " +
                           std::to_string(first.width) + " x " + std::to_string(first.height) +
                           " like the first image");
}

}  // namespace meniskor
