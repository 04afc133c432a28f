#pragma once

#include <optional>
#include <string>

#include "automatic/AutomaticMeasurer.h"

namespace meniskor {

/// The header of the automatic measurement's data file (NAME.txt, like the row scan's), each line ending
/// in a line feed:
///
///     # contact angle data for file NAME
///     # method = auto
///     # roi = X,Y,W,H                  (only when a region of interest was given)
///     # surface = X1,Y1,X2,Y2          (only when a surface line was given)
///     # columns = frame, left, right, ok, rms, tilt, bond, reason
///
/// @param videoNameUtf8  the video's file name as the first line gives it (see headerVideoName)
/// The numbers of the region are whole pixels, those of the surface line the shortest decimal that reads
/// back as the same value, always with a decimal point, never the locale's separator.
std::string formatAutomaticDataHeader(const std::string& videoNameUtf8, const AutomaticSettings& settings);

/// A region of interest as the header writes it: "X,Y,W,H".
std::string formatRegionOfInterest(const cv::Rect& region);

/// A surface line as the header writes it: "X1,Y1,X2,Y2", each the shortest decimal that reads back as
/// the same value, with a decimal point in every locale.
std::string formatSurfaceLine(const SurfaceLine& line);

/// Reads a region of interest as the header and the command line write it, "X,Y,W,H": whole pixels, X and
/// Y at least 0, W and H at least 1. Nothing for any other text.
std::optional<cv::Rect> parseRegionOfInterest(const std::string& text);

/// Reads a surface line as the header and the command line write it, "X1,Y1,X2,Y2": two points in
/// pixels, apart and within 60 degrees of horizontal (isUsable). Nothing for any other text.
std::optional<SurfaceLine> parseSurfaceLine(const std::string& text);

/// One row of the automatic measurement's data file, ending in a line feed: the 1-based frame number, the
/// left and right contact angles (degrees), ok (1 or 0), the fit's RMS residual (pixels), the surface's
/// tilt (degrees, positive when its right end is higher), the Bond number and the reason, separated by a
/// comma and a blank: "12, 85.123456, 86.000000, 1, 0.123456, 0.500000, 0.812345, \n". Numbers have six
/// decimals and a decimal point in every locale; what was not measured reads "nan". The reason is the
/// rest of the line (it may be empty); line breaks and other control characters in it become blanks.
std::string formatAutomaticDataRow(int frameNumber, const AutomaticMeasurement& measurement);

}  // namespace meniskor
