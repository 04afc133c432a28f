// Entry of the in-process GUI tests: the toolkit started without its main loop, the program's log
// level, a log target of the tests' own so that no message box ever opens, and the toolkit's
// assertions turned into failures of the test that raised them.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <clocale>

#include "testing/support/GuiTestSupport.h"

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override {
        wxInitAllImageHandlers();
        return true;
    }
};

/// A failed assertion of the toolkit fails the running test, with the place and the condition.
void failTestOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                      const wxString& message) {
    ADD_FAILURE_AT(file.utf8_str(), line) << "toolkit assertion failed in " << function.utf8_str() << ": "
                                          << condition.utf8_str() << " " << message.utf8_str();
}

}  // namespace

namespace meniskor::test {

CaptureLog& capturedLog() {
    static CaptureLog log;
    return log;
}

}  // namespace meniskor::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxSetAssertHandler(failTestOnAssert);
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
