// The window's commands: opening a video, Analyze Movie, About, Quit, and the slider and size events.
#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>

#include "core/DataFile.h"
#include "core/MovieAnalysis.h"
#include "core/Text.h"
#include "gui/MainFrame.h"
#include "gui/ids.h"

namespace {

/// Text from the core (UTF-8, or the locale's encoding where it holds a file name that is not UTF-8)
/// as the toolkit's string.
wxString fromCore(const std::string& text) {
    wxString converted = wxString::FromUTF8(text.c_str(), text.size());
    if (converted.empty() && !text.empty()) converted = wxString(text.c_str(), wxConvLibc);
    if (converted.empty() && !text.empty()) converted = wxString(text.c_str(), wxConvISO8859_1);
    return converted;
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

int MainFrame::_loadFile(wxFileName file) {
    if (analysisRunning_) return -1;
    // The video's place, and so its data file's, must not depend on the folder the program is in later.
    file.MakeAbsolute();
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
        // The open video, its name and the window stay as they were.
        wxLogError("Could not open file!");
        wxLogError("%s", fromCore(opened.reason()) + ".");
        return -1;
    }
    fileName = file;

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
    // The toolkit cannot show a range of one value (it adds a second one): such a slider is fixed.
    frameSlider->Enable(!analysisRunning_ && (!dataLoaded || ranges_.frameMax > 1));
    thresholdSlider->Enable(!analysisRunning_);
    fitPointsSlider->Enable(!analysisRunning_ && (!dataLoaded || ranges_.fitRowsMax > 1));
    baseLeftSlider->Enable(!analysisRunning_ && (!dataLoaded || ranges_.baseMax > 0));
    baseRightSlider->Enable(!analysisRunning_ && (!dataLoaded || ranges_.baseMax > 0));
}

void MainFrame::setAnalysisRunning(bool running) {
    analysisRunning_ = running;
    // Nothing may start another analysis, replace the video or change a setting while one runs: the
    // data file's header names the settings of every row.
    toolBar->EnableTool(wxID_OPEN, !running);
    toolBar->EnableTool(ID_ANALYZE_MOVIE, !running);
    menuBar->Enable(wxID_OPEN, !running);
    updateSliderStates();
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
    if (const meniskor::Status usable = meniskor::checkDataFileFor(videoPath); !usable) {
        wxLogError("%s", fromCore(usable.reason()) + ".");
        return;
    }
    const bool exists = meniskor::dataFileExists(videoPath);
    if (exists && askYesNo("Output file exists, overwrite?", "Confirm") == wxNO) return;

    meniskor::MovieAnalysisRequest request;
    request.settings = settingsFromSliders();  // read once: the header and every row use these
    request.mayReplace = exists;

    // Every frame is measured, but drawn, and the frame slider moved, only as often as a screen can
    // show it: drawing costs more than decoding and measuring a small frame.
    using Clock = std::chrono::steady_clock;
    constexpr auto kShowInterval = std::chrono::milliseconds(40);
    Clock::time_point lastShown = Clock::now() - kShowInterval;
    meniskor::AnalysisOutcome outcome;
    {
        setAnalysisRunning(true);
        const ScopeExit running([this] { setAnalysisRunning(false); });
        outcome = meniskor::analyzeMovie(capture, request, [&](meniskor::AnalysedFrame& frame) {
            if (Clock::now() - lastShown >= kShowInterval) {
                lastShown = Clock::now();
                frameSlider->SetValue(frame.number);
                showMeasurement(frame.measurer);
            }
            wxYield();
            return !closeRequested_;
        });
    }
    if (closeRequested_) {
        // Quit or the close box during the analysis: nothing more is written or shown.
        Destroy();
        return;
    }
    followFrameCountFound();
    frameSlider->SetValue(1);
    processFrame();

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
            wxString message =
                wxString::Format("Frame %d could not be read, though frames follow it; ", outcome.framesWritten + 1) +
                "the data file " + name + " was not written.";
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
