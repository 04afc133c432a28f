#pragma once

#include <wx/app.h>
#include <wx/string.h>

/// The application: parses the command line, shows the main window and opens the file named with -f.
/// An exception that reaches the event loop is shown as an error and the program goes on.
class MeniskorApp : public wxApp {
public:
    bool OnInit() override;
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;

    bool inputFileGiven = false;  ///< -f/--file was on the command line
    wxString inputFile;           ///< its value; empty without -f
};

wxDECLARE_APP(MeniskorApp);

/// Sets the process locale from the user's environment (the toolkit leaves it at "C"), so that paths
/// outside ASCII convert to the narrow encoding and numbers use the user's decimal separator.
void useEnvironmentLocale();
