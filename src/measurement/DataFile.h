#pragma once

#include <string>

namespace meniskor {

/// The settings that head a contact-angle data file.
struct DataFileHeader {
    std::string videoName;  ///< the video's file name with extension, without folder, UTF-8
    int threshold = 0;      ///< grey-level threshold, 0 to 255
    int baseLeft = 0;       ///< base row at the drop's left end
    int baseRight = 0;      ///< base row at the drop's right end
    int fitRows = 0;        ///< number of rows fitted per side
};

/// The five header lines of the data file, each ending in a line feed.
std::string formatDataHeader(const DataFileHeader& header);

/// One data row: "%i, %f, %f\n" with the 1-based frame number and the left and right contact angles
/// in degrees, in the process locale (the decimal separator follows LC_NUMERIC). An angle that could
/// not be measured (NaN) is written as printf writes it: "nan".
std::string formatDataRow(int frameNumber, double leftAngle, double rightAngle);

/// The data file's path for a video: the video's path with its last extension replaced by "txt", or
/// ".txt" appended when its name has none. A leading dot of a name (".hidden") is no extension.
std::string dataFilePathFor(const std::string& videoPath);

/// Writes a file so that it is either complete or not there at all.
///
/// The lines go to a temporary file beside the target; commit() flushes it to disk and renames it over
/// the target only when every line was written in full. Until then an existing file of the target's
/// name is left untouched; a writer that is destroyed or discarded without a commit removes its
/// temporary file. Errors carry the system's message and the file's name.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    /// Creates the temporary file for `targetPath` (permissions as for a new file under the umask).
    /// @return false, with error() set, when it cannot be created
    bool open(const std::string& targetPath);
    /// Writes `text` in full with one write call as far as the system allows. After a failure every
    /// further write is refused and commit() fails.
    bool write(const std::string& text);
    /// Syncs, closes and renames the temporary file over the target.
    /// @return false, with error() set and the target untouched, when anything failed before or now
    bool commit();
    /// Closes and removes the temporary file; the target stays as it was.
    void discard();

    bool isOpen() const { return fd_ >= 0; }
    bool failed() const { return failed_; }
    /// The first error, e.g. "Cannot write to file '/x/drop.txt': No space left on device".
    const std::string& error() const { return error_; }
    /// The temporary file's descriptor (-1 when not open), for tests that make it fail.
    int nativeHandle() const { return fd_; }

private:
    void fail(const std::string& action, int errorNumber);

    int fd_ = -1;
    bool failed_ = false;
    std::string targetPath_;
    std::string tempPath_;
    std::string error_;
};

}  // namespace meniskor

namespace meniskor {

/// Converts text in the process locale's multibyte encoding to UTF-8; text that does not convert is
/// returned unchanged.
std::string localeToUtf8(const std::string& text);

}  // namespace meniskor
