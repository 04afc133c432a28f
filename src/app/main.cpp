// The program's entry: the toolkit's release behaviour in every build type.
#include <wx/log.h>

#include "app/MeniskorApp.h"

wxIMPLEMENT_APP_NO_MAIN(MeniskorApp);

int main(int argc, char** argv) {
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    useEnvironmentLocale();
    return wxEntry(argc, argv);
}
