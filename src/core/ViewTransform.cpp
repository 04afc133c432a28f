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
    const double s = transform.scale;
    // Only the part of the frame that the view shows is read (an inset shows a few dozen pixels of it),
    // with a margin for the interpolation.
    const cv::Point2d first = transform.toFrame({0, 0}), last = transform.toFrame(cv::Point2d(viewSize));
    const cv::Rect shown =
        cv::Rect(cv::Point(static_cast<int>(std::floor(first.x)) - 2, static_cast<int>(std::floor(first.y)) - 2),
                 cv::Point(static_cast<int>(std::ceil(last.x)) + 2, static_cast<int>(std::ceil(last.y)) + 2)) &
        cv::Rect(0, 0, frame.cols, frame.rows);
    if (!frame.empty() && viewSize.area() > 0 && s > 0 && !shown.empty()) {
        cv::Mat source;
        if (frame.channels() == 3) {
            cv::cvtColor(frame(shown), source, cv::COLOR_BGR2GRAY);
        } else if (frame.channels() == 4) {
            cv::cvtColor(frame(shown), source, cv::COLOR_BGRA2GRAY);
        } else {
            source = frame(shown);
        }
        // Shrinking by more than half first averages blocks of k x k pixels (the image library's fast
        // whole-factor area resize); what remains shrinks by at most half, which interpolation does well.
        const int k = s < 0.5 ? static_cast<int>(std::floor(1.0 / s)) : 1;
        if (k > 1) cv::resize(source, source, cv::Size(), 1.0 / k, 1.0 / k, cv::INTER_AREA);
        // source pixel u covers the frame's points from shown.tl() + k u to shown.tl() + k (u + 1).
        const double scale = s * k;
        const cv::Point2d offset = transform.offset + s * cv::Point2d(shown.tl());
        const int interpolation = enlarging == Enlarging::Blocks && s >= 1.0 ? cv::INTER_NEAREST : cv::INTER_LINEAR;
        if (offset.x == std::floor(offset.x) && offset.y == std::floor(offset.y)) {
            // Whole pixels apart (the letterbox, a whole zoom): scaled, then copied into place; the resize
            // keeps the exact scale when it is given as a factor, and takes a third of a warp's time.
            cv::Mat scaled;
            cv::resize(source, scaled, cv::Size(), scale, scale, interpolation);
            const cv::Rect placed(cv::Point(static_cast<int>(offset.x), static_cast<int>(offset.y)), scaled.size());
            const cv::Rect visible = placed & cv::Rect(cv::Point(0, 0), viewSize);
            if (!visible.empty()) scaled(visible - placed.tl()).copyTo(grey(visible));
        } else {
            // The warp's matrix maps pixel indices (centres at whole numbers), not the corner-based points
            // of the transform: index + 0.5 = offset + scale * (source index + 0.5).
            const cv::Matx23d toView(scale, 0, offset.x + 0.5 * scale - 0.5, 0, scale, offset.y + 0.5 * scale - 0.5);
            cv::warpAffine(source, grey, toView, viewSize, interpolation, cv::BORDER_CONSTANT, cv::Scalar(background));
        }
    }
    cv::cvtColor(grey, view, cv::COLOR_GRAY2BGR);
}

}  // namespace meniskor
