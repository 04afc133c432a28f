#pragma once

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/string.h>

#include <optional>

/// What the command line asks for.
struct CommandLine {
    bool fileGiven = false;  ///< -f/--file was on the command line
    wxString file;           ///< its value; empty without -f (or with an empty one)
};

/// The exit status after -h/--help or a wrong command line: what wxEntry returns when the start ends
/// there (-1, 255 for the shell), with or without a display.
constexpr int kCommandLineExitStatus = 255;

/// Reads the command line with the program's one table of options (-h/--help, -v/--verbose,
/// -f/--file). On -h/--help and on a wrong command line the parser prints the usage (and what is
/// wrong) through wx's message output, standard error, and nothing is returned: the program then ends
/// with kCommandLineExitStatus. Works without a display and before wx is initialised.
std::optional<CommandLine> parseCommandLine(wxCmdLineParser& parser);

/// The application: parses the command line, shows the main window and opens the file named with -f.
/// An exception that reaches the event loop is shown as an error and the program goes on.
class MeniskorApp : public wxApp {
public:
    bool OnInit() override;
    /// Runs the event loop; after a signal that ended an analysis (SIGINT, SIGTERM, SIGHUP: the window
    /// closes once the analysis has discarded its unfinished data file) the exit status is the batch
    /// analyser's and a shell's for that signal (130, 143, 129), otherwise the loop's.
    int OnRun() override;
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;

    bool inputFileGiven = false;  ///< -f/--file was on the command line
    wxString inputFile;           ///< its value, opened when not empty; empty without -f
};

wxDECLARE_APP(MeniskorApp);

/// Sets the process locale from the user's environment (the toolkit leaves it at "C"), so that paths
/// outside ASCII convert to the narrow encoding and numbers use the user's decimal separator.
void useEnvironmentLocale();
