#pragma once

#include "testing/support/GuiSupport.h"

namespace meniskor::test {

/// The log target that the GUI tests install for their whole run.
CaptureLog& capturedLog();

}  // namespace meniskor::test

#include <gtest/gtest.h>

#include "gui/MainFrame.h"

namespace meniskor::test {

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
