#pragma once

#include <wx/filename.h>
#include <wx/frame.h>

#include <functional>
#include <memory>
#include <optional>

#include "analysis/MovieAnalysis.h"
#include "analysis/VideoScale.h"
#include "automatic/AutomaticMethod.h"
#include "classic/ClassicMethod.h"
#include "classic/ClassicSettings.h"
#include "video/FrameSource.h"

class wxPanel;
class wxMenuBar;
class wxStatusBar;
class wxToolBar;
class wxStaticBitmap;
class wxStaticLine;
class wxStaticText;
class wxSlider;
class AnglePlotPanel;
class SummaryWindow;

/// The program's only window. It holds the whole state: the open video, its size and frame count,
/// the five sliders that carry the measurement settings, the three image views and the last measured
/// contact angles. The measuring is the core's (meniskor::ClassicMeasurer, meniskor::analyzeMovie): the
/// window reads its sliders into the core's settings, hands them over and shows what comes back.
///
/// Its code is split by concern: MainFrame.cpp builds the window, MainFrameDisplay.cpp measures and
/// shows the selected frame, MainFrameCommands.cpp runs the commands.
class MainFrame : public wxFrame {
public:
    MainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
              long style);
    ~MainFrame() override;

    /// Opens the video `file` (made absolute against the current folder) and shows its first frame. On
    /// failure logs "Could not open file!" with the reason and leaves the window as it was, the
    /// previously open video included.
    /// @return 0 after a successful open, -1 when the file could not be opened
    int _loadFile(wxFileName file);

    /// processFrame's result when no video is loaded.
    static constexpr int kNoData = -1;
    /// processFrame's result when the selected frame could not be read or prepared.
    static constexpr int kFrameUnreadable = -2;

    /// Measures and shows the frame that the frame slider selects with the current slider settings;
    /// sets leftAngle and rightAngle (NaN for a side without any edge, and for both when the frame
    /// cannot be read, in which case the views are cleared).
    /// @return 0 after a measurement, kNoData or kFrameUnreadable
    int processFrame();

    /// Shows a frame that `method` has just measured, as its method is shown: the row scan's annotated
    /// frame and both profile plots, or the automatic method's frame with its outline, fitted profile,
    /// surface, tangents and angles and the verdict in the status bar.
    void showMeasured(meniskor::FrameMethod& method);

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
    /// Seam for File, Open Data File...: the chosen path (starting in `folder`), or an empty string.
    std::function<wxString(wxWindow* parent, const wxString& folder)> chooseDataFile;
    /// Seam for File, Save Plot...: the path to write (its extension .png or .svg says how), starting
    /// in `folder` with `name`; an empty string when the user cancels.
    std::function<wxString(wxWindow* parent, const wxString& folder, const wxString& name)> choosePlotFile;
    /// Seam for the overwrite question: returns wxYES or wxNO.
    std::function<int(const wxString& message, const wxString& caption)> askYesNo;
    /// Seam for a line of text: returns what the user typed (starting from `value`), or nothing when the
    /// user cancels.
    std::function<std::optional<wxString>(wxWindow* parent, const wxString& message, const wxString& caption,
                                          const wxString& value)>
        askText;
    /// What the automatic method is given (Method, Surface Line... and Region of Interest...): nothing at
    /// start; kept from one video to the next, like the batch analyser's --surface and --roi.
    meniskor::AutomaticSettings autoSettings;
    /// The length scale that Analyze Movie gives the automatic data file (Method, Scale...): none at start
    /// (lengths in pixels); kept from one video to the next, like the batch analyser's --scale and
    /// --needle-diameter.
    meniskor::ScaleRequest scaleRequest;
    /// Seam for the About box; the application sets it (nothing is shown while it is empty).
    std::function<void()> showAbout;

protected:
    virtual void onLoad(wxCommandEvent& event);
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
    /// Enters or leaves the running-analysis state: the busy cursor; Load, Open, Analyze Movie and the
    /// sliders disabled.
    void setAnalysisRunning(bool running);

    /// Selects frame `frame` with the frame slider and shows it (a click in the angle plot).
    void showFrame(int frame);
    /// Shows the angle plot below the sliders, the window growing for it if it must.
    void showAnglePlot();

    // The automatic data file's scale and the summary window (MainFrameReport.cpp).
    /// Completes an automatic choice for Analyze Movie: the video's frame rate and the scale that
    /// scaleRequest gives (a needle's width is measured in the first frames). Logs why and returns false
    /// when the needle cannot be measured.
    bool prepareReport(meniskor::MethodChoice& choice);
    /// Shows the summary window with what `series` (an automatic data file) says.
    void showSummary(const meniskor::AngleSeries& series);

    // Display (MainFrameDisplay.cpp).
    void showClassic(meniskor::ClassicMethod& method);
    void showAutomatic(meniskor::AutomaticMethod& method);
    void showAnnotated(const cv::Mat& annotated);
    /// Makes the view's method afresh for the current choice (after a load, a method or setting change).
    void renewViewMethod();
    void clearViews();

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
    wxStaticBitmap* imageView = nullptr;         ///< the annotated frame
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
    wxSlider* baseRightSlider = nullptr;  ///< base row at the drop's right end
    AnglePlotPanel* anglePlot = nullptr;  ///< the angles against the frame number, shown once there are any
    /// The summary and the angles against the base diameter of the last automatic analysis (or data file
    /// opened); made when first shown, a window of its own.
    SummaryWindow* summaryWindow = nullptr;

private:
    meniskor::Method method_ = meniskor::Method::Classic;
    /// The method that measures the shown frame (its working images kept from call to call).
    std::unique_ptr<meniskor::FrameMethod> viewMethod_;
    meniskor::SettingRanges ranges_;  // the open video's setting ranges
    bool analysisRunning_ = false;
    bool closeRequested_ = false;   // Quit or the close box during an analysis
    bool unreadableShown_ = false;  // the status bar says a frame could not be read

    wxDECLARE_EVENT_TABLE();
};
