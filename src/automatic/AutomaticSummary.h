#pragma once

#include <string>

#include "automatic/AutomaticMeasurer.h"

namespace meniskor {

/// An angle as the window writes it: "85.12°", with its uncertainty when known ("85.12° ± 0.40°"), "no
/// angle" for NaN. Two decimals with the process locale's decimal separator, like the row scan's labels.
std::string angleText(double angleDeg, double errorDeg = std::numeric_limits<double>::quiet_NaN());

/// An automatic measurement in words, as the window's results panel shows it. UTF-8; numbers with two
/// decimals and the process locale's decimal separator; "–" for what was not measured.
struct AutomaticSummary {
    std::string left;        ///< the left angle: "85.12° ± 0.40°", "85.12°" or "no angle"
    std::string right;       ///< the right angle, likewise
    std::string leftModel;   ///< which model gave the left angle (empty: not said)
    std::string rightModel;  ///< which model gave the right angle (empty: not said)
    bool ok = false;         ///< the verdict (the reason is the measurement's)
    std::string tilt;        ///< the surface's tilt: "0.50° (reflection)", with how the surface was found
    std::string bond;        ///< the Bond number: "0.81"
    std::string residual;    ///< the fit's RMS residual: "0.12 px"
};

/// The summary of one measurement.
AutomaticSummary summarize(const AutomaticMeasurement& measurement);

}  // namespace meniskor
