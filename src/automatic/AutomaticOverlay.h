#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "automatic/AutomaticMeasurer.h"
#include "core/ViewTransform.h"

namespace meniskor {

/// A text that goes on the view beside what the overlay drew; the window writes it with its own font
/// (on a dark box, so that it reads on any background).
struct OverlayLabel {
    /// Which end of the text lies at `at.x`.
    enum class Align {
        Start,  ///< the text starts at `at.x` and runs to the right
        End,    ///< the text ends at `at.x`
    };
    cv::Point2d at;     ///< view pixels: the text's start or end (`align`), and its vertical middle
    std::string text;   ///< UTF-8
    cv::Scalar colour;  ///< as the colours of autocolour
    Align align = Align::Start;
};

/// How large the overlay is drawn, in view pixels: the same at any scale of the frame.
struct OverlayStyle {
    /// Length of each tangent; 0: 30 % of the drop's width on the view, 40 to 160 pixels.
    double tangentLength = 0.0;
    double lineWidth = 1.5;         ///< width of the profile, surface and tangent lines
    double outlineDotRadius = 1.0;  ///< radius of an outline point's dot
    /// Whether a flagged frame gets its border round the frame and its reason at the top left.
    bool flagBorder = true;
    /// Whether the outline's dots go over the fitted profile (to compare them up close) or under it.
    bool outlineAbove = false;
    /// Which ends get their tangent and label.
    enum class Ends { Both, Left, Right } ends = Ends::Both;
};

/// Draws an automatic measurement on a view of its frame at the view's own resolution (the frame is
/// already in `view`, CV_8UC3, placed by `transform`, e.g. by renderFrameInView): the surface line (cyan)
/// across the drop and a little beyond, a small ring on each contact point and its tangent (green),
/// turned from the surface by the end's angle (the transform keeps slopes, so the tangent's angle on the
/// view is the number written beside it), then over them each end's fitted profile (magenta) and the
/// sub-pixel outline points (red dots; under the profile unless the style says otherwise). A flagged frame gets an
/// orange border round the frame's area (`frameSize` frame pixels) when the style asks for it. What was not measured is
/// not drawn.
/// @return the texts to write: each angle (angleText, with its uncertainty when known) beside its
///         tangent on the drop's outer side, and the reason of a flagged frame at the top left of its area
std::vector<OverlayLabel> drawAutomaticOverlay(cv::Mat& view, const AutomaticMeasurement& measurement,
                                               const ViewTransform& transform, cv::Size frameSize,
                                               const OverlayStyle& style = OverlayStyle());

/// Draws what the user gives the automatic method (yellow): the region of interest as a rectangle and, when
/// `handles`, a square handle on each of its corners and a given surface line between its two points with
/// a handle on each (the line the measurement used is drawn by drawAutomaticOverlay).
void drawGivenSettings(cv::Mat& view, const AutomaticSettings& settings, const ViewTransform& transform, bool handles);

/// Half the side of a handle that drawGivenSettings draws, view pixels.
constexpr int kHandleHalfSide = 4;

}  // namespace meniskor
