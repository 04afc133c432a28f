#include "core/ViewTransform.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace meniskor {

ViewTransform letterbox(cv::Size frameSize, cv::Size viewSize) {
    if (frameSize.width < 1 || frameSize.height < 1 || viewSize.width < 1 || viewSize.height < 1) return {};
    ViewTransform t;
    t.scale = std::min(static_cast<double>(viewSize.width) / frameSize.width,
                       static_cast<double>(viewSize.height) / frameSize.height);
    // The shown frame's size as the image library's resize rounds it (renderFrameInView).
    const int shownWidth = std::min(viewSize.width, static_cast<int>(std::lround(frameSize.width * t.scale)));
    const int shownHeight = std::min(viewSize.height, static_cast<int>(std::lround(frameSize.height * t.scale)));
    t.offset = cv::Point2d((viewSize.width - shownWidth) / 2, (viewSize.height - shownHeight) / 2);
    return t;
}

ViewTransform magnifiedAround(cv::Point2d centre, double zoom, cv::Size viewSize) {
    ViewTransform t;
    t.scale = zoom;
    const cv::Point2d offset = cv::Point2d(viewSize.width / 2.0, viewSize.height / 2.0) - zoom * centre;
    t.offset = cv::Point2d(std::round(offset.x), std::round(offset.y));
    return t;
}

void renderFrameInView(const cv::Mat& frame, const ViewTransform& transform, cv::Size viewSize, Enlarging enlarging,
                       int background, cv::Mat& view) {
    cv::Mat grey(viewSize, CV_8UC1, cv::Scalar(background));
    if (!frame.empty() && viewSize.area() > 0 && transform.scale > 0) {
        cv::Mat source;
        if (frame.channels() == 3) {
            cv::cvtColor(frame, source, cv::COLOR_BGR2GRAY);
        } else if (frame.channels() == 4) {
            cv::cvtColor(frame, source, cv::COLOR_BGRA2GRAY);
        } else {
            source = frame;
        }
        const double s = transform.scale;
        // The warp's matrix maps pixel indices (centres at whole numbers), not the corner-based points of
        // the transform: index + 0.5 = offset + s * (source index + 0.5).
        cv::Matx23d toView;
        int interpolation = enlarging == Enlarging::Blocks ? cv::INTER_NEAREST : cv::INTER_LINEAR;
        if (s < 1.0) {
            // Shrinking averages (the warp alone would drop pixels); the resize keeps the exact scale when
            // it is given as a factor, and the warp then only moves the result.
            cv::resize(source, source, cv::Size(), s, s, cv::INTER_AREA);
            toView = cv::Matx23d(1, 0, transform.offset.x, 0, 1, transform.offset.y);
            const bool whole = transform.offset.x == std::floor(transform.offset.x) &&
                               transform.offset.y == std::floor(transform.offset.y);
            interpolation = whole ? cv::INTER_NEAREST : cv::INTER_LINEAR;
        } else {
            toView = cv::Matx23d(s, 0, transform.offset.x + 0.5 * s - 0.5, 0, s, transform.offset.y + 0.5 * s - 0.5);
        }
        cv::warpAffine(source, grey, toView, viewSize, interpolation, cv::BORDER_CONSTANT, cv::Scalar(background));
    }
    cv::cvtColor(grey, view, cv::COLOR_GRAY2BGR);
}

}  // namespace meniskor
