/*
 * Renders drops of 60, 95 and 140 degrees on a mirror whose surface is tilted by 2.5 degrees, with
 * blur and noise, and checks that the symmetry search finds both contact points. The renderer's
 * geometry serves as the truth, and the search starts from a level shifted off it, so returning
 * the guess unchanged would fail.
 */
#include "automatic/MirrorSurface.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "synthetic/SyntheticDrop.h"

namespace {

using meniskor::SurfaceLine;
namespace sd = meniskor::synthetic;

TEST(FindMirrorPoint, FindsWhereDropAndReflectionMeet) {
    for (const double angle : {60.0, 95.0, 140.0}) {
        sd::DropScene s;
        s.width = 640;
        s.height = 480;
        s.angleDeg = angle;
        s.bond = 0.5;
        s.centerX = 320.4;
        s.baseRow = 250;
        s.tiltDeg = 2.5;
        sd::setBackdrop(s, sd::Backdrop::BrightMirror);
        s.blurSigma = 1.0;
        s.noiseSigma = 2.0;
        s.baseHalfWidth = sd::baseHalfWidthForWidest(s, 110);  // 110 pixels at its widest
        cv::Mat bgr, grey;
        sd::DropGeometry truth;
        ASSERT_TRUE(sd::renderDrop(s, bgr).ok());
        ASSERT_TRUE(sd::dropGeometry(s, truth).ok());
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        // Guessed level, three pixels off; searched from the middle of the drop's base.
        const SurfaceLine guess{truth.leftContact + cv::Point2d(0, -3), truth.rightContact + cv::Point2d(0, -3)};
        const cv::Point2d inside = 0.5 * (truth.leftContact + truth.rightContact);
        for (bool left : {true, false}) {
            // The guess is 3 pixels off, well within the span of 10 searched either way.
            const auto found =
                meniskor::findMirrorPoint(grey, guess, inside, left, 10.0, 2.5, 15.0, 100.0, 3.0, 300.0, 0.6);
            ASSERT_TRUE(found.has_value()) << angle << " " << left;
            const cv::Point2d truthPoint = left ? truth.leftContact : truth.rightContact;
            EXPECT_NEAR(meniskor::heightAboveSurface(SurfaceLine{truth.leftContact, truth.rightContact}, found->point),
                        0.0, 0.4)
                << angle << " " << left;
            // Looser than the height check above, since this distance also contains the error
            // along the surface.
            EXPECT_NEAR(cv::norm(found->point - truthPoint), 0.0, 2.0) << angle << " " << left;
            // At 95 degrees the neck flag is left unchecked: drop and reflection meet there almost
            // without a corner.
            if (angle > 120.0) {
                EXPECT_TRUE(found->neck) << angle;
            } else if (angle < 90.0) {
                EXPECT_FALSE(found->neck) << angle;
            }
            EXPECT_LT(found->cost, 0.3) << angle;
        }
    }
}

}  // namespace
