#pragma once

#include <vector>

#include "datafile/AngleSeries.h"
#include "synthetic/SyntheticDrop.h"

namespace meniskor::synthetic {

/// A free drop whose contact line goes through one cycle of a measurement of advancing and receding
/// angles, as liquid is added and withdrawn: pinned while its angle rises from the receding to the
/// advancing angle, advancing at the advancing angle while its half-width grows, pinned while its angle
/// falls back, receding at the receding angle while its half-width shrinks to the start. Both ends of the
/// contact line do the same (the drop stays axisymmetric about its axis).
struct ContactLineCycle {
    /// The first frame's scene: its half-width, its frame, backdrop, Bond number, noise and blur (the
    /// angle is the receding angle; the noise pattern grows by one per frame).
    DropScene scene;
    double recedingDeg = 60.0;   ///< the receding angle, degrees, (0, 180)
    double advancingDeg = 95.0;  ///< the advancing angle, degrees, above the receding one
    int pinnedFrames = 30;       ///< frames of each pinned stretch, >= 1
    int movingFrames = 30;       ///< frames of each moving stretch, >= 1
    /// How far each contact point moves per frame while the line advances or recedes, pixels, > 0.
    double stepPx = 0.75;
};

/// One frame of the cycle: its scene, and what each end's contact line does in it.
struct CycleFrame {
    DropScene scene;
    LinePhase phase = LinePhase::Pinned;
};

/// The frames of the cycle in order: 2 (pinnedFrames + movingFrames) of them. In a pinned stretch the
/// angle changes linearly from one frame to the next and the half-width stays; in a moving stretch the
/// angle stays and the half-width changes by stepPx a frame.
std::vector<CycleFrame> cycleFrames(const ContactLineCycle& cycle);

}  // namespace meniskor::synthetic
