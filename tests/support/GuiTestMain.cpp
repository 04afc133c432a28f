// Entry of the in-process GUI tests: the toolkit started without its main loop, the release-form
// assertion and log settings, and a log target of the tests' own so that no message box ever opens.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <clocale>

#include "support/GuiTestSupport.h"

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override {
        wxInitAllImageHandlers();
        return true;
    }
};

}  // namespace

namespace meniskor::test {

CaptureLog& capturedLog() {
    static CaptureLog log;
    return log;
}

}  // namespace meniskor::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    std::setlocale(LC_ALL, "");
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the toolkit: no display?\n");
        return 2;
    }
    wxTheApp->CallOnInit();
    wxLog* previous = wxLog::SetActiveTarget(&meniskor::test::capturedLog());
    const int rc = RUN_ALL_TESTS();
    wxLog::SetActiveTarget(previous);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
