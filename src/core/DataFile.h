#pragma once

#include <string>

#include "core/Settings.h"

namespace meniskor {

/// The five header lines of the data file, each ending in a line feed: the video's name, then the
/// settings that every row was measured with.
/// @param videoName  the video's file name as it goes into the first line (see headerVideoName)
std::string formatDataHeader(const std::string& videoName, const ClassicSettings& settings);

/// One data row: "%i, %f, %f\n" with the 1-based frame number and the left and right contact angles
/// in degrees, in the process locale (the decimal separator follows LC_NUMERIC). An angle that could
/// not be measured (NaN) is written as printf writes it: "nan".
std::string formatDataRow(int frameNumber, double leftAngle, double rightAngle);

/// The data file's path for a video: the video's path with its last extension replaced by "txt", or
/// ".txt" appended when its name has none. A leading dot of a name (".hidden") is no extension. Both
/// programs name their data files with this function alone.
std::string dataFilePathFor(const std::string& videoPath);

/// The video's name as the data file's first line gives it: the file name of `videoPath` (without the
/// folder), converted from the process locale's encoding to UTF-8.
std::string headerVideoName(const std::string& videoPath);

}  // namespace meniskor
