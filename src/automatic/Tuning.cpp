/*
 * Holds the one shared set of decision values and the two widths that follow the edge blur. The
 * first call to tuning() builds the defaults and passes them through checkTuning, which tests them
 * row by row against a table of ranges; later calls return the same constant object.
 */
#include "automatic/Tuning.h"

#include <cstdlib>
#include <string>

#include "core/Text.h"

namespace meniskor {

namespace {

// Both limits count as inside. The test asks for being within the range rather than beyond it, so
// a NaN, for which each comparison is false, is reported as a failure too.
Status outside(const char* name, double value, double low, double high) {
    if (value >= low && value <= high) return {};
    return Status::failure(std::string("tuning ") + name + " = " + formatDecimal(value, 3) + " is outside " +
                           formatDecimal(low, 3) + " ... " + formatDecimal(high, 3));
}

}  // namespace

// Stops at the first row out of range, so a second bad value shows only once the first is
// corrected. A field without a row here goes unchecked.
Status checkTuning(const Tuning& t) {
    const struct {
        const char* name;
        double value, low, high;
    } ranges[] = {{"detectShare", t.detectShare, 0.05, 0.5},
                  {"maxRmsPx", t.maxRmsPx, 0.1, 5.0},
                  {"maxErrorDeg", t.maxErrorDeg, 0.1, 10.0},
                  {"minOutlinePoints", static_cast<double>(t.minOutlinePoints), 12.0, 1000.0},
                  {"cleanBackgroundShare", t.cleanBackgroundShare, 0.005, 0.5},
                  {"minDropHeightPx", t.minDropHeightPx, 2.0, 100.0},
                  {"mirrorCostPx", t.mirrorCostPx, 0.05, 2.0},
                  {"bandCostPx", t.bandCostPx, 0.05, 2.0},
                  {"bandCornerSlope", t.bandCornerSlope, 0.02, 1.0},
                  {"bandReachMarginPx", t.bandReachMarginPx, 0.0, 5.0},
                  {"thinBandSignificance", t.thinBandSignificance, 1.0, 1000.0},
                  {"thinBandAboveLighterFace", t.thinBandAboveLighterFace, 1.0, 1000.0},
                  {"thinBandImageSignificance", t.thinBandImageSignificance, 0.0, 1000.0},
                  {"lightFaceShare", t.lightFaceShare, 0.03, 0.3},
                  {"besideWindowPx", t.besideWindowPx, 3.0, 200.0},
                  {"besideSpreadPx", t.besideSpreadPx, 0.1, 5.0},
                  {"besideMinMovePx", t.besideMinMovePx, 0.1, 10.0},
                  {"besideBothHigherPx", t.besideBothHigherPx, 0.0, 5.0},
                  {"minTurnDeg", t.minTurnDeg, 0.1, 10.0},
                  {"shortEndBlurs", t.shortEndBlurs, 0.0, 1000.0},
                  {"freeAxisMinDifferenceDeg", t.freeAxisMinDifferenceDeg, 0.0, 180.0},
                  {"edgeHeightSigmaPx", t.edgeHeightSigmaPx, 0.0, 5.0},
                  {"reflectionHeightSigmaPx", t.reflectionHeightSigmaPx, 0.0, 5.0},
                  {"baseHeightSigmaPx", t.baseHeightSigmaPx, 0.0, 5.0},
                  {"contactEdgeHeightSigmaPx", t.contactEdgeHeightSigmaPx, 0.0, 5.0},
                  {"angleFloorDeg", t.angleFloorDeg, 0.0, 2.0}};
    for (const auto& r : ranges)
        if (Status s = outside(r.name, r.value, r.low, r.high); !s) return s;
    return {};
}

const Tuning& tuning() {
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const Tuning defaults = [] {
        const Tuning t;
        // The defaults are part of the program: out of range they are a fault of the build.
        if (!checkTuning(t)) std::abort();
        return t;
    }();
    return defaults;
}

// A blur of 1 gives 2.5 pixels; tooSmall adds minDropHeightPx, so a drop then needs 6.5 pixels at
// the default of 4.
double surfaceBandPx(double blurPx) { return 0.5 + 2.0 * blurPx; }

// Half a pixel wider than surfaceBandPx at the same blur: 3 pixels for a blur of 1.
double edgePlateauPx(double blurPx) { return 1.0 + 2.0 * blurPx; }

}  // namespace meniskor
