// meniskor-analyze: measures every frame of each video named and writes the contact-angle data file
// beside it, exactly as Analyze Movie does, without a window.
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "measurement/DataFile.h"
#include "measurement/FrameSource.h"
#include "measurement/MovieAnalysis.h"

namespace {

const char kUsage[] =
    "Usage: meniskor-analyze [options] VIDEO...\n"
    "Measures the contact angles in every frame of each VIDEO and writes them to a data file beside it\n"
    "(the video's name with the extension .txt).\n"
    "\n"
    "Options (defaults: as after loading the video in Meniskor):\n"
    "  -t, --threshold N    grey-level threshold, 0 to 255 (default 110)\n"
    "  -l, --base-left N    base row at the drop's left end, 0 to height-1 (default height/2)\n"
    "  -r, --base-right N   base row at the drop's right end, 0 to height-1 (default height/2)\n"
    "  -n, --fit-rows N     rows fitted per side, 1 to height (default the smaller of height and 80)\n"
    "  -y, --overwrite      replace existing data files\n"
    "  -q, --quiet          no progress display\n"
    "  -h, --help           show this help\n";

struct Options {
    std::optional<int> threshold, baseLeft, baseRight, fitRows;
    bool overwrite = false;
    bool quiet = false;
    std::vector<std::string> videos;
};

bool parseInt(const char* text, int& value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < -1000000000L || parsed > 1000000000L) return false;
    value = static_cast<int>(parsed);
    return true;
}

/// Parses the command line; returns 0 to go on, otherwise the exit status (2 for an error, 0 for help).
int parseOptions(int argc, char** argv, Options& options) {
    struct Numeric {
        const char* shortName;
        const char* longName;
        std::optional<int>* target;
    };
    const Numeric numerics[] = {{"-t", "--threshold", &options.threshold},
                                {"-l", "--base-left", &options.baseLeft},
                                {"-r", "--base-right", &options.baseRight},
                                {"-n", "--fit-rows", &options.fitRows}};
    bool onlyVideos = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (onlyVideos || arg.empty() || arg[0] != '-' || arg == "-") {
            options.videos.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyVideos = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return -1;
        }
        if (arg == "-y" || arg == "--overwrite") {
            options.overwrite = true;
            continue;
        }
        if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
            continue;
        }
        bool known = false;
        for (const Numeric& n : numerics) {
            std::string value;
            const std::string longPrefix = std::string(n.longName) + "=";
            if (arg == n.shortName || arg == n.longName) {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "meniskor-analyze: option %s needs a value\n%s", arg.c_str(), kUsage);
                    return 2;
                }
                value = argv[++i];
            } else if (arg.compare(0, longPrefix.size(), longPrefix) == 0) {
                value = arg.substr(longPrefix.size());
            } else {
                continue;
            }
            int parsed = 0;
            if (!parseInt(value.c_str(), parsed)) {
                std::fprintf(stderr, "meniskor-analyze: option %s needs a whole number, not '%s'\n", n.longName,
                             value.c_str());
                return 2;
            }
            *n.target = parsed;
            known = true;
            break;
        }
        if (!known) {
            std::fprintf(stderr, "meniskor-analyze: unknown option '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (options.videos.empty()) {
        std::fprintf(stderr, "meniskor-analyze: no video named\n%s", kUsage);
        return 2;
    }
    if (options.threshold && (*options.threshold < 0 || *options.threshold > 255)) {
        std::fprintf(stderr, "meniskor-analyze: the threshold must lie between 0 and 255, not %d\n", *options.threshold);
        return 2;
    }
    return 0;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
    bool operator()(int done, int total) {
        if (!show_) return true;
        const auto now = Clock::now();
        if (done < total && now - lastShown_ < std::chrono::milliseconds(200)) return true;
        lastShown_ = now;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const double rate = elapsed > 0 ? done / elapsed : 0.0;
        const std::string left = rate > 0 ? formatDuration((total - done) / rate) : "?";
        std::fprintf(stderr, "\r%s: %d/%d frames, %.1f fps, %s left   ", name_.c_str(), done, total, rate, left.c_str());
        if (done == total) std::fputc('\n', stderr);
        std::fflush(stderr);
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::string name_;
    bool show_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastShown_{};
};

bool checkRange(const char* what, int value, int minimum, int maximum, const std::string& video) {
    if (value >= minimum && value <= maximum) return true;
    std::fprintf(stderr, "meniskor-analyze: %s: %s must lie between %d and %d for this video, not %d\n", video.c_str(),
                 what, minimum, maximum, value);
    return false;
}

/// Analyses one video; returns true when its data file was written complete.
bool analyzeOne(const std::string& video, const Options& options) {
    meniskor::FrameSource source;
    if (!source.open(video)) {
        std::fprintf(stderr, "meniskor-analyze: %s: could not open the video\n", video.c_str());
        return false;
    }
    const meniskor::SliderSetup defaults = meniskor::slidersForVideo(source.info());
    meniskor::AnalysisSettings settings;
    settings.threshold = options.threshold.value_or(110);
    settings.drop.baseLeft = options.baseLeft.value_or(defaults.baseValue);
    settings.drop.baseRight = options.baseRight.value_or(defaults.baseValue);
    settings.drop.fitRows = options.fitRows.value_or(defaults.fitRowsValue);
    if (!checkRange("the left base row", settings.drop.baseLeft, 0, defaults.baseMax, video) ||
        !checkRange("the right base row", settings.drop.baseRight, 0, defaults.baseMax, video) ||
        !checkRange("the number of fit rows", settings.drop.fitRows, 1, defaults.fitRowsMax, video))
        return false;

    const std::string dataPath = meniskor::dataFilePathFor(video);
    if (dataPath == video) {
        std::fprintf(stderr, "meniskor-analyze: %s: the data file would replace the video itself\n", video.c_str());
        return false;
    }
    struct stat info;
    if (!options.overwrite && ::lstat(dataPath.c_str(), &info) == 0) {
        std::fprintf(stderr, "meniskor-analyze: %s: the data file %s exists (use --overwrite to replace it)\n",
                     video.c_str(), dataPath.c_str());
        return false;
    }
    meniskor::AtomicFileWriter writer;
    if (!writer.open(dataPath)) {
        std::fprintf(stderr, "meniskor-analyze: %s\n", writer.error().c_str());
        return false;
    }
    Progress progress(baseName(video), !options.quiet && ::isatty(STDERR_FILENO));
    const meniskor::AnalysisResult result = meniskor::analyzeMovie(
        source, meniskor::localeToUtf8(baseName(video)), settings, writer, std::ref(progress));
    if (result.outcome == meniskor::AnalysisResult::Outcome::WriteFailed || !writer.commit()) {
        std::fprintf(stderr, "\nmeniskor-analyze: %s\n", writer.error().c_str());
        return false;
    }
    if (result.outcome == meniskor::AnalysisResult::Outcome::FrameUnreadable) {
        std::fprintf(stderr, "\nmeniskor-analyze: %s: frame %d of %d could not be read; %s holds frames 1 to %d only\n",
                     video.c_str(), result.framesWritten + 1, source.info().frameCount, dataPath.c_str(),
                     result.framesWritten);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    Options options;
    const int status = parseOptions(argc, argv, options);
    if (status == -1) return 0;
    if (status != 0) return status;
    int succeeded = 0;
    for (const std::string& video : options.videos)
        if (analyzeOne(video, options)) ++succeeded;
    const int total = static_cast<int>(options.videos.size());
    std::fprintf(stderr, "%d of %d video%s analysed\n", succeeded, total, total == 1 ? "" : "s");
    return succeeded == total ? 0 : 1;
}
