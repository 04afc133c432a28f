/*
 * Runs the automatic measurement on one frame at a time and turns the results into data-file rows
 * and an annotated picture. measure() fills result_, which dataRow(), takeRows(), result() and
 * annotated() then read, so each of them reflects the latest measurement or adopted one. Rows with
 * motion pass through the held_ queue, which takeRows() feeds and finishRows() empties at the end
 * of the sequence.
 */
#include "automatic/AutomaticMethod.h"

#include <utility>

#include "automatic/AutomaticAnnotation.h"
#include "automatic/AutomaticDataFile.h"

namespace meniskor {

std::string AutomaticMethod::dataHeader(const std::string& videoName) const {
    return formatAutomaticDataHeader(videoName, settings_, report_);
}

Status AutomaticMethod::measure(const cv::Mat& frame, long frameId) {
    // Cleared first, so a failed measurement can't leave the previous frame to be drawn with the
    // new result.
    frame_ = cv::Mat();
    const Status measured = measurer_.measure(frame, settings_, result_, frameId);
    if (measured) frame_ = frame;
    return measured;
}

std::unique_ptr<FrameMethod> AutomaticMethod::worker() const {
    return std::make_unique<AutomaticMethod>(settings_, report_);
}

void AutomaticMethod::adopt(FrameMethod& worker) {
    // A worker of another type throws std::bad_cast here, before either object changes. Held rows
    // and motion stay behind: only the adopting object's own takeRows() calls build them, so those
    // must come in frame order.
    auto& other = dynamic_cast<AutomaticMethod&>(worker);
    result_ = std::exchange(other.result_, {});
    frame_ = std::exchange(other.frame_, cv::Mat());
}

std::string AutomaticMethod::dataRow(int frameNumber) const {
    return formatAutomaticDataRow(frameNumber, result_, sizeReport(result_, report_));
}

std::string AutomaticMethod::takeRows(int frameNumber) {
    HeldRow held{frameNumber, result_, sizeReport(result_, report_)};
    // Only the queued copy is stripped, after its size was computed; result_ stays complete for
    // annotated().
    held.measurement.outline = {};
    held.measurement.leftProfile = {};
    held.measurement.rightProfile = {};
    // Queued before motion_.add(), since each motion returned takes the oldest held row.
    held_.push_back(std::move(held));
    std::string rows;
    for (const FrameMotion& motion :
         motion_.add(contactPosition(result_, result_.leftContact), contactPosition(result_, result_.rightContact))) {
        rows += rowOf(held_.front(), motion);
        held_.pop_front();
    }
    return rows;
}

std::string AutomaticMethod::finishRows() {
    std::string rows;
    for (const FrameMotion& motion : motion_.finish()) {
        rows += rowOf(held_.front(), motion);
        held_.pop_front();
    }
    return rows;
}

std::string AutomaticMethod::rowOf(HeldRow& held, const FrameMotion& motion) const {
    held.report.motion = motionInUnits(motion, report_);
    return formatAutomaticDataRow(held.frame, held.measurement, held.report);
}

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
    // A deep copy, so drawing leaves the caller's pixels untouched.
    frame_.copyTo(annotated_);
    drawAutomaticAnnotation(annotated_, result_);
    return annotated_;
}

}  // namespace meniskor
