#pragma once

#include <wx/aboutdlg.h>

/// The About box's contents: the version (from the build), the description and the copyright line.
/// The name is left to the toolkit, which shows the application's display name.
wxAboutDialogInfo makeAboutInfo();
