#include "classic/ClassicAnnotation.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/Text.h"

namespace meniskor {

namespace {

constexpr int kLineType = 8;
constexpr int kLabelFont = cv::FONT_HERSHEY_SIMPLEX;
constexpr double kLabelScale = 0.5;
constexpr int kLabelThickness = 1;

/// Truncates a row toward zero, clamped to the int range instead of converting an out-of-range value.
int truncateRow(double row) {
    if (row < static_cast<double>(INT_MIN)) return INT_MIN;
    if (row > static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(row);
}

void drawSide(cv::Mat& image, const SideMeasurement& side) {
    if (!side.hasEdge()) return;
    const cv::Point contact = contactPoint(side);
    cv::line(image, contact, tangentEnd(side.side, contact, side.angle), colour::kTangent, 1, kLineType);
    const std::string text = angleLabel(side.angle);
    cv::putText(image, text, labelOrigin(side.side, contact, text, image.size()), kLabelFont, kLabelScale,
                colour::kLabel, kLabelThickness, kLineType, false);
}

void drawEdgeMarks(cv::Mat& image, const SideMeasurement& side) {
    for (size_t i = 0; i < side.columns.size(); ++i) {
        const cv::Point point(static_cast<int>(side.columns[i]), side.baseRow - 1 - static_cast<int>(side.heights[i]));
        cv::circle(image, point, 1, colour::kEdgeMark, 1, kLineType);
    }
}

}  // namespace

cv::Point contactPoint(const SideMeasurement& side) { return {static_cast<int>(side.contactX), side.baseRow}; }

cv::Point tangentEnd(Side side, cv::Point contact, double angle) {
    const int outward = side == Side::Left ? -1 : 1;
    if (angle > 90.0)
        return {contact.x + outward * 100,
                truncateRow(contact.y - 100.0 * std::tan((180.0 - angle) / 180.0 * kClassicPi))};
    if (angle < 90.0)
        return {contact.x - outward * 100, truncateRow(contact.y - 100.0 * std::tan(angle / 180.0 * kClassicPi))};
    return {contact.x, contact.y + 50};
}

cv::Rect labelBox(const std::string& text, cv::Point origin) {
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, kLabelFont, kLabelScale, kLabelThickness, &baseline);
    // getTextSize leaves out half the stroke on each side and the part below the baseline; the glyphs
    // of the label ("0" to "9", ",", ".", "-", "nan") stay within these.
    const int stroke = (kLabelThickness + 1) / 2;
    return {origin.x - stroke, origin.y - size.height - stroke, size.width + 2 * stroke,
            size.height + baseline + 2 * stroke};
}

cv::Point labelOrigin(Side side, cv::Point contact, const std::string& text, cv::Size imageSize) {
    cv::Point origin = side == Side::Left ? cv::Point(contact.x - 70, contact.y) : cv::Point(contact.x + 15, contact.y);
    const cv::Rect box = labelBox(text, origin);
    // Moved in from the right and bottom borders first, so that a label larger than the image keeps
    // its start (the first digits) at the left and top.
    const auto inside = [](int start, int length, int limit) {
        if (start + length > limit) start = limit - length;
        return std::max(start, 0);
    };
    origin.x += inside(box.x, box.width, imageSize.width) - box.x;
    origin.y += inside(box.y, box.height, imageSize.height) - box.y;
    return origin;
}

void annotate(cv::Mat& image, const DropMeasurement& m) {
    drawEdgeMarks(image, m.left);
    drawEdgeMarks(image, m.right);
    if (m.left.hasEdge() && m.right.hasEdge())
        cv::line(image, contactPoint(m.left), contactPoint(m.right), colour::kBaseLine, 1, kLineType);
    drawSide(image, m.left);
    drawSide(image, m.right);
}

}  // namespace meniskor
