#pragma once

#include <string>

#include "synthetic/SyntheticDrop.h"

namespace meniskor::test {

/// A fresh directory under the system's temporary folder, removed with everything in it when the
/// object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    /// path()/name
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

/// Writes a synthetic drop video; fails the calling test (ADD_FAILURE) when it cannot.
/// @return the video's path
std::string makeVideo(const synthetic::DropVideo& video);

/// A synthetic drop video rendered once, on the first copy, for the tests of a suite that each need a
/// copy of their own in their own folder (a test may write beside its video, count the files there, or
/// cut the video). Keep one in a function-local static.
class SharedVideo {
public:
    /// `video.path` names the file only; the rendering goes into a folder of its own.
    explicit SharedVideo(synthetic::DropVideo video);
    /// Copies the video to `to` (rendering it first when it has not been rendered yet); fails the calling
    /// test (ADD_FAILURE) when it cannot.
    /// @return `to`
    std::string copyTo(const std::string& to);

private:
    TempDir dir_;
    synthetic::DropVideo video_;
    bool rendered_ = false;
};

/// Renders a synthetic scene; fails the calling test (ADD_FAILURE) and returns an empty image when the
/// scene is not valid.
cv::Mat render(const synthetic::DropScene& scene);

/// A small video: `frames` frames of width x height, the drop's angle going from angle to angleEnd,
/// its base on row height / 2, so that a load's default settings measure it.
synthetic::DropVideo smallDropVideo(const std::string& path, int frames = 5, int width = 320, int height = 240,
                                    double angle = 70.0, double angleEnd = 70.0);

/// Writes the frames of `video` (its path is not used) as PNG images img1.png, img2.png, ... (numbers
/// without leading zeros, so that only a natural order puts them right) into `folder`, which is made;
/// fails the calling test when it cannot.
/// @return `folder`
std::string writeImageFolder(const synthetic::DropVideo& video, const std::string& folder);

/// Writes the frames of `video` (its path is not used) as the pages of one TIFF file, with the image
/// library's own writer; fails the calling test when it cannot.
/// @return `path`
std::string writeTiffStack(const synthetic::DropVideo& video, const std::string& path);

/// Copies the first `share` (0 to 1) of a video's bytes to `to`: a video whose container still reports
/// all its frames while the decoder can deliver only the first ones.
/// @return `to`
std::string truncatedCopy(const std::string& from, const std::string& to, double share);

/// A video of `times` times the frames of `from`, one run after the other, written to `to` by ffmpeg
/// without decoding them: a long video for a test that needs the analysis to run for a while, at the cost
/// of rendering a few frames. Fails the calling test (ADD_FAILURE) when ffmpeg cannot write it.
/// @return `to`
std::string loopedCopy(const std::string& from, const std::string& to, int times);

/// Copies an MJPG AVI video (as the generator writes them) to `to` with the picture of frame `index`
/// (from 0) blanked out: a frame that the decoder cannot deliver, with frames after it.
/// @return `to`
std::string damagedCopy(const std::string& from, const std::string& to, int index);

/// The whole content of a file ("" when it cannot be read).
std::string readFile(const std::string& path);
/// Writes `content` to a file, replacing it.
void writeFile(const std::string& path, const std::string& content);
bool fileExists(const std::string& path);

/// Sets LC_ALL for the lifetime of the object and puts the previous locale back afterwards. `ok()` is
/// false when the locale is not installed on this machine.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name);
    ~ScopedLocale();
    bool ok() const { return ok_; }

private:
    std::string previous_;
    bool ok_ = false;
};

}  // namespace meniskor::test

namespace meniskor::test {

/// Runs the ffmpeg command-line tool with `arguments` (paths quoted by the caller), quietly.
/// @return whether it succeeded
bool runFfmpeg(const std::string& arguments);

/// Shell-quotes a path for runFfmpeg.
std::string quoted(const std::string& path);

}  // namespace meniskor::test
