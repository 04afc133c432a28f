#include "automatic/AutomaticMethod.h"

#include "automatic/AutomaticAnnotation.h"
#include "automatic/AutomaticDataFile.h"

namespace meniskor {

std::string AutomaticMethod::dataHeader(const std::string& videoName) const {
    return formatAutomaticDataHeader(videoName, settings_);
}

Status AutomaticMethod::measure(const cv::Mat& frame, long frameId) {
    frame_ = cv::Mat();
    const Status measured = measurer_.measure(frame, settings_, result_, frameId);
    if (measured) frame_ = frame;
    return measured;
}

std::string AutomaticMethod::dataRow(int frameNumber) const { return formatAutomaticDataRow(frameNumber, result_); }

FrameResult AutomaticMethod::result() const {
    FrameResult r;
    r.leftAngle = result_.leftAngle;
    r.rightAngle = result_.rightAngle;
    r.judged = true;
    r.ok = result_.ok;
    r.reason = result_.reason;
    return r;
}

const cv::Mat& AutomaticMethod::annotated() {
    if (frame_.empty()) {
        annotated_.release();
        return annotated_;
    }
    frame_.copyTo(annotated_);
    drawAutomaticAnnotation(annotated_, result_);
    return annotated_;
}

}  // namespace meniskor
