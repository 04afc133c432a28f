// Analyze Movie: every frame measured in turn and the contact angles written to the data file.
#include <wx/app.h>
#include <wx/log.h>
#include <wx/slider.h>
#include <wx/utils.h>

#include <chrono>

#include "MainFrame.h"

namespace {

std::string toUtf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

}  // namespace

void MainFrame::processAll(wxCommandEvent&) {
    if (analysisRunning_) return;  // one analysis at a time
    if (!dataLoaded) {
        wxLogError("No data loaded!");
        return;
    }
    wxFileName dataFileName(fileName);
    dataFileName.SetExt("txt");
    if (dataFileName.SameAs(fileName)) {
        // A video named *.txt: its data file would replace the video itself.
        wxLogError("%s", "The data file " + dataFileName.GetFullName() + " would replace the video itself.");
        return;
    }
    if (dataFileName.FileExists() && askYesNo("Output file exists, overwrite?", "Confirm") == wxNO) return;

    // The lines go to a temporary file that replaces the data file only when every line was written.
    meniskor::AtomicFileWriter file;
    const wxCharBuffer dataPath = dataFileName.GetFullPath().mb_str(wxConvLibc);
    if (!dataPath.data() || !file.open(dataPath.data())) {
        wxLogError("%s", file.error().empty() ? "Cannot create the data file " + dataFileName.GetFullPath()
                                              : wxString(file.error()));
        return;
    }
    const meniskor::DataFileHeader header{toUtf8(fileName.GetFullName()), thresholdSlider->GetValue(),
                                          baseLeftSlider->GetValue(), baseRightSlider->GetValue(),
                                          fitPointsSlider->GetValue()};
    file.write(meniskor::formatDataHeader(header));

    // Every frame is measured, but drawn, and the frame slider moved, only as often as a screen can
    // show it: drawing costs more than decoding and measuring a small frame.
    using Clock = std::chrono::steady_clock;
    constexpr auto kShowInterval = std::chrono::milliseconds(40);
    Clock::time_point lastShown = Clock::now() - kShowInterval;
    int unreadableFrame = 0;
    setAnalysisRunning(true);
    for (int i = 1; i <= frameCount && !closeRequested_ && !file.failed(); ++i) {
        const bool show = i == frameCount || Clock::now() - lastShown >= kShowInterval;
        if (show) {
            lastShown = Clock::now();
            frameSlider->SetValue(i);
        }
        if (measureFrame(i, show) != 0) {
            unreadableFrame = i;
            break;
        }
        file.write(meniskor::formatDataRow(i, leftAngle, rightAngle));
        wxYield();
    }
    setAnalysisRunning(false);

    if (closeRequested_) {
        // Quit or the close box during the analysis: nothing more is written or shown.
        file.discard();
        Destroy();
        return;
    }
    frameSlider->SetValue(1);
    processFrame();

    const wxString name = dataFileName.GetFullName();
    if (!file.commit()) {
        wxLogError("%s", wxString(file.error()));
        return;
    }
    if (unreadableFrame > 0) {
        wxLogWarning("%s", wxString::Format("Frame %d of %d could not be read; ", unreadableFrame, frameCount) +
                               "the data file " + name +
                               wxString::Format(" holds frames 1 to %d only.", unreadableFrame - 1));
        return;
    }
    wxLogStatus("%s", "Successfully wrote output file " + name + ".");
}
