/*
 * Fills in the About box's text and shows it when its command arrives.
 */
#include "About.h"

#include <wx/log.h>

#include "MainFrame.h"

wxAboutDialogInfo makeAboutInfo() {
    wxAboutDialogInfo info;
    wxLogDebug("version is %i %i", kVersionMajor, kVersionMinor);
    info.SetDescription("measure contact angles in videos");
    info.SetCopyright("(C) 2026 the Meniskor developers <developers@meniskor.invalid>");
    // With the long version empty, wxWidgets words it from the short one, "0.2".
    info.SetVersion(wxString::Format("%i.%i", kVersionMajor, kVersionMinor), wxEmptyString);
    return info;
}

void MainFrame::onAbout(wxCommandEvent&) { wxAboutBox(makeAboutInfo()); }
