/*
 * Formats measurement figures as UTF-8 text. Both angleText and summarize go through number, which
 * sets decimals and unit and gives a dash for a non-finite value; angleText catches a missing
 * angle first and answers in words.
 */
#include "automatic/AutomaticSummary.h"

#include <cmath>
#include <cstdio>

namespace meniskor {

namespace {

const char* const kDegreeSign = "\xc2\xb0";  // °
const char* const kPlusMinus = "\xc2\xb1";   // ±
const char* const kDash = "\xe2\x80\x93";    // –

/// Two decimals in the process locale, then `unit`; the dash for NaN.
std::string number(double value, const char* unit) {
    if (!std::isfinite(value)) return kDash;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text + std::string(unit);
}

}  // namespace

std::string angleText(double angleDeg, double errorDeg) {
    // An uncertainty without an angle is dropped.
    if (!std::isfinite(angleDeg)) return "no angle";
    std::string text = number(angleDeg, kDegreeSign);
    if (std::isfinite(errorDeg)) text += std::string(" ") + kPlusMinus + " " + number(errorDeg, kDegreeSign);
    return text;
}

AutomaticSummary summarize(const AutomaticMeasurement& m) {
    AutomaticSummary s;
    s.left = angleText(m.leftAngle, m.leftError);
    s.right = angleText(m.rightAngle, m.rightError);
    s.leftModel = m.leftModel;
    s.rightModel = m.rightModel;
    s.ok = m.ok;
    s.tilt = number(m.tiltDeg, kDegreeSign);
    // The method is named only after a real tilt, so a missing tilt stays a bare dash.
    if (std::isfinite(m.tiltDeg) && !m.surfaceMethod.empty()) s.tilt += " (" + m.surfaceMethod + ")";
    s.bond = number(m.bond, "");
    s.residual = number(m.rmsPx, " px");
    return s;
}

}  // namespace meniskor
