/*
 * Turns synthetic drop scenes into input files for tests: videos, image folders, TIFF stacks, and
 * shortened, repeated or damaged copies of a video. A DropVideo goes either to writeDropVideo
 * whole or frame by frame through sceneForFrame and render. A failed render, encode or ffmpeg run
 * is recorded with ADD_FAILURE, which does not stop the test, and the path is returned all the
 * same, so a returned path does not prove that the file exists. Guard objects undo changes to the
 * disk and to the process locale when they go out of scope.
 */
#include "testing/support/TestSupport.h"

#include "video/FrameSource.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace meniskor::test {

namespace {
// Every test program sets up the video library as the programs do, before any thread runs.
const bool videoLibraryConfigured = (configureVideoLibrary(false), true);
}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "meniskor-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string must be writable and afterwards
    // holds the real folder name.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests make folders read-only; give them back their write bit so that they can be removed.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
        if (entry.is_directory(ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    // The iterator yields only what lies below the root, so the root gets its write bit back
    // separately, before the removal.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string makeVideo(const synthetic::DropVideo& video) {
    if (const Status written = synthetic::writeDropVideo(video); !written)
        ADD_FAILURE() << "cannot write test video " << video.path << ": " << written.reason();
    return video.path;
}

SharedVideo::SharedVideo(synthetic::DropVideo video) : video_(std::move(video)) {
    // Only the file name of the given path is kept; its extension still selects the container.
    video_.path = dir_.file(std::filesystem::path(video_.path).filename().string());
}

// The video is rendered on the first call and only copied afterwards, so a test may alter its copy
// without touching the master. A failed render leaves rendered_ false and is tried again on the
// next call.
std::string SharedVideo::copyTo(const std::string& to) {
    if (!rendered_) {
        const Status written = synthetic::writeDropVideo(video_);
        rendered_ = bool(written);
        if (!written) ADD_FAILURE() << "cannot write test video " << video_.path << ": " << written.reason();
    }
    std::error_code error;
    if (!std::filesystem::copy_file(video_.path, to, std::filesystem::copy_options::overwrite_existing, error))
        ADD_FAILURE() << "cannot copy test video " << video_.path << " to " << to << ": " << error.message();
    return to;
}

// Returns an empty image for an invalid scene, because renderDrop then leaves its output
// untouched.
cv::Mat render(const synthetic::DropScene& scene) {
    cv::Mat image;
    if (const Status rendered = synthetic::renderDrop(scene, image); !rendered)
        ADD_FAILURE() << "cannot render the scene: " << rendered.reason();
    return image;
}

synthetic::DropVideo smallDropVideo(const std::string& path, int frames, int width, int height, double angle,
                                    double angleEnd) {
    synthetic::DropVideo video;
    video.scene.width = width;
    video.scene.height = height;
    video.scene.angleDeg = angle;
    // The drop scales with the frame: 320x240 gives a half width of 64 and the surface on row 120,
    // which leaves half the frame to the substrate.
    video.scene.baseHalfWidth = width / 5.0;
    video.scene.baseRow = height / 2;
    video.frames = frames;
    video.angleEnd = angleEnd;
    video.path = path;
    return video;
}

std::string writeImageFolder(const synthetic::DropVideo& video, const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) ADD_FAILURE() << "cannot make " << folder << ": " << error.message();
    for (int i = 0; i < video.frames; ++i) {
        // Numbers start at 1 without zero padding, so img10.png comes before img2.png in plain
        // text order.
        const std::string name = folder + "/img" + std::to_string(i + 1) + ".png";
        if (!cv::imwrite(name, render(synthetic::sceneForFrame(video, i)))) ADD_FAILURE() << "cannot write " << name;
    }
    return folder;
}

std::string writeTiffStack(const synthetic::DropVideo& video, const std::string& path) {
    std::vector<cv::Mat> pages;
    for (int i = 0; i < video.frames; ++i) pages.push_back(render(synthetic::sceneForFrame(video, i)));
    if (!cv::imwritemulti(path, pages)) ADD_FAILURE() << "cannot write " << path;
    return path;
}

std::string truncatedCopy(const std::string& from, const std::string& to, double share) {
    const std::string full = readFile(from);
    // The byte count is rounded down: 1001 bytes with a share of 0.5 keep 500.
    writeFile(to, full.substr(0, static_cast<size_t>(full.size() * share)));
    return to;
}

std::string loopedCopy(const std::string& from, const std::string& to, int times) {
    // ffmpeg counts the extra passes, so 3 times passes 2. Times must be at least 1, since -1
    // means looping without end.
    if (!runFfmpeg("-stream_loop " + std::to_string(times - 1) + " -i " + quoted(from) + " -c copy " + quoted(to)))
        ADD_FAILURE() << "ffmpeg cannot write " << to << " from " << from;
    return to;
}

// Blanks the picture with the given index, counted from 0, but keeps its tag and size, so the file
// length and all later offsets stay the same.
std::string damagedCopy(const std::string& from, const std::string& to, int index) {
    std::string video = readFile(from);
    // The frames are the chunks tagged "00dc", each followed by its size (little endian).
    size_t at = 0;
    for (int found = 0;; ++found) {
        at = video.find("00dc", at);
        if (at == std::string::npos || at + 8 > video.size()) {
            ADD_FAILURE() << "no frame " << index << " in " << from;
            return to;
        }
        const auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(video[at + 4 + i])); };
        // Bytes 34 12 00 00 (hex) give 0x1234, or 4660. The cast through unsigned char keeps bytes
        // above 127 from turning negative.
        const size_t size = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        // The index at the end of the file names the chunks too, with offsets instead of pictures.
        if (size > 16 && at + 8 + size <= video.size()) {
            if (found == index) {
                std::fill(video.begin() + static_cast<long>(at + 8), video.begin() + static_cast<long>(at + 8 + size),
                          '\0');
                writeFile(to, video);
                return to;
            }
        } else {
            // Cancels the loop's increment, so a skipped match does not use up a frame number.
            --found;
        }
        at += 4;
    }
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

ScopedLocale::ScopedLocale(const char* name) {
    const char* current = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the next setlocale call may overwrite the returned text.
    previous_ = current ? current : "C";
    // An unknown locale yields null and leaves the current one in force.
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
}

ScopedLocale::~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

}  // namespace meniskor::test

namespace meniskor::test {

std::string quoted(const std::string& path) {
    // Closes the quotes around each apostrophe for the shell: it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool runFfmpeg(const std::string& arguments) {
    return std::system(("ffmpeg -nostdin -loglevel error -y " + arguments).c_str()) == 0;
}

}  // namespace meniskor::test
