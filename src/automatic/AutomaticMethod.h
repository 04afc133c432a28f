#pragma once

#include <opencv2/core.hpp>

#include <deque>
#include <memory>
#include <string>

#include "automatic/AutomaticDataFile.h"
#include "automatic/AutomaticMeasurer.h"
#include "automatic/ContactLineMotion.h"
#include "core/FrameMethod.h"

namespace meniskor {

/// The automatic measurement as a FrameMethod: needs no setting (a region of interest and a surface line
/// may be given), judges every frame. Its data file names the method and its columns
/// (AutomaticDataFile.h); numbers have a decimal point in every locale. Its rows report the drop's size in
/// the units of `report` and the contact lines' motion (ContactLineMotion), which needs the frames after a
/// frame: takeRows() gives each row ContactLineMotion::kHalfWindow frames late (the first ones a window
/// late), finishRows() the rest.
class AutomaticMethod final : public FrameMethod {
public:
    explicit AutomaticMethod(const AutomaticSettings& settings, const ReportSettings& report = {})
        : settings_(settings), report_(report) {}

    const AutomaticSettings& settings() const { return settings_; }
    const ReportSettings& reportSettings() const { return report_; }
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
    std::string takeRows(int frameNumber) override;
    std::string finishRows() override;
    std::unique_ptr<FrameMethod> worker() const override;
    void adopt(FrameMethod& worker) override;
    FrameResult result() const override;
    const cv::Mat& annotated() override;

private:
    /// A measured frame whose row waits for its motion.
    struct HeldRow {
        int frame = 0;
        AutomaticMeasurement measurement;  // without its outline and profiles
        RowReport report;                  // its size
    };
    std::string rowOf(HeldRow& held, const FrameMotion& motion) const;

    AutomaticSettings settings_;
    ReportSettings report_;
    ContactLineMotion motion_;
    std::deque<HeldRow> held_;  // at most a window of frames
    AutomaticMeasurer measurer_;
    AutomaticMeasurement result_;
    cv::Mat frame_;      // the last measured frame (shares its pixels), drawn on by annotated()
    cv::Mat annotated_;  // what annotated() drew
};

}  // namespace meniskor
