#include "analysis/MovieAnalysis.h"

#include <sys/stat.h>

#include <climits>
#include <exception>
#include <memory>

#include "automatic/AutomaticDataFile.h"
#include "classic/ClassicDataFile.h"
#include "core/Text.h"
#include "datafile/AtomicFileWriter.h"
#include "datafile/DataFile.h"
#include "video/FrameReadAhead.h"

namespace meniskor {

namespace {

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first, second;
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return a == b;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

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

std::string dataFileHeaderFor(const std::string& videoPath, const MovieAnalysisRequest& request) {
    const std::string name = headerVideoName(videoPath);
    return request.method == Method::Classic ? formatDataHeader(name, request.settings)
                                             : formatAutomaticDataHeader(name, request.automatic);
}

bool dataFileExists(const std::string& videoPath) {
    struct stat info;
    return ::lstat(dataFilePathFor(videoPath).c_str(), &info) == 0;
}

AnalysisOutcome analyzeMovie(FrameSource& source, const MovieAnalysisRequest& request, const FrameCallback& onFrame) {
    AnalysisOutcome outcome;
    outcome.dataPath = dataFilePathFor(source.path());
    if (Status check = checkDataFileFor(source.path()); !check) return failed(outcome, check);

    AtomicFileWriter writer;
    if (Status opened = writer.open(outcome.dataPath); !opened) return failed(outcome, opened);
    if (Status header = writer.write(dataFileHeaderFor(source.path(), request)); !header)
        return failed(outcome, header);

    outcome.framesReported = source.info().frameCount;
    int number = 0;
    try {
        ClassicMeasurer measurer;
        AutomaticMeasurer automatic;
        AutomaticMeasurement autoResult;
        std::unique_ptr<FrameReadAhead> readAhead;
        if (request.readAhead)
            readAhead = std::make_unique<FrameReadAhead>(
                [&source](int index, cv::Mat& out) { return source.read(index, out); }, INT_MAX);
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
                outcome.status = why ? Status::failure("Frame " + std::to_string(number) + " could not be read") : why;
                break;
            }
            Status measured;
            std::string row;
            double left = 0.0, right = 0.0;
            bool ok = true;
            if (request.method == Method::Classic) {
                // Only what the row scan reads is prepared; a frame that is shown is completed on demand.
                measured = measurer.measureRowsOnly(*frame, request.settings);
                left = measurer.result().left.angle;
                right = measurer.result().right.angle;
                if (measured) row = formatDataRow(number, left, right);
            } else {
                measured = automatic.measure(*frame, request.automatic, autoResult);
                left = autoResult.leftAngle;
                right = autoResult.rightAngle;
                ok = autoResult.ok;
                if (measured) row = formatAutomaticDataRow(number, autoResult);
            }
            if (!measured) {
                outcome.kind = AnalysisOutcome::Kind::FrameUnreadable;
                outcome.status =
                    Status::failure("Frame " + std::to_string(number) + " could not be measured: " + measured.reason());
                break;
            }
            if (Status written = writer.write(row); !written) return failed(outcome, written);
            outcome.framesWritten = number;
            AnalysedFrame analysed{
                number, outcome.framesReported, *frame, request.method, measurer, autoResult, left, right, ok};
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
            outcome.partialPath = partialDataFilePathFor(source.path());
            if (Status kept = writer.commitAs(outcome.partialPath); !kept) {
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
