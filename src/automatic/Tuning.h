#pragma once

#include "core/Status.h"

namespace meniskor {

/// The automatic method's decision values: the thresholds that judge a frame, the limits that accept a
/// surface and the widths of the searches near each contact. Not a user's setting: each value says what
/// was measured to choose it (bench_auto_method prints those figures), and checkTuning the range within
/// which the method is designed to work. Widths that follow the edge blur are the functions below.
struct Tuning {
    // Finding the drop.

    /// A pixel is dark when below this share of the way from the drop's level to the background's: near
    /// the drop's level, so that a reflection, a shadow or a darker band of the substrate joins the drop
    /// less often than at half way (0.5 joined the reflection of a bright mirror in a third of its renders).
    double detectShare = 0.3;

    /// A point of the outline is used for an angle only where the background just outside it is darker
    /// than the background's model by less than this share of the contrast: a darker background (the
    /// substrate's blurred edge, a shadow) moves its halfway crossing outwards. Twice the grey noise of
    /// renders with noise 3 on a contrast of 190. At 0.1 the grey ramp of a real dark block's edge (5 to
    /// 10 rows, a few per cent darker beside the lowest points) tilted those points out, and the ends of
    /// one photograph read 3.7 and 7.1 degrees low (0.1 and 1.0 at 0.03); the renders' figures are the
    /// same at either value.
    double cleanBackgroundShare = 0.03;

    // The verdict.

    /// Largest root mean square distance of the outline from the fitted meridians, pixels: renders of clean
    /// and degraded drops (blur 1, noise 3, JPEG 90) stay below 0.3; an outline fitted with a wrong shape
    /// (the surface cut through the drop, a needle taken for liquid, a drop on a raised block) lies at 1.5
    /// and more.
    double maxRmsPx = 1.0;
    /// Largest 95 % uncertainty of an end's angle that a frame judged ok may have, degrees: what "ok"
    /// promises to the user.
    double maxErrorDeg = 2.0;
    /// Fewest outline points above the surface band: fewer leave the meridian fit of both ends (five
    /// parameters each with the shared ones) without redundancy.
    int minOutlinePoints = 40;
    /// Lowest drop, pixels above the band next to the surface (whose points are not used): below it no end
    /// has the few rows its fits need, and the angle comes from a fit carried over the band's rows.
    /// 10-degree drops 3.1 to 3.3 px above a band of 2.5 were judged ok 2.2 to 9.6 degrees off; those 4.5
    /// px above it are measured within 0.3.
    double minDropHeightPx = 4.0;

    // The surface.

    /// Largest mismatch of an outline and its mirror image for a reflection's surface, pixels: drops on a
    /// mirror match within 0.2 with noise 3; a drop's equator on a dark substrate mismatches by 0.6 and more
    /// within the compared reach.
    double mirrorCostPx = 0.5;
    /// The same for a band of reflection above a dark face, where the mirror image is shorter (the band's
    /// height): 0.4 kept every band of 3 to 40 rows and no steep drop's equator.
    double bandCostPx = 0.4;
    /// Mean outline slope (lateral per height) next to a corner where drop and its image in a band meet
    /// below 90 degrees: 0.2 is about 79 degrees. Nearer 90 degrees the corner cannot be told from a
    /// steep drop's smooth widest point; such a band stays the substrate's edge.
    double bandCornerSlope = 0.2;
    /// A band of the right shape whose mirror image falls short of the least reach (3 pixels, more for a
    /// high band) by less than this is taken too, with error bars that reach the angles on the face's edge
    /// below it: rendered bands 2 and 2.5 pixels high fell short by a pixel (their angles 1.5 to 2.7
    /// degrees high on the edge, within 0.4 on the band), and on photographs of glossy substrates seen
    /// slightly from above such bands were taken in some scaled or turned copies and not in others. No
    /// frame of the rendered benchmarks without a band falls within the margin.
    double bandReachMarginPx = 1.0;
    /// How much better two steps (a thin band's top above the face's edge) must fit the grey inside the drop
    /// than a step at the edge, in units of the better fit's noise variance per pixel.
    double thinBandSignificance = 25.0;
    /// The same above a face lighter than the drop's image, where a drop standing on the face shows no
    /// second step at all (none was found on rendered drops without a band; bands of 2 rows gained 6.5 to 30).
    double thinBandAboveLighterFace = 8.0;
    /// How much better a thin band's mirror image fits at a level of its own (between the face's edge and the
    /// band's top) than as light as the face, in the same units: 9.2 is the 99th percentile of chance gains
    /// from its two more unknowns (the image's level and the step at the edge).
    double thinBandImageSignificance = 9.2;
    /// A substrate's face lighter than the drop but darker than the background beside it by at least this
    /// share of the contrast is looked for where no darker edge is found beside the drop: a textured grey
    /// face a fifth darker than the background (its own texture spreading by a tenth) was missed by the
    /// darker edge's fixed share, and so was the surface.
    double lightFaceShare = 0.1;
    /// Rows above and below the surface line searched for the substrate's edge beside a contact, pixels:
    /// steps and raised pieces of substrate of 15 pixels were found, a block of 30 beside the drop is not.
    double besideWindowPx = 20.0;
    /// How far the heights of the substrate's edge in neighbouring columns beside a contact may spread
    /// and still be one piece of substrate, pixels (edges at noise 3 spread by 0.3).
    double besideSpreadPx = 0.75;
    /// The surface through the contacts replaces the line found further away only where it moves an end
    /// by at least this much, pixels: within it the whole substrate's edge is the more precise line.
    double besideMinMovePx = 1.0;
    /// The substrate's edge beside both contacts higher than the line (the thin ends of a flat drop reach
    /// further than the outline showed) only where the lower of the two is above it by at least this much,
    /// pixels: a side level with the line is not higher. Where both were higher, the lower of the two lay
    /// 0.69 pixels or more above it on rendered drops (flat, tilted, blurred, under a light gradient); on a
    /// piece of substrate tilted under the drop the level side lay at most 0.44 above it.
    double besideBothHigherPx = 0.5;

    // An end's angle.

    /// The outline next to the contact turns away from the profile when the turn exceeds this many
    /// degrees and three times its noise: the degree and a half that edge noise over a few pixels can fake
    /// on renders with noise 3.
    double minTurnDeg = 1.5;
    /// An end whose outline from the contact up is shorter than this many blur widths keeps bars that reach
    /// the local fit's angle: 80 to 120 px wide drops of 20 to 45 degrees blurred by 2 to 2.5 px were judged
    /// ok 2 to 3.4 degrees off (their profiles took Bond numbers ten times too large), their bars under 1;
    /// no end of the benchmarks' drops is that short.
    double shortEndBlurs = 25.0;
    /// Ends whose angles differ by more than this many degrees (a drop that is not axisymmetric) are told
    /// apart where their meridians meet, fitted without the top's flat part, not under its highest pixel.
    double freeAxisMinDifferenceDeg = 1.0;
    /// Uncertainty of the surface line's height at a contact by how it was found, pixels: the spread of the
    /// surface's height at the contacts over renders with noise 3 (a given line counts as exact).
    double edgeHeightSigmaPx = 0.15;
    double reflectionHeightSigmaPx = 0.4;
    double baseHeightSigmaPx = 0.3;
    /// The same for a surface placed through the contacts by the substrate's edge in the few columns next
    /// to each (a dozen at most): pieces of substrate tilted by 4 degrees under the drop put it within 0.3.
    double contactEdgeHeightSigmaPx = 0.3;
    /// Smallest uncertainty of an angle, degrees: the renderer's own precision and the outline's sub-pixel
    /// bias on clean renders.
    double angleFloorDeg = 0.05;
};

/// The method's tuning (checked once against checkTuning).
const Tuning& tuning();

/// Whether each value lies within the range the method is designed for: what is wrong, otherwise ok.
Status checkTuning(const Tuning& t);

/// Widths that follow the edge blur (the Gaussian sigma of the drop's edge, pixels).
/// The band next to the surface whose outline points the substrate's blurred edge moves.
double surfaceBandPx(double blurPx);
/// The distance from an edge at which the levels on either side of it are flat.
double edgePlateauPx(double blurPx);

}  // namespace meniskor
