// The main window's construction: menus, toolbar, status bar, views, sliders, layout, event table.
#include "gui/MainFrame.h"

#include <wx/artprov.h>
#include <wx/bmpbndl.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textdlg.h>
#include <wx/tglbtn.h>
#include <wx/toolbar.h>

#include "gui/AnglePlotPanel.h"
#include "gui/AutomaticView.h"
#include "gui/ContactInsets.h"
#include "gui/ResultsPanel.h"
#include "gui/ids.h"

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_MENU(wxID_OPEN, MainFrame::onLoad)
    EVT_MENU(wxID_EXIT, MainFrame::onQuit)
    EVT_MENU(wxID_ABOUT, MainFrame::onAbout)
    EVT_MENU(ID_ANALYZE_MOVIE, MainFrame::processAll)
    EVT_MENU(ID_OPEN_FOLDER, MainFrame::onOpenFolder)
    EVT_MENU(ID_OPEN_DATA_FILE, MainFrame::onOpenDataFile)
    EVT_MENU(ID_SAVE_PLOT, MainFrame::onSavePlot)
    EVT_MENU(ID_METHOD_CLASSIC, MainFrame::onMethod)
    EVT_MENU(ID_METHOD_AUTOMATIC, MainFrame::onMethod)
    EVT_CHOICE(ID_METHOD_CHOICE, MainFrame::onMethod)
    EVT_MENU(ID_AUTO_SURFACE, MainFrame::onAutoSetting)
    EVT_MENU(ID_AUTO_REGION, MainFrame::onAutoSetting)
    EVT_MENU(ID_DRAW_SURFACE, MainFrame::onDrawMode)
    EVT_MENU(ID_DRAW_REGION, MainFrame::onDrawMode)
    EVT_TOGGLEBUTTON(ID_DRAW_SURFACE, MainFrame::onDrawMode)
    EVT_TOGGLEBUTTON(ID_DRAW_REGION, MainFrame::onDrawMode)
    EVT_BUTTON(ID_CLEAR_DRAWN, MainFrame::onClearDrawn)
    EVT_MENU(ID_AUTO_SCALE, MainFrame::onScale)
    EVT_MENU(ID_SHOW_SUMMARY, MainFrame::onShowSummary)
    EVT_SCROLL(MainFrame::onScroll)
    EVT_SIZE(MainFrame::onSize)
    EVT_CLOSE(MainFrame::onClose)
wxEND_EVENT_TABLE()
// clang-format on

namespace {
constexpr int kBorder = 5;
constexpr long kSliderStyle = wxSL_HORIZONTAL | wxSL_AUTOTICKS | wxSL_LABELS;

// Returns an empty string when the user cancels, as the other path dialogs here do.
// wxFD_CHANGE_DIR moves the working folder of the whole process to where the file was picked, so a
// relative name kept from before would point elsewhere afterwards.
wxString showFileDialog(wxWindow* parent) {
    wxFileDialog dialog(parent, "Choose a video file", wxEmptyString, wxEmptyString, "*.*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

wxString showFolderDialog(wxWindow* parent, const wxString& folder) {
    wxDirDialog dialog(parent, "Choose a folder of images", folder, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

// The folder and name passed in are the dialog's first suggestion. Unlike the video dialog, this
// one leaves the working folder alone.
wxString showDataFileDialog(wxWindow* parent, const wxString& folder, const wxString& name) {
    wxFileDialog dialog(parent, "Open a data file", folder, name, "Data files (*.txt)|*.txt|All files|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

// The toolkit asks before an existing file is chosen, so the path that comes back has the user's
// consent to be overwritten.
wxString showPlotFileDialog(wxWindow* parent, const wxString& folder, const wxString& name) {
    wxFileDialog dialog(parent, "Save the angle plot", folder, name,
                        "PNG image (*.png)|*.png|SVG drawing (*.svg)|*.svg|All files|*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

// The answer is wxYES or wxNO, not the wxID_YES that a dialog's ShowModal() gives; a replacement
// for askYesNo has to return the same values.
int showYesNo(const wxString& message, const wxString& caption) { return wxMessageBox(message, caption, wxYES_NO); }

// A cancelled dialog gives nullopt and an emptied field gives an empty string, so the caller can
// tell "leave it" from "no value". The path dialogs need no such difference, as an empty path is
// of no use.
std::optional<wxString> showTextEntry(wxWindow* parent, const wxString& message, const wxString& caption,
                                      const wxString& value) {
    wxTextEntryDialog dialog(parent, message, caption, value);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetValue();
}

/// One label and its slider side by side; the slider takes the row's width.
wxBoxSizer* sliderRow(wxStaticText* label, wxSlider* slider, int proportion, int sliderFlags) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL, kBorder);
    row->Add(slider, proportion, sliderFlags, kBorder);
    return row;
}

}  // namespace

// Builds the window from the outside in. The dialogs are members that can be replaced, so a test
// can answer them without a modal window. The panel comes before buildControls(), which makes the
// controls as its children, and the status bar is in place before the view that writes messages to
// it.
MainFrame::MainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                     long style)
    : wxFrame(parent, id, title, pos, size, style),
      chooseVideoFile(showFileDialog),
      chooseFolder(showFolderDialog),
      chooseDataFile(showDataFileDialog),
      choosePlotFile(showPlotFileDialog),
      askYesNo(showYesNo),
      askText(showTextEntry) {
    SetTitle("Meniskor");
    panel = new wxPanel(this, wxID_ANY);
    buildMenus();
    // The message takes the width (a message longer than its field ends in "..." and shows whole in the
    // bar's tooltip); the angles' field fits "Left 179.99°, right 179.99°".
    statusBar = CreateStatusBar(2, wxSTB_DEFAULT_STYLE);
    // A width of -1 takes what the other field leaves over. The second field is measured with two
    // wide angles in the current font, plus 24 pixels to spare, so it fits with other fonts too.
    const int widths[] = {-1, statusBar->GetTextExtent(anglesText(179.99, 179.99)).x + 24};
    statusBar->SetStatusWidths(2, widths);
    buildToolBar();
    buildControls();
    defaultThreshold = meniskor::kDefaultThreshold;
    dataLoaded = false;
}

MainFrame::~MainFrame() = default;

// Fills the menu bar. Each id here is tied to its handler by the event table, so a new item needs
// an entry there as well. The menus pass to the bar and the bar to the frame, which delete them;
// nothing is to be freed here.
void MainFrame::buildMenus() {
    menuBar = new wxMenuBar;
    auto* fileMenu = new wxMenu;
    // Items with a stock id such as wxID_OPEN are added without text: the toolkit supplies the
    // label.
    fileMenu->Append(wxID_OPEN);
    fileMenu->Append(ID_OPEN_FOLDER, "Open &Folder...",
                     "Open a folder of images (TIFF, PNG, BMP, JPEG) as the frames, in natural order of their names");
    fileMenu->Append(ID_ANALYZE_MOVIE, "&Analyze Movie\tCtrl+M",
                     "Measure every frame and write the data file beside the video");
    fileMenu->Append(ID_OPEN_DATA_FILE, "Open &Data File...", "Show a data file of the open video in the angle plot");
    fileMenu->Append(ID_SAVE_PLOT, "&Save Plot...", "Save the angle plot as a PNG image or an SVG drawing");
    fileMenu->Append(ID_SHOW_SUMMARY, "Su&mmary",
                     "Show the summary and the angles against the base diameter of the last automatic analysis");
    fileMenu->AppendSeparator();
    fileMenu->Append(wxID_EXIT);
    menuBar->Append(fileMenu, "&File");
    auto* methodMenu = new wxMenu;
    // Radio items that follow each other form one group, and the first is checked at the start.
    // The separator below ends the group, so nothing may be put between the two methods that is
    // not a choice of method itself.
    methodMenu->AppendRadioItem(ID_METHOD_CLASSIC, "&Classic (threshold and base rows)",
                                "Measure with the sliders' threshold, base rows and number of rows");
    methodMenu->AppendRadioItem(ID_METHOD_AUTOMATIC, "&Automatic",
                                "Measure without settings: outline, surface and a Young-Laplace fit, with a verdict");
    methodMenu->AppendSeparator();
    methodMenu->Append(ID_AUTO_SURFACE, "&Surface Line...",
                       "Automatic: give the surface line by two points instead of finding it");
    methodMenu->Append(ID_AUTO_REGION, "&Region of Interest...", "Automatic: search and measure only in a region");
    methodMenu->Append(
        ID_AUTO_SCALE, "Sca&le...",
        "Automatic: pixels per millimetre, or the needle's diameter, for lengths in mm and volumes in uL");
    // The two drawing items share their ids with toggle buttons: the event table sends both the
    // menu event and the button event of an id to onDrawMode(), so the two ways to switch a mode
    // end in the same code.
    methodMenu->AppendCheckItem(ID_DRAW_SURFACE, "&Draw Surface Line",
                                "Automatic: drag on the frame to draw the surface line, an end to move it; "
                                "right-click to clear it");
    methodMenu->AppendCheckItem(ID_DRAW_REGION, "Dra&w Region of Interest",
                                "Automatic: drag on the frame to draw the region, a corner to move it; "
                                "right-click to clear it");
    menuBar->Append(methodMenu, "&Method");
    auto* aboutMenu = new wxMenu;
    aboutMenu->Append(wxID_ABOUT);
    menuBar->Append(aboutMenu, "&About");
    SetMenuBar(menuBar);
}

void MainFrame::buildToolBar() {
    toolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_TEXT);
    SetToolBar(toolBar);
    // The tools carry the ids of the menu items, and a click on a tool arrives as a menu event, so
    // Load and Analyze Movie need no handlers of their own.
    toolBar->AddTool(wxID_OPEN, "Load", wxArtProvider::GetBitmapBundle(wxART_FILE_OPEN, wxART_TOOLBAR), wxNullBitmap,
                     wxITEM_NORMAL, "Load video or image");
    toolBar->AddTool(ID_ANALYZE_MOVIE, "Analyze Movie", wxArtProvider::GetBitmapBundle(wxART_GO_FORWARD, wxART_TOOLBAR),
                     wxNullBitmap, wxITEM_NORMAL);
    toolBar->AddSeparator();
    // The Method menu's choice, visible: the same handler, the two kept alike.
    const wxString methods[] = {"Classic", "Automatic"};
    methodTool = new wxChoice(toolBar, ID_METHOD_CHOICE, wxDefaultPosition, wxDefaultSize, 2, methods);
    // Entry 0 is Classic, which is also the radio item that the menu starts with. The order of the
    // names should stay that of the menu's items.
    methodTool->SetSelection(0);
    methodTool->SetToolTip("The measuring method (Method menu)");
    toolBar->AddControl(methodTool, "Method");
    // Has to come after the last tool: the toolkit lays the tools out here, and one added later
    // would not show until the next call.
    toolBar->Realize();
}

// Makes a label and its slider as two children of the panel, for sliderRow() to put side by side
// later. The slider is returned and the label comes back through `labelMember`. Making them apart
// from their rows lets the order of the keyboard focus differ from the order on the screen.
wxSlider* MainFrame::addSlider(const wxString& label, int maximum, wxStaticText*& labelMember) {
    labelMember = new wxStaticText(panel, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0);
    return new wxSlider(panel, wxID_ANY, 0, 0, maximum, wxDefaultPosition, wxDefaultSize, kSliderStyle);
}

// Makes the controls, then nests the sizers: the image row on top, the frame slider under it, and
// the settings or results with the plot at the bottom. The parts of both methods are made once and
// stay in the sizers, so a change of method shows and hides them and builds nothing anew.
void MainFrame::buildControls() {
    imageView = new wxStaticBitmap(panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    // There is no bitmap yet that could give the view a size, so the minimum keeps its place free
    // until a video is loaded.
    imageView->SetMinSize(wxSize(320, 240));
    leftProfileView = new wxStaticBitmap(panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    leftProfileView->SetMinSize(wxSize(100, 240));
    rightProfileView = new wxStaticBitmap(panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    rightProfileView->SetMinSize(wxSize(100, 240));
    separatorLine = new wxStaticLine(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);

    // Creation order is the keyboard focus order.
    frameSlider = addSlider("Frame number:", 256, frameLabel);
    thresholdSlider = addSlider("Threshold:", 255, thresholdLabel);
    fitPointsSlider = addSlider("NumofPoints:", 10, fitPointsLabel);
    baseLeftSlider = addSlider("Base left:", 10, baseLeftLabel);
    baseRightSlider = addSlider("Base right:", 10, baseRightLabel);

    // The automatic method's parts, in the row scan's places while it is chosen.
    automaticView = new AutomaticView(panel);
    // What the user draws on the frame goes through the same setter as other changes to the
    // settings, instead of being written to a member behind its back.
    automaticView->onSettingsDrawn = [this](const meniskor::AutomaticSettings& drawn) { setAutoSettings(drawn); };
    automaticView->onMessage = [this](const wxString& message) { statusBar->SetStatusText(message); };
    contactInsets = new ContactInsets(panel);
    resultsPanel = new ResultsPanel(panel);

    // Holds the views of both methods side by side. The frame's view has proportion 1 and takes
    // the spare width; the profiles and the insets have 0 and keep the width they ask for.
    imageRow_ = new wxBoxSizer(wxHORIZONTAL);
    imageRow_->Add(imageView, 1, wxEXPAND | wxALL, kBorder);
    imageRow_->Add(leftProfileView, 0, wxEXPAND | wxALL, kBorder);
    imageRow_->Add(rightProfileView, 0, wxEXPAND | wxALL, kBorder);
    imageRow_->Add(automaticView, 1, wxEXPAND | wxALL, kBorder);
    imageRow_->Add(contactInsets, 0, wxEXPAND | wxALL, kBorder);

    // Beside wxEXPAND in a horizontal box sizer the toolkit ignores wxALIGN_CENTER_VERTICAL (and asserts
    // when it is given): the setting rows expand, which is what they look like with or without it.
    constexpr int kSettingFlags = wxEXPAND | wxALL;
    // Display order differs from the focus order: the fit-points row comes last.
    settingRows_ = new wxBoxSizer(wxVERTICAL);
    settingRows_->Add(sliderRow(thresholdLabel, thresholdSlider, 1, kSettingFlags), 0, wxEXPAND, kBorder);
    settingRows_->Add(sliderRow(baseLeftLabel, baseLeftSlider, 1, kSettingFlags), 0, wxEXPAND, kBorder);
    settingRows_->Add(sliderRow(baseRightLabel, baseRightSlider, 1, kSettingFlags), 0, wxEXPAND, kBorder);
    settingRows_->Add(sliderRow(fitPointsLabel, fitPointsSlider, 1, kSettingFlags), 0, wxEXPAND, kBorder);
    // The angles against the frame number, shown once there are any, beside the settings or the results:
    // below them the window would no longer fit a screen of 800 rows.
    anglePlot = new AnglePlotPanel(panel);
    // A frame chosen in the plot becomes the frame shown in the window.
    anglePlot->onFrameChosen = [this](int frame) { showFrame(frame); };
    lowerRow_ = new wxBoxSizer(wxHORIZONTAL);
    lowerRow_->Add(settingRows_, 1, wxEXPAND, kBorder);
    lowerRow_->Add(resultsPanel, 1, wxEXPAND | wxALL, kBorder);
    lowerRow_->Add(anglePlot, 1, wxEXPAND | wxALL, kBorder);
    // Hidden through the sizer, the plot takes no room and the settings get the full width. The
    // call has to follow Add(), since a sizer can hide only what it holds.
    lowerRow_->Hide(anglePlot);

    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    // The only part with a proportion above 0 in this column, so a higher window gives all its
    // extra rows to the images.
    panelSizer->Add(imageRow_, 1, wxEXPAND | wxALL, kBorder);
    panelSizer->Add(separatorLine, 0, wxEXPAND, kBorder);
    panelSizer->Add(sliderRow(frameLabel, frameSlider, 5, wxEXPAND | wxALL), 0, wxEXPAND, kBorder);
    panelSizer->Add(lowerRow_, 0, wxEXPAND, kBorder);
    panel->SetSizer(panelSizer);
    // Comes before the window's size is worked out below, because hidden parts do not count in a
    // sizer's minimum. With the parts of both methods showing, the window would start too large.
    showMethodParts();
    updateDrawingStates();

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->Add(panel, 1, wxEXPAND, kBorder);
    SetSizer(topSizer, true);
    // Makes the smallest size that fits the contents the lower limit for the window, so the user
    // cannot shrink it until controls are cut off.
    topSizer->SetSizeHints(this);
    topSizer->Fit(this);
    Layout();
}
