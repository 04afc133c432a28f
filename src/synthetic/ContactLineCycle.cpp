#include "synthetic/ContactLineCycle.h"

namespace meniskor::synthetic {

std::vector<CycleFrame> cycleFrames(const ContactLineCycle& c) {
    std::vector<CycleFrame> frames;
    DropScene scene = c.scene;
    const auto add = [&](LinePhase phase) {
        scene.noiseSeed = c.scene.noiseSeed + static_cast<unsigned>(frames.size());
        frames.push_back({scene, phase});
    };
    // Pinned: the angle steps from one end of its range to the other, reaching it in the stretch's last
    // frame.
    const auto pinned = [&](double from, double to) {
        for (int i = 1; i <= c.pinnedFrames; ++i) {
            scene.angleDeg = from + (to - from) * i / c.pinnedFrames;
            add(LinePhase::Pinned);
        }
    };
    const auto moving = [&](double angle, double step, LinePhase phase) {
        scene.angleDeg = angle;
        for (int i = 0; i < c.movingFrames; ++i) {
            scene.baseHalfWidth += step;
            add(phase);
        }
    };
    pinned(c.recedingDeg, c.advancingDeg);
    moving(c.advancingDeg, c.stepPx, LinePhase::Advancing);
    pinned(c.advancingDeg, c.recedingDeg);
    moving(c.recedingDeg, -c.stepPx, LinePhase::Receding);
    return frames;
}

}  // namespace meniskor::synthetic
