/*
 * Measures a video from its first frame on and writes a data row for each measured frame. After
 * refusing a data path that is the video itself, analyzeMovie() opens the writer and loops: fetch
 * a frame, measure it, write its row, call onFrame. Frames come straight from the source or
 * through a read-ahead that reads the source on its own thread. The way the loop ends decides what
 * becomes of the rows: committed as the data file, kept as a partial file, or discarded.
 */
#include "core/MovieAnalysis.h"

#include <sys/stat.h>

#include <climits>
#include <exception>
#include <memory>

#include "core/AtomicFileWriter.h"
#include "core/DataFile.h"
#include "core/FrameReadAhead.h"
#include "core/Text.h"

namespace meniskor {

namespace {

// Compares device and inode, so that a link or another spelling of the path counts as the same
// file. If either file cannot be examined, for instance a data file not yet written, only the path
// texts are compared.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first, second;
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return a == b;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Works on a copy of the outcome, so the paths and counts gathered so far stay in the failed one.
AnalysisOutcome failed(AnalysisOutcome outcome, Status why) {
    outcome.kind = AnalysisOutcome::Kind::Failed;
    outcome.status = std::move(why);
    return outcome;
}

}  // namespace

Status checkDataFileFor(const std::string& videoPath) {
    const std::string dataPath = dataFilePathFor(videoPath);
    if (sameFile(dataPath, videoPath))
        return Status::failure("The data file " + localeToUtf8(fileNameOf(dataPath)) +
                               " would replace the video itself");
    return {};
}

bool dataFileExists(const std::string& videoPath) {
    struct stat info;
    // lstat() does not follow links, so a symbolic link whose target is gone still counts as an
    // existing data file.
    return ::lstat(dataFilePathFor(videoPath).c_str(), &info) == 0;
}

AnalysisOutcome analyzeMovie(FrameSource& source, const MovieAnalysisRequest& request, const FrameCallback& onFrame) {
    AnalysisOutcome outcome;
    outcome.dataPath = dataFilePathFor(source.path());
    if (Status check = checkDataFileFor(source.path()); !check) return failed(outcome, check);

    AtomicFileWriter writer;
    if (Status opened = writer.open(outcome.dataPath); !opened) return failed(outcome, opened);
    if (Status header = writer.write(formatDataHeader(headerVideoName(source.path()), request.settings)); !header)
        return failed(outcome, header);

    outcome.framesReported = source.info().frameCount;
    // Declared outside the try block so that the catch can name the frame at which the analysis
    // stopped.
    int number = 0;
    try {
        FrameMeasurer measurer;
        // Lives inside the try block: on a return or an exception it is destroyed, and its thread
        // stopped, before the caller has the source to itself again.
        std::unique_ptr<FrameReadAhead> readAhead;
        if (request.readAhead)
            readAhead = std::make_unique<FrameReadAhead>(
                [&source](int index, cv::Mat& out) { return source.read(index, out); }, INT_MAX);
        // The reported frame count does not bound the loop, which goes on until no frame comes, a
        // frame cannot be measured or the callback stops it.
        for (number = 1;; ++number) {
            Status why;
            const cv::Mat* frame = nullptr;
            if (readAhead) {
                frame = readAhead->next(number - 1);
                if (!frame) why = readAhead->status();  // the thread is done with the source now
            } else {
                frame = source.frame(number - 1);
                if (!frame) why = Status::failure("Frame " + std::to_string(number) + " could not be read");
            }
            if (!frame) {
                if (source.endReached()) break;  // every frame the video holds is measured
                outcome.kind = AnalysisOutcome::Kind::FrameUnreadable;
                // A missing frame may come with a status that still says success; it then gets a
                // reason here, while a failure from the read-ahead keeps its own.
                outcome.status = why ? Status::failure("Frame " + std::to_string(number) + " could not be read") : why;
                break;
            }
            // Only what the row scan reads is prepared; a frame that is shown is completed on demand.
            const Status measured = measurer.measureRowsOnly(*frame, request.settings);
            if (!measured) {
                outcome.kind = AnalysisOutcome::Kind::FrameUnreadable;
                outcome.status =
                    Status::failure("Frame " + std::to_string(number) + " could not be measured: " + measured.reason());
                break;
            }
            const DropMeasurement& m = measurer.result();
            if (Status row = writer.write(formatDataRow(number, m.left.angle, m.right.angle)); !row)
                return failed(outcome, row);
            // Counted only once the row is written, so a frame that fails leaves the count at the
            // one before it.
            outcome.framesWritten = number;
            AnalysedFrame analysed{number, outcome.framesReported, *frame, measurer};
            // Must run before release(), since the frame handed to the callback belongs to the
            // read-ahead until then. Without a callback the analysis goes on.
            const bool goOn = !onFrame || onFrame(analysed);
            if (readAhead) readAhead->release();
            if (!goOn) {
                outcome.kind = AnalysisOutcome::Kind::Cancelled;
                return outcome;  // the writer discards the unfinished file
            }
        }
    } catch (const std::exception& e) {
        return failed(outcome,
                      Status::failure("The analysis stopped at frame " + std::to_string(number) + ": " + e.what()));
    }

    if (outcome.kind == AnalysisOutcome::Kind::FrameUnreadable) {
        // The rows are right but not the whole video: they go beside the data file, never over it.
        if (outcome.framesWritten > 0) {
            // If frame 4 fails, framesWritten is 3 and three rows are kept; if frame 1 fails,
            // there is nothing to keep and no partial file is made.
            outcome.partialPath = partialDataFilePathFor(source.path());
            if (Status kept = writer.commitAs(outcome.partialPath); !kept) {
                // Cleared so that a path in the outcome stands for a file that was written; the
                // status then carries both reasons.
                outcome.partialPath.clear();
                outcome.status = Status::failure(outcome.status.reason() + "; " + kept.reason());
            }
        }
        return outcome;
    }
    if (Status committed = writer.commit(request.mayReplace); !committed) return failed(outcome, committed);
    return outcome;
}

}  // namespace meniskor
