#pragma once

#include <opencv2/core.hpp>

#include <memory>
#include <string>

#include "core/Status.h"
#include "video/VideoInfo.h"

namespace cv {
class VideoCapture;
}

namespace meniskor {

class ImageSequence;

/// The path by which the programs name an input: a folder's path ends in one '/' (so that the data file's
/// name keeps the whole folder name: dataFilePathFor), any other path is as given.
std::string inputPathFor(const std::string& path);

/// Sets up the video library for the program: files only (a name never reaches a network protocol or
/// another file through a playlist), and its own log lines (and those of the decoders) on the terminal
/// only when `verbose`. Call it once at the start of a program, before any other thread runs: it
/// changes the process's environment.
void configureVideoLibrary(bool verbose);

/// The frames of a video, of a folder of images or of a multi-page TIFF file, decoded only as needed.
///
/// A folder's images (TIFF, PNG, BMP, JPEG) are its frames in natural order of their names, a TIFF file's
/// pages in the order it holds them (ImageFolder, TiffStack); every other file is read as a video (a
/// single image of another format too, as a video of one frame). All inputs are read alike, one frame at
/// a time.
///
/// frame(i) returns the decoded frame with the zero-based index i. Asking for the frame that was
/// decoded last returns it again without decoding; asking for the frame right after it reads on
/// without seeking; any other index seeks first. The decoded frame's buffer is reused from call to
/// call. Every decoded frame gets an identity (frameId()) that no other frame of any source in the
/// process ever has, so that work kept for a frame can never be mistaken for another frame's.
class FrameSource {
public:
    FrameSource();
    FrameSource(FrameSource&&) noexcept;
    FrameSource& operator=(FrameSource&&) noexcept;
    ~FrameSource();

    /// Opens a video, a folder of images or a TIFF file (a narrow path in the file system's bytes) in
    /// place of the current one and decodes its first frame. The failure says whether the file is
    /// missing, cannot be read, is no video, is a video whose frames the decoder cannot read, or is a
    /// folder without images; the current input then stays open.
    Status open(const std::string& path);
    void close();
    bool isOpened() const;
    /// The video's size, frame count and rate as reported when it was opened. For images: the first
    /// image's size, the number of images, and no rate (0).
    const VideoInfo& info() const { return info_; }
    /// The path the input was opened with; a folder's ends in '/' (inputPathFor).
    const std::string& path() const { return path_; }
    /// Whether the input is a folder of images or a TIFF file rather than a video.
    bool isImages() const { return images_ != nullptr; }

    /// The frame with the zero-based index `index`, or nullptr when it cannot be read (no video open, a
    /// negative index, past the last frame, a damaged frame). The pointer is valid until the next call
    /// of frame(), read(), open() or close().
    const cv::Mat* frame(int index);
    /// The identity of the frame that frame() returned last; 0 when there is none.
    long frameId() const { return frameIndex_ >= 0 ? frameId_ : 0; }
    /// Why the last frame() or read() delivered no frame ("Frame 7 could not be read: img7.png is 640 x
    /// 480, not 320 x 240 like the first image"); success when it delivered one.
    const Status& readStatus() const { return readStatus_; }

    /// Decodes the frame with the zero-based index `index` into `out` (its buffer reused), seeking only
    /// when the capture is not positioned there. When a frame read in order cannot be delivered, the
    /// source looks a few frames further: when none follows, the video has simply ended (endReached()
    /// and frameCountFound() tell), otherwise the frame is a damaged one in the middle. Images: a read
    /// past the last one is the end; an image that cannot be read, or has another size than the first,
    /// is a damaged frame, named in the failure.
    Status read(int index, cv::Mat& out);

    /// Finds the number of frames by reading the whole video once (on a capture of its own, so the
    /// frames kept and the position stay), for a video that reports no count: frameCountFound() then
    /// holds it. A frame that cannot be delivered while frames follow it (a damaged one) is counted, as
    /// a read in order looks past it. Costs a decode of every frame, without its conversion to colour.
    Status countFrames();

    /// True once a read in order has found the end of the video.
    bool endReached() const { return framesFound_ >= 0; }
    /// The number of frames the video really holds, once a read in order has found its end; -1 before.
    /// The reported count (info().frameCount) is only an estimate of the container.
    int frameCountFound() const { return framesFound_; }

    /// Number of seeks (reads out of order) and of decoded frames since the input was opened (for tests
    /// and benchmarks).
    long seekCount() const { return seeks_; }
    long decodeCount() const { return decodes_; }

private:
    Status readVideo(int index, cv::Mat& out);
    Status readImage(int index, cv::Mat& out);

    std::unique_ptr<cv::VideoCapture> capture_;
    std::unique_ptr<ImageSequence> images_;  // a folder's images or a TIFF file's pages, in place of capture_
    std::string path_;
    VideoInfo info_;
    cv::Mat frame_;
    int frameIndex_ = -1;   // index of the frame held in frame_, -1 for none
    long frameId_ = 0;      // identity of the frame held in frame_
    int position_ = 0;      // index of the frame that the next read delivers, -1 when unknown
    int framesFound_ = -1;  // the real frame count, once the end was found
    long seeks_ = 0;
    long decodes_ = 0;
    Status readStatus_;
};

}  // namespace meniskor
