#pragma once

#include "testing/support/GuiSupport.h"

namespace meniskor::test {

/// The log target that the GUI tests install for their whole run.
CaptureLog& capturedLog();

}  // namespace meniskor::test

#include <gtest/gtest.h>

#include "automatic/AutomaticSummary.h"
#include "gui/MainFrame.h"

namespace meniskor::test {

/// Whether `label` (a results panel's angle) reads `angle` as the view and the data file write it
/// (angleText), followed by its 95 % uncertainty, a number of degrees ("70.20° ± 0.33°").
inline ::testing::AssertionResult readsAngleWithError(const wxString& label, double angle) {
    const std::string text(label.utf8_str());
    const std::string start = meniskor::angleText(angle) + " \xc2\xb1 ", degree = "\xc2\xb0";
    if (text.compare(0, start.size(), start) != 0 || text.size() < start.size() + degree.size() + 1 ||
        text.compare(text.size() - degree.size(), degree.size(), degree) != 0)
        return ::testing::AssertionFailure() << "'" << text << "' is not '" << start << "X" << degree << "'";
    const std::string error = text.substr(start.size(), text.size() - start.size() - degree.size());
    if (error.find_first_not_of("0123456789.") != std::string::npos)
        return ::testing::AssertionFailure() << "'" << text << "' gives no number of degrees after the angle";
    return ::testing::AssertionSuccess();
}

/// A fixture with a fresh, shown main window and an empty captured log. A test that destroys the
/// window itself sets `frame` to nullptr.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        capturedLog().clear();
        frame =
            new MainFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE);
        frame->Show();
        pump();
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump(20);
    }
    MainFrame* frame = nullptr;
};

}  // namespace meniskor::test
