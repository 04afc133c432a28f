/*
 * Checks the main window before any video is loaded: its menus, toolbar, sliders and layout, and
 * how it answers commands. The fixture supplies the window as frame, and the tests read its
 * members directly. Commands are sent as events handled within the call, so their effects can be
 * checked on the next line, while layout, painting and destruction need the event loop and are
 * waited for with pump or pumpUntil. Messages are read from the captured log.
 */
#include "gui/MainFrame.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <memory>

#include "gui/ids.h"
#include "testing/support/GuiTestSupport.h"

namespace {

using meniskor::test::capturedLog;

using MainFrameTest = meniskor::test::FrameTest;

// Pins the order of the menus as well as their content, since entries are looked up by position.
// The counts are asserted, not just expected, before the indexing that relies on them, so a
// missing entry ends the test instead of reading past the end of a list.
TEST_F(MainFrameTest, IsTitledAndHasItsMenus) {
    EXPECT_EQ(frame->GetTitle(), "Meniskor");
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "&Method");
    EXPECT_EQ(bar->GetMenuLabel(2), "&About");
    // The row scan is the method at start.
    EXPECT_TRUE(bar->IsChecked(ID_METHOD_CLASSIC));
    EXPECT_FALSE(bar->IsChecked(ID_METHOD_AUTOMATIC));
    // The separator counts as an entry: it takes position 6 of the eight, which puts Quit at 7.
    const wxMenuItemList& file = bar->GetMenu(0)->GetMenuItems();
    ASSERT_EQ(file.size(), 8u);
    EXPECT_EQ(file[0]->GetId(), wxID_OPEN);
    EXPECT_EQ(file[1]->GetId(), ID_OPEN_FOLDER);
    EXPECT_EQ(file[2]->GetId(), ID_ANALYZE_MOVIE);
    EXPECT_EQ(file[3]->GetId(), ID_OPEN_DATA_FILE);
    EXPECT_EQ(file[4]->GetId(), ID_SAVE_PLOT);
    EXPECT_EQ(file[5]->GetId(), ID_SHOW_SUMMARY);
    EXPECT_TRUE(file[6]->IsSeparator());
    EXPECT_EQ(file[7]->GetId(), wxID_EXIT);
    EXPECT_EQ(file[0]->GetItemLabelText(), "Open...");
    EXPECT_EQ(file[1]->GetItemLabelText(), "Open Folder...");
    EXPECT_EQ(file[2]->GetItemLabelText(), "Analyze Movie");
    const std::unique_ptr<wxAcceleratorEntry> accelerator(file[2]->GetAccel());  // the caller's to delete
    ASSERT_TRUE(accelerator);
    EXPECT_EQ(accelerator->ToString(), "Ctrl+M");
    EXPECT_EQ(file[3]->GetItemLabelText(), "Open Data File...");
    EXPECT_EQ(file[4]->GetItemLabelText(), "Save Plot...");
    EXPECT_EQ(file[5]->GetItemLabelText(), "Summary");
    EXPECT_EQ(file[7]->GetItemLabelText(), "Quit");
    const wxMenuItemList& method = bar->GetMenu(1)->GetMenuItems();
    ASSERT_EQ(method.size(), 8u);
    EXPECT_TRUE(method[2]->IsSeparator());
    EXPECT_EQ(method[3]->GetItemLabelText(), "Surface Line...");
    EXPECT_EQ(method[4]->GetItemLabelText(), "Region of Interest...");
    EXPECT_EQ(method[5]->GetItemLabelText(), "Scale...");
    EXPECT_EQ(method[6]->GetItemLabelText(), "Draw Surface Line");
    EXPECT_EQ(method[7]->GetItemLabelText(), "Draw Region of Interest");
    // Positions 6 and 7 are the two drawing entries. They are disabled here because the classic
    // method is the one checked at start.
    for (const int draw : {6, 7}) {
        EXPECT_TRUE(method[draw]->IsCheckable());
        // Drawing belongs to the automatic method.
        EXPECT_FALSE(method[draw]->IsEnabled());
    }
    ASSERT_EQ(bar->GetMenu(2)->GetMenuItemCount(), 1u);
    EXPECT_EQ(bar->GetMenu(2)->FindItemByPosition(0)->GetId(), wxID_ABOUT);
    // The program's messages, and the angles of the shown frame.
    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 2);
}

// Follows one field through a message that is too long and then a short one, so that both the
// setting and the clearing of the ellipsis are covered.
TEST_F(MainFrameTest, ALongStatusMessageIsKeptWholeForTheTooltip) {
    wxStatusBar* bar = frame->GetStatusBar();
    // The bar ends a message that does not fit in "..." and shows it whole as its tooltip.
    EXPECT_TRUE(bar->HasFlag(wxSTB_ELLIPSIZE_END));
    EXPECT_TRUE(bar->HasFlag(wxSTB_SHOW_TIPS));
    const wxString whole =
        "Successfully wrote output file a-rather-long-name-of-a-recording-made-this-morning.txt. The video holds "
        "28 frames, not the 30 it reported.";
    // Guards the premise of the test: text wider than the whole bar cannot fit in its first field
    // either. On a wider window the later checks would fail for a misleading reason.
    ASSERT_GT(bar->GetTextExtent(whole).x, bar->GetClientSize().x) << "the window is wide enough for the test text";
    frame->SetStatusText(whole);  // as wxLogStatus does
    // The bar is given a repaint before its ellipsis flag is read, as the flag follows what was
    // drawn. The text itself stays whole.
    bar->Refresh();
    meniskor::test::pump(100);
    EXPECT_EQ(bar->GetStatusText(), whole);
    EXPECT_TRUE(bar->GetField(0).IsEllipsized());
    frame->SetStatusText("Loaded drop.avi");
    bar->Refresh();
    meniskor::test::pump(100);
    EXPECT_FALSE(bar->GetField(0).IsEllipsized());
}

// The separator and the embedded choice control count as tools too, hence four positions for two
// buttons.
TEST_F(MainFrameTest, ToolBarHasLoadAnalyzeMovieAndTheMethod) {
    wxToolBar* tools = frame->GetToolBar();
    ASSERT_EQ(tools->GetToolsCount(), 4u);
    const wxToolBarToolBase* load = tools->GetToolByPos(0);
    const wxToolBarToolBase* analyze = tools->GetToolByPos(1);
    EXPECT_EQ(load->GetId(), wxID_OPEN);
    EXPECT_EQ(load->GetLabel(), "Load");
    EXPECT_EQ(load->GetShortHelp(), "Load video or image");
    EXPECT_TRUE(load->GetNormalBitmap().IsOk());
    EXPECT_EQ(analyze->GetId(), ID_ANALYZE_MOVIE);
    EXPECT_EQ(analyze->GetLabel(), "Analyze Movie");
    EXPECT_TRUE(analyze->GetNormalBitmap().IsOk());
    EXPECT_TRUE(tools->HasFlag(wxTB_TEXT));
    EXPECT_TRUE(tools->GetToolByPos(2)->IsSeparator());
    const wxToolBarToolBase* method = tools->GetToolByPos(3);
    ASSERT_TRUE(method->IsControl());
    // The control in the bar must be the very object the frame keeps as methodTool, or changes
    // made through the member would not show. Its selection 0, Classic, agrees with the entry
    // checked in the Method menu.
    EXPECT_EQ(method->GetControl(), frame->methodTool);
    EXPECT_EQ(frame->methodTool->GetId(), ID_METHOD_CHOICE);
    EXPECT_EQ(frame->methodTool->GetCount(), 2u);
    EXPECT_EQ(frame->methodTool->GetString(0), "Classic");
    EXPECT_EQ(frame->methodTool->GetString(1), "Automatic");
    EXPECT_EQ(frame->methodTool->GetSelection(), 0);
}

// These are the ranges before a load. Each row also ties a label to its slider, and the row's text
// is added to a failure to tell which slider was wrong.
TEST_F(MainFrameTest, SlidersStartInTheirConstructionRanges) {
    struct Row {
        wxStaticText* label;
        wxSlider* slider;
        const char* text;
        int maximum;
    } rows[] = {{frame->frameLabel, frame->frameSlider, "Frame number:", 256},
                {frame->thresholdLabel, frame->thresholdSlider, "Threshold:", 255},
                {frame->fitPointsLabel, frame->fitPointsSlider, "NumofPoints:", 10},
                {frame->baseLeftLabel, frame->baseLeftSlider, "Base left:", 10},
                {frame->baseRightLabel, frame->baseRightSlider, "Base right:", 10}};
    for (const Row& row : rows) {
        EXPECT_EQ(row.label->GetLabel(), row.text);
        EXPECT_EQ(row.slider->GetMin(), 0) << row.text;
        EXPECT_EQ(row.slider->GetMax(), row.maximum) << row.text;
        EXPECT_EQ(row.slider->GetValue(), 0) << row.text;
    }
    EXPECT_FALSE(frame->dataLoaded);
    // The default threshold is held apart from its slider, which still stands at 0 here.
    EXPECT_EQ(frame->defaultThreshold, 110);
}

// The points slider is created third but shown last, so the two orders must be checked separately.
TEST_F(MainFrameTest, RowsAreShownInAnotherOrderThanTheFocusGoes) {
    // Focus order: creation order among the panel's children.
    std::vector<wxSlider*> focus;
    // The panel has other children, such as labels; the cast keeps the sliders and leaves their
    // relative order alone.
    for (wxWindow* child : frame->panel->GetChildren())
        if (auto* slider = dynamic_cast<wxSlider*>(child)) focus.push_back(slider);
    EXPECT_EQ(focus, (std::vector<wxSlider*>{frame->frameSlider, frame->thresholdSlider, frame->fitPointsSlider,
                                             frame->baseLeftSlider, frame->baseRightSlider}));
    // Display order: top to bottom.
    std::vector<wxSlider*> shown{frame->frameSlider, frame->thresholdSlider, frame->fitPointsSlider,
                                 frame->baseLeftSlider, frame->baseRightSlider};
    // The list starts in creation order, so only the vertical positions on screen can bring it
    // into the expected one.
    std::sort(shown.begin(), shown.end(),
              [](wxSlider* a, wxSlider* b) { return a->GetScreenPosition().y < b->GetScreenPosition().y; });
    EXPECT_EQ(shown, (std::vector<wxSlider*>{frame->frameSlider, frame->thresholdSlider, frame->baseLeftSlider,
                                             frame->baseRightSlider, frame->fitPointsSlider}));
}

// Tries a size below the minimum first, then grows the window by a known amount in one direction
// at a time, so that each gain can be traced to the view that took it.
TEST_F(MainFrameTest, KeepsItsMinimumSizeAndWidensOnlyTheImageView) {
    EXPECT_GE(frame->imageView->GetSize().x, 320);
    EXPECT_GE(frame->imageView->GetSize().y, 240);
    EXPECT_GE(frame->leftProfileView->GetSize().x, 100);
    const wxSize minimum = frame->GetMinSize();
    frame->SetSize(wxSize(100, 100));
    meniskor::test::pump();
    EXPECT_GE(frame->GetSize().x, minimum.x);
    EXPECT_GE(frame->GetSize().y, minimum.y);

    // Measured after the shrinking attempt, so the later differences come from the growth alone.
    const wxSize image = frame->imageView->GetSize();
    const wxSize profile = frame->leftProfileView->GetSize();
    const wxSize sliderSize = frame->thresholdSlider->GetSize();
    frame->SetSize(frame->GetSize() + wxSize(200, 0));
    // Layout may follow the resize later, so the test waits for some growth and then checks the
    // exact amount: an image view 320 wide must become 520, with the profiles unchanged.
    meniskor::test::pumpUntil([&] { return frame->imageView->GetSize().x > image.x; });
    EXPECT_EQ(frame->imageView->GetSize().x, image.x + 200);
    EXPECT_EQ(frame->leftProfileView->GetSize().x, profile.x);
    EXPECT_EQ(frame->rightProfileView->GetSize().x, profile.x);

    // Height is shared differently: the image and profile views stand side by side and both gain
    // the full 100, while the slider keeps its height.
    frame->SetSize(frame->GetSize() + wxSize(0, 100));
    meniskor::test::pumpUntil([&] { return frame->imageView->GetSize().y > image.y; });
    EXPECT_EQ(frame->imageView->GetSize().y, image.y + 100);
    EXPECT_EQ(frame->leftProfileView->GetSize().y, profile.y + 100);
    EXPECT_EQ(frame->thresholdSlider->GetSize().y, sliderSize.y);
}

// Without data, processFrame returns kNoData before it touches a view. The bitmaps therefore stay
// invalid, and the empty log shows that neither the slider nor the resize complained.
TEST_F(MainFrameTest, WithoutAVideoSlidersAndResizingDoNothing) {
    frame->thresholdSlider->SetValue(50);
    // SetValue moves the slider without sending an event, so the scroll a user would cause is
    // built and delivered by hand.
    wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, frame->thresholdSlider->GetId(), 50);
    scroll.SetEventObject(frame->thresholdSlider);
    frame->thresholdSlider->GetEventHandler()->ProcessEvent(scroll);
    frame->SetSize(frame->GetSize() + wxSize(50, 50));
    meniskor::test::pump();
    EXPECT_EQ(frame->processFrame(), MainFrame::kNoData);
    EXPECT_FALSE(frame->imageView->GetBitmap().IsOk());
    EXPECT_FALSE(frame->leftProfileView->GetBitmap().IsOk());
    EXPECT_TRUE(capturedLog().entries.empty());
}

TEST_F(MainFrameTest, AnalyzeMovieWithoutAVideoSaysSo) {
    wxCommandEvent analyze(wxEVT_MENU, ID_ANALYZE_MOVIE);
    frame->ProcessWindowEvent(analyze);
    // Comparing the whole list also rules out a second error message.
    EXPECT_EQ(capturedLog().of(wxLOG_Error), std::vector<wxString>{"No data loaded!"});
}

TEST_F(MainFrameTest, QuitDestroysTheWindow) {
    wxWindow* const window = frame;
    wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
    frame->ProcessWindowEvent(quit);
    // The frame is going away, so the fixture's pointer is dropped at once. The local copy is only
    // compared with the entries of the window list, never followed, and stays usable after the
    // deletion.
    frame = nullptr;
    EXPECT_TRUE(meniskor::test::pumpUntil([&] { return !wxTopLevelWindows.Find(window); }));
}

// Takes the other way out, through the close event instead of the Quit command; the window must
// leave the list of top-level windows just the same.
TEST_F(MainFrameTest, TheCloseBoxDestroysTheWindow) {
    wxWindow* const window = frame;
    frame->Close();
    frame = nullptr;
    EXPECT_TRUE(meniskor::test::pumpUntil([&] { return !wxTopLevelWindows.Find(window); }));
}

TEST_F(MainFrameTest, TheAboutCommandShowsTheAboutBox) {
    int shown = 0;
    // A counter takes the place of the function that shows the box, so the command can be checked
    // without a box opening. A count of exactly 1 also shows that the event was not handled twice.
    frame->showAbout = [&] { ++shown; };
    wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
    frame->ProcessWindowEvent(about);
    EXPECT_EQ(shown, 1);
    // Before and after a load alike: the box depends on no state of the window.
    EXPECT_TRUE(capturedLog().entries.empty());
}

}  // namespace
