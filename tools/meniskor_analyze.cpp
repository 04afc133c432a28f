// meniskor-analyze: measures every frame of each video named and writes the contact-angle data file
// beside it, exactly as Analyze Movie does, without a window.
#include <getopt.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/FrameSource.h"
#include "core/MovieAnalysis.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Version.h"
#include "plot/AnglePlot.h"

namespace {

const char kProgram[] = "meniskor-analyze";

const std::string kUsage =
    "Usage: meniskor-analyze [options] VIDEO...\n"
    "Measures the contact angles in every frame of each VIDEO and writes them to a data file beside it\n"
    "(the video's name with the extension .txt).\n"
    "\n"
    "Options (defaults: as after loading the video in Meniskor):\n"
    "  -t, --threshold=N    grey-level threshold, 0 to 255 (default " +
    std::to_string(meniskor::kDefaultThreshold) +
    ")\n"
    "  -l, --base-left=N    base row at the drop's left end, 0 to height-1 (default height/2)\n"
    "  -r, --base-right=N   base row at the drop's right end, 0 to height-1 (default height/2)\n"
    "  -n, --fit-rows=N     rows fitted per side, 1 to height (default the smaller of height and " +
    std::to_string(meniskor::kDefaultFitRows) +
    ")\n"
    "  -y, --overwrite      replace existing data files\n"
    "  -p, --plot           also write NAME.png beside each data file: the left and right angles against\n"
    "                       the frame number, flagged frames marked (replaces an existing one only with\n"
    "                       --overwrite); needs no display\n"
    "  -q, --quiet          print nothing when every video succeeds\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when every video was analysed, 1 when any failed, 2 for a wrong command line,\n"
    "130 after Ctrl-C (SIGINT) and 143 after SIGTERM: the video being analysed then stops after the\n"
    "current frame and its data file is left as it was.\n";

/// What the command line asks for.
struct Options {
    std::optional<int> threshold, baseLeft, baseRight, fitRows;
    bool overwrite = false;
    bool quiet = false;
    bool plot = false;
    std::vector<std::string> videos;
};

/// The signal that asked the program to stop (SIGINT or SIGTERM), 0 while none has.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal) { stopSignal = signal; }

/// Stops after the current frame on SIGINT and SIGTERM; a second one ends the program at once.
void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

/// Reports a wrong command line in one line, with the hint, and gives exit status 2.
int usageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
    return 2;
}

/// Parses the command line; returns -1 to go on, otherwise the exit status.
int parseOptions(int argc, char** argv, Options& options) {
    enum { kVersion = 256 };
    static const option kLong[] = {{"threshold", required_argument, nullptr, 't'},
                                   {"base-left", required_argument, nullptr, 'l'},
                                   {"base-right", required_argument, nullptr, 'r'},
                                   {"fit-rows", required_argument, nullptr, 'n'},
                                   {"overwrite", no_argument, nullptr, 'y'},
                                   {"quiet", no_argument, nullptr, 'q'},
                                   {"plot", no_argument, nullptr, 'p'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, kVersion},
                                   {nullptr, 0, nullptr, 0}};
    opterr = 0;  // the messages below say the same in the program's own form
    for (;;) {
        int longIndex = -1;
        const int c = getopt_long(argc, argv, ":t:l:r:n:yqph", kLong, &longIndex);
        if (c == -1) break;
        // How the user wrote the option: "--name" or "-c".
        const int letter = c == ':' || c == '?' ? optopt : c;
        std::string name;
        const std::string previousWord = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        if (longIndex >= 0) {
            name = std::string("--") + kLong[longIndex].name;
        } else if (c == ':' && previousWord.rfind("--", 0) == 0) {  // a long option without its value
            name = previousWord.substr(0, previousWord.find('='));
        } else if (letter != 0) {
            name = "-" + std::string(1, static_cast<char>(letter));
        } else {  // an unknown long option
            name = previousWord.substr(0, previousWord.find('='));
        }
        std::optional<int>* number = nullptr;
        switch (c) {
            case 't': number = &options.threshold; break;
            case 'l': number = &options.baseLeft; break;
            case 'r': number = &options.baseRight; break;
            case 'n': number = &options.fitRows; break;
            case 'y': options.overwrite = true; break;
            case 'q': options.quiet = true; break;
            case 'p': options.plot = true; break;
            case 'h': std::fputs(kUsage.c_str(), stdout); return 0;
            case kVersion: std::printf("%s %s\n", kProgram, meniskor::kVersionText); return 0;
            case ':': return usageError("option '" + name + "' needs a value");
            default: return usageError("unknown option '" + name + "'");
        }
        if (number) {
            const auto value = meniskor::parseInteger(optarg, -1000000000LL, 1000000000LL);
            if (!value) return usageError("option '" + name + "' needs a whole number, not '" + optarg + "'");
            *number = static_cast<int>(*value);
        }
    }
    for (int i = optind; i < argc; ++i) options.videos.emplace_back(argv[i]);
    if (options.videos.empty()) return usageError("no video named");
    if (options.threshold && (*options.threshold < 0 || *options.threshold > 255))
        return usageError("the threshold must lie between 0 and 255, not " + std::to_string(*options.threshold));
    return -1;
}

std::string formatDuration(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

/// Shows "NAME: done/total frames, rate fps, time left" on one terminal line, a few times a second.
class Progress {
public:
    Progress(std::string name, bool show) : name_(std::move(name)), show_(show) {}
    ~Progress() {
        if (shown_) std::fputc('\n', stderr);
    }
    void operator()(int done, int total) {
        if (!show_) return;
        const auto now = Clock::now();
        if (done < total && now - lastShown_ < std::chrono::milliseconds(200)) return;
        lastShown_ = now;
        shown_ = true;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const double rate = elapsed > 0 ? done / elapsed : 0.0;
        const std::string left = rate > 0 && total >= done ? formatDuration((total - done) / rate) : "?";
        std::fprintf(stderr, "\r%s: %d/%d frames, %.1f fps, %s left   ", name_.c_str(), done, total, rate,
                     left.c_str());
        std::fflush(stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    std::string name_;
    bool show_;
    bool shown_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastShown_{};
};

void videoError(const std::string& video, const std::string& message) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, video.c_str(), message.c_str());
}

/// The size of the --plot image in pixels.
constexpr int kPlotWidth = 1200, kPlotHeight = 700;

/// Whether the plot of --plot may be written: never over the video itself, over an existing file only
/// with --overwrite.
bool plotMayBeWritten(const std::string& video, const Options& options) {
    const std::string plot = meniskor::plotFilePathFor(video);
    if (plot == video) {
        videoError(video, "the plot " + plot + " would replace the video itself");
        return false;
    }
    std::error_code ignored;
    if (!options.overwrite &&
        std::filesystem::symlink_status(plot, ignored).type() != std::filesystem::file_type::not_found && !ignored) {
        videoError(video, "the plot " + plot + " exists (use --overwrite to replace it)");
        return false;
    }
    return true;
}

/// Writes the plot of the data file just written beside it, as --plot asks; returns true when it did.
bool writePlot(const std::string& video, const std::string& dataPath, double framesPerSecond) {
    meniskor::AngleSeries series;
    meniskor::Status done = meniskor::readDataFile(dataPath, series);
    series.framesPerSecond = framesPerSecond;
    if (done) done = meniskor::writeAnglePlotPng(meniskor::plotFilePathFor(video), series, kPlotWidth, kPlotHeight);
    if (!done) videoError(video, done.reason());
    return done.ok();
}

/// Analyses one video; returns true when its data file was written complete.
bool analyzeOne(const std::string& video, const Options& options) {
    meniskor::FrameSource source;
    if (const meniskor::Status opened = source.open(video); !opened) {
        std::fprintf(stderr, "%s: %s\n", kProgram, opened.reason().c_str());
        return false;
    }
    meniskor::MovieAnalysisRequest request;
    const meniskor::ClassicSettings defaults = meniskor::defaultSettingsFor(source.info());
    request.settings.threshold = options.threshold.value_or(defaults.threshold);
    request.settings.baseLeft = options.baseLeft.value_or(defaults.baseLeft);
    request.settings.baseRight = options.baseRight.value_or(defaults.baseRight);
    request.settings.fitRows = options.fitRows.value_or(defaults.fitRows);
    request.readAhead = true;
    if (const meniskor::Status valid = meniskor::checkSettings(request.settings, source.info()); !valid) {
        videoError(video, valid.reason());
        return false;
    }
    if (const meniskor::Status usable = meniskor::checkDataFileFor(video); !usable) {
        videoError(video, usable.reason());
        return false;
    }
    const bool exists = meniskor::dataFileExists(video);
    if (exists && !options.overwrite) {
        videoError(video,
                   "the data file " + meniskor::dataFilePathFor(video) + " exists (use --overwrite to replace it)");
        return false;
    }
    request.mayReplace = exists;
    if (options.plot && !plotMayBeWritten(video, options)) return false;

    meniskor::AnalysisOutcome outcome;
    {
        Progress progress(meniskor::fileNameOf(video), !options.quiet && ::isatty(STDERR_FILENO));
        outcome = meniskor::analyzeMovie(source, request, [&](meniskor::AnalysedFrame& frame) {
            progress(frame.number, frame.frameCount);
            return stopSignal == 0;
        });
    }
    switch (outcome.kind) {
        case meniskor::AnalysisOutcome::Kind::Complete:
            return !options.plot || writePlot(video, outcome.dataPath, source.info().framesPerSecond);
        case meniskor::AnalysisOutcome::Kind::FrameUnreadable:
            videoError(video, "frame " + std::to_string(outcome.framesWritten + 1) + " of " +
                                  std::to_string(source.info().frameCount) + " could not be read; " + outcome.dataPath +
                                  " holds frames 1 to " + std::to_string(outcome.framesWritten) + " only");
            return false;
        case meniskor::AnalysisOutcome::Kind::Cancelled:
            videoError(video, "interrupted; the data file " + outcome.dataPath + " was left as it was");
            return false;
        case meniskor::AnalysisOutcome::Kind::Failed:
            std::fprintf(stderr, "%s: %s\n", kProgram, outcome.status.reason().c_str());
            return false;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    Options options;
    if (const int status = parseOptions(argc, argv, options); status >= 0) return status;
    catchStopSignals();
    int succeeded = 0;
    for (const std::string& video : options.videos) {
        if (stopSignal) break;
        try {
            if (analyzeOne(video, options)) ++succeeded;
        } catch (const std::exception& e) {
            videoError(video, std::string("unexpected error: ") + e.what());
        }
    }
    const int total = static_cast<int>(options.videos.size());
    if (!options.quiet || succeeded != total)
        std::fprintf(stderr, "%d of %d video%s analysed\n", succeeded, total, total == 1 ? "" : "s");
    if (stopSignal) return 128 + stopSignal;
    return succeeded == total ? 0 : 1;
}
