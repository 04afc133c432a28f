#include "gui/MessageBoxLog.h"

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "testing/support/GuiTestSupport.h"
#include "testing/support/TestSupport.h"

namespace {

/// Answers every modal dialog at once: a message box with OK, keeping its text and its details; any other
/// dialog (the toolkit's list of several messages) is kept as its class name and closed.
class MessageBoxes : public wxModalDialogHook {
public:
    struct Box {
        std::string message, details;  // UTF-8
    };
    std::vector<Box> seen;

    MessageBoxes() { Register(); }
    ~MessageBoxes() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            seen.push_back({box->GetMessage().utf8_string(), box->GetExtendedMessage().utf8_string()});
        } else {
            seen.push_back({"<" + wxString(dialog->GetClassInfo()->GetClassName()).utf8_string() + ">", ""});
        }
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

/// The program's log target in place of the tests' own while the object lives.
class ProgramLog {
public:
    ProgramLog() : previous_(wxLog::SetActiveTarget(&log_)) {}
    ~ProgramLog() { wxLog::SetActiveTarget(previous_); }

private:
    MessageBoxLog log_;
    wxLog* previous_;
};

using MessageBoxLogTest = meniskor::test::FrameTest;

TEST_F(MessageBoxLogTest, OpeningATextFileShowsCouldNotOpenFileWithTheReasonBelow) {
    meniskor::test::TempDir dir;
    const std::string notes = dir.file("notes.txt");
    meniskor::test::writeFile(notes, "not a video at all\n");
    MessageBoxes boxes;
    {
        ProgramLog log;
        EXPECT_EQ(frame->_loadFile(wxFileName(wxString(notes))), -1);
        // The toolkit shows what was logged when the program is idle again.
        wxLog::FlushActive();
    }
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].message, "Could not open file!");
    EXPECT_EQ(boxes.seen[0].details, "Cannot open video '" + notes + "': it is not a video that can be read.");
}

TEST_F(MessageBoxLogTest, TheFirstLineIsTheTextTheOthersTheDetails) {
    const struct {
        const char* logged;
        const char* message;
        const char* details;
    } cases[] = {
        {"No data loaded!", "No data loaded!", ""},
        {"Could not open file!\nCannot open folder '/x': it holds no images.", "Could not open file!",
         "Cannot open folder '/x': it holds no images."},
        {"First\nsecond\nthird", "First", "second\nthird"},
    };
    for (const auto& c : cases) {
        MessageBoxes boxes;
        {
            ProgramLog log;
            wxLogError("%s", c.logged);
            wxLog::FlushActive();
        }
        ASSERT_EQ(boxes.seen.size(), 1u) << c.logged;
        EXPECT_EQ(boxes.seen[0].message, c.message);
        EXPECT_EQ(boxes.seen[0].details, c.details);
    }
}

}  // namespace
