#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <optional>

#include "automatic/DropRegion.h"
#include "automatic/FrameWork.h"
#include "automatic/SurfaceLine.h"

namespace meniskor {

/// How the automatic measurement found the surface line.
enum class SurfaceSource {
    None,            ///< not found
    Given,           ///< given by the user
    SubstrateEdge,   ///< the edge of a dark substrate, which the drop merges with
    BesideEdge,      ///< the edge of a lighter substrate beside the drop
    Reflection,      ///< where the drop and its reflection in a mirror-like substrate are mirror-symmetric
    ReflectionBand,  ///< the same in a band of reflection above a dark substrate's face
    ContactEdges,    ///< the substrate's edge next to each contact point, through both contacts
    Base,            ///< the bottom of the drop's silhouette on a bright substrate without reflection
};

/// The surface line and the drop standing on it, as the search found them.
struct SurfaceAndDrop {
    std::optional<SurfaceLine> surface;        ///< the surface line, area pixels
    SurfaceSource kind = SurfaceSource::None;  ///< how it was found
    std::optional<Component> drop;             ///< the drop standing on it
    bool touchesBorder = false;                ///< the only drop candidate touches the area's sides or top
    bool candidate = false;                    ///< a dark region that may be a drop was seen
    /// The line was placed where the drop's own ends meet the substrate (its edge beside them, or the
    /// corners of drop and reflection next to each end) or given, not found from the drop as a whole.
    bool atEnds = false;
    /// How far the contacts may lie from the line, pixels, where the pixels leave that open: a band of
    /// reflection taken only by a margin (see reflectionBandLine), by whose height they may lie lower; a drop
    /// that ends that far above the substrate's edge beside it, by which they may lie higher; 0 otherwise.
    double surfaceDoubtPx = 0.0;
    /// A band of reflection taken for the surface: its top's height above the face's edge below it, pixels,
    /// and whether its image shows in the grey under the drop (not only in the outline's shape).
    double bandHeightPx = 0.0;
    bool bandInGrey = false;
    /// How far a second way of finding the line put it at each end of the drop (left, right), pixels: the
    /// symmetry of drop and reflection next to each end against the substrate's edge it was taken to agree
    /// with, or against the match of the whole reflection with the drop's profile. Where the blur mixes drop,
    /// reflection and substrate at the contact the two part; the line may be off by as much as they part.
    std::array<double, 2> heightSpreadPx{0.0, 0.0};
};

/// Decides between the kinds of surface a frame can show and finds the drop on it: a dark substrate's edge
/// with a drop standing on it, or a drop standing free in the mask (on a mirror with its reflection, or on
/// a lighter substrate) and its surface from the substrate's edge beside it, the symmetry of drop and
/// reflection or the drop's base.
/// @param cut  pixels above the surface that the drop's region is cut at, so that it stays apart from the
///             substrate's blurred edge or a reflection
/// @param coarseEdge  a dark substrate's edge found on a coarse copy of the frame, in this frame work's
///                    coordinates, good to `tolerance` pixels: looked for near it rather than anew
/// A mirror's line is refined by matching the reflection with the drop's profile, but not on a coarse copy
/// (FrameWork::coarseCopy), where only where the drop is matters.
SurfaceAndDrop searchSurface(const FrameWork& w, double cut, const std::optional<SurfaceLine>& coarseEdge = {},
                             double tolerance = 0.0);

}  // namespace meniskor
