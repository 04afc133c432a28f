// The program's entry: the toolkit's release behaviour in every build type, file names taken as the
// file system has them, and the command line answered without a display when there is none.
#include <wx/log.h>
#include <wx/msgout.h>
#include <wx/strconv.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Display.h"
#include "app/MeniskorApp.h"
#include "core/Memory.h"
#include "video/FrameSource.h"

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

/// Starts the toolkit with the arguments read as it reads file names (UTF-8, bytes that are not UTF-8
/// kept as escapes that convert back to the same bytes), so that a name given with -f reaches the file
/// system as it was typed, in any locale: the toolkit's own conversion through the locale drops what
/// the locale cannot represent, in the C locale anything outside ASCII.
int runToolkit(int argc, char** argv) {
    const wxConvBrokenFileNames fileNames("UTF-8");
    std::vector<std::wstring> arguments;
    for (int i = 0; i < argc; ++i) {
        const wxWCharBuffer wide = fileNames.cMB2WC(argv[i]);
        arguments.emplace_back(wide.data() ? wide.data() : L"");
    }
    std::vector<wchar_t*> pointers;
    for (std::wstring& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return wxEntry(argc, pointers.data());
}

}  // namespace

int main(int argc, char** argv) {
    // The video library's own messages reach the terminal only with -v (before any thread starts).
    bool verbose = false;
    for (int i = 1; i < argc; ++i)
        verbose = verbose || std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "--verbose") == 0;
    meniskor::configureVideoLibrary(verbose);
    meniskor::keepFreedMemory();
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    useEnvironmentLocale();
    // GTK's own --display names the display on the command line: GTK opens it, as it always did.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--display") == 0 || std::strncmp(argv[i], "--display=", 10) == 0)
            return runToolkit(argc, argv);
    const DisplayProbe display;
    if (!display.status()) return runWithoutDisplay(argc, argv, display.status());
    return runToolkit(argc, argv);
}
