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

/// Where the rows of an analysis that could not complete are kept: the data file's path with
/// ".partial" before its extension ("drop.partial.txt"), so that they never replace a data file.
std::string partialDataFilePathFor(const std::string& videoPath);

/// Whether the file at `path` is a complete data file with exactly this header: the header, then rows
/// numbered 1, 2, 3, ... (at least one), each a whole line. A data file that this program writes is
/// complete by construction; this tells a copy cut short, or a file written with other settings.
bool isCompleteDataFile(const std::string& path, const std::string& header);

/// The video's name as the data file's first line gives it: the file name of `videoPath` (without the
/// folder), converted from the process locale's encoding to UTF-8 (bytes that are valid in neither the
/// locale nor UTF-8 are read as Latin-1), every control character (a line feed above all) replaced by
/// U+FFFD, so that the line is always one line of UTF-8.
std::string headerVideoName(const std::string& videoPath);

}  // namespace meniskor
