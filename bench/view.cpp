// What showing a measured frame costs in the window, for each method side by side: the automatic
// method's view (the frame letterboxed and drawn at the view's size, the overlay at the view's
// resolution, its labels, the contact insets and the results panel) against the row scan's (the
// annotated frame scaled to the view, the two profile plots). For a synthetic drop at several frame
// sizes it prints the median milliseconds of each, and of the automatic view's parts. Nothing is
// asserted.
//
// Run it under a display: xvfb-run -a bench_view [--repeats N] [--window WxH]

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/statbmp.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <opencv2/core/utils/logger.hpp>
#include <string>
#include <vector>

#include "automatic/AutomaticMethod.h"
#include "automatic/AutomaticOverlay.h"
#include "classic/ClassicMethod.h"
#include "classic/ClassicSettings.h"
#include "core/Numeric.h"
#include "core/ViewTransform.h"
#include "gui/AutomaticView.h"
#include "gui/ContactInsets.h"
#include "gui/MainFrame.h"
#include "gui/OverlayBitmap.h"
#include "gui/ids.h"
#include "synthetic/SyntheticDrop.h"
#include "testing/support/GuiSupport.h"
#include "video/FrameSource.h"

namespace {

namespace synthetic = meniskor::synthetic;

const char kUsage[] =
    "Usage: bench_view [--repeats N] [--window WxH]\n"
    "Prints what showing a measured frame costs in the window, the automatic method's view beside the\n"
    "row scan's, for synthetic drops of 640x480, 1280x720 and 1920x1080. Run under a display.\n";

double seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

/// Median milliseconds of `repeats` calls of `work`; `between` runs after each, untimed.
double medianMs(int repeats, const std::function<void()>& work, const std::function<void()>& between = {}) {
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
        const double start = seconds();
        work();
        times.push_back(1000.0 * (seconds() - start));
        if (between) between();
    }
    return meniskor::median(times);
}

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

void command(MainFrame* frame, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    frame->ProcessWindowEvent(event);
}

int run(int repeats, wxSize windowSize) {
    auto* frame =
        new MainFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE);
    frame->SetSize(windowSize);
    frame->Show();
    meniskor::test::pump(300);
    command(frame, ID_METHOD_AUTOMATIC);
    meniskor::test::pump(100);
    const wxSize autoView = frame->automaticView->GetClientSize();
    command(frame, ID_METHOD_CLASSIC);
    meniskor::test::pump(100);
    std::printf("window %dx%d: the automatic view %dx%d, the row scan's view %dx%d; medians of %d\n",
                frame->GetSize().x, frame->GetSize().y, autoView.x, autoView.y, frame->imageView->GetClientSize().x,
                frame->imageView->GetClientSize().y, repeats);
    const char* row = "%-10s | %12s | %14s | %9s | %9s | %9s | %9s\n";
    std::printf(row, "frame", "row scan ms", "automatic ms", "frame ms", "overlay ms", "labels ms", "insets ms");
    for (const cv::Size size : {cv::Size(640, 480), cv::Size(1280, 720), cv::Size(1920, 1080)}) {
        synthetic::DropScene scene;
        scene.width = size.width;
        scene.height = size.height;
        scene.baseRow = size.height * 2 / 3;
        scene.baseHalfWidth = size.width / 5.0;
        scene.angleDeg = 80;
        synthetic::setBackdrop(scene, synthetic::Backdrop::Mirror);
        scene.blurSigma = 1.0;
        scene.noiseSigma = 3.0;
        cv::Mat image;
        if (!synthetic::renderDrop(scene, image)) return 1;

        meniskor::VideoInfo info;
        info.width = size.width;
        info.height = size.height;
        info.frameCount = 1;
        meniskor::ClassicMethod classic(meniskor::defaultSettingsFor(info));
        meniskor::AutomaticMethod automatic{meniskor::AutomaticSettings()};
        if (!classic.measure(image, 0) || !automatic.measure(image, 0)) return 1;

        // Each shown frame is painted before the next is shown, as Analyze Movie lets it be.
        const auto paint = [] { wxYield(); };
        const double classicMs = medianMs(
            repeats, [&] { frame->showMeasured(classic, 1); }, paint);
        command(frame, ID_METHOD_AUTOMATIC);
        meniskor::test::pump(50);
        const double automaticMs = medianMs(
            repeats, [&] { frame->showMeasured(automatic, 1); }, paint);
        // The automatic view's parts, each on its own at the view's size.
        const cv::Size viewSize(autoView.x, autoView.y);
        const meniskor::ViewTransform t = meniskor::letterbox(size, viewSize);
        cv::Mat base, view;
        const double frameMs = medianMs(
            repeats, [&] { meniskor::renderFrameInView(image, t, viewSize, meniskor::Enlarging::Smooth, 64, base); });
        std::vector<meniskor::OverlayLabel> labels;
        const double overlayMs = medianMs(repeats, [&] {
            base.copyTo(view);
            labels = meniskor::drawAutomaticOverlay(view, automatic.measurement(), t, size);
        });
        const double labelsMs = medianMs(repeats, [&] { overlayBitmap(view, labels, frame->GetFont().Bold()); });
        const double insetsMs = medianMs(repeats, [&] { frame->contactInsets->show(image, automatic.measurement()); });
        command(frame, ID_METHOD_CLASSIC);
        meniskor::test::pump(50);

        char name[32];
        std::snprintf(name, sizeof name, "%dx%d", size.width, size.height);
        char figures[6][32];
        const double values[6] = {classicMs, automaticMs, frameMs, overlayMs, labelsMs, insetsMs};
        for (int i = 0; i < 6; ++i) std::snprintf(figures[i], sizeof figures[i], "%.2f", values[i]);
        char ratio[48];
        std::snprintf(ratio, sizeof ratio, "%s (%.2fx)", figures[1], automaticMs / classicMs);
        std::printf(row, name, figures[0], ratio, figures[2], figures[3], figures[4], figures[5]);
    }
    frame->Destroy();
    meniskor::test::pump(50);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = 50;
    wxSize window(1280, 760);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeats" && i + 1 < argc) {
            repeats = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--window" && i + 1 < argc && std::sscanf(argv[++i], "%dx%d", &window.x, &window.y) == 2) {
        } else {
            std::fputs(kUsage, arg == "-h" || arg == "--help" ? stdout : stderr);
            return arg == "-h" || arg == "--help" ? 0 : 2;
        }
    }
    setenv("NO_AT_BRIDGE", "1", 0);
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "bench_view: no display\n");
        return 2;
    }
    const int status = run(repeats, window);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
