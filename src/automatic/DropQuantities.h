#pragma once

#include <limits>
#include <string>

#include "automatic/AutomaticMeasurer.h"

namespace meniskor {

/// The size of a drop in one frame: as measured in the image, lengths in pixels, the volume in cubic
/// pixels and the area in square pixels; inUnitsOf converts them to millimetres. NaN marks what was not
/// measured.
///
/// The drop is taken in the frame of its surface line: a height above the line and a position along it.
/// Its axis stands on the surface where the outline's top is: in the middle of a gap there (a needle that
/// holds the drop or enters it), otherwise at the apex of two parabolas that meet at a common top, one
/// fitted to each side's points within 2 pixels of the top (the halves of a drop whose ends differ curve
/// differently). Each side of the outline, turned about the axis, makes a solid of revolution; the volume
/// and area are the mean of the two: exact for an axisymmetric drop, and for a drop whose halves differ (a
/// sliding drop, a tilted plate, one end pinned while the other moves) the mean of what each half would
/// make if the drop were all like it. (The fitted profile's apex is no guide there: a whole-drop fit of
/// such a drop puts it tens of pixels off.)
struct DropQuantities {
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    /// The contact line's length as the camera sees it: the distance between the two contact points.
    double base = kNaN;
    /// The height of the outline's highest point above the surface line: the apex of a free drop; the
    /// top of the liquid seen beside a needle in the drop.
    double height = kNaN;
    /// The volume of the solid of revolution of the outline above the surface. A needle's
    /// part outside the drop is not counted; its part inside the drop is hidden and counted as liquid.
    double volume = kNaN;
    /// The liquid–air area of that solid (its curved surface, without the base on the substrate and
    /// without the needle's cross-section at the top).
    double area = kNaN;
};

/// Measures a drop's size from an automatic measurement: its contact points, its surface line and the
/// sub-pixel outline above the surface (which leaves out a needle). The outline between its lowest point
/// on each side and the contact point (the band next to the surface where the outline is not traced) is
/// closed by a straight line. Nothing is measured (all NaN) without a surface line or either contact
/// point, or with fewer than 8 outline points on a side; the base needs the contact points alone.
DropQuantities measureDropQuantities(const AutomaticMeasurement& measurement);

/// Where a contact point lies along the measurement's surface line: pixels to the right from where the
/// line crosses the frame's left border (x = 0), the same origin in every frame of a video. NaN without a
/// surface line or for a point that is not finite.
double contactPosition(const AutomaticMeasurement& measurement, cv::Point2d contact);

/// The length scale of a video: how many pixels make a millimetre, and where that came from.
struct LengthScale {
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    /// Where the scale comes from.
    enum class Source {
        None,    ///< no scale: lengths in pixels
        Given,   ///< given by the user (--scale, the window's Method, Scale...)
        Needle,  ///< from the width of a needle of known outer diameter in the frames
    };
    Source source = Source::None;
    /// Pixels per millimetre, > 0; NaN without a scale.
    double pxPerMm = kNaN;
    /// Source::Needle: the needle's width found in the frames, pixels, and its outer diameter, mm.
    double needleWidthPx = kNaN;
    double needleDiameterMm = kNaN;

    bool known() const { return source != Source::None; }

    /// A scale given as pixels per millimetre (finite, > 0).
    static LengthScale given(double pxPerMm);
    /// The scale from a needle `widthPx` pixels wide whose outer diameter is `diameterMm`.
    static LengthScale fromNeedle(double widthPx, double diameterMm);
};

/// The units that a scale gives the data file's columns: "mm", "uL" (cubic millimetres) and "mm^2" with a
/// scale; "px", "px^3" and "px^2" without.
struct LengthUnits {
    std::string length, volume, area;
};
LengthUnits unitsOf(const LengthScale& scale);

/// The scale as the data file's header and the summary write it: "52.3 px/mm (given)", "52.3 px/mm
/// (needle 26.15 px wide, diameter 0.5 mm)", or "none: lengths in pixels". Numbers with a decimal point in
/// every locale, the shortest that reads back as the same value (the needle's width with 3 decimals).
std::string describeScale(const LengthScale& scale);

/// The quantities in the scale's units: lengths in mm, the volume in mm³ (µL), the area in mm²; unchanged
/// (pixels) without a scale.
DropQuantities inUnitsOf(const DropQuantities& quantities, const LengthScale& scale);

/// A length in pixels in the scale's unit (mm with a scale, pixels without).
double lengthInUnitsOf(double lengthPx, const LengthScale& scale);

}  // namespace meniskor
