/*
 * Draws a synthetic drop of known geometry and counts pixels of each annotation colour, so the
 * checks do not depend on exact shapes. The cases cover a good measurement on a colour frame, a
 * flagged one on a one-channel frame, and an empty measurement on both a real and an empty image.
 */
#include "automatic/AutomaticAnnotation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using meniskor::AutomaticMeasurement;
namespace colour = meniskor::autocolour;

/// A measurement of a drop as a circle of radius 60 around (160, 140) cut by the row 170.
AutomaticMeasurement circleDrop(bool ok) {
    // The row lies 30 px below the centre, so the half chord is sqrt(60² - 30²) = 51.96 px, which
    // puts the contacts at columns 108 and 212. The contact angle is 90 + asin(30 / 60) = 120
    // degrees.
    AutomaticMeasurement m;
    const double pi = 3.14159265358979323846;
    for (double a = 0; a < 2 * pi; a += 0.02) {
        const cv::Point2d p(160 + 60 * std::cos(a), 140 + 60 * std::sin(a));
        // Rows grow downwards, so y < 170 keeps the part above the surface. Each kept point goes
        // into one profile and into the outline.
        if (p.y < 170) (p.x < 160 ? m.leftProfile : m.rightProfile).push_back(p), m.outline.push_back(p);
    }
    m.surfaceFound = true;
    m.surface = {{108.0, 170.0}, {212.0, 170.0}};
    m.leftContact = {108.0, 170.0};
    m.rightContact = {212.0, 170.0};
    m.leftAngle = m.rightAngle = 120.0;
    m.ok = ok;
    if (!ok) m.reason = "fit residual 3.2 px above 1.0 px";
    return m;
}

int pixelsOf(const cv::Mat& image, const cv::Scalar& colour) {
    cv::Mat match;
    // Equal bounds count exact matches only; the blended edge pixels of anti-aliased label text
    // are left out.
    cv::inRange(image, colour, colour, match);
    return cv::countNonZero(match);
}

TEST(DrawAutoAnnotation, DrawsTheMeasurementOnTheGreyFrame) {
    cv::Mat frame(240, 320, CV_8UC3, cv::Scalar(10, 120, 250));  // a colourful frame becomes grey
    meniskor::drawAutomaticAnnotation(frame, circleDrop(true));
    ASSERT_EQ(frame.type(), CV_8UC3);
    // The profile is drawn over the middle of the outline circles, so red remains only beside it.
    EXPECT_GT(pixelsOf(frame, colour::kOutline), 50);
    EXPECT_GT(pixelsOf(frame, colour::kSurface), 100);
    EXPECT_GT(pixelsOf(frame, colour::kTangent), 30);
    EXPECT_EQ(pixelsOf(frame, colour::kFlag), 0);
    // What is not drawn on is grey: the corner.
    const cv::Vec3b corner = frame.at<cv::Vec3b>(5, 5);
    EXPECT_EQ(corner[0], corner[1]);
    EXPECT_EQ(corner[1], corner[2]);
}

TEST(DrawAutoAnnotation, MarksAFlaggedFrame) {
    // One channel on input also checks the change to three, without which no colour could be
    // shown.
    cv::Mat frame(240, 320, CV_8UC1, cv::Scalar(200));
    meniskor::drawAutomaticAnnotation(frame, circleDrop(false));
    ASSERT_EQ(frame.type(), CV_8UC3);
    // A border all round.
    for (const cv::Point p : {cv::Point(0, 0), cv::Point(319, 120), cv::Point(160, 239), cv::Point(0, 120)})
        EXPECT_EQ(frame.at<cv::Vec3b>(p), cv::Vec3b(255, 160, 0)) << p;
}

TEST(DrawAutoAnnotation, DrawsNothingThatWasNotMeasured) {
    cv::Mat frame(120, 160, CV_8UC3, cv::Scalar(90, 90, 90));
    // The default measurement is not ok, which is why the flag colour is still expected below.
    AutomaticMeasurement nothing;
    nothing.reason = "no drop found";
    meniskor::drawAutomaticAnnotation(frame, nothing);
    EXPECT_EQ(pixelsOf(frame, colour::kOutline) + pixelsOf(frame, colour::kSurface) + pixelsOf(frame, colour::kTangent),
              0);
    EXPECT_GT(pixelsOf(frame, colour::kFlag), 0);
    cv::Mat empty;
    meniskor::drawAutomaticAnnotation(empty, nothing);
    EXPECT_TRUE(empty.empty());
}

}  // namespace
