#pragma once

#include <wx/defs.h>

/// Command ids of the main window. Open, Quit and About use the toolkit's stock ids (wxID_OPEN,
/// wxID_EXIT, wxID_ABOUT); the program adds its own.
enum MeniskorId {
    ID_ANALYZE_MOVIE = 6004,  ///< the Analyze Movie tool and File, Analyze Movie
    ID_OPEN_DATA_FILE,        ///< File, Open Data File...: shows a data file in the angle plot
    ID_OPEN_FOLDER,           ///< File, Open Folder...: a folder of images as the frames
    ID_SAVE_PLOT,             ///< File, Save Plot...: the angle plot as PNG or SVG
    ID_METHOD_CLASSIC,        ///< Method, Classic: the row scan that the sliders drive
    ID_METHOD_AUTOMATIC,      ///< Method, Automatic: the measurement that needs no setting
    ID_AUTO_SURFACE,          ///< Method, Surface Line...: the automatic method's surface given by two points
    ID_AUTO_REGION,           ///< Method, Region of Interest...: where the automatic method searches
    ID_METHOD_CHOICE,         ///< the toolbar's choice of the method, beside the Method menu
    ID_DRAW_SURFACE,          ///< Method, Draw Surface Line (and its button): a drag on the frame draws the line
    ID_DRAW_REGION,           ///< Method, Draw Region of Interest (and its button): a drag draws the region
    ID_CLEAR_DRAWN,           ///< the Clear button: clears what the drawing mode draws
    ID_AUTO_SCALE,            ///< Method, Scale...: pixels per millimetre, or a needle's diameter
    ID_SHOW_SUMMARY,          ///< File, Summary: the summary window of the last automatic analysis
};
