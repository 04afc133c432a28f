#pragma once

#include <wx/filename.h>
#include <wx/frame.h>

#include <functional>
#include <memory>
#include <optional>

#include "analysis/MovieAnalysis.h"
#include "analysis/VideoScale.h"
#include "automatic/AutomaticMethod.h"
#include "automatic/SettingDrag.h"
#include "classic/ClassicMethod.h"
#include "classic/ClassicSettings.h"
#include "video/FrameSource.h"

class wxChoice;
class wxBoxSizer;
class wxPanel;
class wxMenuBar;
class wxStatusBar;
class wxToolBar;
class wxStaticBitmap;
class wxStaticLine;
class wxStaticText;
class wxSlider;
class AnglePlotPanel;
class AutomaticView;
class ContactInsets;
class ResultsPanel;
class SummaryWindow;

/// The program's only window. It holds the whole state: the open video, its size and frame count,
/// the five sliders that carry the measurement settings, the three image views and the last measured
/// contact angles. The measuring is the core's (meniskor::ClassicMeasurer, meniskor::analyzeMovie): the
/// window reads its sliders into the core's settings, hands them over and shows what comes back. With the
/// automatic method its own parts take the row scan's places: the automatic view the image view's, the
/// contact insets the profile plots', the results panel the setting sliders'.
///
/// Its code is split by concern: MainFrame.cpp builds the window, MainFrameDisplay.cpp measures and
/// shows the selected frame, MainFrameCommands.cpp runs the commands.
class MainFrame : public wxFrame {
public:
    MainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
              long style);
    ~MainFrame() override;

    /// Opens the video, folder of images or TIFF file `file` (made absolute against the current folder)
    /// and shows its first frame. On failure logs one error, "Could not open file!" and the reason on the
    /// lines below it, and leaves the window as it was, the previously open video included.
    /// @return 0 after a successful open, -1 when the file could not be opened
    int _loadFile(wxFileName file);

    /// processFrame's result when no video is loaded.
    static constexpr int kNoData = -1;
    /// processFrame's result when the selected frame could not be read or prepared.
    static constexpr int kFrameUnreadable = -2;

    /// The status bar's fields: the program's messages (wxLogStatus, the analysis' progress, the
    /// automatic verdict), and the angles of the shown frame, which never hide a message.
    static constexpr int kMessageField = 0, kAnglesField = 1;
    /// The text of the status bar's angles field for two angles in degrees: "Left 88.14°, right 87.90°"
    /// (two decimals in the process locale); a side without an angle reads "none".
    static wxString anglesText(double left, double right);

    /// Measures and shows the frame that the frame slider selects with the current slider settings;
    /// sets leftAngle and rightAngle (NaN for a side without any edge, and for both when the frame
    /// cannot be read, in which case the views are cleared).
    /// @return 0 after a measurement, kNoData or kFrameUnreadable
    int processFrame();

    /// Shows frame `frameNumber` (from 1; 0: the one the frame slider selects) that `method` has just
    /// measured, as its method is shown: the row scan's annotated frame and both profile plots, or the
    /// automatic method's view (the frame letterboxed with its outline, fitted profile, surface, tangents
    /// and angles), the contact insets and the results panel.
    void showMeasured(meniskor::FrameMethod& method, int frameNumber = 0);

    /// The measuring method that Analyze Movie and the view use (Method menu; the row scan at start).
    meniskor::Method method() const { return method_; }

    /// The method, and the settings it measures with, as the menu, the sliders and the automatic
    /// method's settings say now.
    meniskor::MethodChoice methodChoice() const;

    /// True while Analyze Movie runs.
    bool analysisRunning() const { return analysisRunning_; }

    /// The settings that the sliders carry now.
    meniskor::ClassicSettings settingsFromSliders() const;

    /// Seam for the file dialog: returns the chosen path, or an empty string when the user cancels.
    std::function<wxString(wxWindow* parent)> chooseVideoFile;
    /// Seam for File, Open Folder...: the chosen folder of images (starting in `folder`), or an empty
    /// string. A folder dialog unless a test sets it.
    std::function<wxString(wxWindow* parent, const wxString& folder)> chooseFolder;
    /// Seam for File, Open Data File...: the chosen path (starting in `folder` with `name`, the open
    /// video's data file of the current method), or an empty string. A file dialog unless a test sets it.
    std::function<wxString(wxWindow* parent, const wxString& folder, const wxString& name)> chooseDataFile;
    /// Seam for File, Save Plot...: the path to write (its extension .png or .svg says how), starting
    /// in `folder` with `name`; an empty string when the user cancels. A file dialog that asks before
    /// replacing a file, unless a test sets it.
    std::function<wxString(wxWindow* parent, const wxString& folder, const wxString& name)> choosePlotFile;
    /// Seam for the overwrite question: returns wxYES or wxNO. A message box unless a test sets it.
    std::function<int(const wxString& message, const wxString& caption)> askYesNo;
    /// Seam for a line of text: returns what the user typed (starting from `value`), or nothing when the
    /// user cancels.
    std::function<std::optional<wxString>(wxWindow* parent, const wxString& message, const wxString& caption,
                                          const wxString& value)>
        askText;
    /// What the automatic method is given (Method, Surface Line... and Region of Interest..., or drawn on
    /// the view): nothing at start; kept from one video to the next, like the batch analyser's --surface
    /// and --roi. Change it through setAutoSettings.
    meniskor::AutomaticSettings autoSettings;
    /// Gives the automatic method `settings` and, when it measures the view, measures the frame again.
    void setAutoSettings(const meniskor::AutomaticSettings& settings);
    /// What a drag on the automatic view draws now (Method, Draw Surface Line / Draw Region of Interest,
    /// or the results panel's buttons); nothing when a drag does nothing.
    std::optional<meniskor::DrawnSetting> drawing() const { return drawing_; }
    /// The length scale that Analyze Movie gives the automatic data file (Method, Scale...): none at start
    /// (lengths in pixels); kept from one video to the next, like the batch analyser's --scale and
    /// --needle-diameter.
    meniskor::ScaleRequest scaleRequest;
    /// Seam for the About box; the application sets it (nothing is shown while it is empty).
    std::function<void()> showAbout;

protected:
    virtual void onLoad(wxCommandEvent& event);
    void onOpenFolder(wxCommandEvent& event);
    virtual void onQuit(wxCommandEvent& event);
    virtual void onAbout(wxCommandEvent& event);
    virtual void processAll(wxCommandEvent& event);
    virtual void onScroll(wxScrollEvent& event);
    virtual void onSize(wxSizeEvent& event);
    void onOpenDataFile(wxCommandEvent& event);
    void onMethod(wxCommandEvent& event);
    void onAutoSetting(wxCommandEvent& event);
    void onScale(wxCommandEvent& event);
    void onShowSummary(wxCommandEvent& event);
    void onSavePlot(wxCommandEvent& event);
    void onDrawMode(wxCommandEvent& event);
    void onClearDrawn(wxCommandEvent& event);

private:
    void onClose(wxCloseEvent& event);
    void buildMenus();
    void buildToolBar();
    void buildControls();
    wxSlider* addSlider(const wxString& label, int maximum, wxStaticText*& labelMember);
    /// Sets the sliders' ranges and values for a freshly opened video.
    void applyVideoSettings(const meniskor::VideoInfo& video);
    /// Once the video's real frame count is known, the frame count and the frame slider follow it.
    void followFrameCountFound();
    /// Enables every slider whose range holds more than one value, unless an analysis runs.
    void updateSliderStates();
    /// Enters or leaves the running-analysis state: the busy cursor; Load, Open, Analyze Movie, the
    /// method and the sliders disabled.
    void setAnalysisRunning(bool running);

    /// Selects frame `frame` with the frame slider and shows it (a click in the angle plot).
    void showFrame(int frame);
    /// Shows the angle plot beside the sliders (or the results panel), the window growing for it if it
    /// must.
    void showAnglePlot();
    /// The window's minimum size as its shown parts need it; the window grows to it if it is smaller.
    void fitMinimumSize();
    /// Shows the method's own parts: the row scan's image, profile plots and setting sliders, or the
    /// automatic view, the contact insets and the results panel.
    void showMethodParts();
    /// Sets what a drag on the automatic view draws (nothing outside the automatic method and during an
    /// analysis); the menu items, the buttons and the view follow, and the status bar says how to draw.
    void setDrawing(std::optional<meniskor::DrawnSetting> what);
    /// Enables the drawing commands while the automatic method is chosen and no analysis runs.
    void updateDrawingStates();

    // The automatic data file's scale and the summary window (MainFrameReport.cpp).
    /// Completes an automatic choice for Analyze Movie: the video's frame rate and the scale that
    /// scaleRequest gives (a needle's width is measured in the first frames). Logs why and returns false
    /// when the needle cannot be measured.
    bool prepareReport(meniskor::MethodChoice& choice);
    /// Shows the summary window with what `series` (an automatic data file) says.
    void showSummary(const meniskor::AngleSeries& series);

    // Display (MainFrameDisplay.cpp).
    void showClassic(meniskor::ClassicMethod& method);
    void showAutomatic(meniskor::AutomaticMethod& method, int frameNumber);
    void showAnnotated(const cv::Mat& annotated);
    /// Makes the view's method afresh for the current choice (after a load, a method or setting change).
    void renewViewMethod();
    void clearViews();
    /// Shows the angles of the shown frame in the status bar's second field (kAnglesField); NaN: none.
    void showAngles(double left, double right);

public:
    // The window's state. Everything below is read and written on the GUI thread only.
    wxFileName fileName;                                 ///< the open video's file name, absolute
    meniskor::FrameSource capture;                       ///< the open video
    int defaultThreshold = meniskor::kDefaultThreshold;  ///< the threshold that every load sets
    int frameWidth = 0;                                  ///< width of the video's frames, pixels, as reported
    int frameHeight = 0;                                 ///< height of the video's frames, pixels, as reported
    int frameCount = 0;                                  ///< number of frames: as reported, then as found
    double leftAngle = 0.0;                              ///< last measured left contact angle, degrees
    double rightAngle = 0.0;                             ///< last measured right contact angle, degrees
    bool dataLoaded = false;                             ///< true while a video is open

    wxPanel* panel = nullptr;
    wxMenuBar* menuBar = nullptr;
    wxStatusBar* statusBar = nullptr;
    wxToolBar* toolBar = nullptr;
    wxChoice* methodTool = nullptr;       ///< the toolbar's choice of the method ("Classic", "Automatic"), as the menu
    wxStaticBitmap* imageView = nullptr;  ///< the annotated frame
    wxStaticBitmap* leftProfileView = nullptr;   ///< the left profile plot
    wxStaticBitmap* rightProfileView = nullptr;  ///< the right profile plot
    wxStaticLine* separatorLine = nullptr;
    wxStaticText* frameLabel = nullptr;
    wxSlider* frameSlider = nullptr;  ///< frame number, from 1
    wxStaticText* thresholdLabel = nullptr;
    wxSlider* thresholdSlider = nullptr;  ///< grey-level threshold, 0 to 255
    wxStaticText* fitPointsLabel = nullptr;
    wxSlider* fitPointsSlider = nullptr;  ///< rows fitted per side
    wxStaticText* baseLeftLabel = nullptr;
    wxSlider* baseLeftSlider = nullptr;  ///< base row at the drop's left end
    wxStaticText* baseRightLabel = nullptr;
    wxSlider* baseRightSlider = nullptr;     ///< base row at the drop's right end
    AnglePlotPanel* anglePlot = nullptr;     ///< the angles against the frame number, shown once there are any
    AutomaticView* automaticView = nullptr;  ///< the automatic method's frame (in the image view's place)
    ContactInsets* contactInsets = nullptr;  ///< the contact points up close (in the profile plots' place)
    ResultsPanel* resultsPanel = nullptr;    ///< the automatic method's results (in the setting sliders' place)
    /// The summary and the angles against the base diameter of the last automatic analysis (or data file
    /// opened); made when first shown, a window of its own.
    SummaryWindow* summaryWindow = nullptr;

private:
    meniskor::Method method_ = meniskor::Method::Classic;
    /// The method that measures the shown frame (its working images kept from call to call).
    std::unique_ptr<meniskor::FrameMethod> viewMethod_;
    meniskor::SettingRanges ranges_;  // the open video's setting ranges
    std::optional<meniskor::DrawnSetting> drawing_;
    wxBoxSizer* imageRow_ = nullptr;     // the image view and the profile plots, or the automatic view and insets
    wxBoxSizer* settingRows_ = nullptr;  // the row scan's setting sliders
    wxBoxSizer* lowerRow_ = nullptr;     // the setting sliders or the results panel, and the angle plot
    bool analysisRunning_ = false;
    bool closeRequested_ = false;   // Quit or the close box during an analysis
    bool unreadableShown_ = false;  // the status bar says a frame could not be read

    wxDECLARE_EVENT_TABLE();
};
