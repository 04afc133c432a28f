// Memory and speed of the batch analyser on folders of images and multi-page TIFF files: the peak resident
// memory of meniskor-analyze for 100, 1,000 and 10,000 images side by side (it must stay flat: the images
// are read one at a time), beside a lossless video of the same frames, and the time each run took (the
// program's start included). Nothing is asserted; the figures are printed as a table.
//
// Usage: bench_image_inputs [--counts 100,1000,10000] [--size 160x120] [--method classic|auto]
//                           [--keep DIR]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tiffio.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Text.h"
#include "synthetic/SyntheticDrop.h"

namespace {

namespace fs = std::filesystem;

/// Distinct frames rendered; the inputs cycle through them (each image is still read on its own).
constexpr int kDistinctFrames = 50;

struct Options {
    std::vector<int> counts = {100, 1000, 10000};
    cv::Size size{160, 120};
    std::string method = "classic";
    std::string keep;  // a folder to build the inputs in and leave them; empty: a temporary one, removed
};

/// What one run of the batch analyser cost.
struct Run {
    bool ok = false;
    double seconds = 0.0;
    long peakKiB = 0;  // peak resident memory of the process
};

/// Runs meniskor-analyze on `input` and measures it.
Run analyze(const std::string& input, const std::string& method) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(MENISKOR_ANALYZE, MENISKOR_ANALYZE, "-q", "-y", "--method", method.c_str(), input.c_str(),
                static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    Run run;
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakKiB = usage.ru_maxrss;
    return run;
}

/// The frames, rendered once: a drop whose angle changes from frame to frame, grey.
std::vector<cv::Mat> renderFrames(cv::Size size) {
    meniskor::synthetic::DropVideo video;
    video.scene.width = size.width;
    video.scene.height = size.height;
    video.scene.angleDeg = 60;
    video.scene.baseHalfWidth = size.width / 7.0;
    video.scene.baseRow = size.height / 2;
    video.frames = kDistinctFrames;
    video.angleEnd = 110;
    std::vector<cv::Mat> frames;
    for (int i = 0; i < kDistinctFrames; ++i) {
        cv::Mat bgr, grey;
        if (!meniskor::synthetic::renderDrop(meniskor::synthetic::sceneForFrame(video, i), bgr)) return {};
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        frames.push_back(grey);
    }
    return frames;
}

/// A folder of `count` PNG images img1.png ... (hard links to the rendered frames' files).
bool makeFolder(const std::string& folder, int count, const std::string& originals) {
    std::error_code error;
    fs::create_directories(folder, error);
    for (int i = 0; i < count && !error; ++i)
        fs::create_hard_link(originals + "/frame" + std::to_string(i % kDistinctFrames) + ".png",
                             folder + "/img" + std::to_string(i + 1) + ".png", error);
    return !error;
}

/// A TIFF file of `count` grey pages, compressed (Deflate), written page by page.
bool makeStack(const std::string& path, int count, const std::vector<cv::Mat>& frames) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w8");  // BigTIFF: no 4 GiB limit
    if (!tiff) return false;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        const cv::Mat& page = frames[static_cast<size_t>(i % kDistinctFrames)];
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.cols));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.rows));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.rows));
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(i), static_cast<uint16_t>(count));
        for (int row = 0; row < page.rows && ok; ++row)
            ok = TIFFWriteScanline(tiff, const_cast<uchar*>(page.ptr(row)), static_cast<uint32_t>(row), 0) == 1;
        ok = ok && TIFFWriteDirectory(tiff) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

/// The same frames in a lossless video (FFV1), made from a folder by ffmpeg.
bool makeVideo(const std::string& folder, const std::string& video) {
    const std::string command =
        "ffmpeg -loglevel error -y -framerate 25 -i '" + folder + "/img%d.png' -c:v ffv1 '" + video + "' </dev/null";
    return std::system(command.c_str()) == 0;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--counts" && value) {
            options.counts.clear();
            std::string list = value;
            for (size_t start = 0; start <= list.size();) {
                const size_t comma = std::min(list.find(',', start), list.size());
                const auto n = meniskor::parseInteger(list.substr(start, comma - start), 1, 10000000);
                if (!n) return false;
                options.counts.push_back(static_cast<int>(*n));
                start = comma + 1;
            }
            ++i;
        } else if (arg == "--size" && value &&
                   std::sscanf(value, "%dx%d", &options.size.width, &options.size.height) == 2) {
            ++i;
        } else if (arg == "--method" && value) {
            options.method = value;
            ++i;
        } else if (arg == "--keep" && value) {
            options.keep = value;
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "Usage: bench_image_inputs [--counts 100,1000,10000] [--size 160x120] [--method classic|auto] "
                     "[--keep DIR]\n");
        return 2;
    }
    std::string root = options.keep;
    if (root.empty()) {
        std::string pattern = (fs::temp_directory_path() / "meniskor-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return 1;
        root = pattern;
    }
    fs::create_directories(root);
    const std::vector<cv::Mat> frames = renderFrames(options.size);
    if (frames.empty()) return 1;
    const std::string originals = root + "/rendered";
    fs::create_directories(originals);
    for (int i = 0; i < kDistinctFrames; ++i)
        cv::imwrite(originals + "/frame" + std::to_string(i) + ".png", frames[static_cast<size_t>(i)]);

    std::printf("meniskor-analyze --method %s, %dx%d grey frames (%d distinct, repeated)\n\n", options.method.c_str(),
                options.size.width, options.size.height, kDistinctFrames);
    std::printf(
        "| images | folder of PNG: peak memory | time | TIFF file: peak memory | time | "
        "FFV1 video: peak memory | time |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const int count : options.counts) {
        const std::string folder = root + "/folder" + std::to_string(count);
        const std::string stack = root + "/stack" + std::to_string(count) + ".tif";
        const std::string video = root + "/video" + std::to_string(count) + ".mkv";
        if (!makeFolder(folder, count, originals) || !makeStack(stack, count, frames) || !makeVideo(folder, video)) {
            std::fprintf(stderr, "cannot make the inputs of %d images in %s\n", count, root.c_str());
            return 1;
        }
        std::printf("| %d |", count);
        for (const std::string& input : {folder, stack, video}) {
            const Run run = analyze(input, options.method);
            if (run.ok)
                std::printf(" %.1f MiB | %.1f s |", run.peakKiB / 1024.0, run.seconds);
            else
                std::printf(" failed | |");
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    if (options.keep.empty()) {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    return 0;
}
