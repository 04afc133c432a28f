// The program's entry: the toolkit's release behaviour in every build type, and the command line
// answered without a display when there is none.
#include <wx/log.h>
#include <wx/msgout.h>

#include <cstdio>
#include <cstring>

#include "app/Display.h"
#include "app/MeniskorApp.h"

wxIMPLEMENT_APP_NO_MAIN(MeniskorApp);

namespace {

/// Without a display GTK cannot start, so the window's start cannot read the command line: reads it
/// here with the same table, answers -h/--help and a wrong command line exactly as the start with a
/// display does (the usage on standard error, kCommandLineExitStatus), and otherwise says in one line
/// that the window needs a display (exit status 1).
int runWithoutDisplay(int argc, char** argv, const meniskor::Status& noDisplay) {
    wxMessageOutputStderr toStderr;  // what the window's start prints through on GTK
    wxMessageOutput* const previous = wxMessageOutput::Set(&toStderr);
    std::optional<CommandLine> commandLine;
    {
        wxCmdLineParser parser(argc, argv);
        commandLine = parseCommandLine(parser);
    }
    wxMessageOutput::Set(previous);
    if (!commandLine) return kCommandLineExitStatus;
    std::fprintf(stderr, "meniskor: a display is needed to show the window (%s)\n", noDisplay.reason().c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    useEnvironmentLocale();
    // GTK's own --display names the display on the command line: GTK opens it, as it always did.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--display") == 0 || std::strncmp(argv[i], "--display=", 10) == 0)
            return wxEntry(argc, argv);
    const DisplayProbe display;
    if (!display.status()) return runWithoutDisplay(argc, argv, display.status());
    return wxEntry(argc, argv);
}
