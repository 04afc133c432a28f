#pragma once

#include <string>

#include "classic/ClassicSettings.h"

namespace meniskor {

/// The five header lines of the data file, each ending in a line feed: the video's name, then the
/// settings that every row was measured with.
/// @param videoName  the video's file name as it goes into the first line (see headerVideoName)
std::string formatDataHeader(const std::string& videoName, const ClassicSettings& settings);

/// One data row: "%i, %f, %f\n" with the 1-based frame number and the left and right contact angles
/// in degrees, in the process locale (the decimal separator follows LC_NUMERIC). An angle that could
/// not be measured (NaN) is written as printf writes it: "nan".
std::string formatDataRow(int frameNumber, double leftAngle, double rightAngle);

}  // namespace meniskor
