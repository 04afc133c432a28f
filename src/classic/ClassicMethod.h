#pragma once

#include <opencv2/core.hpp>

#include <string>

#include "classic/ClassicMeasurer.h"
#include "classic/ClassicSettings.h"
#include "core/FrameMethod.h"

namespace meniskor {

/// The row scan as a FrameMethod: each frame equalised and thresholded, each end of the drop traced
/// over the fit rows above its base row, a parabola fitted, an angle from its slope. Its data file has
/// the five header lines and rows "N, L, R" in the process locale (ClassicDataFile.h).
class ClassicMethod final : public FrameMethod {
public:
    /// How much of each frame is prepared.
    enum class Preparation {
        /// The whole frame, kept while the same frame is measured again with other settings (the window:
        /// a threshold change reuses the decoded frame's grey image).
        Whole,
        /// Only the rows that the scan traces; the rest when the frame is shown (the movie analysis,
        /// where most frames are never shown). The same angles and rows as Whole.
        RowsOnly,
    };

    explicit ClassicMethod(const ClassicSettings& settings, Preparation preparation = Preparation::Whole)
        : settings_(settings), preparation_(preparation) {}

    /// The settings of the next measurement (the window's sliders).
    void setSettings(const ClassicSettings& settings) { settings_ = settings; }
    const ClassicSettings& settings() const { return settings_; }
    /// The last measurement of both ends, as the profile plots show it.
    const DropMeasurement& measurement() const { return measurer_.result(); }

    Method method() const override { return Method::Classic; }
    std::string dataHeader(const std::string& videoName) const override;
    Status checkFrameSize(cv::Size frameSize) const override;
    Status measure(const cv::Mat& frame, long frameId) override;
    std::string dataRow(int frameNumber) const override;
    FrameResult result() const override;
    const cv::Mat& annotated() override { return measurer_.annotated(); }

private:
    ClassicSettings settings_;
    Preparation preparation_;
    ClassicMeasurer measurer_;
};

}  // namespace meniskor
