#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <optional>

#include "automatic/FrameWork.h"
#include "automatic/SurfaceLine.h"

namespace meniskor {

/// The substrate's edge next to one contact point: a line through the edge in the columns just beyond it.
struct SubstrateBeside {
    double height = 0.0;  ///< of the edge at the contact's column, above the line it was searched near, pixels
    double slope = 0.0;   ///< of the edge against that line, upwards per pixel to the right
    int columns = 0;      ///< columns that agree with it
    bool sloped = false;  ///< enough columns (ten) for a slope: else `slope` is 0 and `height` their median
};

/// The substrate's edge beside a contact point, searched column by column outwards from 3 + 2 blur pixels
/// beyond it, within 20 pixels above and below `line`: in each column the step from background down to
/// dark nearest the line, halfway between the local levels. The first six columns in a row whose steps lie
/// within 0.75 pixels of each other (and the next ones that agree, up to twelve) are the substrate (where the contact
/// lies further out than `contact`, the drop's own foot comes first, its edge falling outwards); the line through them.
/// Columns that are dark throughout (a block standing beside the drop) or show no such step break a run. Nothing when
/// no run is found within 40 columns.
std::optional<SubstrateBeside> substrateBeside(const FrameWork& w, const SurfaceLine& line, cv::Point2d contact,
                                               bool leftEnd);

/// The surface line through the two contact points, where the substrate's edge next to each of them lies:
/// a substrate that is higher or lower further away (a step, a block, a second drop) or a piece under the
/// drop that is tilted against the rest no longer moves it. Taken only where both sides show their edge,
/// it moves an end by at least a pixel, not upwards at both ends (a flat drop's thin ends reaching further
/// than the outline showed look like that) and each side's edge runs as the line through the ends (within
/// 6 degrees); otherwise nothing, and `line` stays.
std::optional<SurfaceLine> surfaceAtContacts(const FrameWork& w, const SurfaceLine& line,
                                             const cv::Point2d contacts[2]);

/// A band of the drop's reflection above a dark substrate's face (a glossy substrate seen slightly from
/// above): the drop's outline continues below the contact into its mirror image down to the face's edge
/// `edge`. Where each end of the blob is mirror-symmetric about a height above the edge (a neck above 90
/// degrees, a corner below it) with the mirror image reaching down to the edge, the line through those
/// points. Nothing where the outline shows no such symmetry (a drop on the edge itself).
/// A band a few rows high (as thin as the edge's blur), whose image shows neither a corner nor a level of
/// its own, is read in the grey inside the drop a quarter in from each end, where it steps from the drop's
/// level to the image's lighter one above the edge (the line then parallel to `edge`); so is a band found by
/// its symmetry that is no higher. Where that grey shows no such step, a band of that shape whose image falls
/// short of the least reach by less than `Tuning::bandReachMarginPx` (a band a pixel or two high, its image
/// as short) is taken too, and its height given in `marginalPx`.
/// What the pixels say about how surely a band of reflection was placed.
struct BandEvidence {
    /// The height of a band taken by that margin, by which the contacts may lie lower (on the face's edge);
    /// else 0.
    double marginalPx = 0.0;
    /// Whether the band's image shows in the grey under the drop (a lighter level or a second step), not
    /// only in the outline's shape; false for a band taken by the margin.
    bool seenInGrey = false;
    /// Where the band was found by its symmetry and shows in the grey too: how far the grey's top of it lies
    /// from the symmetry's at each end (left, right), pixels; else 0.
    std::array<double, 2> spreadPx{0.0, 0.0};
};
std::optional<SurfaceLine> reflectionBandLine(const FrameWork& w, const SurfaceLine& edge, const cv::Rect& blob,
                                              BandEvidence* evidence = nullptr);

/// A band of reflection a few rows high below the contact line, as thin as the edge's blur, over the face
/// whose edge is `edge` (dark or lighter than the drop), where the grey inside the drop `blob`, a quarter in
/// from each end of its base, steps from the drop's level to its mirror image's lighter one above the edge
/// and then to the face's: its top.
struct ThinBandLine {
    SurfaceLine line;     ///< at the band's top, parallel to `edge`
    double heightPx = 0;  ///< of the top above the edge
    /// How much better those steps fit the grey than a step at the edge (the drop standing on the face), in
    /// units of the noise variance per pixel: the lesser of the two ends'.
    double gain = 0;
};
/// The band's top where the grey inside the drop shows such steps at both ends, at heights within 1.5 pixels
/// of each other; else nothing. Whether the band is taken (Tuning::thinBandSignificance) is the caller's.
/// @param blurPx     the blur the steps are fitted with (FrameWork::blurPx, or blurBesideDrop's)
/// @param tallestPx  the highest band's top looked for above the edge, pixels (at least 3 pixels above the
///                   surface band of that blur)
std::optional<ThinBandLine> thinBandLine(const FrameWork& w, const SurfaceLine& edge, const cv::Rect& blob,
                                         double blurPx, double tallestPx = 0.0);

/// The surface search runs before the outline has measured the blur: the frame's first guess, or where the
/// face's edge `edge` beside the drop `blob` is clearly more blurred, the blur measured there (a wider ramp
/// than the steps of a thin band are fitted with can be imitated by two of them).
double blurBesideDrop(const FrameWork& w, const SurfaceLine& edge, const cv::Rect& blob);

}  // namespace meniskor
