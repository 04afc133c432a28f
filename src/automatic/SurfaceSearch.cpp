#include "automatic/SurfaceSearch.h"
#include "automatic/Tuning.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "automatic/LocalSurface.h"
#include "automatic/MirrorSurface.h"
#include "automatic/SubstrateEdge.h"

namespace meniskor {

namespace {

/// Where drop and reflection meet at each end of a blob that stands on a substrate's edge: their symmetry
/// looked for from just inside each end of the blob, a few pixels above the edge. Found where the line
/// through the two points runs as the edge does (the contacts lie on that substrate) and the symmetry holds.
std::optional<MirrorLine> cornersAtEdge(const FrameWork& w, const Component& blob, const cv::Mat& labels,
                                        const SurfaceLine& edge) {
    const cv::Rect& box = blob.box;
    const int row = static_cast<int>(std::lround(surfaceRowAt(edge, box.x + box.width / 2.0) - w.bandPx - 2.0));
    if (row < box.y || row >= box.y + box.height) return std::nullopt;
    int first = -1, last = -1;
    for (int x = box.x; x < box.x + box.width; ++x)
        if (labels.at<int>(row, x) == blob.label) {
            if (first < 0) first = x;
            last = x;
        }
    if (first < 0 || last - first <= 8) return std::nullopt;
    const cv::Point2d hints[2] = {{first + 0.5, row + 0.5}, {last + 0.5, row + 0.5}};
    const double reach = std::max(6.0 + 2.0 * w.blurPx, 0.04 * box.height);
    const auto c = mirrorLine(w, box, edge, reach, 1.0, hints, 90.0);
    if (!c || std::abs(surfaceTiltDegrees(c->line) - surfaceTiltDegrees(edge)) >= 1.0) return std::nullopt;
    if (!(c->cost < tuning().mirrorCostPx) || !(c->neck || c->slope > 0.05)) return std::nullopt;
    return c;
}

/// How far apart two lines lie at each end of the blob, pixels.
std::array<double, 2> spreadAtEnds(const SurfaceLine& a, const SurfaceLine& b, const cv::Rect& box) {
    const double left = box.x, right = box.x + box.width;
    return {std::abs(surfaceRowAt(a, left) - surfaceRowAt(b, left)),
            std::abs(surfaceRowAt(a, right) - surfaceRowAt(b, right))};
}

}  // namespace

SurfaceAndDrop searchSurface(const FrameWork& w, double cut, const std::optional<SurfaceLine>& coarseEdge,
                             double tolerance) {
    SurfaceAndDrop found;
    cv::Mat labels;
    std::optional<SurfaceLine>& surface = found.surface;
    SurfaceSource& kind = found.kind;
    std::optional<Component>& drop = found.drop;
    bool& touchesBorder = found.touchesBorder;
    const cv::Mat& mask = w.mask;
    std::vector<int> columns;
    // Near the coarse copy's edge first; where that gives no drop standing on a substrate, searched anew.
    // Last, the lowest straight edge, where the edge most columns share gave none.
    std::optional<SurfaceLine> shared;
    for (int attempt = coarseEdge ? 0 : 1; attempt < 3; ++attempt) {
        auto rough = attempt == 0 ? darkTopEdgeNear(mask, *coarseEdge, tolerance, 2, &columns)
                                  : findDarkTopEdge(mask, 2, &columns, attempt == 2);
        if (!rough) continue;
        // The lowest edge may be the one most columns share, already tried.
        if (attempt == 1) shared = rough;
        if (attempt == 2 && shared && cv::norm(rough->p1 - shared->p1) < 0.5 && cv::norm(rough->p2 - shared->p2) < 0.5)
            continue;
        auto d = dropOnLine(mask, *rough, cut, w.scratch, &touchesBorder);
        if (d && !isDarkSubstrateDrop(mask, *rough, cut, *d, columns)) d.reset();
        touchesBorder = false;
        if (d) {
            if (auto fine = refineSubstrateEdge(w, *rough, d->box, columns)) {
                surface = fine;
                kind = SurfaceSource::SubstrateEdge;
                found.atEnds = true;
                // A glossy substrate seen slightly from above: the drop's mirror image in a band above the
                // dark face, whose edge is then no contact line.
                BandEvidence evidence;
                if (auto band = reflectionBandLine(w, *fine, d->box, &evidence)) {
                    found.surfaceDoubtPx = evidence.marginalPx;
                    found.bandInGrey = evidence.seenInGrey;
                    found.heightSpreadPx = evidence.spreadPx;
                    const double middle = d->box.x + d->box.width / 2.0;
                    found.bandHeightPx = surfaceRowAt(*fine, middle) - surfaceRowAt(*band, middle);
                    surface = band;
                    kind = SurfaceSource::ReflectionBand;
                }
                drop = dropOnLine(mask, *surface, cut, w.scratch, &touchesBorder);
                return found;
            }
        }
    }
    // Of the sizeable dark regions that do not touch the sides or the top, the highest: dark bands of a
    // substrate lie lower. Thin horizontal structures (a dotted surface line, a thin band) are opened away
    // first, so that they do not join the drop to the sides.
    std::optional<Component> blob;
    int largest = 0;
    cv::Mat opened;
    openColumns(mask, opened, 5);
    const std::vector<Component> all = darkComponents(opened, labels);
    for (const Component& c : all)
        if (!touchesSidesOrTop(c.box, mask.size())) largest = std::max(largest, c.area);
    for (const Component& c : all) {
        if (c.area < std::max(30, largest / 10) || c.box.height < 3) continue;
        if (touchesSidesOrTop(c.box, mask.size())) continue;
        if (!blob || c.box.y < blob->box.y) blob = c;
    }
    if (!blob) {
        // None, but a region cut by the top (not the sides, where a substrate reaches) and larger than any
        // other: a drop too tall for the frame (the needles were taken off the mask before).
        int cutByTop = 0;
        for (const Component& c : all)
            if (c.box.y <= 0 && c.box.x > 0 && c.box.x + c.box.width < mask.cols && c.box.height >= 3)
                cutByTop = std::max(cutByTop, c.area);
        found.touchesBorder = cutByTop >= std::max(30, largest);
        return found;
    }
    found.candidate = true;
    const cv::Rect box = blob->box;
    const auto beside = surfaceBeside(w, box);
    const double centre = box.x + box.width / 2.0;
    std::optional<MirrorLine> mirror;
    bool agree = false;
    if (beside) {
        // A reflection meets the drop at the substrate's edge: its symmetry is looked for there first.
        mirror = mirrorLine(w, box, *beside, 6.0 + 2.0 * w.blurPx, 1.0);
        agree = mirror && mirror->cost < tuning().mirrorCostPx &&
                std::abs(heightAboveSurface(*beside, mirror->line.p1)) < 1.5 &&
                std::abs(heightAboveSurface(*beside, mirror->line.p2)) < 1.5;
    }
    // The middle of the blob's base may be light (a drop that lets light through near its foot): the
    // symmetry is looked for from just inside each end of the blob at the substrate's edge.
    bool hintedFound = false;
    if (beside && !agree) {
        if (auto corners = cornersAtEdge(w, *blob, labels, *beside)) {
            mirror = std::move(corners);
            hintedFound = true;
        }
    }
    if (!agree && !hintedFound) {
        // Over the whole height of the blob, from a line across its middle (tilted like the substrate's
        // edge, if there is one).
        SurfaceLine middle{{double(box.x), box.y + box.height / 2.0},
                           {double(box.x + box.width), box.y + box.height / 2.0}};
        if (beside) {
            const double rise = box.y + box.height / 2.0 - surfaceRowAt(*beside, centre);
            middle = {beside->p1 + cv::Point2d(0, rise), beside->p2 + cv::Point2d(0, rise)};
        }
        mirror = mirrorLine(w, box, middle, box.height / 2.0 - 2.0, 1.0);
    }
    // The blob ends at the substrate's edge: a lighter substrate without reflection. Its equator is
    // mirror-symmetric too when the angle is above 90 degrees, so this is decided before the symmetry.
    const bool endsAtEdge =
        beside && box.y + box.height <=
                      std::max(surfaceRowAt(*beside, box.x), surfaceRowAt(*beside, box.x + box.width)) + w.bandPx + 2.0;
    // Where no symmetry was found, a blob that reaches as far below the substrate's edge as above it: a
    // drop and its reflection meeting at that edge (a flat drop's thin ends may be lost to the mask, and
    // with them the corners the symmetry is looked for at).
    bool mirroredAtEdge = false;
    const bool symmetric = mirror && mirror->cost < tuning().mirrorCostPx;
    if (beside && !agree && !endsAtEdge && !symmetric) {
        const double line = surfaceRowAt(*beside, centre);
        const double above = line - box.y, below = box.y + box.height - line;
        mirroredAtEdge = above > w.bandPx + 2.0 && std::abs(below - above) <= std::max(2.0, 0.15 * above);
    }
    if (agree || endsAtEdge || mirroredAtEdge) {
        // Drop and reflection meet at the substrate's edge, which is the more precise line.
        surface = beside;
        kind = SurfaceSource::BesideEdge;
        found.atEnds = true;
        if (agree) found.heightSpreadPx = spreadAtEnds(*beside, mirror->line, box);
        // A glossy lighter substrate seen slightly from above: the drop's image in a band a few rows high, as
        // light as the background beside the drop, shows only inside it, as a step to a lighter grey above the
        // face's edge. There is the contact line. (A drop standing on a lighter face shows no such step: the
        // face's level is no image's.) Where the step is fainter (an image nearly as dark as the drop), the
        // contacts may lie at either height.
        const auto band = thinBandLine(w, *beside, box, blurBesideDrop(w, *beside, box));
        if (band && band->gain >= tuning().thinBandAboveLighterFace) {
            surface = band->line;
            kind = SurfaceSource::ReflectionBand;
            found.bandHeightPx = band->heightPx;
            found.bandInGrey = true;
        } else if (band) {
            found.surfaceDoubtPx = band->heightPx;
        } else if (endsAtEdge && !agree && !mirroredAtEdge) {
            // A drop that ends rows above the edge (its foot, or its image in a thin band, lighter than the
            // mask's level) may stand that much higher.
            found.surfaceDoubtPx = std::max(0.0, surfaceRowAt(*beside, centre) - (box.y + box.height));
        }
    } else {
        // Where drop and reflection meet: a neck above 90 degrees, a corner below.
        const bool corner = symmetric && (mirror->neck || mirror->slope > 0.05);
        // A reflection is the drop's image, its bottom the image of the drop's top: the blob goes on below the
        // line about as far as it stands above it (or to the frame's bottom), unless the mirror's image is cut
        // short. One that ends soon below it on a straight base is a drop standing on a bright surface, and the
        // symmetry its widest part (a steep drop's widest point mirrors the outline beside it too).
        bool wholeImage = false;
        if (symmetric) {
            const double line = surfaceRowAt(mirror->line, centre);
            const double above = line - box.y, below = box.y + box.height - line;
            wholeImage = box.y + box.height >= mask.rows || below >= 0.85 * above - 3.0;
        }
        const auto base = corner && wholeImage ? std::nullopt : baseOfBlob(w, box, labels, blob->label);
        if (corner && !base) {
            surface = mirror->line;
            kind = SurfaceSource::Reflection;
            found.atEnds = hintedFound;
        } else if (base) {
            surface = base;
            kind = SurfaceSource::Base;
        } else if (symmetric && wholeImage) {
            // A symmetry without a corner: a drop near 90 degrees meeting its reflection.
            surface = mirror->line;
            kind = SurfaceSource::Reflection;
        }
    }
    if (kind == SurfaceSource::Reflection) {
        // A reflection is as tall as its drop or cut off by the border. A blob that reaches further below
        // the line than the drop stands above it is a steep drop whose equator was taken for the surface
        // (its real contact, a thin neck, lies lower): no surface rather than a wrong one.
        const double line = surfaceRowAt(*surface, centre);
        if (box.y + box.height - line > 1.15 * (line - box.y) + 3.0) {
            surface.reset();
            kind = SurfaceSource::None;
        }
    }
    // A drop held by a needle that enters it over one end, not over its middle (dragged out of shape by the
    // needle or its substrate), has no axisymmetric profile whose mirror image the reflection could match.
    const auto holding = holdingNeedle(w.needles, box);
    const bool heldOffMiddle = holding && std::abs(holding->middle() - centre) > 0.3 * box.width;
    if (!w.coarseCopy && kind == SurfaceSource::Reflection && !heldOffMiddle) {
        const SurfaceLine symmetry = *surface;
        surface = matchReflection(w, box, symmetry);
        found.heightSpreadPx = spreadAtEnds(symmetry, *surface, box);
    }
    if (surface) drop = dropOnLine(mask, *surface, cut, w.scratch, &touchesBorder);
    return found;
}

}  // namespace meniskor
