// Speed record of the measuring paths: for synthetic drop videos of several sizes, in MJPG and in H.264
// with a long keyframe interval, it prints how fast the video alone decodes, how fast the batch analyser
// and the window's Analyze Movie get through it, how long one re-measurement of the shown frame takes
// after a threshold change and after a one-frame step, and whether a long analysis lets the resident
// memory grow. Nothing is asserted; the targets are printed beside the figures.
//
// Run it under a display for the window's figures: xvfb-run -a bench_speed [options]

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/videoio.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "analysis/MovieAnalysis.h"
#include "datafile/DataFile.h"
#include "gui/MainFrame.h"
#include "gui/ProfileView.h"
#include "gui/ids.h"
#include "synthetic/SyntheticDrop.h"
#include "testing/support/GuiSupport.h"
#include "video/FrameSource.h"

namespace {

namespace fs = std::filesystem;
namespace synthetic = meniskor::synthetic;

const char kUsage[] =
    "Usage: bench_speed [options]\n"
    "Prints decode, batch-analysis and window-analysis rates, re-measurement times and a memory check\n"
    "for synthetic drop videos. Run under a display (xvfb-run -a) for the window's figures.\n"
    "\n"
    "  --frames N          frames per video (default 300)\n"
    "  --sizes LIST        frame sizes, e.g. 640x480,1280x720 (default 640x480,1280x720,1920x1080)\n"
    "  --repeats N         re-measurements per median (default 100)\n"
    "  --runs N            runs per rate, the fastest counts (default 2)\n"
    "  --window WxH        size of the main window (default: the size it opens with)\n"
    "  --memory            memory check over 10000 frames (320x240 MJPG)\n"
    "  --memory-frames N   memory check over N frames (default 1000; 0 skips it)\n"
    "  --no-h264           MJPG videos only\n"
    "  --no-gui            leave out the window's figures\n"
    "  --keep DIR          write the videos to DIR and reuse those already there\n"
    "  -h, --help          show this help\n";

/// What the command line asks for.
struct Options {
    int frames = 300;
    std::vector<cv::Size> sizes{{640, 480}, {1280, 720}, {1920, 1080}};
    int repeats = 100;
    int runs = 2;
    std::optional<wxSize> window;
    int memoryFrames = 1000;
    bool h264 = true;
    bool gui = true;
    std::string keepDir;
};

/// Parses a positive or zero integer; false for anything else.
bool parseCount(const std::string& text, int& value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || parsed < 0 || parsed > 100000000L) return false;
    value = static_cast<int>(parsed);
    return true;
}

/// Parses "WxH" with both sides at least 16.
bool parseSize(const std::string& text, cv::Size& size) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    int w = 0, h = 0;
    if (!parseCount(text.substr(0, x), w) || !parseCount(text.substr(x + 1), h) || w < 16 || h < 16) return false;
    size = cv::Size(w, h);
    return true;
}

/// Parses the command line; returns 0 to go on, otherwise the exit status (-1 after --help).
int parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return -1;
        } else if (arg == "--frames") {
            if (!value(v) || !parseCount(v, options.frames) || options.frames < 2) {
                std::fprintf(stderr, "bench_speed: --frames needs a number of at least 2\n");
                return 2;
            }
        } else if (arg == "--repeats") {
            if (!value(v) || !parseCount(v, options.repeats) || options.repeats < 1) {
                std::fprintf(stderr, "bench_speed: --repeats needs a number of at least 1\n");
                return 2;
            }
        } else if (arg == "--runs") {
            if (!value(v) || !parseCount(v, options.runs) || options.runs < 1) {
                std::fprintf(stderr, "bench_speed: --runs needs a number of at least 1\n");
                return 2;
            }
        } else if (arg == "--sizes") {
            options.sizes.clear();
            if (!value(v)) v.clear();
            size_t start = 0;
            while (start <= v.size() && !v.empty()) {
                const size_t comma = std::min(v.find(',', start), v.size());
                cv::Size size;
                if (!parseSize(v.substr(start, comma - start), size)) {
                    options.sizes.clear();
                    break;
                }
                options.sizes.push_back(size);
                start = comma + 1;
            }
            if (options.sizes.empty()) {
                std::fprintf(stderr, "bench_speed: --sizes needs a list like 640x480,1920x1080\n");
                return 2;
            }
        } else if (arg == "--window") {
            cv::Size size;
            if (!value(v) || !parseSize(v, size)) {
                std::fprintf(stderr, "bench_speed: --window needs a size like 1280x900\n");
                return 2;
            }
            options.window = wxSize(size.width, size.height);
        } else if (arg == "--memory") {
            options.memoryFrames = 10000;
        } else if (arg == "--memory-frames") {
            if (!value(v) || !parseCount(v, options.memoryFrames) ||
                (options.memoryFrames > 0 && options.memoryFrames <= 100)) {
                std::fprintf(stderr, "bench_speed: --memory-frames needs 0 or a number above 100\n");
                return 2;
            }
        } else if (arg == "--no-h264") {
            options.h264 = false;
        } else if (arg == "--no-gui") {
            options.gui = false;
        } else if (arg == "--keep") {
            if (!value(options.keepDir) || options.keepDir.empty()) {
                std::fprintf(stderr, "bench_speed: --keep needs a folder\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "bench_speed: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    return 0;
}

/// Seconds on the steady clock.
double seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

/// Resident memory of this process in MiB (VmRSS), or -1 when it cannot be read.
double residentMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return -1.0;
}

/// The median of `values`, 0 for none.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

/// Quotes a path for the shell.
std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

/// Number of lines of a text file.
int lineCount(const std::string& path) {
    std::ifstream in(path);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

/// The folder that holds the videos and data files: a fresh one under /tmp, removed when the run ends,
/// or the one given with --keep, which stays.
class WorkDir {
public:
    bool create(const std::string& keepDir) {
        if (!keepDir.empty()) {
            std::error_code ec;
            fs::create_directories(keepDir, ec);
            path_ = keepDir;
            return fs::is_directory(keepDir);
        }
        std::string pattern = "/tmp/meniskor-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) return false;
        path_ = pattern;
        owned_ = true;
        return true;
    }
    ~WorkDir() {
        std::error_code ec;
        if (owned_) fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (fs::path(path_) / name).string(); }

private:
    std::string path_;
    bool owned_ = false;
};

/// A synthetic drop video of `size` whose angle sweeps from 60 to 120 degrees, slightly blurred and
/// noisy like a real recording; a file already there (from --keep) is reused.
bool makeMjpg(const std::string& path, cv::Size size, int frames) {
    if (fs::exists(path) && fs::file_size(path) > 0) return true;
    synthetic::DropVideo video;
    video.scene.width = size.width;
    video.scene.height = size.height;
    video.scene.baseRow = size.height / 2;
    video.scene.baseHalfWidth = 0.2 * size.width;
    video.scene.angleDeg = 60.0;
    video.scene.blurSigma = 1.0;
    video.scene.noiseSigma = 2.0;
    video.angleEnd = 120.0;
    video.frames = frames;
    video.fourcc = "MJPG";
    // Written under a temporary name so that an interrupted run leaves no short video for --keep.
    video.path = path + ".part.avi";
    if (const meniskor::Status written = synthetic::writeDropVideo(video); !written) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), written.reason().c_str());
        return false;
    }
    std::error_code ec;
    fs::rename(video.path, path, ec);
    return !ec;
}

/// True when the ffmpeg command-line tool is there and has the libx264 encoder.
bool haveX264() { return std::system("ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libx264") == 0; }

/// Re-encodes an MJPG video in H.264 with a keyframe every 250 frames.
bool makeH264(const std::string& from, const std::string& path) {
    if (fs::exists(path) && fs::file_size(path) > 0) return true;
    const std::string part = path + ".part.mp4";
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i " + shellQuote(from) +
                                " -c:v libx264 -g 250 -pix_fmt yuv420p " + shellQuote(part);
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg failed on %s\n", from.c_str());
        return false;
    }
    std::error_code ec;
    fs::rename(part, path, ec);
    return !ec;
}

/// One video of the table and its figures; a figure below 0 was not measured.
struct Row {
    std::string name;
    std::string codec;
    std::string path;
    cv::Size size;
    std::string backend;
    double decodeFps = -1;
    double batchFps = -1;
    double guiFps = -1;
    double thresholdMs = -1;
    double stepMs = -1;
    double measureMs = -1;  // the batch's measurement of one frame alone (measureRowsOnly)
    double showMs = -1;     // showing a measured frame: scaling, bitmap, profile plots
    double scaleMs = -1;    // of it: the toolkit's scaling of the annotated frame to the view, and its bitmap
    double plotsMs = -1;    // of it: both profile plots drawn with a memory device context
    double countFps = -1;   // counting the frames without measuring them (--skip-existing's check)
    std::vector<std::string> notes;
};

/// Median milliseconds of the batch's measurement of one frame alone (decoded before), at the settings
/// a load gives: what the analysis adds to a decode.
double measureMs(const std::string& path, int repeats) {
    meniskor::FrameSource source;
    if (!source.open(path)) return -1;
    const meniskor::ClassicSettings settings = meniskor::defaultSettingsFor(source.info());
    const cv::Mat frame = source.frame(0)->clone();
    meniskor::ClassicMeasurer measurer;
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
        const double start = seconds();
        if (!measurer.measureRowsOnly(frame, settings)) return -1;
        times.push_back(seconds() - start);
    }
    return 1000.0 * median(times);
}

/// Counts the video's frames as --skip-existing does where a data file's rows disagree with the count
/// that the video reports (FrameSource::countFrames: every frame decoded, none measured); returns
/// frames per second, -1 on failure.
double countRate(const std::string& path) {
    meniskor::FrameSource source;
    if (!source.open(path)) return -1;
    const double start = seconds();
    if (!source.countFrames()) return -1;
    const double elapsed = seconds() - start;
    return source.frameCountFound() > 0 ? source.frameCountFound() / elapsed : -1;
}

/// Seconds that meniskor-analyze takes for `videos` with -j `jobs` (the fastest of `runs`), -1 when it
/// fails.
double batchSeconds(const std::vector<std::string>& videos, int jobs, int runs) {
    std::string command = std::string(MENISKOR_ANALYZE) + " -q -y -j " + std::to_string(jobs);
    for (const std::string& video : videos) command += " '" + video + "'";
    double best = -1;
    for (int r = 0; r < runs; ++r) {
        const double start = seconds();
        if (std::system(command.c_str()) != 0) return -1;
        const double elapsed = seconds() - start;
        best = best < 0 ? elapsed : std::min(best, elapsed);
    }
    return best;
}

/// Reads the whole video with a bare capture; returns frames per second, -1 on failure. Problems go
/// to the row's notes when `note` is set.
double decodeRate(Row& row, int expectedFrames, bool note) {
    cv::VideoCapture capture;
    if (!capture.open(row.path) || !capture.isOpened()) {
        if (note) row.notes.push_back("cannot open for decoding");
        return -1;
    }
    row.backend = capture.getBackendName();
    cv::Mat frame;
    int frames = 0;
    const double start = seconds();
    while (capture.read(frame) && !frame.empty()) ++frames;
    const double elapsed = seconds() - start;
    if (frames != expectedFrames && note) row.notes.push_back("decoded " + std::to_string(frames) + " frames");
    return frames > 0 ? frames / elapsed : -1;
}

/// Runs the batch analyser's analysis (the engine with its read-ahead, at the settings that loading
/// the video sets) over the video; returns frames per second, -1 on failure. `onFrame` is called
/// after each frame with the frame's number and the frame count.
double batchRate(const std::string& videoPath, std::string& problem,
                 const std::function<void(int, int)>& onFrame = {}) {
    meniskor::FrameSource source;
    if (const meniskor::Status opened = source.open(videoPath); !opened) {
        problem = "batch: " + opened.reason();
        return -1;
    }
    meniskor::MethodChoice choice;
    meniskor::AnalysisOptions options;
    choice.classic = meniskor::defaultSettingsFor(source.info());
    options.readAhead = true;
    std::error_code ec;
    fs::remove(meniskor::dataFilePathFor(videoPath, meniskor::Method::Classic), ec);
    const double start = seconds();
    const meniskor::AnalysisOutcome outcome =
        meniskor::analyzeMovie(source, choice, options, [&](meniskor::AnalysedFrame& f) {
            if (onFrame) onFrame(f.number, f.frameCount);
            return true;
        });
    const double elapsed = seconds() - start;
    fs::remove(outcome.dataPath, ec);
    if (outcome.kind != meniskor::AnalysisOutcome::Kind::Complete) {
        problem =
            "batch: stopped after " + std::to_string(outcome.framesWritten) + " frames " + outcome.status.reason();
        return -1;
    }
    if (source.seekCount() != 0) problem = "batch: " + std::to_string(source.seekCount()) + " seeks";
    return outcome.framesWritten / elapsed;
}

/// The toolkit without a main loop; the window's figures come from a MainFrame in it.
class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

/// The main window and what the benchmark does with it.
class Window {
public:
    explicit Window(const Options& options) {
        frame_ =
            new MainFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE);
        frame_->askYesNo = [](const wxString&, const wxString&) { return wxYES; };
        if (options.window) frame_->SetSize(*options.window);
        frame_->Show();
        meniskor::test::pump(300);
    }
    ~Window() {
        frame_->Destroy();
        meniskor::test::pump(50);
        wxLog::SetActiveTarget(previousLog_);
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Client size of the image view, where processFrame scales the frame to.
    wxSize viewSize() const { return frame_->imageView->GetClientSize(); }
    wxSize windowSize() const { return frame_->GetSize(); }

    bool load(const std::string& path, std::string& problem) {
        log_.clear();
        if (frame_->_loadFile(wxFileName(wxString::FromUTF8(path))) != 0) {
            problem = "window: cannot load the video";
            return false;
        }
        meniskor::test::pump(50);
        return true;
    }

    /// Runs Analyze Movie; returns frames per second, -1 on failure. `duringAnalysis` is called every
    /// few milliseconds while the analysis runs, with the frame number shown.
    double analyze(const std::string& videoPath, std::string& problem,
                   const std::function<void(int frameNumber)>& duringAnalysis = {}) {
        const std::string dataPath = meniskor::dataFilePathFor(videoPath, meniskor::Method::Classic);
        std::error_code ec;
        fs::remove(dataPath, ec);
        log_.clear();

        // The analysis yields to the toolkit after each frame; a timer is the way in from there.
        class Probe : public wxTimer {
        public:
            Probe(MainFrame* frame, const std::function<void(int)>& call) : frame_(frame), call_(call) {}
            void Notify() override { call_(frame_->frameSlider->GetValue()); }

        private:
            MainFrame* frame_;
            const std::function<void(int)>& call_;
        };
        std::unique_ptr<Probe> probe;
        if (duringAnalysis) {
            probe = std::make_unique<Probe>(frame_, duringAnalysis);
            probe->Start(1);
        }
        wxCommandEvent command(wxEVT_MENU, ID_ANALYZE_MOVIE);
        const double start = seconds();
        frame_->ProcessWindowEvent(command);
        const double elapsed = seconds() - start;
        if (probe) probe->Stop();

        const int rows = lineCount(dataPath) - 5;
        fs::remove(dataPath, ec);
        for (const auto& [level, text] : log_.entries)
            if (level <= wxLOG_Warning && problem.empty()) problem = "window: " + text.ToStdString();
        if (rows != frame_->frameCount) {
            if (problem.empty()) problem = "window: wrote " + std::to_string(rows) + " rows";
            return -1;
        }
        return rows / elapsed;
    }

    /// Median milliseconds of processFrame() on one frame with the threshold alternating between two
    /// values, so that every call thresholds anew while the decoded and equalised frame stays.
    double thresholdChangeMs(int repeats) {
        frame_->frameSlider->SetValue(std::max(1, frame_->frameCount / 2));
        frame_->processFrame();
        meniskor::test::pump(20);
        std::vector<double> times;
        for (int r = 0; r < repeats; ++r) {
            frame_->thresholdSlider->SetValue(r % 2 ? 100 : 120);
            const double start = seconds();
            frame_->processFrame();
            times.push_back(seconds() - start);
            // The repaint belongs to the event loop, outside the measured call, as after a real drag.
            wxYield();
        }
        frame_->thresholdSlider->SetValue(frame_->defaultThreshold);
        return 1000.0 * median(times);
    }

    /// Median milliseconds of showing a measured frame as the analysis does (the toolkit's scaling to
    /// the view, the bitmap, the profile plots drawn with a memory device context).
    /// `scaleMs` and `plotsMs` receive the medians of its two toolkit parts, each timed on its own.
    double showMs(int repeats, const std::string& path, double& scaleMs, double& plotsMs) {
        meniskor::FrameSource source;
        if (!source.open(path)) return -1;
        const cv::Mat frame = source.frame(0)->clone();
        meniskor::ClassicMethod method(frame_->settingsFromSliders());
        if (!method.measure(frame, 0)) return -1;
        const cv::Mat annotated = method.annotated().clone();
        const wxSize viewSize = frame_->imageView->GetClientSize();
        const wxSize plotSize = frame_->leftProfileView->GetClientSize();
        std::vector<double> times, scaleTimes, plotTimes;
        for (int r = 0; r < repeats; ++r) {
            double start = seconds();
            frame_->showMeasured(method);
            times.push_back(seconds() - start);
            start = seconds();
            wxImage borrowed;
            borrowed.Create(annotated.cols, annotated.rows, const_cast<unsigned char*>(annotated.data), true);
            const wxBitmap view(borrowed.Scale(viewSize.x, viewSize.y, wxIMAGE_QUALITY_NORMAL), -1);
            scaleTimes.push_back(seconds() - start);
            start = seconds();
            const wxBitmap left = drawProfilePlot(method.measurement().left, plotSize);
            const wxBitmap right = drawProfilePlot(method.measurement().right, plotSize);
            plotTimes.push_back(seconds() - start);
            wxYield();
        }
        scaleMs = 1000.0 * median(scaleTimes);
        plotsMs = 1000.0 * median(plotTimes);
        return 1000.0 * median(times);
    }

    /// Median milliseconds of processFrame() after moving the frame slider one frame on, from frame 1
    /// onwards (at most frameCount - 1 steps). `seeks` receives the seeks made during the steps.
    double stepMs(int repeats, long& seeks) {
        frame_->frameSlider->SetValue(1);
        frame_->processFrame();
        meniskor::test::pump(20);
        const long seeksBefore = frame_->capture.seekCount();
        std::vector<double> times;
        const int steps = std::min(repeats, frame_->frameCount - 1);
        for (int r = 0; r < steps; ++r) {
            frame_->frameSlider->SetValue(frame_->frameSlider->GetValue() + 1);
            const double start = seconds();
            frame_->processFrame();
            times.push_back(seconds() - start);
            wxYield();
        }
        seeks = frame_->capture.seekCount() - seeksBefore;
        return 1000.0 * median(times);
    }

private:
    MainFrame* frame_ = nullptr;  // owned by the toolkit, destroyed with Destroy()
    meniskor::test::CaptureLog log_;
    wxLog* previousLog_ = wxLog::SetActiveTarget(&log_);
};

/// "123.4" or "-" for a figure that was not measured.
std::string figure(double value, const char* format = "%.1f") {
    if (value < 0) return "-";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

/// "123.4 (0.95x)" for a rate and its ratio to the decode rate.
std::string rateAndRatio(double rate, double decodeRate) {
    if (rate < 0) return "-";
    if (decodeRate <= 0) return figure(rate);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f (%.2fx)", rate, rate / decodeRate);
    return text;
}

/// The table of all rows, headed by the targets, then the rows' notes.
void printTable(const std::vector<Row>& rows) {
    std::printf(
        "\nTargets: batch >= 0.95x decode at 1280x720 and 1920x1080; Analyze Movie >= 0.80x decode at\n"
        "1280x720 H.264; threshold change at 1920x1080 <= 5 ms median; one-frame step <= 1.50x one\n"
        "sequential decode (1000 / decode fps ms).\n\n");
    const char* format = "%-10s %-6s %-10s %12s %18s %18s %11s %20s\n";
    std::printf(format, "video", "codec", "backend", "decode fps", "batch fps (x)", "GUI fps (x)", "thresh ms",
                "step ms (x decode)");
    std::printf(format, "", "", "", "(limit)", ">= 0.95x", ">= 0.80x", "<= 5 @1080p", "<= 1.50x");
    for (const Row& row : rows) {
        std::string step = figure(row.stepMs, "%.2f");
        if (row.stepMs >= 0 && row.decodeFps > 0) {
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, " (%.2fx)", row.stepMs / (1000.0 / row.decodeFps));
            step += ratio;
        }
        std::printf(format, row.name.c_str(), row.codec.c_str(), row.backend.c_str(), figure(row.decodeFps).c_str(),
                    rateAndRatio(row.batchFps, row.decodeFps).c_str(), rateAndRatio(row.guiFps, row.decodeFps).c_str(),
                    figure(row.thresholdMs, "%.2f").c_str(), step.c_str());
    }
    std::printf(
        "\nWhere a frame's time goes (medians): the batch's measurement of one frame alone against one\n"
        "decode, and showing a measured frame as the analysis does (the toolkit's scaling to the view, the\n"
        "bitmap and the profile plots drawn with a memory device context) against one decode, and its two\n"
        "toolkit parts timed on their own: scaling the annotated frame with its bitmap, and both plots.\n\n");
    const char* profile = "%-10s %-6s %14s %16s %16s %10s %10s\n";
    std::printf(profile, "video", "codec", "decode ms", "measure ms (x)", "show ms (x)", "scale ms", "plots ms");
    for (const Row& row : rows) {
        std::string measure = figure(row.measureMs, "%.3f");
        if (row.measureMs >= 0 && row.decodeFps > 0) {
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, " (%.2fx)", row.measureMs / (1000.0 / row.decodeFps));
            measure += ratio;
        }
        std::string show = figure(row.showMs, "%.3f");
        if (row.showMs >= 0 && row.decodeFps > 0) {
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, " (%.2fx)", row.showMs / (1000.0 / row.decodeFps));
            show += ratio;
        }
        std::printf(profile, row.name.c_str(), row.codec.c_str(),
                    figure(row.decodeFps > 0 ? 1000.0 / row.decodeFps : -1, "%.3f").c_str(), measure.c_str(),
                    show.c_str(), figure(row.scaleMs, "%.3f").c_str(), figure(row.plotsMs, "%.3f").c_str());
    }
    std::printf(
        "\nJudging a data file whose rows disagree with the frame count the video reports (--skip-existing):\n"
        "the frames counted by decoding them without measuring, against the batch's classic analysis.\n\n");
    const char* judging = "%-10s %-6s %14s %20s\n";
    std::printf(judging, "video", "codec", "batch fps", "count fps (x batch)");
    for (const Row& row : rows)
        std::printf(judging, row.name.c_str(), row.codec.c_str(), figure(row.batchFps).c_str(),
                    rateAndRatio(row.countFps, row.batchFps).c_str());
    for (const Row& row : rows)
        for (const std::string& note : row.notes)
            std::printf("note: %s %s: %s\n", row.name.c_str(), row.codec.c_str(), note.c_str());
}

/// Several short videos one after another and at once: eight 100-frame 640x480 MJPG videos through
/// meniskor-analyze with -j 1 and -j 2.
void parallelVideos(const Options& options, const WorkDir& dir) {
    std::printf(
        "\nSeveral videos: eight 100-frame 640x480 MJPG videos through meniskor-analyze (target: -j 2\n"
        "takes at most 0.80x the time of -j 1)\n");
    std::fflush(stdout);
    std::vector<std::string> videos;
    for (int i = 0; i < 8; ++i) {
        videos.push_back(dir.file("short_" + std::to_string(i) + ".avi"));
        if (!fs::exists(videos.back()) && !makeMjpg(videos.back(), {640, 480}, 100)) return;
    }
    // In turns, -j 1 then -j 2, the fastest of each: a drift of the machine's speed hits both alike.
    double one = -1, two = -1;
    for (int r = 0; r < std::max(3, options.runs); ++r) {
        const double a = batchSeconds(videos, 1, 1), b = batchSeconds(videos, 2, 1);
        if (a <= 0 || b <= 0) {
            one = two = -1;
            break;
        }
        one = one < 0 ? a : std::min(one, a);
        two = two < 0 ? b : std::min(two, b);
    }
    for (const std::string& video : videos) {
        std::error_code ec;
        fs::remove(meniskor::dataFilePathFor(video, meniskor::Method::Classic), ec);
    }
    if (one <= 0 || two <= 0) {
        std::printf("  meniskor-analyze failed\n");
        return;
    }
    std::printf("  -j 1: %.2f s, -j 2: %.2f s (%.2fx), %d cores\n", one, two, two / one,
                static_cast<int>(std::thread::hardware_concurrency()));
}

/// Resident memory after the first 100 frames of a long analysis and at its end, through the batch
/// analyser and through the window.
void memoryCheck(const Options& options, const WorkDir& dir, Window* window) {
    const std::string path = dir.file("memory_320x240_" + std::to_string(options.memoryFrames) + ".avi");
    std::printf(
        "\nMemory check: %d frames of 320x240 MJPG (target: at the end within a few MiB of after 100 "
        "frames)\n",
        options.memoryFrames);
    std::fflush(stdout);
    if (!makeMjpg(path, {320, 240}, options.memoryFrames)) return;

    double after100 = -1, atEnd = -1;
    std::string problem;
    const double rate = batchRate(path, problem, [&](int done, int count) {
        if (done == 100) after100 = residentMiB();
        // Read while the analysis still holds its video and buffers.
        if (done == count) atEnd = residentMiB();
    });
    std::printf("  batch:  VmRSS after 100 frames %7.1f MiB, at the end %7.1f MiB (%+.1f MiB), %.0f fps %s\n", after100,
                atEnd, atEnd - after100, rate, problem.c_str());

    if (!window) return;
    problem.clear();
    if (!window->load(path, problem)) {
        std::printf("  window: %s\n", problem.c_str());
        return;
    }
    after100 = -1;
    int firstSeen = 0;
    const double guiRate = window->analyze(path, problem, [&](int frameNumber) {
        if (after100 < 0 && frameNumber >= 100) {
            after100 = residentMiB();
            firstSeen = frameNumber;
        }
    });
    const double guiEnd = residentMiB();
    std::printf("  window: VmRSS after %d frames %7.1f MiB, at the end %7.1f MiB (%+.1f MiB), %.0f fps %s\n", firstSeen,
                after100, guiEnd, guiEnd - after100, guiRate, problem.c_str());
}

/// Makes the videos, measures them and prints the table and the memory check.
int run(const Options& options, bool haveDisplay) {
    const double started = seconds();
    WorkDir dir;
    if (!dir.create(options.keepDir)) {
        std::fprintf(stderr, "bench_speed: cannot create the work folder\n");
        return 1;
    }
    const bool h264 = options.h264 && haveX264();
    if (options.h264 && !h264) std::printf("note: ffmpeg with libx264 not found; H.264 videos left out\n");
    if (options.gui && !haveDisplay) std::printf("note: no display; the window's figures are left out\n");

    std::unique_ptr<Window> window;
    if (options.gui && haveDisplay) {
        window = std::make_unique<Window>(options);
        const wxSize view = window->viewSize(), size = window->windowSize();
        std::printf("window %dx%d, image view %dx%d\n", size.x, size.y, view.x, view.y);
    }
    std::printf("%d frames per video, rates the fastest of %d runs, %d repeats per median, OpenCV %s, %d threads\n",
                options.frames, options.runs, options.repeats, CV_VERSION, cv::getNumThreads());

    std::vector<Row> rows;
    for (const cv::Size& size : options.sizes) {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        const std::string base = dir.file("drop_" + name + "_" + std::to_string(options.frames));
        std::printf("making %s videos ...\n", name.c_str());
        std::fflush(stdout);
        if (!makeMjpg(base + ".avi", size, options.frames)) continue;
        auto addRow = [&](const char* codec, const std::string& path) {
            Row row;
            row.name = name;
            row.codec = codec;
            row.path = path;
            row.size = size;
            rows.push_back(row);
        };
        addRow("MJPG", base + ".avi");
        if (h264 && makeH264(base + ".avi", base + ".mp4")) addRow("H.264", base + ".mp4");
    }

    for (Row& row : rows) {
        std::printf("measuring %s %s ...\n", row.name.c_str(), row.codec.c_str());
        std::fflush(stdout);
        // The fastest of a few runs: a slower one was disturbed by something else on the machine.
        std::string problem;
        for (int r = 0; r < options.runs; ++r) {
            row.decodeFps = std::max(row.decodeFps, decodeRate(row, options.frames, r == 0));
            row.batchFps = std::max(row.batchFps, batchRate(row.path, problem));
            row.countFps = std::max(row.countFps, countRate(row.path));
        }
        row.measureMs = measureMs(row.path, options.repeats);
        if (!problem.empty()) row.notes.push_back(problem);
        std::error_code ec;
        fs::remove(dir.file("batch.txt"), ec);
        if (!window) continue;
        problem.clear();
        if (!window->load(row.path, problem)) {
            row.notes.push_back(problem);
            continue;
        }
        for (int r = 0; r < options.runs; ++r) row.guiFps = std::max(row.guiFps, window->analyze(row.path, problem));
        if (!problem.empty()) row.notes.push_back(problem);
        row.thresholdMs = window->thresholdChangeMs(options.repeats);
        row.showMs = window->showMs(options.repeats, row.path, row.scaleMs, row.plotsMs);
        long seeks = 0;
        row.stepMs = window->stepMs(options.repeats, seeks);
        if (seeks != 0) row.notes.push_back("window: " + std::to_string(seeks) + " seeks during the steps");
    }
    printTable(rows);
    parallelVideos(options, dir);

    if (options.memoryFrames > 0) memoryCheck(options, dir, window.get());
    std::printf("\ntotal time %.0f s\n", seconds() - started);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = parseOptions(argc, argv, options)) return status < 0 ? 0 : status;

    setenv("NO_AT_BRIDGE", "1", 0);
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);

    // The toolkit sees the program name only: the options above are this program's own.
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    bool started = false, haveDisplay = false;
    if (options.gui) {
        wxApp::SetInstance(new BenchApp);
        started = wxEntryStart(wxArgc, wxArgv);
        haveDisplay = started && wxTheApp->CallOnInit();
    }
    const int status = run(options, haveDisplay);
    if (started) {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
    return status;
}
