#include "automatic/AutomaticOverlay.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

#include "automatic/AutomaticAnnotation.h"
#include "automatic/AutomaticSummary.h"
#include "core/Numeric.h"

namespace {

using meniskor::AutomaticMeasurement;
using meniskor::OverlayLabel;
using meniskor::ViewTransform;
namespace colour = meniskor::autocolour;

const cv::Size kFrame(1280, 720);

/// A measurement with the contact points 400 pixels apart on a surface tilted by `tiltDeg` (right end
/// higher), the given angles at both ends, and an outline and profiles on a circle through the contacts.
AutomaticMeasurement drop(double leftAngle, double rightAngle, double tiltDeg, bool ok) {
    AutomaticMeasurement m;
    const cv::Point2d centre(640, 500);
    const double t = meniskor::radians(tiltDeg);
    const cv::Point2d along(std::cos(t), -std::sin(t));
    m.leftContact = centre - 200 * along;
    m.rightContact = centre + 200 * along;
    m.surfaceFound = true;
    m.surface = {m.leftContact, m.rightContact};
    m.leftAngle = leftAngle;
    m.rightAngle = rightAngle;
    for (double a = 0; a <= meniskor::kPi; a += 0.01) {
        const cv::Point2d p = centre + 200 * std::cos(a) * along + 150 * std::sin(a) * cv::Point2d(along.y, -along.x);
        m.outline.push_back(p);
        (a > meniskor::kPi / 2 ? m.leftProfile : m.rightProfile).push_back(p);
    }
    m.ok = ok;
    if (!ok) m.reason = "fit residual 3.2 px above 1.0 px";
    return m;
}

cv::Mat maskOf(const cv::Mat& view, const cv::Scalar& c) {
    cv::Mat mask;
    cv::inRange(view, c, c, mask);
    return mask;
}

/// The direction (degrees, 0 to 180, anticlockwise on the screen from the +x axis) of the pixels of
/// `mask` between 6 and `reach` view pixels from `from`.
double lineDirection(const cv::Mat& mask, cv::Point2d from, double reach) {
    std::vector<cv::Point2f> points;
    for (int y = 0; y < mask.rows; ++y)
        for (int x = 0; x < mask.cols; ++x) {
            const double d = cv::norm(cv::Point2d(x + 0.5, y + 0.5) - from);
            if (mask.at<uchar>(y, x) && d > 6 && d < reach) points.emplace_back(x + 0.5f, y + 0.5f);
        }
    if (points.size() < 10) return std::nan("");
    cv::Vec4f line;
    cv::fitLine(points, line, cv::DIST_L2, 0, 0.01, 0.01);
    double deg = meniskor::degrees(std::atan2(-line[1], line[0]));
    if (deg < 0) deg += 180;
    return deg;
}

TEST(DrawAutomaticOverlay, EachTangentOnTheViewHasTheAngleWrittenBesideIt) {
    const struct {
        double left, right, tilt;
        cv::Size view;
    } cases[] = {
        {60, 120, 0, {600, 500}},    // shrunk, bars above and below
        {30, 150, 4, {900, 300}},    // bars at the sides
        {95, 85, -3, {1400, 1000}},  // enlarged
    };
    for (const auto& c : cases) {
        // Without the outline and the profiles, which are drawn over the tangents where they run along.
        AutomaticMeasurement m = drop(c.left, c.right, c.tilt, true);
        m.outline.clear();
        m.leftProfile.clear();
        m.rightProfile.clear();
        const ViewTransform t = meniskor::letterbox(kFrame, c.view);
        cv::Mat view(c.view, CV_8UC3, cv::Scalar(90, 90, 90));
        const std::vector<OverlayLabel> labels = meniskor::drawAutomaticOverlay(view, m, t, kFrame);
        const cv::Mat green = maskOf(view, colour::kTangent);
        // On the screen a left tangent at angle a above a surface tilted by b runs at a + b from the +x
        // axis, a right one at 180 - a + b.
        const double reach = 40;  // the shortest tangent
        EXPECT_NEAR(lineDirection(green, t.toView(m.leftContact), reach), c.left + c.tilt, 1.5)
            << c.left << " in " << c.view;
        EXPECT_NEAR(lineDirection(green, t.toView(m.rightContact), reach), 180 - c.right + c.tilt, 1.5)
            << c.right << " in " << c.view;
        EXPECT_GT(cv::countNonZero(maskOf(view, colour::kSurface)), 100);
        EXPECT_EQ(cv::countNonZero(maskOf(view, colour::kFlag)), 0);
        // The labels: each angle's text, on the drop's outer side of its contact point and tangent.
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_EQ(labels[0].text, meniskor::angleText(c.left));
        EXPECT_EQ(labels[0].align, OverlayLabel::Align::End);
        EXPECT_LT(labels[0].at.x, t.toView(m.leftContact).x);
        EXPECT_EQ(labels[1].text, meniskor::angleText(c.right));
        EXPECT_EQ(labels[1].align, OverlayLabel::Align::Start);
        EXPECT_GT(labels[1].at.x, t.toView(m.rightContact).x);
        for (const OverlayLabel& label : labels) {
            EXPECT_EQ(label.colour, colour::kTangent);
            // Beside the tangent: no higher than its top, no lower than its contact point.
            EXPECT_LT(label.at.y, t.toView(m.leftContact).y + 1);
            EXPECT_GT(label.at.y, t.toView(m.leftContact).y - 160 - 1);
        }
    }
}

TEST(DrawAutomaticOverlay, LinesHaveTheViewsWidthsAtAnyScale) {
    // The overlay is drawn at the view's resolution: the profile's line is as wide at a quarter of the
    // frame's size as at full size, so its pixels scale with its length alone.
    const AutomaticMeasurement m = drop(90, 90, 0, true);
    double perLength[2];
    int i = 0;
    for (const double scale : {0.25, 1.0}) {
        const cv::Size size(static_cast<int>(1280 * scale), static_cast<int>(720 * scale));
        cv::Mat view(size, CV_8UC3, cv::Scalar(90, 90, 90));
        meniskor::drawAutomaticOverlay(view, m, meniskor::letterbox(kFrame, size), kFrame);
        perLength[i++] = cv::countNonZero(maskOf(view, colour::kProfile)) / scale;
    }
    EXPECT_NEAR(perLength[0] / perLength[1], 1.0, 0.35);
}

TEST(DrawAutomaticOverlay, TheOutlineGoesOverTheProfileWhenAsked) {
    // Here the outline lies on the profile: under it, it is hidden; over it, its dots are seen.
    const AutomaticMeasurement m = drop(90, 90, 0, true);
    for (const bool above : {false, true}) {
        cv::Mat view(kFrame, CV_8UC3, cv::Scalar(90, 90, 90));
        meniskor::OverlayStyle style;
        style.outlineAbove = above;
        meniskor::drawAutomaticOverlay(view, m, ViewTransform(), kFrame, style);
        EXPECT_EQ(cv::countNonZero(maskOf(view, colour::kOutline)) > 100, above);
    }
}

TEST(DrawAutomaticOverlay, AFlaggedFrameHasItsBorderOnTheFrameAndItsReason) {
    const AutomaticMeasurement m = drop(70, 70, 0, false);
    const ViewTransform t = meniskor::letterbox(kFrame, {600, 500});  // the frame from row 81 to 418
    cv::Mat view(500, 600, CV_8UC3, cv::Scalar(90, 90, 90));
    const auto labels = meniskor::drawAutomaticOverlay(view, m, t, kFrame);
    for (const cv::Point p : {cv::Point(0, 81), cv::Point(599, 250), cv::Point(300, 418), cv::Point(2, 300)})
        EXPECT_EQ(view.at<cv::Vec3b>(p), cv::Vec3b(255, 160, 0)) << p;
    EXPECT_EQ(view.at<cv::Vec3b>(80, 300), cv::Vec3b(90, 90, 90));  // the bar stays as it was
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[2].text, "flagged: fit residual 3.2 px above 1.0 px");
    EXPECT_EQ(labels[2].colour, colour::kFlag);
    EXPECT_TRUE(cv::Rect(0, 81, 100, 40).contains(labels[2].at));
    // An inset of one end leaves the border to the window, and the other end's tangent and label out
    // (a label is kept inside the view, where it would name the wrong end).
    view.setTo(cv::Scalar(90, 90, 90));
    meniskor::OverlayStyle inset;
    inset.flagBorder = false;
    inset.ends = meniskor::OverlayStyle::Ends::Right;
    const auto insetLabels = meniskor::drawAutomaticOverlay(view, m, t, kFrame, inset);
    ASSERT_EQ(insetLabels.size(), 1u);
    EXPECT_EQ(insetLabels[0].align, OverlayLabel::Align::Start);
    EXPECT_EQ(cv::countNonZero(maskOf(view, colour::kFlag)), 0);
    const cv::Mat green = maskOf(view, colour::kTangent);
    EXPECT_GT(cv::countNonZero(green(cv::Rect(300, 0, 300, 500))), 20);
    EXPECT_EQ(cv::countNonZero(green(cv::Rect(0, 0, 300, 500))), 0);
}

TEST(DrawAutomaticOverlay, DrawsNothingThatWasNotMeasured) {
    cv::Mat view(200, 300, CV_8UC3, cv::Scalar(90, 90, 90));
    AutomaticMeasurement nothing;
    nothing.ok = true;
    EXPECT_TRUE(meniskor::drawAutomaticOverlay(view, nothing, ViewTransform(), {300, 200}).empty());
    EXPECT_EQ(cv::countNonZero(view.reshape(1) != 90), 0);
    // Angles without a surface line: no tangent can be drawn.
    AutomaticMeasurement noSurface = drop(80, 80, 0, true);
    noSurface.surfaceFound = false;
    EXPECT_TRUE(meniskor::drawAutomaticOverlay(view, noSurface, ViewTransform(), {300, 200}).empty());
    cv::Mat empty;
    EXPECT_TRUE(meniskor::drawAutomaticOverlay(empty, drop(80, 80, 0, false), ViewTransform(), kFrame).empty());
}

TEST(DrawGivenSettings, DrawsTheRegionAndTheLineWhereTheTransformPutsThem) {
    meniskor::AutomaticSettings given;
    given.roi = cv::Rect(100, 50, 200, 100);
    given.surface = meniskor::SurfaceLine{{20, 300}, {600, 310}};
    const ViewTransform t = meniskor::letterbox({640, 480}, {320, 300});  // half size, from row 30
    cv::Mat view(300, 320, CV_8UC3, cv::Scalar(0, 0, 0));
    meniskor::drawGivenSettings(view, given, t, false);
    cv::Mat yellow = maskOf(view, colour::kGiven);
    // The region's edges run inside it: from (50, 55) to (149, 104) on the view.
    EXPECT_EQ(cv::boundingRect(yellow), cv::Rect(50, 55, 100, 50));
    // With handles: a square on each corner and each end of the line.
    view.setTo(cv::Scalar(0, 0, 0));
    meniskor::drawGivenSettings(view, given, t, true);
    yellow = maskOf(view, colour::kGiven);
    for (const cv::Point p : {cv::Point(50, 55), cv::Point(150, 105), cv::Point(10, 180), cv::Point(300, 185)})
        EXPECT_GT(yellow.at<uchar>(p), 0) << p;
}

}  // namespace
