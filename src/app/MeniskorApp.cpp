/*
 * Starts the application, runs its event loop and turns exceptions that escape into messages. The
 * command line is read before any window is made, so a help request or a wrong option ends the
 * start early. The log target is in place before the frame is created and the file is loaded.
 */
#include "app/MeniskorApp.h"

#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include <clocale>
#include <exception>

#include "app/About.h"
#include "core/StopSignals.h"
#include "gui/MainFrame.h"
#include "gui/MessageBoxLog.h"

namespace {

// The parser reads rows until the wxCMD_LINE_NONE one, which must stay last.
const wxCmdLineEntryDesc kCommandLine[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "Show this help message", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_SWITCH, "v", "verbose", "Verbose output", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "f", "file", "Input file to process", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

/// What the exception being handled says.
wxString currentExceptionText() {
    // Rethrows the current exception to learn its type, so this may be called only while one is
    // being handled; otherwise the throw ends the program.
    try {
        throw;
    } catch (const std::exception& e) {
        return wxString::FromUTF8(e.what());
    } catch (...) {
        return "an unknown error";
    }
}

}  // namespace

void useEnvironmentLocale() { std::setlocale(LC_ALL, ""); }

std::optional<CommandLine> parseCommandLine(wxCmdLineParser& parser) {
    parser.SetDesc(kCommandLine);
    // Parse gives 0 for a good command line, -1 after the help text and a positive number for a
    // wrong one.
    if (parser.Parse(true) != 0) return std::nullopt;
    parser.Found("v");  // accepted; changes nothing
    CommandLine commandLine;
    commandLine.fileGiven = parser.Found("f", &commandLine.file);
    return commandLine;
}

bool MeniskorApp::OnInit() {
    {
        wxCmdLineParser parser(argc, argv);
        const std::optional<CommandLine> commandLine = parseCommandLine(parser);
        if (!commandLine) return false;
        inputFileGiven = commandLine->fileGiven;
        inputFile = commandLine->file;
    }
    wxInitAllImageHandlers();
    // SetActiveTarget hands back the previous target, which the caller has to delete.
    delete wxLog::SetActiveTarget(new MessageBoxLog);
    // Not deleted here: wx destroys a top-level window after it is closed.
    auto* frame =
        new MainFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE);
    frame->showAbout = [] { wxAboutBox(makeAboutInfo()); };
    SetTopWindow(frame);
    frame->Show();
    // An empty name opens nothing: the desktop entry's "--file=%f" started without a file.
    if (inputFileGiven && !inputFile.empty()) frame->_loadFile(wxFileName(inputFile, wxPATH_NATIVE));
    return true;
}

int MeniskorApp::OnRun() {
    const int status = wxApp::OnRun();
    // Asked after the loop has ended; a caught signal takes precedence over the loop's own status.
    if (const int signal = meniskor::caughtStopSignal()) return meniskor::exitStatusAfter(signal);
    return status;
}

bool MeniskorApp::OnExceptionInMainLoop() {
    // A running analysis has already discarded its unfinished data file on the way here.
    wxLogError("%s", "Unexpected error: " + currentExceptionText());
    // True keeps the event loop running; false would end it.
    return true;
}

void MeniskorApp::OnUnhandledException() {
    wxSafeShowMessage("Meniskor", "Unexpected error: " + currentExceptionText());
}
