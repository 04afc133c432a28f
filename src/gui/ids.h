#pragma once

#include <wx/defs.h>

/// Command ids of the main window. Open, Quit and About use the toolkit's stock ids (wxID_OPEN,
/// wxID_EXIT, wxID_ABOUT); the program adds one of its own.
enum MeniskorId {
    ID_ANALYZE_MOVIE = 6004,  ///< the Analyze Movie tool
};
