#pragma once

#include <optional>
#include <string>

#include "automatic/AutomaticMeasurer.h"
#include "automatic/ContactLineMotion.h"
#include "automatic/DropQuantities.h"

namespace meniskor {

/// What the automatic data file reports beyond the angles needs: the length scale, and the video's frame
/// rate for speeds per second.
struct ReportSettings {
    /// Lengths in millimetres with a scale, in pixels without.
    LengthScale scale;
    /// The video's frame rate, frames per second: speeds per second when > 0, per frame otherwise.
    double framesPerSecond = 0.0;
};

/// What a row reports beyond the measurement's own fields, in the units of its ReportSettings (unitsOf):
/// the drop's size and the contact lines' motion. NaN (and LinePhase::Unknown) for what is not known.
struct RowReport {
    DropQuantities size;                       ///< base, height, volume and area in the scale's units
    double apexRadius = DropQuantities::kNaN;  ///< the fitted profile's radius at the apex, length unit
    FrameMotion motion;                        ///< positions in the length unit, speeds in it per second or frame
};

/// The size part of a row's report: the measurement's drop quantities and apex radius in the scale's units.
RowReport sizeReport(const AutomaticMeasurement& measurement, const ReportSettings& settings);

/// A frame's contact-line motion (pixels and pixels per frame, as ContactLineMotion gives it) in the
/// report's units: positions in the scale's length unit, speeds in it per second when the frame rate is
/// known, else per frame.
FrameMotion motionInUnits(const FrameMotion& motion, const ReportSettings& settings);

/// The header of the automatic measurement's data file (NAME.txt, like the row scan's), each line ending
/// in a line feed:
///
///     # contact angle data for file NAME
///     # method = auto
///     # roi = X,Y,W,H                  (only when a region of interest was given)
///     # surface = X1,Y1,X2,Y2          (only when a surface line was given)
///     # scale = SCALE                  (describeScale: "52.3 px/mm (given)", "none: lengths in pixels")
///     # motion = WINDOW AND THRESHOLD  (how the speeds and phases are judged, in words)
///     # units = UNIT, UNIT, ...        (the unit of each column, "-" for none, in the columns' order)
///     # columns = frame, left, right, ok, rms, tilt, bond, left_error, right_error, left_x, left_y,
///                 right_x, right_y, base, height, volume, area, apex_radius, left_position,
///                 right_position, left_speed, right_speed, left_phase, right_phase, reason
///
/// (the columns on one line). The units of base, height, apex_radius and the positions are "mm" with a
/// scale and "px" without; volume "uL" (cubic millimetres) or "px^3", area "mm^2" or "px^2"; the speeds
/// that length unit per second ("/s") when the frame rate is known, else per frame ("/frame").
/// @param videoNameUtf8  the video's file name as the first line gives it (see headerVideoName)
/// The numbers of the region are whole pixels, those of the surface line the shortest decimal that reads
/// back as the same value, always with a decimal point, never the locale's separator.
std::string formatAutomaticDataHeader(const std::string& videoNameUtf8, const AutomaticSettings& settings,
                                      const ReportSettings& report = {});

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

/// One row of the automatic measurement's data file, ending in a line feed, its fields separated by a comma
/// and a blank in the order of the header's columns: the 1-based frame number, the left and right contact
/// angles (degrees), ok (1 or 0), the fit's RMS residual (pixels), the surface's tilt (degrees, positive
/// when its right end is higher), the Bond number, the angles' 95 % uncertainties (degrees), the contact
/// points (pixels, always), then `report`: base, height, volume, area, apex radius, the contact lines'
/// positions and speeds and their phases ("advancing", "receding", "pinned"), and last the reason:
/// "12, 85.123456, 86.000000, 1, 0.123456, 0.500000, 0.812345, nan, nan, 100.250000, ..., pinned, \n".
/// Numbers have six decimals and a decimal point in every locale; what was not measured reads "nan", a
/// phase not judged too. The reason is the rest of the line (it may be empty); line breaks and other
/// control characters in it become blanks.
std::string formatAutomaticDataRow(int frameNumber, const AutomaticMeasurement& measurement,
                                   const RowReport& report = {});

}  // namespace meniskor
