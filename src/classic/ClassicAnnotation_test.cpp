#include "classic/ClassicAnnotation.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cctype>
#include <climits>
#include <cmath>
#include <string>

#include "core/Text.h"
#include "testing/support/TestSupport.h"

namespace {

using meniskor::angleLabel;
using meniskor::kVerticalTangentAngle;
using meniskor::Side;
using meniskor::tangentEnd;

struct TangentCase {
    Side side;
    double angle;
    cv::Point end;  // from the contact point (200, 300)
};

class Tangent : public ::testing::TestWithParam<TangentCase> {};

TEST_P(Tangent, EndPointFollowsTheAngle) {
    const TangentCase& c = GetParam();
    EXPECT_EQ(tangentEnd(c.side, cv::Point(200, 300), c.angle), c.end) << c.angle;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Tangent,
    ::testing::Values(
        // Below 90: towards the inside of the drop and up.
        TangentCase{Side::Left, 45.0, {300, 200}}, TangentCase{Side::Right, 45.0, {100, 200}},
        TangentCase{Side::Left, 30.0, {300, 242}},  // 300 - 57.735 = 242.26, truncated toward zero
        // Above 90: away from the drop and up.
        TangentCase{Side::Left, 135.0, {100, 200}}, TangentCase{Side::Right, 135.0, {300, 200}},
        TangentCase{Side::Left, 150.0, {100, 242}},
        // Almost flat.
        TangentCase{Side::Left, 0.001, {300, 299}}, TangentCase{Side::Right, 179.999, {300, 299}},
        // Exactly 90: a 50-pixel segment downwards.
        TangentCase{Side::Left, 90.0, {200, 350}}, TangentCase{Side::Right, 90.0, {200, 350}},
        TangentCase{Side::Left, std::nan(""), {200, 350}},
        // The vertical-tangent value: the end row is beyond the int range and becomes the smallest int.
        TangentCase{Side::Left, kVerticalTangentAngle, {100, INT_MIN}},
        TangentCase{Side::Right, kVerticalTangentAngle, {300, INT_MIN}},
        TangentCase{Side::Left, 90.0 - 1e-7, {300, INT_MIN}}));

TEST(AngleLabel, AVerticalTangentReadsNinety) { EXPECT_EQ(angleLabel(kVerticalTangentAngle), "90.00"); }

TEST(AngleLabel, SitsBesideTheContactPointWhereItFits) {
    const cv::Size image(640, 480);
    EXPECT_EQ(meniskor::labelOrigin(Side::Left, {200, 300}, "88.14", image), cv::Point(130, 300));
    EXPECT_EQ(meniskor::labelOrigin(Side::Right, {200, 300}, "88.14", image), cv::Point(215, 300));
}

meniskor::SideMeasurement side(Side s, int base, double contact, double angle) {
    meniskor::SideMeasurement m;
    m.side = s;
    m.baseRow = base;
    m.fitRows = 1;
    m.heights = {0};
    m.columns = {contact};
    m.contactX = contact;
    m.angle = angle;
    return m;
}

int countColour(const cv::Mat& image, const cv::Scalar& colour) {
    const cv::Vec3b c(colour[0], colour[1], colour[2]);
    int n = 0;
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) n += image.at<cv::Vec3b>(y, x) == c;
    return n;
}

TEST(Annotate, BaseLineJoinsTheContactPointsOfATiltedBase) {
    cv::Mat image(300, 400, CV_8UC3, cv::Scalar(255, 255, 255));
    meniskor::DropMeasurement m{side(Side::Left, 200, 100.7, 45.0), side(Side::Right, 240, 300.2, 45.0)};
    meniskor::annotate(image, m);
    // xL and xR are the contact columns truncated toward zero; the line runs between them.
    const cv::Vec3b cyan(0, 255, 255);
    EXPECT_EQ(image.at<cv::Vec3b>(220, 200), cyan);
    // Ring of radius 1 round the edge point (100, 199) in red.
    EXPECT_EQ(image.at<cv::Vec3b>(198, 100), cv::Vec3b(255, 0, 0));
    EXPECT_GT(countColour(image, meniskor::colour::kTangent), 100);
}

TEST(Annotate, VerticalTangentRunsUpToTheTopBorder) {
    cv::Mat image(300, 400, CV_8UC3, cv::Scalar(255, 255, 255));
    meniskor::DropMeasurement m{side(Side::Left, 200, 150, kVerticalTangentAngle),
                                side(Side::Right, 200, 250, kVerticalTangentAngle)};
    meniskor::annotate(image, m);
    const cv::Vec3b green(0, 255, 0);
    // The far end lies 100 columns sideways but 2^31 rows up: within the image the line is vertical,
    // at the contact column or the one beside it.
    const auto greenNear = [&](int row, int column) {
        return image.at<cv::Vec3b>(row, column) == green || image.at<cv::Vec3b>(row, column - 1) == green ||
               image.at<cv::Vec3b>(row, column + 1) == green;
    };
    for (int row : {0, 100, 190}) {
        EXPECT_TRUE(greenNear(row, 150)) << row;
        EXPECT_TRUE(greenNear(row, 250)) << row;
    }
    EXPECT_FALSE(greenNear(230, 150));  // nothing below the base
}

TEST(Annotate, ExactlyNinetyDrawsASegmentBelowTheContactPoint) {
    cv::Mat image(300, 400, CV_8UC3, cv::Scalar(255, 255, 255));
    meniskor::DropMeasurement m{side(Side::Left, 200, 150, 90.0), side(Side::Right, 200, 250, 90.0)};
    meniskor::annotate(image, m);
    const cv::Vec3b green(0, 255, 0);
    EXPECT_EQ(image.at<cv::Vec3b>(249, 150), green);
    EXPECT_NE(image.at<cv::Vec3b>(251, 150), green);
    EXPECT_NE(image.at<cv::Vec3b>(150, 150), green);
}

TEST(Annotate, ASideWithoutEdgeGetsNoTangentAndNoBaseLine) {
    cv::Mat image(300, 400, CV_8UC3, cv::Scalar(255, 255, 255));
    meniskor::DropMeasurement m;
    m.left = side(Side::Left, 200, 150, 45.0);
    m.right.side = Side::Right;
    m.right.contactX = std::nan("");
    m.right.angle = std::nan("");
    meniskor::annotate(image, m);
    EXPECT_EQ(countColour(image, meniskor::colour::kBaseLine), 0);
    EXPECT_GT(countColour(image, meniskor::colour::kTangent), 0);
}

/// The pixels of an image that differ from `background`, as a mask.
cv::Mat drawn(const cv::Mat& image, const cv::Scalar& background) {
    cv::Mat mask;
    cv::inRange(image, background, background, mask);
    return mask == 0;
}

TEST(AngleLabel, ItsBoxHoldsEveryPixelTheTextDrawingTouches) {
    for (const char* text : {"88.14", "179.99", "0,50", "-nan", "nan", "90.00"}) {
        cv::Mat canvas(120, 200, CV_8UC3, cv::Scalar(0, 0, 0));
        const cv::Point origin(40, 60);
        cv::putText(canvas, text, origin, cv::FONT_HERSHEY_SIMPLEX, 0.5, meniskor::colour::kLabel, 1, 8, false);
        const cv::Mat pixels = drawn(canvas, cv::Scalar(0, 0, 0));
        const cv::Rect box = meniskor::labelBox(text, origin);
        const cv::Rect touched = cv::boundingRect(pixels);
        EXPECT_EQ(touched & box, touched) << text << ": touched " << touched << ", box " << box;
        // And not much more (the font's full ascent and descent, whatever the digits): the box is the
        // label's, not a guess.
        EXPECT_LE(box.width - touched.width, 8) << text;
        EXPECT_LE(box.height - touched.height, 12) << text;
    }
}

struct LabelCase {
    const char* name;
    cv::Size image;
    double leftContact, rightContact;  // columns
    int baseRow;
};

void PrintTo(const LabelCase& c, std::ostream* out) { *out << c.name; }

class WholeLabels : public ::testing::TestWithParam<LabelCase> {};

// The classic view's labels drawn on the frame at its size: each label's every pixel inside the image,
// and the annotated image holds the whole label (all its pixels, where it was moved to).
TEST_P(WholeLabels, EveryPixelOfBothLabelsIsInsideTheImage) {
    const LabelCase& c = GetParam();
    const meniskor::DropMeasurement m{side(Side::Left, c.baseRow, c.leftContact, 88.14),
                                      side(Side::Right, c.baseRow, c.rightContact, 91.86)};
    cv::Mat image(c.image, CV_8UC3, cv::Scalar(0, 0, 0));
    meniskor::annotate(image, m);
    for (const meniskor::SideMeasurement* s : {&m.left, &m.right}) {
        const std::string text = angleLabel(s->angle);
        const cv::Point origin = meniskor::labelOrigin(s->side, meniskor::contactPoint(*s), text, c.image);
        // The label alone, drawn on a canvas with a wide margin around the image: nothing beyond it.
        constexpr int kMargin = 200;
        cv::Mat canvas(c.image.height + 2 * kMargin, c.image.width + 2 * kMargin, CV_8UC3, cv::Scalar(0, 0, 0));
        cv::putText(canvas, text, origin + cv::Point(kMargin, kMargin), cv::FONT_HERSHEY_SIMPLEX, 0.5,
                    meniskor::colour::kLabel, 1, 8, false);
        const cv::Mat label = drawn(canvas, cv::Scalar(0, 0, 0));
        const cv::Rect inside(kMargin, kMargin, c.image.width, c.image.height);
        EXPECT_EQ(cv::countNonZero(label), cv::countNonZero(label(inside))) << c.name << ", " << text;
        ASSERT_GT(cv::countNonZero(label), 50) << c.name << ", " << text;
        // Every pixel of it is in the annotated image.
        const cv::Mat labelInImage = label(inside);
        cv::Mat missing;
        cv::bitwise_and(labelInImage, drawn(image, cv::Scalar(0, 0, 0)) == 0, missing);
        EXPECT_EQ(cv::countNonZero(missing), 0) << c.name << ", " << text;
    }
}

INSTANTIATE_TEST_SUITE_P(ContactsNearTheBorders, WholeLabels,
                         ::testing::Values(LabelCase{"middle", {640, 480}, 200, 440, 300},
                                           LabelCase{"left contact at the left border", {640, 480}, 3, 300, 240},
                                           LabelCase{"left contact 60 px from it", {640, 480}, 60, 300, 240},
                                           LabelCase{"right contact at the right border", {640, 480}, 300, 637, 240},
                                           LabelCase{"both near the borders of a small frame", {160, 120}, 2, 150, 60},
                                           LabelCase{"base row at the top", {320, 240}, 100, 200, 2},
                                           LabelCase{"base row at the bottom", {320, 240}, 100, 200, 239},
                                           LabelCase{"corner", {320, 240}, 0, 319, 0}),
                         [](const ::testing::TestParamInfo<LabelCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
