/*
 * Builds the dialog's contents afresh on each call and leaves showing them to the caller.
 */
#include "app/About.h"

#include <wx/log.h>

#include "core/Version.h"

wxAboutDialogInfo makeAboutInfo() {
    wxAboutDialogInfo info;
    wxLogDebug("version is %i %i", meniskor::kVersionMajor, meniskor::kVersionMinor);
    info.SetDescription("measure contact angles in videos");
    info.SetCopyright("(C) 2026 the Meniskor developers <developers@meniskor.invalid>");
    // Neither number is padded: major 1 and minor 5 give "1.5", not "1.05".
    info.SetVersion(wxString::Format("%i.%i", meniskor::kVersionMajor, meniskor::kVersionMinor), wxEmptyString);
    return info;
}
