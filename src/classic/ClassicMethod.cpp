/*
 * Adapts the row-scan measurer to the per-frame interface. measure() leaves its outcome in
 * measurer_, and the data row and the frame result only read it back, so they describe the last
 * measurement that succeeded.
 */
#include "classic/ClassicMethod.h"

#include "classic/ClassicDataFile.h"

namespace meniskor {

std::string ClassicMethod::dataHeader(const std::string& videoName) const {
    return formatDataHeader(videoName, settings_);
}

Status ClassicMethod::checkFrameSize(cv::Size frameSize) const {
    // Width and height are enough here: checkSettings compares no setting with the frame count.
    VideoInfo frames;
    frames.width = frameSize.width;
    frames.height = frameSize.height;
    return checkSettings(settings_, frames);
}

Status ClassicMethod::measure(const cv::Mat& frame, long frameId) {
    return preparation_ == Preparation::RowsOnly ? measurer_.measureRowsOnly(frame, settings_)
                                                 : measurer_.measure(frame, frameId, settings_);
}

std::string ClassicMethod::dataRow(int frameNumber) const {
    return formatDataRow(frameNumber, measurer_.result().left.angle, measurer_.result().right.angle);
}

FrameResult ClassicMethod::result() const {
    FrameResult r;
    r.leftAngle = measurer_.result().left.angle;
    r.rightAngle = measurer_.result().right.angle;
    return r;
}

}  // namespace meniskor
