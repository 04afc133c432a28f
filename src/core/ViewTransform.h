#pragma once

#include <opencv2/core.hpp>

namespace meniskor {

/// How a frame is placed in a view (a window's image, an inset): a view point is `offset + scale *` the
/// frame point. Points follow the pixel convention of the whole program in both the frame and the view
/// (x to the right, y downwards; the point (x, y) lies in pixel (floor x, floor y), so a pixel's top left
/// corner has whole coordinates). One scale for both axes: the frame keeps its aspect ratio, and a line
/// of a given slope in the frame has the same slope in the view.
struct ViewTransform {
    double scale = 1.0;        ///< view pixels per frame pixel, > 0
    cv::Point2d offset{0, 0};  ///< where the frame's top left corner (0, 0) lies in the view, view pixels

    /// The view point of a frame point.
    cv::Point2d toView(cv::Point2d framePoint) const { return offset + scale * framePoint; }
    /// The frame point of a view point.
    cv::Point2d toFrame(cv::Point2d viewPoint) const { return (viewPoint - offset) / scale; }
    /// Where a frame of `frameSize` lies in the view (it may reach beyond the view), view pixels.
    cv::Rect2d frameArea(cv::Size frameSize) const {
        return {offset.x, offset.y, scale * frameSize.width, scale * frameSize.height};
    }
};

/// The frame at its own aspect ratio, as large as fits the view, centred in it (letterboxed): the scale
/// is the smaller of the two sizes' ratios, the frame covers round(width * scale) by round(height *
/// scale) view pixels (one side of them the view's), and the offset is whole pixels. Both sizes at least 1
/// pixel; otherwise the identity.
ViewTransform letterbox(cv::Size frameSize, cv::Size viewSize);

/// A magnified look around `centre` (frame pixels): `zoom` view pixels per frame pixel (> 0), `centre`
/// within half a view pixel of the centre of a view of `viewSize`. The offset is whole view pixels, so that
/// with a whole zoom every frame pixel covers whole view pixels.
ViewTransform magnifiedAround(cv::Point2d centre, double zoom, cv::Size viewSize);

/// How renderFrameInView enlarges a frame.
enum class Enlarging {
    Smooth,  ///< interpolated between the pixels' centres
    Blocks,  ///< each frame pixel a block of equal view pixels: the pixels as they are
};

/// Draws `frame` (8 bits: grey, BGR or BGRA) into `view`, which becomes a CV_8UC3 image of `viewSize`
/// holding the frame's grey levels (three equal channels) where `transform` puts the frame and
/// `background` (a grey level, 0 to 255) elsewhere. Shrinking averages the frame's pixels over each view
/// pixel; enlarging interpolates or shows blocks (`enlarging`). An empty frame or view size gives the
/// background alone.
void renderFrameInView(const cv::Mat& frame, const ViewTransform& transform, cv::Size viewSize, Enlarging enlarging,
                       int background, cv::Mat& view);

}  // namespace meniskor
