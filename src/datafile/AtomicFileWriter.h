#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/Status.h"

namespace meniskor {

/// Writes a file so that it is either complete or not changed at all.
///
/// The text goes to a temporary file beside the target; commit() flushes it to disk and renames it over
/// the target only when every byte was written. Until then an existing file of the target's name stays
/// untouched; a writer that is destroyed or discarded without a commit removes its temporary file.
///
/// What is replaced: when the target is a symbolic link, the file it points to is written (the link
/// stays a link). A replaced file keeps its permission bits, owner and group; a new file gets the
/// permissions of a new file (0666 less the umask). A write-protected target (no write bit at all) is
/// never replaced. When the folder cannot be written, or the target belongs to another user (whose
/// ownership a new file could not keep), but the target itself can be written, the text is kept in
/// memory and written over the target in one go at the commit: the old contents stay until then, but
/// a failure in that last write can leave the file cut short (reported).
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    /// Prepares writing `targetPath` (a narrow path in the file system's bytes).
    Status open(const std::string& targetPath);
    /// Writes `text` in full. After a failure every further write is refused with the first failure.
    Status write(std::string_view text);
    /// Syncs the text and puts it in place of the target. With `mayReplace` false a target that exists
    /// by now (another program made it while this one wrote) is left as it is and the commit fails.
    /// On failure the target stays as it was and the temporary file is removed.
    Status commit(bool mayReplace = true);
    /// Puts the text written so far under another name instead of the target (which stays as it was),
    /// replacing a file of that name: for the rows of a run that did not complete.
    Status commitAs(const std::string& otherPath);
    /// Closes and removes the temporary file; the target stays as it was.
    void discard();

    bool isOpen() const { return fd_ >= 0 || inPlace_; }
    /// The first failure, or success.
    const Status& status() const { return status_; }
    /// The file that a commit writes: the target, with symbolic links followed.
    const std::string& resolvedTarget() const { return targetPath_; }
    /// The temporary file's descriptor (-1 when not open), for tests that make it fail.
    int nativeHandle() const { return fd_; }

private:
    Status fail(const std::string& action, int errorNumber);
    Status commitInPlace();
    Status finishTemporary(bool mayReplace);

    int fd_ = -1;
    bool inPlace_ = false;  // the folder cannot be written: the text is kept in buffer_
    std::string buffer_;
    bool replacing_ = false;  // the target existed at open(): keep its mode and owner
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    std::string targetPath_;
    std::string tempPath_;
    Status status_;
};

}  // namespace meniskor
