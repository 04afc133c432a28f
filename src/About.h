#pragma once

#include <wx/aboutdlg.h>

/// The program's version, shown in the About box.
constexpr int kVersionMajor = 0;
constexpr int kVersionMinor = 2;

/// The About box's contents: version 0.2, the description and the copyright line. The name is left
/// to the toolkit, which shows the application's display name.
wxAboutDialogInfo makeAboutInfo();
