#include "automatic/EndAngles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using meniskor::ContactEstimate;
using meniskor::DropShape;
using meniskor::DropSide;
using meniskor::SurfaceLine;

constexpr double kPi = 3.14159265358979323846;

// Where the profile meets a surface through its points at tangent angle theta, the angle is theta: on a
// level surface, and on a tilted one with the axis perpendicular to it.
TEST(ShapeContact, IsTheProfilesTangentAngleWhereItMeetsTheSurface) {
    for (double tilt : {0.0, 0.06, -0.1})
        for (double theta : {15.0, 90.0, 155.0}) {
            const DropShape shape{{300.0, 80.0}, 120.0, 1.3, tilt};
            const double phi = theta * kPi / 180;
            const SurfaceLine surface{meniskor::shapePoint(shape, DropSide::Left, phi),
                                      meniskor::shapePoint(shape, DropSide::Right, phi)};
            for (DropSide side : {DropSide::Left, DropSide::Right}) {
                const ContactEstimate c = meniskor::shapeContact(shape, side, surface);
                ASSERT_TRUE(c.found) << tilt << " " << theta;
                EXPECT_NEAR(c.angleDeg, theta, 1e-6) << tilt << " " << theta;
                EXPECT_NEAR(cv::norm(c.point - meniskor::shapePoint(shape, side, phi)), 0.0, 1e-6);
                EXPECT_NEAR(cv::norm(c.towardsApex), 1.0, 1e-12);
            }
        }
}

TEST(ShapeContact, FindsNoneWhenTheProfileDoesNotReachTheSurface) {
    const DropShape shape{{300.0, 80.0}, 50.0, 0.0, 0.0};
    // Below the end of the tabulated profile, and above the apex.
    EXPECT_FALSE(meniskor::shapeContact(shape, DropSide::Left, SurfaceLine{{0, 200}, {600, 200}}).found);
    EXPECT_FALSE(meniskor::shapeContact(shape, DropSide::Right, SurfaceLine{{0, 60}, {600, 60}}).found);
}

/// Points every half degree of tangent angle along one side of a shape, up to `angle` degrees.
std::vector<cv::Point2d> outline(const DropShape& shape, DropSide side, double angle) {
    std::vector<cv::Point2d> points;
    for (double phi = 0; phi <= angle; phi += 0.2) points.push_back(meniskor::shapePoint(shape, side, phi * kPi / 180));
    return points;
}

// Next to the contact, the outline's turn away from the profile changes the angle: none for an outline on
// the profile, atan(slope) for one that moves away from it linearly; a few points bent next to the
// surface do not count.
TEST(LocalContact, MeasuresHowTheOutlineTurnsAwayFromTheProfile) {
    for (double theta : {30.0, 90.0, 140.0})
        for (DropSide side : {DropSide::Left, DropSide::Right}) {
            const DropShape shape{{300.0, 80.0}, 150.0, 0.9, 0.03};
            const double phi = theta * kPi / 180;
            const SurfaceLine surface{meniskor::shapePoint(shape, DropSide::Left, phi),
                                      meniskor::shapePoint(shape, DropSide::Right, phi)};
            const ContactEstimate profile = meniskor::shapeContact(shape, side, surface);
            ASSERT_TRUE(profile.found);
            const std::vector<cv::Point2d> on = outline(shape, side, theta);
            const ContactEstimate same = meniskor::localContact(on, shape, side, surface, profile, 2.0, 20.0);
            ASSERT_TRUE(same.found) << theta;
            EXPECT_NEAR(same.angleDeg, theta, 1e-3) << theta;
            EXPECT_NEAR(cv::norm(same.point - profile.point), 0.0, 1e-3);

            // Moved outwards by 0.06 pixels per pixel along the tangent, away from the contact.
            std::vector<cv::Point2d> turned;
            for (const cv::Point2d& p : on) {
                cv::Point2d foot;
                meniskor::distanceToShape(shape, p, &foot);
                const double along = (p - profile.point).dot(profile.towardsApex);
                cv::Point2d normal(-profile.towardsApex.y, profile.towardsApex.x);
                if (meniskor::distanceToShape(shape, profile.point + normal) < 0) normal = -normal;
                turned.push_back(p + 0.06 * along * normal);
            }
            const ContactEstimate flared = meniskor::localContact(turned, shape, side, surface, profile, 2.0, 20.0);
            ASSERT_TRUE(flared.found) << theta;
            // (Moved along the contact's normal, which the profile's own normal leaves further up.)
            EXPECT_NEAR(flared.angleDeg, theta + std::atan(0.06) * 180 / kPi, 0.25) << theta;

            // The few points bent outwards by a pixel within a pixel above the band are outvoted.
            std::vector<cv::Point2d> bent = on;
            for (auto& p : bent)
                if (meniskor::heightAboveSurface(surface, p) < 3.0)
                    p += (side == DropSide::Left ? cv::Point2d(-1, 0) : cv::Point2d(1, 0));
            const ContactEstimate kept = meniskor::localContact(bent, shape, side, surface, profile, 2.0, 20.0);
            ASSERT_TRUE(kept.found) << theta;
            EXPECT_NEAR(kept.angleDeg, theta, 0.1) << theta;
        }
}

TEST(LocalContact, NeedsEnoughPoints) {
    const DropShape shape{{100.0, 20.0}, 80.0, 0.0, 0.0};
    const SurfaceLine surface{{0, 100}, {200, 100}};
    const ContactEstimate guess = meniskor::shapeContact(shape, DropSide::Left, surface);
    ASSERT_TRUE(guess.found);
    const std::vector<cv::Point2d> few = {guess.point + cv::Point2d(0, -3), guess.point + cv::Point2d(0.1, -4),
                                          guess.point + cv::Point2d(0.2, -5)};
    EXPECT_FALSE(meniskor::localContact(few, shape, DropSide::Left, surface, guess, 2.0, 15.0).found);
    EXPECT_FALSE(meniskor::localContact({}, shape, DropSide::Left, surface, ContactEstimate{}, 2.0, 15.0).found);
}

}  // namespace
