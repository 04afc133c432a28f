#include "measurement/MovieAnalysis.h"

#include <opencv2/imgproc.hpp>

#include "measurement/FramePreparation.h"

namespace meniskor {

bool FrameMeasurer::measure(const cv::Mat& frame, long frameId, int threshold, const DropSettings& settings,
                            bool makeAnnotated) {
    if (frameId < 0 || frameId != frameId_) {
        frameId_ = -1;
        if (!makeGreyFrame(frame, grey_)) return false;
        frameId_ = frameId;
    }
    thresholdGreyFrame(grey_, threshold, thresholded_);
    if (makeAnnotated) cv::cvtColor(thresholded_, annotated_, cv::COLOR_GRAY2BGR);
    measureDrop(thresholded_, settings, result_);
    return true;
}

AnalysisResult analyzeMovie(FrameSource& source, const std::string& videoName, const AnalysisSettings& settings,
                            AtomicFileWriter& writer, const AnalysisProgress& progress) {
    AnalysisResult result;
    const DataFileHeader header{videoName, settings.threshold, settings.drop.baseLeft, settings.drop.baseRight,
                                settings.drop.fitRows};
    if (!writer.write(formatDataHeader(header))) {
        result.outcome = AnalysisResult::Outcome::WriteFailed;
        return result;
    }
    FrameMeasurer measurer;
    const int frameCount = source.info().frameCount;
    for (int number = 1; number <= frameCount; ++number) {
        const cv::Mat* frame = source.frame(number - 1);
        if (!frame || !measurer.measure(*frame, source.decodeCount(), settings.threshold, settings.drop, false)) {
            result.outcome = AnalysisResult::Outcome::FrameUnreadable;
            return result;
        }
        const DropMeasurement& m = measurer.result();
        if (!writer.write(formatDataRow(number, m.left.angle, m.right.angle))) {
            result.outcome = AnalysisResult::Outcome::WriteFailed;
            return result;
        }
        result.framesWritten = number;
        if (progress && !progress(number, frameCount)) {
            result.outcome = AnalysisResult::Outcome::Cancelled;
            return result;
        }
    }
    return result;
}

}  // namespace meniskor
