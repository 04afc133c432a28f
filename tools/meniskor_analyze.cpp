// meniskor-analyze: measures every frame of each video (or folder of images, or multi-page TIFF file)
// named and writes the contact-angle data file beside it, exactly as Analyze Movie does, without a window.
#include <getopt.h>
#include <unistd.h>

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/MovieAnalysis.h"
#include "analysis/VideoScale.h"
#include "analysis/VideoSummary.h"
#include "automatic/AutomaticDataFile.h"
#include "classic/ClassicSettings.h"
#include "core/Memory.h"
#include "core/StopSignals.h"
#include "core/Text.h"
#include "core/Version.h"
#include "datafile/AtomicFileWriter.h"
#include "datafile/DataFile.h"
#include "plot/AnglePlot.h"
#include "video/FrameSource.h"

namespace {

const char kProgram[] = "meniskor-analyze";

/// Videos analysed at once unless -j says otherwise: one per core.
unsigned defaultJobs() { return meniskor::availableCores(); }

const std::string kUsage =
    "Usage: meniskor-analyze [options] VIDEO...\n"
    "Measures the contact angles in every frame of each VIDEO and writes them to a data file beside it\n"
    "(the video's name with the extension .txt; .auto.txt for --method auto). A VIDEO may also be a\n"
    "folder of images (TIFF, PNG, BMP, JPEG; its frames in natural order of their names, img2 before\n"
    "img10; data file FOLDER.txt beside it) or a multi-page TIFF file (its pages in order).\n"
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
    "      --skip-existing  leave a video whose data file is complete (this run's header and a row for\n"
    "                       every frame of the video); make a missing or incomplete one anew; one of\n"
    "                       other settings, or no data file, is replaced only with --overwrite\n"
    "  -j, --jobs=N         analyse up to N videos at once (default: one per core); with --method auto\n"
    "                       the cores left over measure several frames of a video at once\n"
    "      --method=M       classic (the default: threshold, base rows, fit rows) or auto (needs no\n"
    "                       setting: sub-pixel outline, surface found by itself, Young-Laplace fit,\n"
    "                       a verdict per frame; its data file has more columns, see the README)\n"
    "      --roi=X,Y,W,H    with auto: measure only in this region (pixels)\n"
    "      --surface=X1,Y1,X2,Y2  with auto: the surface line through these two points instead of\n"
    "                       finding it (pixels)\n"
    "      --scale=PX_PER_MM  with auto: pixels per millimetre; lengths in mm, volumes in uL (mm^3)\n"
    "      --needle-diameter=MM  with auto: the scale from the needle in the drop, whose outer diameter\n"
    "                       is MM millimetres: its width in pixels is measured in each video's first\n"
    "                       frames (the data file's header says the value); without either option\n"
    "                       lengths are in pixels\n"
    "      --summary=FILE   with auto: also write FILE, a CSV table with a line per video analysed (or\n"
    "                       skipped): frames, ok frames, advancing and receding angles of each side and\n"
    "                       their hysteresis, mean base diameter and volume with their units, the scale;\n"
    "                       written whole once every video is done (not after Ctrl-C); replaces an\n"
    "                       existing FILE only with --overwrite or --skip-existing\n"
    "  -p, --plot           also write NAME.angles.png beside each data file NAME.txt: the left and right\n"
    "                       angles against the frame number, flagged frames marked; replaces an earlier\n"
    "                       plot of the program only with --overwrite, any other file never; needs no\n"
    "                       display\n"
    "      --fps=R          the frames were taken at R per second: the plot's time axis and the contact\n"
    "                       lines' speeds, in place of the rate a video reports (folders and TIFF files\n"
    "                       have none)\n"
    "  -q, --quiet          print nothing when every video succeeds\n"
    "  -v, --verbose        let the video library and its decoders report what they see\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "With the classic method and none of -t, -l, -r, -n given, a warning says once that the settings of a\n"
    "freshly loaded video rarely fit a real drop (not with -q).\n"
    "\n"
    "Exit status: 0 when every video was analysed (or skipped), 1 when any failed or the summary could\n"
    "not be written, 2 for a wrong command line, 130 after Ctrl-C (SIGINT), 143 after SIGTERM and 129\n"
    "after SIGHUP: the videos being analysed then stop after their current frame and their data files\n"
    "are left as they were; no further video starts.\n";

/// What the command line asks for.
struct Options {
    std::optional<int> threshold, baseLeft, baseRight, fitRows;
    bool overwrite = false;
    bool quiet = false;
    bool verbose = false;
    bool skipExisting = false;
    unsigned jobs = defaultJobs();
    bool plot = false;
    meniskor::Method method = meniskor::Method::Classic;
    meniskor::AutomaticSettings automatic;  // --roi and --surface
    std::optional<double> framesPerSecond;  // --fps
    meniskor::ScaleRequest scale;           // --scale or --needle-diameter
    std::string summary;                    // --summary: the file, empty for none
    std::vector<std::string> videos;        // as inputPathFor names them
};

/// Reports a wrong command line in one line, with the hint, and gives exit status 2.
int usageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
    return 2;
}

/// Parses the command line; returns -1 to go on, otherwise the exit status.
int parseOptions(int argc, char** argv, Options& options) {
    enum { kVersion = 256, kSkipExisting, kMethod, kRoi, kSurface, kFps, kScale, kNeedleDiameter, kSummary };
    static const option kLong[] = {{"threshold", required_argument, nullptr, 't'},
                                   {"base-left", required_argument, nullptr, 'l'},
                                   {"base-right", required_argument, nullptr, 'r'},
                                   {"fit-rows", required_argument, nullptr, 'n'},
                                   {"overwrite", no_argument, nullptr, 'y'},
                                   {"quiet", no_argument, nullptr, 'q'},
                                   {"verbose", no_argument, nullptr, 'v'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, kVersion},
                                   {"skip-existing", no_argument, nullptr, kSkipExisting},
                                   {"jobs", required_argument, nullptr, 'j'},
                                   {"plot", no_argument, nullptr, 'p'},
                                   {"method", required_argument, nullptr, kMethod},
                                   {"roi", required_argument, nullptr, kRoi},
                                   {"surface", required_argument, nullptr, kSurface},
                                   {"fps", required_argument, nullptr, kFps},
                                   {"scale", required_argument, nullptr, kScale},
                                   {"needle-diameter", required_argument, nullptr, kNeedleDiameter},
                                   {"summary", required_argument, nullptr, kSummary},
                                   {nullptr, 0, nullptr, 0}};
    opterr = 0;  // the messages below say the same in the program's own form
    for (;;) {
        int longIndex = -1;
        const int c = getopt_long(argc, argv, ":t:l:r:n:j:yqvph", kLong, &longIndex);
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
            case 'v': options.verbose = true; break;
            case kSkipExisting: options.skipExisting = true; break;
            case 'j': {
                const auto jobs = meniskor::parseInteger(optarg, 1, 1024);
                if (!jobs)
                    return usageError("option '" + name + "' needs a number of videos from 1 to 1024, not '" + optarg +
                                      "'");
                options.jobs = static_cast<unsigned>(*jobs);
                break;
            }
            case 'p': options.plot = true; break;
            case kMethod:
                if (std::string(optarg) == "classic") {
                    options.method = meniskor::Method::Classic;
                } else if (std::string(optarg) == "auto") {
                    options.method = meniskor::Method::Automatic;
                } else {
                    return usageError("option '--method' takes classic or auto, not '" + std::string(optarg) + "'");
                }
                break;
            case kRoi: {
                options.automatic.roi = meniskor::parseRegionOfInterest(optarg);
                if (!options.automatic.roi)
                    return usageError("option '--roi' needs X,Y,W,H in whole pixels (W and H at least 1), not '" +
                                      std::string(optarg) + "'");
                break;
            }
            case kSurface: {
                options.automatic.surface = meniskor::parseSurfaceLine(optarg);
                if (!options.automatic.surface)
                    return usageError(
                        "option '--surface' needs X1,Y1,X2,Y2: two points of the surface in pixels, "
                        "apart and within 60 degrees of horizontal, not '" +
                        std::string(optarg) + "'");
                break;
            }
            case kFps: {
                options.framesPerSecond = meniskor::parseDecimal(optarg);
                if (!options.framesPerSecond || !(*options.framesPerSecond > 0.0) || *options.framesPerSecond >= 1e6)
                    return usageError("option '--fps' needs a number of frames per second above 0, not '" +
                                      std::string(optarg) + "'");
                break;
            }
            case kScale:
            case kNeedleDiameter: {
                const auto value = meniskor::parseDecimal(optarg);
                if (!value || !(*value > 0) || *value > 1e6)
                    return usageError("option '" + name + "' needs a positive number with a decimal point, not '" +
                                      std::string(optarg) + "'");
                if (options.scale.kind != meniskor::ScaleRequest::Kind::None)
                    return usageError("give the scale once: --scale or --needle-diameter");
                options.scale = {
                    c == kScale ? meniskor::ScaleRequest::Kind::PxPerMm : meniskor::ScaleRequest::Kind::NeedleDiameter,
                    *value};
                break;
            }
            case kSummary:
                options.summary = optarg;
                if (options.summary.empty()) return usageError("option '--summary' needs a file name");
                break;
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
    // A folder is named with one '/' at its end, however it was typed: its data file is FOLDER.txt.
    for (int i = optind; i < argc; ++i) options.videos.push_back(meniskor::inputPathFor(argv[i]));
    if (options.videos.empty()) return usageError("no video named");
    if (options.threshold && (*options.threshold < 0 || *options.threshold > 255))
        return usageError("the threshold must lie between 0 and 255, not " + std::to_string(*options.threshold));
    // Each method takes its own settings only.
    const bool classicSettings = options.threshold || options.baseLeft || options.baseRight || options.fitRows;
    const bool autoSettings = options.automatic.roi || options.automatic.surface;
    const bool autoReport = options.scale.kind != meniskor::ScaleRequest::Kind::None || !options.summary.empty();
    if (options.method == meniskor::Method::Automatic && classicSettings)
        return usageError("--method auto needs no threshold, base rows or fit rows");
    if (options.method == meniskor::Method::Classic && autoSettings)
        return usageError("--roi and --surface go with --method auto");
    if (options.method == meniskor::Method::Classic && autoReport)
        return usageError("--scale, --needle-diameter and --summary go with --method auto");
    return -1;
}

std::string formatDuration(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

/// The terminal's stderr, shared by the videos analysed at once: whole message lines, and on a terminal
/// a status line below them that shows how far each running video is.
class Console {
public:
    explicit Console(bool showProgress) : showProgress_(showProgress) {}

    /// Prints one message line (above the status line).
    void message(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        clearStatus();
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }

    /// A video starts (slot: the worker analysing it), makes progress or ends (name empty).
    void progress(size_t slot, const std::string& name, int done, int total) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (slot >= running_.size()) running_.resize(slot + 1);
        Running& r = running_[slot];
        if (r.name != name) r = Running{name, 0, 0, Clock::now()};
        r.done = done;
        r.total = total;
    }

    /// Redraws the status line (a few times a second, from the main thread).
    void showStatus(int finished, int videos) {
        if (!showProgress_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        std::string line = std::to_string(finished) + "/" + std::to_string(videos) + " videos";
        for (const Running& r : running_) {
            if (r.name.empty()) continue;
            const double elapsed = std::chrono::duration<double>(Clock::now() - r.start).count();
            const double rate = elapsed > 0 ? r.done / elapsed : 0.0;
            char part[160];
            // The reported count is an estimate: beyond it, or without one, the frames done are all there is.
            if (r.total >= r.done && rate > 0)
                std::snprintf(part, sizeof part, " | %s %d/%d, %.0f fps, %s left", r.name.c_str(), r.done, r.total,
                              rate, formatDuration((r.total - r.done) / rate).c_str());
            else
                std::snprintf(part, sizeof part, " | %s %d, %.0f fps", r.name.c_str(), r.done, rate);
            line += part;
        }
        clearStatus();
        std::fprintf(stderr, "%s", line.c_str());
        std::fflush(stderr);
        statusShown_ = true;
    }

    void endStatus() {
        std::lock_guard<std::mutex> lock(mutex_);
        clearStatus();
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Running {
        std::string name;
        int done = 0, total = 0;
        Clock::time_point start;
    };
    void clearStatus() {
        if (statusShown_) std::fputs("\r\033[K", stderr);
        statusShown_ = false;
    }

    const bool showProgress_;
    std::mutex mutex_;
    std::vector<Running> running_;
    bool statusShown_ = false;
};

/// How one video ended.
struct VideoResult {
    enum class Kind { Analysed, Skipped, Failed };
    Kind kind = Kind::Failed;
    /// Analysed in place of a data file that was there (--skip-existing): why, as the end of a sentence
    /// that begins "the data file NAME " ("holds 45 of 100 frames"); empty otherwise.
    std::string remade;
};

/// Everything about one run that the workers share.
struct Run {
    const Options& options;
    Console& console;
    /// Frames of one video measured at once: the cores that the videos analysed at once leave each.
    unsigned threadsPerVideo = 1;

    void error(const std::string& video, const std::string& message) const {
        console.message(std::string(kProgram) + ": " + video + ": " + message);
    }
    /// A failure whose reason names the file itself.
    void failure(const std::string& reason) const { console.message(std::string(kProgram) + ": " + reason); }
};

/// The size of the --plot image in pixels.
constexpr int kPlotWidth = 1200, kPlotHeight = 700;

/// Whether the plot of --plot may be written at `plot`: where there is no file, or over a plot that the
/// program wrote itself when the data file is written anew and the user allowed it (--overwrite, or
/// --skip-existing for a data file it makes anew); never over any other file, whatever the options.
bool plotMayBeWritten(const std::string& video, const std::string& plot, bool replaceAllowed, const Run& run) {
    std::error_code ignored;
    if (std::filesystem::symlink_status(plot, ignored).type() == std::filesystem::file_type::not_found) return true;
    if (!meniskor::isAnglePlotPng(plot)) {
        run.error(video, "the plot " + plot +
                             " exists and is not a plot that this program wrote: it is left as it is (move it "
                             "away to have the plot written)");
        return false;
    }
    if (!replaceAllowed) {
        run.error(video, "the plot " + plot + " exists (use --overwrite to replace it)");
        return false;
    }
    return true;
}

/// Writes the plot of the data file `dataPath` at `plot`, as --plot asks; returns true when it did.
bool writePlot(const std::string& video, const std::string& dataPath, const std::string& plot, double framesPerSecond,
               const Run& run) {
    meniskor::AngleSeries series;
    meniskor::Status done = meniskor::readDataFile(dataPath, series);
    series.framesPerSecond = framesPerSecond;
    if (done) done = meniskor::writeAnglePlotPng(plot, series, kPlotWidth, kPlotHeight);
    if (!done) run.error(video, done.reason());
    return done.ok();
}

/// A sentence made to follow "NAME: ": its first letter small.
std::string lowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

/// Analyses one video (in slot `slot` of the status line).
VideoResult analyzeOne(const std::string& video, const Run& run, size_t slot) {
    const Options& options = run.options;
    VideoResult result;
    meniskor::FrameSource source;
    if (const meniskor::Status opened = source.open(video); !opened) {
        run.failure(opened.reason());
        return result;
    }
    meniskor::MethodChoice choice;
    const meniskor::ClassicSettings defaults = meniskor::defaultSettingsFor(source.info());
    choice.classic.threshold = options.threshold.value_or(defaults.threshold);
    choice.classic.baseLeft = options.baseLeft.value_or(defaults.baseLeft);
    choice.classic.baseRight = options.baseRight.value_or(defaults.baseRight);
    choice.classic.fitRows = options.fitRows.value_or(defaults.fitRows);
    choice.method = options.method;
    choice.automatic = options.automatic;
    // Settings that cannot work on these frames (a base row below them, a region outside them) are said
    // before any frame is read, the needle's first frames included.
    if (const meniskor::Status fits = meniskor::makeFrameMethod(choice, meniskor::MethodUse::Analysis)
                                          ->checkFrameSize(cv::Size(source.info().width, source.info().height));
        !fits) {
        run.error(video, fits.reason());
        return result;
    }
    const double framesPerSecond = options.framesPerSecond.value_or(source.info().framesPerSecond);
    choice.report.framesPerSecond = framesPerSecond;
    if (const meniskor::Status scaled =
            meniskor::findScale(source, options.scale, options.automatic, choice.report.scale);
        !scaled) {
        run.error(video, scaled.reason());
        return result;
    }
    const std::unique_ptr<meniskor::FrameMethod> method =
        meniskor::makeFrameMethod(choice, meniskor::MethodUse::Analysis);
    if (const meniskor::Status usable = meniskor::checkDataFileFor(video, options.method); !usable) {
        run.error(video, usable.reason());
        return result;
    }
    const std::string dataPath = meniskor::dataFilePathFor(video, options.method);
    const std::string plotPath = meniskor::plotPathForDataFile(dataPath);
    const bool exists = meniskor::dataFileExists(video, options.method);
    if (exists && options.skipExisting) {
        const meniskor::DataFileVerdict verdict = meniskor::judgeDataFile(source, *method);
        switch (verdict.kind) {
            case meniskor::DataFileVerdict::Kind::Complete: {
                // A plot asked for and missing is drawn from the data file that is there.
                std::error_code ignored;
                const bool plotMissing =
                    std::filesystem::symlink_status(plotPath, ignored).type() == std::filesystem::file_type::not_found;
                if (options.plot && plotMissing && !writePlot(video, dataPath, plotPath, framesPerSecond, run))
                    return result;
                if (options.plot && !plotMissing && !meniskor::isAnglePlotPng(plotPath)) {
                    run.error(video, "the plot " + plotPath +
                                         " exists and is not a plot that this program wrote: it is left as it is");
                    return result;
                }
                result.kind = VideoResult::Kind::Skipped;
                return result;
            }
            case meniskor::DataFileVerdict::Kind::Missing: break;  // gone since it was seen
            case meniskor::DataFileVerdict::Kind::Incomplete: result.remade = verdict.reason; break;
            case meniskor::DataFileVerdict::Kind::Foreign:
                // Not this run's file: replaced only when the user says so.
                if (!options.overwrite) {
                    run.error(video, "the data file " + dataPath + " " + verdict.reason +
                                         "; it is left as it is (use --overwrite to replace it)");
                    return result;
                }
                result.remade = verdict.reason;
                break;
        }
    } else if (exists && !options.overwrite) {
        run.error(video, "the data file " + dataPath + " exists (use --overwrite to replace it)");
        return result;
    }
    meniskor::AnalysisOptions analysis;
    analysis.mayReplace = exists;
    analysis.readAhead = true;
    analysis.threads = run.threadsPerVideo;
    if (options.plot && !plotMayBeWritten(video, plotPath, options.overwrite || options.skipExisting, run))
        return result;
    if (!result.remade.empty() && !options.quiet)
        run.error(video, "the data file " + dataPath + " " + result.remade + ": it is made anew");

    const std::string name = meniskor::fileNameOf(video);
    run.console.progress(slot, name, 0, source.info().frameCount);
    const meniskor::AnalysisOutcome outcome =
        meniskor::analyzeMovie(source, *method, analysis, [&](meniskor::AnalysedFrame& frame) {
            run.console.progress(slot, name, frame.number, frame.frameCount);
            return meniskor::caughtStopSignal() == 0;
        });
    run.console.progress(slot, std::string(), 0, 0);
    switch (outcome.kind) {
        case meniskor::AnalysisOutcome::Kind::Complete:
            if (!options.quiet && outcome.framesWritten != outcome.framesReported)
                run.error(video, "the video holds " + std::to_string(outcome.framesWritten) + " frames" +
                                     (outcome.framesReported > 0
                                          ? ", not the " + std::to_string(outcome.framesReported) + " it reported"
                                          : std::string()));
            if (options.plot && !writePlot(video, outcome.dataPath, plotPath, framesPerSecond, run)) return result;
            result.kind = VideoResult::Kind::Analysed;
            return result;
        case meniskor::AnalysisOutcome::Kind::FrameUnreadable:
            // "frame 4 could not be read", with why when the input says ("...: img4.png is 640 x 480, ...").
            run.error(video, lowerFirst(outcome.status.reason()) + ", though frames follow it; the data file " +
                                 outcome.dataPath + " was not written" +
                                 (outcome.partialPath.empty()
                                      ? std::string()
                                      : "; the rows of frames 1 to " + std::to_string(outcome.framesWritten) +
                                            " are in " + outcome.partialPath));
            return result;
        case meniskor::AnalysisOutcome::Kind::Cancelled:
            run.error(video, "interrupted; the data file " + outcome.dataPath + " was left as it was");
            return result;
        case meniskor::AnalysisOutcome::Kind::Failed: run.failure(outcome.status.reason()); return result;
    }
    return result;
}

/// A file's identity for finding two files of one run that are the same: its folder with links
/// resolved, and its name.
std::string fileIdentity(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char resolved[PATH_MAX];
    const std::string base = ::realpath(folder.c_str(), resolved) ? resolved : folder;
    return base + "/" + meniskor::fileNameOf(path);
}

/// The data file's identity, for finding two videos of one run that would write the same data file.
std::string dataFileIdentity(const std::string& video, meniskor::Method method) {
    return fileIdentity(meniskor::dataFilePathFor(video, method));
}

/// Whether the --summary file may be written: never over a video or a data file of the run, over an
/// existing file only with --overwrite or --skip-existing.
bool summaryMayBeWritten(const Options& options, const Run& run) {
    const std::string summary = fileIdentity(options.summary);
    for (const std::string& video : options.videos)
        if (summary == fileIdentity(video) || summary == dataFileIdentity(video, options.method)) {
            run.failure("the summary " + options.summary + " would replace " +
                        (summary == fileIdentity(video) ? "the video " + video : "the data file of " + video));
            return false;
        }
    std::error_code ignored;
    if (!options.overwrite && !options.skipExisting &&
        std::filesystem::symlink_status(options.summary, ignored).type() != std::filesystem::file_type::not_found &&
        !ignored) {
        run.failure("the summary " + options.summary + " exists (use --overwrite to replace it)");
        return false;
    }
    return true;
}

/// The --summary line of a video whose data file is complete, or nothing (said) when it cannot be read.
std::optional<std::string> summaryLineOf(const std::string& video, const Run& run) {
    meniskor::AngleSeries series;
    if (const meniskor::Status read =
            meniskor::readDataFile(meniskor::dataFilePathFor(video, run.options.method), series);
        !read) {
        run.error(video, read.reason());
        return std::nullopt;
    }
    meniskor::VideoSummary summary = meniskor::summarize(series);
    summary.video = meniskor::headerVideoName(video);
    return meniskor::formatSummaryRow(summary);
}

/// Writes the --summary file: the header and the lines of the videos that have one, in the command line's
/// order, whole or not at all.
bool writeSummary(const Options& options, const std::vector<std::optional<std::string>>& lines, const Run& run) {
    meniskor::AtomicFileWriter writer;
    meniskor::Status done = writer.open(options.summary);
    if (done) done = writer.write(meniskor::summaryHeader());
    for (const auto& line : lines)
        if (done && line) done = writer.write(*line);
    if (done) done = writer.commit(options.overwrite || options.skipExisting);
    if (!done) run.failure(done.reason());
    return done.ok();
}

/// Whether the run measures with the classic method's load-time settings alone (none of -t, -l, -r, -n).
bool classicWithoutSettings(const Options& options) {
    return options.method == meniskor::Method::Classic && !options.threshold && !options.baseLeft &&
           !options.baseRight && !options.fitRows;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    Options options;
    if (const int status = parseOptions(argc, argv, options); status >= 0) return status;
    meniskor::configureVideoLibrary(options.verbose);
    meniskor::keepFreedMemory();
    // Stops after the current frame on SIGINT, SIGTERM and SIGHUP; a second one ends the program at once.
    const meniskor::StopSignals stopSignals;

    Console console(!options.quiet && ::isatty(STDERR_FILENO));
    const size_t videos = options.videos.size();
    const size_t jobs = std::min<size_t>(options.jobs, videos);
    const Run run{options, console, std::max(1u, defaultJobs() / static_cast<unsigned>(std::max<size_t>(1, jobs)))};
    if (classicWithoutSettings(options) && !options.quiet)
        console.message(std::string(kProgram) +
                        ": warning: no setting given: the classic method measures with the settings of a freshly "
                        "loaded video (threshold " +
                        std::to_string(meniskor::kDefaultThreshold) + ", base rows at half the height, up to " +
                        std::to_string(meniskor::kDefaultFitRows) +
                        " fit rows), which rarely fit a real drop; give -t, -l, -r and -n as Meniskor's sliders "
                        "show them for these videos, or use --method auto, which needs no setting");
    std::vector<VideoResult> results(videos);
    std::vector<char> started(videos, false);  // written by several threads: no packed bits
    std::vector<std::optional<std::string>> summaryLines(videos);
    if (!options.summary.empty() && !summaryMayBeWritten(options, run)) return 1;

    // One writer per data file: a video whose data file another video of this run writes is refused.
    std::map<std::string, size_t> writers;
    std::vector<bool> refused(videos, false);
    for (size_t i = 0; i < videos; ++i) {
        const auto [first, inserted] = writers.emplace(dataFileIdentity(options.videos[i], options.method), i);
        if (!inserted) refused[i] = true;
    }

    std::atomic<size_t> next{0};
    std::atomic<int> finished{0};
    const auto work = [&](size_t slot) {
        for (size_t i = next++; i < videos && meniskor::caughtStopSignal() == 0; i = next++) {
            started[i] = true;
            const std::string& video = options.videos[i];
            if (refused[i]) {
                run.error(video, "its data file " + meniskor::dataFilePathFor(video, options.method) +
                                     " is also the data file of " +
                                     options.videos[writers[dataFileIdentity(video, options.method)]] + " in this run");
            } else {
                try {
                    results[i] = analyzeOne(video, run, slot);
                    if (!options.summary.empty() && results[i].kind != VideoResult::Kind::Failed) {
                        summaryLines[i] = summaryLineOf(video, run);
                        if (!summaryLines[i]) results[i].kind = VideoResult::Kind::Failed;
                    }
                } catch (const std::exception& e) {
                    run.error(video, std::string("unexpected error: ") + e.what());
                }
            }
            ++finished;
        }
    };
    std::vector<std::thread> workers;
    for (size_t slot = 1; slot < jobs; ++slot) workers.emplace_back(work, slot);
    // The main thread analyses too, and redraws the status line while the others run.
    std::atomic<bool> done{false};
    std::thread status([&] {
        while (!done) {
            console.showStatus(finished, static_cast<int>(videos));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    work(0);
    for (std::thread& worker : workers) worker.join();
    done = true;
    status.join();
    console.endStatus();

    // The summary of the videos done, unless the run was stopped.
    const bool summaryWritten =
        options.summary.empty() || meniskor::caughtStopSignal() != 0 || writeSummary(options, summaryLines, run);

    int analysed = 0, remade = 0, skipped = 0;
    for (const VideoResult& result : results) {
        analysed += result.kind == VideoResult::Kind::Analysed;
        remade += result.kind == VideoResult::Kind::Analysed && !result.remade.empty();
        skipped += result.kind == VideoResult::Kind::Skipped;
    }
    const int succeeded = analysed + skipped;
    const int total = static_cast<int>(videos);
    if (!options.quiet || succeeded != total) {
        std::string tally = std::to_string(analysed) + " of " + std::to_string(total) + " video" +
                            (total == 1 ? "" : "s") + " analysed";
        if (remade > 0) tally += " (" + std::to_string(remade) + " of them made anew, see above)";
        if (skipped > 0) tally += ", " + std::to_string(skipped) + " skipped (complete data file)";
        const long notStarted = std::count(started.begin(), started.end(), false);
        if (notStarted > 0) tally += ", " + std::to_string(notStarted) + " not started";
        std::fprintf(stderr, "%s\n", tally.c_str());
    }
    if (const int signal = meniskor::caughtStopSignal()) return meniskor::exitStatusAfter(signal);
    return succeeded == total && summaryWritten ? 0 : 1;
}
