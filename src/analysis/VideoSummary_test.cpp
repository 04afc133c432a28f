#include "analysis/VideoSummary.h"

#include <gtest/gtest.h>

#include <cmath>

#include "automatic/AutomaticMethod.h"
#include "datafile/DataFile.h"
#include "synthetic/SyntheticDrop.h"
#include "testing/support/TestSupport.h"

namespace {

using meniskor::AngleSeries;
using meniskor::LinePhase;
using meniskor::VideoSummary;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr LinePhase kA = LinePhase::Advancing, kR = LinePhase::Receding, kP = LinePhase::Pinned,
                    kU = LinePhase::Unknown;

/// One frame of an automatic data file.
struct Row {
    double left, right;
    bool ok;
    LinePhase leftPhase, rightPhase;
    double base, volume;
};

AngleSeries seriesOf(const std::vector<Row>& rows, const std::string& scale = "52.3 px/mm (given)") {
    AngleSeries s;
    s.videoName = "drop.avi";
    s.method = "auto";
    s.scale = scale;
    s.lengthUnit = "mm";
    s.volumeUnit = "uL";
    for (const Row& r : rows) {
        s.append(static_cast<int>(s.size()) + 1, r.left, r.right, r.ok, r.ok ? "" : "flagged");
        s.leftPhase.push_back(r.leftPhase);
        s.rightPhase.push_back(r.rightPhase);
        s.base.push_back(r.base);
        s.volume.push_back(r.volume);
    }
    return s;
}

// The advancing angle of a side is the median of its ok advancing frames, the receding one likewise:
// flagged frames, pinned frames, frames without an angle and the other side's phase do not count.
TEST(VideoSummary, AdvancingAndRecedingAnglesAreTheMediansOfTheirOkFrames) {
    const VideoSummary s = summarize(seriesOf({
        {80, 81, true, kP, kP, 4.0, 10.0},
        {95, 70, true, kA, kP, 4.1, 10.5},
        {96, 71, true, kA, kR, 4.2, 11.0},
        {94, 72, true, kA, kR, 4.3, 11.5},
        {120, 150, false, kA, kR, 9.9, 99.0},  // flagged: counts nowhere but in the frames
        {kNaN, 73, true, kA, kR, kNaN, kNaN},  // no left angle, no size
        {60, 96, true, kR, kA, 4.0, 10.0},
        {61, 97, true, kR, kA, 4.0, 10.0},
        {62, 90, true, kU, kA, 4.0, 10.0},
    }));
    EXPECT_EQ(s.video, "drop.avi");
    EXPECT_EQ(s.frames, 9);
    EXPECT_EQ(s.okFrames, 8);
    EXPECT_EQ(s.advancing[0], 95);
    EXPECT_EQ(s.advancingFrames[0], 3);
    EXPECT_EQ(s.receding[0], 61);  // of two, the upper middle value
    EXPECT_EQ(s.recedingFrames[0], 2);
    EXPECT_EQ(s.hysteresis[0], 34);
    EXPECT_EQ(s.advancing[1], 96);
    EXPECT_EQ(s.receding[1], 72);
    EXPECT_EQ(s.hysteresis[1], 24);
    EXPECT_NEAR(s.meanBase, (4.0 + 4.1 + 4.2 + 4.3 + 4.0 * 3) / 7, 1e-12);
    EXPECT_NEAR(s.meanVolume, (10 + 10.5 + 11 + 11.5 + 10 * 3) / 7, 1e-12);
    EXPECT_EQ(s.pxPerMm, 52.3);
}

// A side that never recedes has no receding angle and no hysteresis; a video without a scale none; a
// classic file (no verdicts, no phases) no ok frame.
TEST(VideoSummary, WhatAVideoDoesNotShowIsNaN) {
    VideoSummary s = summarize(seriesOf({{80, 81, true, kA, kP, 4, 10}}, "none: lengths in pixels"));
    EXPECT_EQ(s.advancing[0], 80);
    EXPECT_TRUE(std::isnan(s.receding[0]) && std::isnan(s.hysteresis[0]) && std::isnan(s.advancing[1]));
    EXPECT_TRUE(std::isnan(s.pxPerMm));

    AngleSeries classic;
    classic.append(1, 80, 81);
    s = summarize(classic);
    EXPECT_EQ(s.frames, 1);
    EXPECT_EQ(s.okFrames, 0);
    EXPECT_TRUE(std::isnan(s.meanBase) && std::isnan(s.advancing[0]));
}

// The CSV: the header's names, a row with a decimal point in a comma locale, text with a comma quoted.
TEST(VideoSummary, WritesCsv) {
    const meniskor::test::ScopedLocale german("de_DE.UTF-8");
    EXPECT_EQ(meniskor::summaryHeader(),
              "video,frames,ok_frames,advancing_left,advancing_right,receding_left,receding_right,hysteresis_left,"
              "hysteresis_right,advancing_frames_left,advancing_frames_right,receding_frames_left,"
              "receding_frames_right,base_mean,base_unit,volume_mean,volume_unit,px_per_mm,scale\n");
    VideoSummary s = summarize(
        seriesOf({{95.5, 70, true, kA, kR, 4.25, 10.5}}, "52.300 px/mm (needle 26.150 px wide, diameter 0.5 mm)"));
    s.video = "run 3, \"hot\".avi";
    EXPECT_EQ(meniskor::formatSummaryRow(s),
              "\"run 3, \"\"hot\"\".avi\",1,1,95.500000,nan,nan,70.000000,nan,nan,1,0,0,1,4.250000,mm,10.500000,uL,"
              "52.300000,\"52.300 px/mm (needle 26.150 px wide, diameter 0.5 mm)\"\n");
}

// From the frames to the summary: a rendered drop following the renderer's volume program, pinned while
// its angle rises from 60 to 95 degrees, advancing at 95, pinned while its angle falls and receding at 60,
// measured frame by frame by the automatic method (whose rows come late), its data file read back and
// summarized: the advancing and receding angles of both sides within 1 degree, each side's phase as the
// renderer's truth says in at least 90 % of the frames (it can be wrong only within a window of a change),
// the base in millimetres.
TEST(VideoSummary, OfARenderedAdvancingAndRecedingVideo) {
    namespace sd = meniskor::synthetic;
    sd::DropVideo video;
    sd::DropScene& s = video.scene;
    s.width = 480;
    s.height = 360;
    s.baseRow = 250;
    s.centerX = 238.6;
    s.bond = 0.3;
    s.angleDeg = 60;
    s.baseHalfWidth = 90;
    s.blurSigma = 1.0;
    s.noiseSigma = 3.0;
    sd::setBackdrop(s, sd::Backdrop::Mirror);
    video.frames = 81;
    video.program = sd::advancingRecedingProgram(s, 95, 105, video.frames);

    meniskor::ReportSettings report;
    report.scale = meniskor::LengthScale::given(40);
    meniskor::AutomaticMethod method({}, report);
    std::string text = method.dataHeader("cycle.avi");
    std::vector<sd::FrameTruth> truth(static_cast<size_t>(video.frames));
    for (int i = 0; i < video.frames; ++i) {
        ASSERT_TRUE(sd::frameTruth(video, i, truth[static_cast<size_t>(i)]).ok());
        ASSERT_TRUE(method.measure(meniskor::test::render(sd::sceneForFrame(video, i)), 0).ok());
        text += method.takeRows(i + 1);
    }
    text += method.finishRows();
    AngleSeries series;
    ASSERT_TRUE(meniskor::parseDataFile(text, "cycle.txt", series).ok());
    ASSERT_EQ(series.size(), truth.size());

    int right = 0;
    for (size_t i = 0; i < truth.size(); ++i) {
        right += std::string(meniskor::linePhaseName(series.leftPhase[i])) == sd::phaseName(truth[i].leftPhase);
        right += std::string(meniskor::linePhaseName(series.rightPhase[i])) == sd::phaseName(truth[i].rightPhase);
    }
    EXPECT_GE(right, 0.9 * 2 * truth.size());
    const VideoSummary summary = summarize(series);
    EXPECT_EQ(summary.okFrames, video.frames);
    for (int side = 0; side < 2; ++side) {
        EXPECT_NEAR(summary.advancing[side], 95.0, 1.0);
        EXPECT_NEAR(summary.receding[side], 60.0, 1.0);
        EXPECT_NEAR(summary.hysteresis[side], 35.0, 1.0);
        EXPECT_GE(summary.advancingFrames[side], 15);
        EXPECT_GE(summary.recedingFrames[side], 15);
    }
    // The base from 2 x 90 px to 2 x 105 px and back, at 40 px/mm.
    EXPECT_GT(summary.meanBase, 180.0 / 40);
    EXPECT_LT(summary.meanBase, 210.0 / 40);
    EXPECT_EQ(summary.lengthUnit, "mm");
    EXPECT_EQ(summary.pxPerMm, 40.0);
}

}  // namespace
