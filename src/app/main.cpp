// The program's entry: the toolkit's release behaviour in every build type.
#include <wx/log.h>
#include <wx/strconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/MeniskorApp.h"
#include "core/FrameSource.h"

wxIMPLEMENT_APP_NO_MAIN(MeniskorApp);

int main(int argc, char** argv) {
    // The video library's own messages reach the terminal only with -v (before any thread starts).
    bool verbose = false;
    for (int i = 1; i < argc; ++i)
        verbose = verbose || std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "--verbose") == 0;
    meniskor::configureVideoLibrary(verbose);
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    useEnvironmentLocale();

    // The arguments are file names as much as text: they are read as the toolkit reads file names
    // (UTF-8, bytes that are not UTF-8 kept as escapes that convert back to the same bytes), so that a
    // name given with -f reaches the file system as it was typed, in any locale (the toolkit's own
    // conversion through the locale drops what the locale cannot represent, in the C locale anything
    // outside ASCII).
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
