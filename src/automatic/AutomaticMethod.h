#pragma once

#include <opencv2/core.hpp>

#include <string>

#include "automatic/AutomaticMeasurer.h"
#include "core/FrameMethod.h"

namespace meniskor {

/// The automatic measurement as a FrameMethod: needs no setting (a region of interest and a surface line
/// may be given), judges every frame. Its data file names the method and its columns
/// (AutomaticDataFile.h); numbers have a decimal point in every locale.
class AutomaticMethod final : public FrameMethod {
public:
    explicit AutomaticMethod(const AutomaticSettings& settings) : settings_(settings) {}

    const AutomaticSettings& settings() const { return settings_; }
    /// The last measurement in full (outline, fitted profiles, surface, both fits of each end).
    const AutomaticMeasurement& measurement() const { return result_; }
    /// The last measured frame (sharing the caller's pixels, valid while they live); empty when the last
    /// measurement failed.
    const cv::Mat& frame() const { return frame_; }

    Method method() const override { return Method::Automatic; }
    std::string dataHeader(const std::string& videoName) const override;
    Status checkFrameSize(cv::Size frameSize) const override { return checkAutomaticSettings(settings_, frameSize); }
    Status measure(const cv::Mat& frame, long frameId) override;
    std::string dataRow(int frameNumber) const override;
    FrameResult result() const override;
    const cv::Mat& annotated() override;

private:
    AutomaticSettings settings_;
    AutomaticMeasurer measurer_;
    AutomaticMeasurement result_;
    cv::Mat frame_;      // the last measured frame (shares its pixels), drawn on by annotated()
    cv::Mat annotated_;  // what annotated() drew
};

}  // namespace meniskor
