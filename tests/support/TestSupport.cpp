/*
 * Gives tests their scratch folders, small synthetic videos, whole-file reading and writing, a
 * locale switch and a way to run ffmpeg. TempDir and ScopedLocale act in their constructors and
 * undo that in their destructors, so their effect ends with the scope that holds them. A video
 * test typically builds a description with smallVideoSpec, for a path inside a TempDir, and hands
 * it to makeVideo.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace meniskor::test {

TempDir::TempDir() {
    // mkdtemp replaces the X characters in place, so it needs a writable string, which holds the
    // real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "meniskor-test-XXXXXX").string();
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
    // The iterator above yields what lies inside the folder, not the folder itself, which needs
    // its bits back too.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string makeVideo(const synthetic::VideoSpec& spec) {
    std::string error;
    // ADD_FAILURE does not end the test: the path is returned even when no video was written.
    if (!synthetic::writeDropVideo(spec, &error)) ADD_FAILURE() << "cannot write test video " << spec.path << ": " << error;
    return spec.path;
}

synthetic::VideoSpec smallVideoSpec(const std::string& path, int frames, int width, int height, double angle,
                                    double angleEnd) {
    synthetic::VideoSpec spec;
    spec.scene.width = width;
    spec.scene.height = height;
    spec.scene.angleDeg = angle;
    // Divided as a floating-point number: a width of 320 gives 64.0, a drop 128 pixels wide at its
    // base.
    spec.scene.baseHalfWidth = width / 5.0;
    spec.scene.baseRow = height / 2;
    spec.frames = frames;
    spec.angleEnd = angleEnd;
    spec.path = path;
    return spec;
}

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
    // With a null name setlocale only asks. Its answer may be overwritten by the next call, so it
    // is copied before the locale changes.
    const char* current = std::setlocale(LC_ALL, nullptr);
    previous_ = current ? current : "C";
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
}

ScopedLocale::~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

}  // namespace meniskor::test

namespace meniskor::test {

std::string quoted(const std::string& path) {
    std::string q = "'";
    // A quote cannot be escaped inside single quotes, so it closes them, adds an escaped quote and
    // opens them again: it's becomes 'it'\''s'.
    for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool runFfmpeg(const std::string& arguments) {
    return std::system(("ffmpeg -nostdin -loglevel error -y " + arguments).c_str()) == 0;
}

}  // namespace meniskor::test
