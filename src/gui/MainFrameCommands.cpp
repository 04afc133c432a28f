// The window's commands: opening a video, Analyze Movie, About, Quit, and the slider and size events.
#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/tglbtn.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "analysis/MovieAnalysis.h"
#include "automatic/AutomaticDataFile.h"
#include "core/StopSignals.h"
#include "core/Text.h"
#include "datafile/DataFile.h"
#include "gui/AnglePlotPanel.h"
#include "gui/AutomaticView.h"
#include "gui/ContactInsets.h"
#include "gui/MainFrame.h"
#include "gui/ResultsPanel.h"
#include "gui/SummaryWindow.h"
#include "gui/ids.h"
#include "plot/AnglePlot.h"

namespace {

/// Text from the core (UTF-8, or the locale's encoding where it holds a file name that is not UTF-8)
/// as the toolkit's string.
wxString fromCore(const std::string& text) {
    wxString converted = wxString::FromUTF8(text.c_str(), text.size());
    if (converted.empty() && !text.empty()) converted = wxString(text.c_str(), wxConvLibc);
    if (converted.empty() && !text.empty()) converted = wxString(text.c_str(), wxConvISO8859_1);
    return converted;
}

/// The status bar's text while Analyze Movie runs: "Analyzing frame 120 of 600, 85.2 frames/s, 0:06 left"
/// (without the count and the time left where the video reported no count or holds more frames).
wxString analysisProgress(int frame, int frameCount, std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double rate = seconds > 0 ? frame / seconds : 0.0;
    if (frameCount < frame || rate <= 0) return wxString::Format("Analyzing frame %d, %.1f frames/s", frame, rate);
    const long left = static_cast<long>((frameCount - frame) / rate + 0.5);
    return wxString::Format("Analyzing frame %d of %d, %.1f frames/s, %ld:%02ld left", frame, frameCount, rate,
                            left / 60, left % 60);
}

/// Runs a function when the scope is left, however it is left.
class ScopeExit {
public:
    explicit ScopeExit(std::function<void()> onExit) : onExit_(std::move(onExit)) {}
    ~ScopeExit() { onExit_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    std::function<void()> onExit_;
};

}  // namespace

meniskor::MethodChoice MainFrame::methodChoice() const {
    meniskor::MethodChoice choice;
    choice.method = method_;
    choice.classic = settingsFromSliders();
    choice.automatic = autoSettings;
    return choice;
}

meniskor::ClassicSettings MainFrame::settingsFromSliders() const {
    meniskor::ClassicSettings s;
    s.threshold = thresholdSlider->GetValue();
    // A slider whose range holds one value may report the second value that the toolkit invents.
    s.fitRows = std::min(fitPointsSlider->GetValue(), ranges_.fitRowsMax);
    s.baseLeft = std::min(baseLeftSlider->GetValue(), ranges_.baseMax);
    s.baseRight = std::min(baseRightSlider->GetValue(), ranges_.baseMax);
    return s;
}

void MainFrame::onLoad(wxCommandEvent&) {
    if (analysisRunning_) return;  // the analysis keeps its video until it ends
    const wxString path = chooseVideoFile(this);
    if (path.empty()) return;
    _loadFile(wxFileName(path, wxPATH_NATIVE));
}

void MainFrame::onOpenFolder(wxCommandEvent&) {
    if (analysisRunning_) return;
    // Beside the open video or folder, or where the program was started.
    const wxString path = chooseFolder(this, dataLoaded ? fileName.GetPath() : wxGetCwd());
    if (path.empty()) return;
    _loadFile(wxFileName(path, wxPATH_NATIVE));
}

int MainFrame::_loadFile(wxFileName file) {
    if (analysisRunning_) return -1;
    // The video's place, and so its data file's, must not depend on the folder the program is in later.
    file.MakeAbsolute();
    // A folder named with a slash at its end ("-f frames/") is named by its last component.
    if (file.GetFullName().empty() && file.GetDirCount() > 0) file = wxFileName(file.GetPath());
    // The busy window goes before the windows are enabled again: destroyed in reverse order.
    wxWindowDisabler disabler;
    wxBusyInfo busy("loading data, please wait ...");

    // The name in the file system's own bytes, as the toolkit keeps file names (any name that exists
    // converts, in any locale).
    const wxCharBuffer bytes = file.GetFullPath(wxPATH_NATIVE).fn_str();
    const meniskor::Status opened =
        bytes.data() ? capture.open(bytes.data())
                     : meniskor::Status::failure("Cannot open video '" + std::string(file.GetFullPath().utf8_str()) +
                                                 "': its name cannot be converted to the file system's encoding");
    if (!opened) {
        // The open video, its name and the window stay as they were. One message: its first line is the
        // message box's text, the reason is shown below it.
        wxLogError("%s", "Could not open file!\n" + fromCore(opened.reason()) + ".");
        return -1;
    }
    fileName = file;
    renewViewMethod();  // nothing measured in another video is kept
    // The angles shown belonged to the previous video.
    if (anglePlot->IsShown()) anglePlot->show(meniskor::AngleSeries(), 0);
    if (summaryWindow) summaryWindow->Hide();

    const wxString name = fileName.GetFullName();
    SetTitle("Meniskor: " + name);
    wxLogStatus("%s", "Loaded " + name);
    unreadableShown_ = false;
    const meniskor::VideoInfo& info = capture.info();
    // A video that reports no frame count (a stream without a duration) is counted once.
    if (info.frameCount == 0 && !capture.countFrames()) wxLogDebug("%s: its frames could not be counted", name);
    frameWidth = info.width;
    frameHeight = info.height;
    frameCount = info.frameCount;
    wxLogDebug("%s: %ix%i, %i frames", name, frameWidth, frameHeight, frameCount);
    applyVideoSettings(info);
    dataLoaded = true;
    followFrameCountFound();
    updateSliderStates();
    processFrame();
    return 0;
}

void MainFrame::applyVideoSettings(const meniskor::VideoInfo& video) {
    ranges_ = meniskor::settingRangesFor(video);
    meniskor::ClassicSettings settings = meniskor::defaultSettingsFor(video);
    settings.threshold = defaultThreshold;
    frameSlider->SetRange(1, ranges_.frameMax);
    frameSlider->SetValue(1);
    thresholdSlider->SetValue(settings.threshold);
    fitPointsSlider->SetRange(1, ranges_.fitRowsMax);
    fitPointsSlider->SetValue(settings.fitRows);
    baseLeftSlider->SetRange(0, ranges_.baseMax);
    baseLeftSlider->SetValue(settings.baseLeft);
    baseRightSlider->SetRange(0, ranges_.baseMax);
    baseRightSlider->SetValue(settings.baseRight);
}

void MainFrame::updateSliderStates() {
    // The toolkit cannot show a range of one value (it adds a second one): such a slider is fixed. The
    // automatic method needs no setting: the row scan's sliders rest while it measures.
    const bool settings = !analysisRunning_ && method_ == meniskor::Method::Classic;
    frameSlider->Enable(!analysisRunning_ && (!dataLoaded || ranges_.frameMax > 1));
    thresholdSlider->Enable(settings);
    fitPointsSlider->Enable(settings && (!dataLoaded || ranges_.fitRowsMax > 1));
    baseLeftSlider->Enable(settings && (!dataLoaded || ranges_.baseMax > 0));
    baseRightSlider->Enable(settings && (!dataLoaded || ranges_.baseMax > 0));
}

void MainFrame::onMethod(wxCommandEvent& event) {
    if (analysisRunning_) return;
    // The menu's radio items and the toolbar's choice (0 Classic, 1 Automatic) alike.
    const bool automatic =
        event.GetId() == ID_METHOD_CHOICE ? event.GetSelection() == 1 : event.GetId() == ID_METHOD_AUTOMATIC;
    method_ = automatic ? meniskor::Method::Automatic : meniskor::Method::Classic;
    menuBar->Check(automatic ? ID_METHOD_AUTOMATIC : ID_METHOD_CLASSIC, true);
    methodTool->SetSelection(automatic ? 1 : 0);
    renewViewMethod();
    updateSliderStates();
    setDrawing(std::nullopt);
    updateDrawingStates();
    statusBar->SetStatusText(wxEmptyString);
    showMethodParts();
    processFrame();
}

void MainFrame::showMethodParts() {
    const bool automatic = method_ == meniskor::Method::Automatic;
    // Hidden, not only disabled: the other method's parts take no room.
    imageRow_->Show(imageView, !automatic);
    imageRow_->Show(leftProfileView, !automatic);
    imageRow_->Show(rightProfileView, !automatic);
    imageRow_->Show(automaticView, automatic);
    imageRow_->Show(contactInsets, automatic);
    lowerRow_->Show(settingRows_, !automatic, true);
    lowerRow_->Show(resultsPanel, automatic);
    automaticView->setSettings(autoSettings);
    if (GetSizer()) fitMinimumSize();
}

void MainFrame::updateDrawingStates() {
    const bool enabled = method_ == meniskor::Method::Automatic && !analysisRunning_;
    menuBar->Enable(ID_DRAW_SURFACE, enabled);
    menuBar->Enable(ID_DRAW_REGION, enabled);
    resultsPanel->drawSurfaceButton->Enable(enabled);
    resultsPanel->drawRegionButton->Enable(enabled);
    resultsPanel->clearDrawnButton->Enable(enabled && drawing_.has_value());
}

void MainFrame::setDrawing(std::optional<meniskor::DrawnSetting> what) {
    if (method_ != meniskor::Method::Automatic || analysisRunning_) what.reset();
    const bool surface = what == meniskor::DrawnSetting::SurfaceLine;
    const bool region = what == meniskor::DrawnSetting::Region;
    const bool changed = what != drawing_;
    drawing_ = what;
    menuBar->Check(ID_DRAW_SURFACE, surface);
    menuBar->Check(ID_DRAW_REGION, region);
    resultsPanel->drawSurfaceButton->SetValue(surface);
    resultsPanel->drawRegionButton->SetValue(region);
    automaticView->setDrawing(what);
    updateDrawingStates();
    if (!changed) return;
    if (surface) {
        statusBar->SetStatusText(
            "Drag on the frame from one point of the surface to another; drag an end to move it; right-click to "
            "clear it.");
    } else if (region) {
        statusBar->SetStatusText(
            "Drag on the frame from one corner of the region to the opposite one; drag a corner to move it; "
            "right-click to clear it.");
    } else {
        statusBar->SetStatusText(wxEmptyString);
    }
}

void MainFrame::onDrawMode(wxCommandEvent& event) {
    const meniskor::DrawnSetting what =
        event.GetId() == ID_DRAW_SURFACE ? meniskor::DrawnSetting::SurfaceLine : meniskor::DrawnSetting::Region;
    setDrawing(event.IsChecked() ? std::optional(what) : std::nullopt);
}

void MainFrame::onClearDrawn(wxCommandEvent&) {
    if (!drawing_) return;
    meniskor::AutomaticSettings cleared = autoSettings;
    if (*drawing_ == meniskor::DrawnSetting::SurfaceLine) {
        cleared.surface.reset();
    } else {
        cleared.roi.reset();
    }
    setAutoSettings(cleared);
}

void MainFrame::setAutoSettings(const meniskor::AutomaticSettings& settings) {
    const bool surfaceChanged = settings.surface.has_value() != autoSettings.surface.has_value() ||
                                (settings.surface && (settings.surface->p1 != autoSettings.surface->p1 ||
                                                      settings.surface->p2 != autoSettings.surface->p2));
    const bool regionChanged = settings.roi != autoSettings.roi;
    autoSettings = settings;
    automaticView->setSettings(settings);
    if (method_ != meniskor::Method::Automatic) return;
    renewViewMethod();
    // A frame that could not be measured says why in the status bar; otherwise the status bar says what
    // the method was given, as the typed dialogs and the data file's header write it.
    if (processFrame() != 0) return;
    if (surfaceChanged)
        statusBar->SetStatusText(settings.surface
                                     ? "Surface line " + fromCore(meniskor::formatSurfaceLine(*settings.surface))
                                     : wxString("No surface line: it is found in each frame"));
    if (regionChanged)
        statusBar->SetStatusText(settings.roi
                                     ? "Region of interest " + fromCore(meniskor::formatRegionOfInterest(*settings.roi))
                                     : wxString("No region of interest: the whole frame is searched"));
}

void MainFrame::onAutoSetting(wxCommandEvent& event) {
    if (analysisRunning_) return;
    const bool surface = event.GetId() == ID_AUTO_SURFACE;
    const wxString current =
        surface ? (autoSettings.surface ? fromCore(meniskor::formatSurfaceLine(*autoSettings.surface)) : wxString())
                : (autoSettings.roi ? fromCore(meniskor::formatRegionOfInterest(*autoSettings.roi)) : wxString());
    const wxString message =
        surface ? "The surface line for the automatic method, through two points of the frame in pixels:\n"
                  "X1,Y1,X2,Y2 (empty: found in each frame)"
                : "The region the automatic method searches and measures, in pixels of the frame:\n"
                  "X,Y,WIDTH,HEIGHT (empty: the whole frame)";
    const std::optional<wxString> typed =
        askText(this, message, surface ? "Surface Line" : "Region of Interest", current);
    if (!typed) return;
    const std::string text = typed->Strip(wxString::both).ToStdString();
    meniskor::AutomaticSettings settings = autoSettings;
    if (surface) {
        const auto line = meniskor::parseSurfaceLine(text);
        if (!text.empty() && !line) {
            wxLogError(
                "'%s' is no surface line: it needs X1,Y1,X2,Y2, two points apart and within 60 degrees of "
                "horizontal.",
                *typed);
            return;
        }
        settings.surface = line;
    } else {
        const auto region = meniskor::parseRegionOfInterest(text);
        if (!text.empty() && !region) {
            wxLogError("'%s' is no region: it needs X,Y,WIDTH,HEIGHT in whole pixels, WIDTH and HEIGHT at least 1.",
                       *typed);
            return;
        }
        settings.roi = region;
    }
    setAutoSettings(settings);
}

void MainFrame::setAnalysisRunning(bool running) {
    analysisRunning_ = running;
    // Nothing may start another analysis, replace the video or change a setting while one runs: the
    // data file's header names the settings of every row.
    toolBar->EnableTool(wxID_OPEN, !running);
    toolBar->EnableTool(ID_ANALYZE_MOVIE, !running);
    menuBar->Enable(wxID_OPEN, !running);
    menuBar->Enable(ID_ANALYZE_MOVIE, !running);
    menuBar->Enable(ID_OPEN_FOLDER, !running);
    menuBar->Enable(ID_OPEN_DATA_FILE, !running);
    menuBar->Enable(ID_METHOD_CLASSIC, !running);
    menuBar->Enable(ID_METHOD_AUTOMATIC, !running);
    menuBar->Enable(ID_AUTO_SURFACE, !running);
    menuBar->Enable(ID_AUTO_REGION, !running);
    methodTool->Enable(!running);
    menuBar->Enable(ID_AUTO_SCALE, !running);
    updateSliderStates();
    // The settings stay as the analysis read them: nothing is drawn meanwhile.
    if (running) setDrawing(std::nullopt);
    updateDrawingStates();
    if (running) {
        wxBeginBusyCursor();
    } else {
        wxEndBusyCursor();
    }
}

void MainFrame::onQuit(wxCommandEvent&) {
    if (analysisRunning_) {
        closeRequested_ = true;  // the analysis ends in order, then destroys the window
        return;
    }
    Destroy();
}

void MainFrame::onClose(wxCloseEvent& event) {
    if (analysisRunning_ && event.CanVeto()) {
        closeRequested_ = true;
        event.Veto();
        return;
    }
    event.Skip();
}

void MainFrame::onAbout(wxCommandEvent&) {
    if (showAbout) showAbout();
}

void MainFrame::onScroll(wxScrollEvent&) {
    // While an analysis runs it shows its own frames.
    if (!analysisRunning_) processFrame();
}

void MainFrame::onSize(wxSizeEvent&) {
    Layout();
    if (!analysisRunning_) processFrame();
}

void MainFrame::processAll(wxCommandEvent&) {
    if (analysisRunning_) return;  // one analysis at a time
    if (!dataLoaded) {
        wxLogError("No data loaded!");
        return;
    }
    const std::string videoPath = capture.path();
    if (const meniskor::Status usable = meniskor::checkDataFileFor(videoPath, method_); !usable) {
        wxLogError("%s", fromCore(usable.reason()) + ".");
        return;
    }
    // The settings are read once: the header and every row use these.
    meniskor::MethodChoice choice = methodChoice();
    // Settings that cannot work on these frames are said as such, before any frame is read (the needle's
    // first frames included).
    if (const meniskor::Status fits = meniskor::makeFrameMethod(choice, meniskor::MethodUse::Analysis)
                                          ->checkFrameSize(cv::Size(frameWidth, frameHeight));
        !fits) {
        wxLogError("%s", "Analyze Movie did not start: " + fromCore(fits.reason()) + ".");
        return;
    }
    if (!prepareReport(choice)) return;
    const std::unique_ptr<meniskor::FrameMethod> method =
        meniskor::makeFrameMethod(choice, meniskor::MethodUse::Analysis);
    const bool exists = meniskor::dataFileExists(videoPath, method_);
    if (exists && askYesNo("Output file exists, overwrite?", "Confirm") == wxNO) return;

    meniskor::AnalysisOptions options;
    options.mayReplace = exists;
    // The frames are decoded on a second thread while this one measures and shows: the video belongs
    // to that thread until the analysis ends (nothing else reads it meanwhile: see onScroll, onSize).
    options.readAhead = true;

    anglePlot->startAnalysis(meniskor::headerVideoName(videoPath), frameCount, capture.info().framesPerSecond);
    showAnglePlot();

    // Every frame is measured, but drawn, and the frame slider moved, only as often as a screen can
    // show it: drawing costs more than decoding and measuring a small frame. Events are handled after
    // every frame when there are any, and in full (idle time included) with every drawing.
    using Clock = std::chrono::steady_clock;
    constexpr auto kShowInterval = std::chrono::milliseconds(40);
    const Clock::time_point start = Clock::now();
    Clock::time_point lastShown = start - kShowInterval;
    meniskor::AnalysisOutcome outcome;
    {
        setAnalysisRunning(true);
        const ScopeExit running([this] { setAnalysisRunning(false); });
        // SIGINT, SIGTERM and SIGHUP end the analysis as Quit does (its temporary file removed, an
        // earlier data file left as it was), and then the program (the application's exit status says
        // which signal); outside an analysis they end the program as they always do.
        const meniskor::StopSignals stopSignals;
        outcome = meniskor::analyzeMovie(capture, *method, options, [&](meniskor::AnalysedFrame& frame) {
            const meniskor::FrameResult& r = frame.result;
            if (r.judged) {
                anglePlot->append(frame.number, r.leftAngle, r.rightAngle, r.ok, r.reason);
            } else {
                anglePlot->append(frame.number, r.leftAngle, r.rightAngle);
            }
            const Clock::time_point now = Clock::now();
            if (now - lastShown >= kShowInterval) {
                lastShown = now;
                frameSlider->SetValue(std::min(frame.number, frameSlider->GetMax()));
                showMeasured(frame.method, frame.number);
                anglePlot->setSelectedFrame(frame.number);
                statusBar->SetStatusText(analysisProgress(frame.number, frame.frameCount, now - start));
                wxYield();
            } else {
                while (wxTheApp->Pending()) wxTheApp->Dispatch();
            }
            return !closeRequested_ && meniskor::caughtStopSignal() == 0;
        });
    }
    if (closeRequested_ || meniskor::caughtStopSignal() != 0) {
        // Quit, the close box or a signal during the analysis: nothing more is written or shown.
        Destroy();
        return;
    }
    followFrameCountFound();
    if (outcome.kind == meniskor::AnalysisOutcome::Kind::Complete) {
        // The plot shows what the data file holds, as opening it later shows it.
        meniskor::AngleSeries written;
        if (meniskor::readDataFile(outcome.dataPath, written)) {
            written.framesPerSecond = capture.info().framesPerSecond;
            anglePlot->show(std::move(written), frameCount);
            if (choice.method == meniskor::Method::Automatic) showSummary(anglePlot->series());
        }
    }
    frameSlider->SetValue(1);
    processFrame();
    statusBar->SetStatusText(wxEmptyString);

    const wxString name = fromCore(meniskor::fileNameOf(outcome.dataPath));
    switch (outcome.kind) {
        case meniskor::AnalysisOutcome::Kind::Complete: {
            wxString message = "Successfully wrote output file " + name + ".";
            if (outcome.framesWritten != outcome.framesReported)
                message += outcome.framesReported > 0
                               ? wxString::Format(" The video holds %d frames, not the %d it reported.",
                                                  outcome.framesWritten, outcome.framesReported)
                               : wxString::Format(" The video holds %d frames.", outcome.framesWritten);
            wxLogStatus("%s", message);
            break;
        }
        case meniskor::AnalysisOutcome::Kind::FrameUnreadable: {
            // "Frame 4 could not be read", and why when the input says ("...: img4.png is 640 x 480, ...").
            wxString message = fromCore(outcome.status.reason()) + ", though frames follow it; the data file " + name +
                               " was not written.";
            if (!outcome.partialPath.empty())
                message += wxString::Format(" The rows of frames 1 to %d are in ", outcome.framesWritten) +
                           fromCore(meniskor::fileNameOf(outcome.partialPath)) + ".";
            wxLogWarning("%s", message);
            break;
        }
        case meniskor::AnalysisOutcome::Kind::Failed: wxLogError("%s", fromCore(outcome.status.reason())); break;
        case meniskor::AnalysisOutcome::Kind::Cancelled: break;
    }
}

void MainFrame::followFrameCountFound() {
    if (!capture.endReached() || capture.frameCountFound() < 1 || capture.frameCountFound() == frameCount) return;
    // The count the video reported was an estimate: the slider now offers the frames it really holds.
    frameCount = capture.frameCountFound();
    ranges_.frameMax = frameCount;
    frameSlider->SetRange(1, frameCount);
    updateSliderStates();
}

void MainFrame::showFrame(int frame) {
    // While an analysis runs the video belongs to it.
    if (analysisRunning_ || !dataLoaded) return;
    frameSlider->SetValue(std::clamp(frame, 1, ranges_.frameMax));
    processFrame();
}

void MainFrame::showAnglePlot() {
    if (anglePlot->IsShown()) return;
    lowerRow_->Show(anglePlot);
    fitMinimumSize();
}

void MainFrame::fitMinimumSize() {
    // The window keeps its size where its parts fit and grows where they do not.
    SetMinSize(wxDefaultSize);
    const wxSize minimum = GetSizer()->ComputeFittingWindowSize(this);
    SetMinSize(minimum);
    if (GetSize().y < minimum.y || GetSize().x < minimum.x)
        SetSize(std::max(GetSize().x, minimum.x), std::max(GetSize().y, minimum.y));
    Layout();
}

void MainFrame::onOpenDataFile(wxCommandEvent&) {
    if (analysisRunning_) return;
    if (!dataLoaded) {
        wxLogError("No data loaded!");
        return;
    }
    const wxString path = chooseDataFile(
        this, fileName.GetPath(), fromCore(meniskor::fileNameOf(meniskor::dataFilePathFor(capture.path(), method_))));
    if (path.empty()) return;
    const std::string dataPath(path.fn_str());
    meniskor::AngleSeries series;
    meniskor::Status read = meniskor::readDataFile(dataPath, series);
    if (read) read = meniskor::checkDataFileBelongsTo(series, dataPath, capture.path());
    if (!read) {
        wxLogError("%s", fromCore(read.reason()) + ".");
        return;
    }
    series.framesPerSecond = capture.info().framesPerSecond;
    anglePlot->show(std::move(series), frameCount);
    anglePlot->setSelectedFrame(std::min(frameSlider->GetValue(), ranges_.frameMax));
    showAnglePlot();
    // An automatic data file with the drop's size and motion has a summary too.
    if (!anglePlot->series().base.empty()) showSummary(anglePlot->series());
    wxLogStatus("%s", "Showing " + wxFileName(path).GetFullName() + ".");
}

void MainFrame::onSavePlot(wxCommandEvent&) {
    if (anglePlot->series().empty()) {
        wxLogError("No angles to plot: run Analyze Movie or open a data file first.");
        return;
    }
    // Named after the data file it shows (never the name of a photograph of the drop).
    const meniskor::Method shown = anglePlot->series().method == meniskor::methodName(meniskor::Method::Automatic)
                                       ? meniskor::Method::Automatic
                                       : meniskor::Method::Classic;
    const std::string dataPath = meniskor::dataFilePathFor(capture.path(), shown);
    const wxString path = choosePlotFile(this, fileName.GetPath(),
                                         fromCore(meniskor::fileNameOf(meniskor::plotPathForDataFile(dataPath))));
    if (path.empty()) return;
    const std::string bytes(path.fn_str());
    constexpr int kWidth = 1200, kHeight = 700;
    const bool svg = wxFileName(path).GetExt().Lower() == "svg";
    const meniskor::Status saved = svg ? meniskor::writeAnglePlotSvg(bytes, anglePlot->series(), kWidth, kHeight)
                                       : meniskor::writeAnglePlotPng(bytes, anglePlot->series(), kWidth, kHeight);
    if (!saved) {
        wxLogError("%s", fromCore(saved.reason()));
        return;
    }
    wxLogStatus("%s", "Saved the plot as " + wxFileName(path).GetFullName() + ".");
}
