#include "analysis/MovieAnalysis.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "automatic/AutomaticMethod.h"
#include "classic/ClassicMethod.h"
#include "core/Text.h"
#include "datafile/AtomicFileWriter.h"
#include "datafile/DataFile.h"
#include "video/FrameReadAhead.h"

namespace meniskor {

namespace {

// Compares device and inode, so two spellings of a path, a symbolic link or a hard link count as
// the same file. When either cannot be examined, typically because the data file does not exist
// yet, only the path texts are compared.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first, second;
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return a == b;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Takes the outcome by value, so the paths and counts filled in so far survive into the failed
// one.
AnalysisOutcome failed(AnalysisOutcome outcome, Status why) {
    outcome.kind = AnalysisOutcome::Kind::Failed;
    outcome.status = std::move(why);
    return outcome;
}

}  // namespace

unsigned availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity call can fail, for instance when the machine has more cores than the fixed set
    // can hold. The fallback may itself report 0 for unknown, hence the lower bound of 1.
    if (::sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned maxFramesAtOnce() { return static_cast<unsigned>(FrameReadAhead::kMaxSlots - 1); }

Status checkDataFileFor(const std::string& videoPath, Method method) {
    const std::string dataPath = dataFilePathFor(videoPath, method);
    if (sameFile(dataPath, videoPath))
        return Status::failure("The data file " + localeToUtf8(fileNameOf(dataPath)) +
                               " would replace the video itself");
    return {};
}

std::unique_ptr<FrameMethod> makeFrameMethod(const MethodChoice& choice, MethodUse use) {
    if (choice.method == Method::Automatic) return std::make_unique<AutomaticMethod>(choice.automatic, choice.report);
    return std::make_unique<ClassicMethod>(choice.classic, use == MethodUse::Analysis
                                                               ? ClassicMethod::Preparation::RowsOnly
                                                               : ClassicMethod::Preparation::Whole);
}

std::string dataFileHeaderFor(const std::string& videoPath, const FrameMethod& method) {
    return method.dataHeader(headerVideoName(videoPath));
}

bool dataFileExists(const std::string& videoPath, Method method) {
    struct stat info;
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    return ::lstat(dataFilePathFor(videoPath, method).c_str(), &info) == 0;
}

DataFileVerdict judgeDataFile(FrameSource& source, const FrameMethod& method) {
    using Kind = DataFileContents::Kind;
    const DataFileContents contents =
        examineDataFile(dataFilePathFor(source.path(), method.method()), dataFileHeaderFor(source.path(), method));
    // The verdict starts as Missing, which the first case returns unchanged. Only Kind::Rows
    // leaves the switch by break; every other case returns from inside it.
    DataFileVerdict verdict;
    switch (contents.kind) {
        case Kind::Missing: return verdict;
        case Kind::Rows: break;
        case Kind::OtherVideo:
            verdict.kind = DataFileVerdict::Kind::Foreign;
            verdict.reason = "is the data file of the video '" + contents.detail + "'";
            return verdict;
        case Kind::OtherMethod:
            verdict.kind = DataFileVerdict::Kind::Foreign;
            verdict.reason =
                "was written by the " +
                std::string(contents.detail == methodName(Method::Automatic) ? "automatic"
                            : contents.detail == methodName(Method::Classic) ? "classic"
                                                                             : "'" + contents.detail + "'") +
                " method";
            return verdict;
        case Kind::OtherSettings:
            verdict.kind = DataFileVerdict::Kind::Foreign;
            verdict.reason = "was written with other settings (" + contents.detail + ")";
            return verdict;
        case Kind::Unrecognised:
            verdict.kind = DataFileVerdict::Kind::Foreign;
            verdict.reason = contents.detail;
            return verdict;
    }
    // Incomplete is the assumption from here on, and the branches below either raise it to
    // Complete or supply the reason.
    verdict.kind = DataFileVerdict::Kind::Incomplete;
    const std::string rows = std::to_string(contents.rows) + (contents.rows == 1 ? " row" : " rows");
    if (contents.cut) {  // incomplete whatever the video holds: no need to count its frames
        verdict.reason = "holds " + rows + ", then a line cut short or damaged";
        return verdict;
    }
    // The reported count is an estimate of the container: trusted only where the rows agree with it.
    const int reported = source.info().frameCount;
    // This shortcut avoids decoding the video. With 100 rows and 100 reported frames the file is
    // complete at once; with 98 rows and 100 reported, the real count decides, and 98 frames found
    // still makes it complete.
    if (reported > 0 && contents.rows == reported) {
        verdict.kind = DataFileVerdict::Kind::Complete;
        return verdict;
    }
    // A source that has already been read to its end knows its count, so the decoding pass is
    // skipped. If counting fails, the verdict stays Incomplete with both facts in its reason.
    if (!source.endReached()) {
        if (const Status counted = source.countFrames(); !counted) {
            verdict.reason =
                "holds " + rows + ", and the video's frames could not be counted (" + counted.reason() + ")";
            return verdict;
        }
    }
    const int frames = source.frameCountFound();
    if (frames > 0 && contents.rows == frames) {
        verdict.kind = DataFileVerdict::Kind::Complete;
    } else if (contents.rows < frames) {
        verdict.reason = "holds " + std::to_string(contents.rows) + " of " + std::to_string(frames) + " frames";
    } else {
        // Reached with more rows than frames, or when both are 0, where "N of M frames" would not
        // read sensibly.
        verdict.reason = "holds " + rows + ", the video " + std::to_string(frames) + " frames";
    }
    return verdict;
}

AnalysisOutcome analyzeMovie(FrameSource& source, FrameMethod& method, const AnalysisOptions& options,
                             const FrameCallback& onFrame) {
    AnalysisOutcome outcome;
    outcome.dataPath = dataFilePathFor(source.path(), method.method());
    if (Status check = checkDataFileFor(source.path(), method.method()); !check) return failed(outcome, check);
    // Settings that cannot work on these frames are said as such, before any frame is read.
    if (Status fits = method.checkFrameSize(cv::Size(source.info().width, source.info().height)); !fits)
        return failed(outcome, fits);

    AtomicFileWriter writer;
    if (Status opened = writer.open(outcome.dataPath); !opened) return failed(outcome, opened);
    if (Status header = writer.write(dataFileHeaderFor(source.path(), method)); !header) return failed(outcome, header);

    outcome.framesReported = source.info().frameCount;
    int number = 0, current = 0;  // the frame read last, and the one whose row comes next
    try {
        // Frames read ahead may be measured several at once, each by a worker of the method's own (its
        // result depends on the frame alone); their rows are written in order all the same.
        std::vector<std::unique_ptr<FrameMethod>> workers;
        if (options.readAhead) {
            const unsigned wanted = options.threads > 0 ? options.threads : availableCores();
            const unsigned count = std::min(wanted, maxFramesAtOnce());
            for (unsigned i = 0; count > 1 && i < count; ++i) {
                std::unique_ptr<FrameMethod> worker = method.worker();
                if (!worker) {
                    workers.clear();
                    break;
                }
                workers.push_back(std::move(worker));
            }
        }
        // Room for every frame being measured and the next one decoding.
        std::unique_ptr<FrameReadAhead> readAhead;
        if (options.readAhead)
            readAhead =
                std::make_unique<FrameReadAhead>([&source](int index, cv::Mat& out) { return source.read(index, out); },
                                                 INT_MAX, static_cast<int>(workers.size()) + 1);
        struct Measuring {
            int number;
            const cv::Mat* frame;
            FrameMethod* worker;
            std::future<Status> measured;
        };
        std::deque<Measuring> measuring;  // oldest first; destroyed (each waited for) before readAhead

        // The frame's rows and callback once it is measured. Next: go on; Stop: the analysis ends here
        // (outcome.kind says how); Return: return outcome as it is.
        enum class Step { Next, Stop, Return };
        const auto record = [&](int n, const cv::Mat& frame, const Status& measured) {
            current = n;
            if (!measured) {
                outcome.kind = AnalysisOutcome::Kind::FrameUnreadable;
                outcome.status =
                    Status::failure("Frame " + std::to_string(n) + " could not be measured: " + measured.reason());
                return Step::Stop;
            }
            if (Status written = writer.write(method.takeRows(n)); !written) {
                outcome = failed(outcome, written);
                return Step::Return;
            }
            outcome.framesWritten = n;
            AnalysedFrame analysed{n, outcome.framesReported, frame, method, method.result()};
            const bool goOn = !onFrame || onFrame(analysed);
            if (readAhead) readAhead->release();
            if (!goOn) {
                outcome.kind = AnalysisOutcome::Kind::Cancelled;
                return Step::Return;  // the writer discards the unfinished file
            }
            return Step::Next;
        };
        const auto recordOldest = [&] {
            Measuring& oldest = measuring.front();
            current = oldest.number;
            const Status measured = oldest.measured.get();
            if (measured) method.adopt(*oldest.worker);
            const Step step = record(oldest.number, *oldest.frame, measured);
            measuring.pop_front();
            return step;
        };
        for (number = 1;; ++number) {
            Status why;
            const cv::Mat* frame = nullptr;
            if (readAhead) {
                frame = readAhead->next(number - 1);
                if (!frame) why = readAhead->status();  // the thread is done with the source now
            } else {
                frame = source.frame(number - 1);
                if (!frame) why = source.readStatus();
            }
            if (!frame) {
                // The frames before it first.
                Step step = Step::Next;
                while (!measuring.empty() && step == Step::Next) step = recordOldest();
                if (step == Step::Return) return outcome;
                if (step == Step::Stop) break;
                current = number;
                // Every frame the video holds is measured: the read found the end here (a count made
                // before, by countFrames, ends here too; a damaged frame before its end does not).
                if (source.endReached() && source.frameCountFound() == number - 1) break;
                outcome.kind = AnalysisOutcome::Kind::FrameUnreadable;
                outcome.status = why ? Status::failure("Frame " + std::to_string(number) + " could not be read") : why;
                break;
            }
            Step step = Step::Next;
            if (workers.empty()) {
                current = number;
                // Frames read ahead have no identity of their own (each is a new decode).
                step = record(number, *frame, method.measure(*frame, readAhead ? 0 : source.frameId()));
            } else {
                FrameMethod* worker = workers[static_cast<size_t>(number) % workers.size()].get();
                measuring.push_back({number, frame, worker, std::async(std::launch::async, [worker, frame] {
                                         return worker->measure(*frame, 0);
                                     })});
                if (measuring.size() == workers.size()) step = recordOldest();
            }
            if (step == Step::Return) return outcome;
            if (step == Step::Stop) break;
        }
        // The rows that the method held back for the frames after them, judged from the frames there are.
        if (Status written = writer.write(method.finishRows()); !written) return failed(outcome, written);
    } catch (const std::exception& e) {
        return failed(outcome,
                      Status::failure("The analysis stopped at frame " + std::to_string(current) + ": " + e.what()));
    }

    if (outcome.kind == AnalysisOutcome::Kind::FrameUnreadable) {
        // The rows are right but not the whole video: they go beside the data file, never over it.
        if (outcome.framesWritten > 0) {
            outcome.partialPath = partialDataFilePathFor(source.path(), method.method());
            if (Status kept = writer.commitAs(outcome.partialPath); !kept) {
                outcome.partialPath.clear();
                outcome.status = Status::failure(outcome.status.reason() + "; " + kept.reason());
            }
        }
        return outcome;
    }
    if (Status committed = writer.commit(options.mayReplace); !committed) return failed(outcome, committed);
    return outcome;
}

AnalysisOutcome analyzeMovie(FrameSource& source, const MethodChoice& choice, const AnalysisOptions& options,
                             const FrameCallback& onFrame) {
    // The method lives only for this call, so a callback must not keep the reference to it that it
    // is given.
    const std::unique_ptr<FrameMethod> method = makeFrameMethod(choice, MethodUse::Analysis);
    return analyzeMovie(source, *method, options, onFrame);
}

}  // namespace meniskor
