#pragma once

#include <string>
#include <string_view>

#include "core/FrameMethod.h"
#include "core/Status.h"
#include "datafile/AngleSeries.h"

namespace meniskor {

/// The data file's path for a video measured by `method`: the video's path with its last extension
/// replaced by "txt" for the classic method ("drop.avi" -> "drop.txt") and by "auto.txt" for the
/// automatic one ("drop.auto.txt"), or that appended when its name has none. A leading dot of a name
/// (".hidden") is no extension. A path that ends in '/' names a folder of images (inputPathFor): its data
/// file lies beside it, the folder's whole name and the method's ending ("/v/run.5/" gives
/// "/v/run.5.txt", "/v/run.5.auto.txt"). Both programs name their data files with this function alone, so
/// the two methods' files of one video lie side by side and never replace each other.
std::string dataFilePathFor(const std::string& videoPath, Method method);

/// Where the rows of an analysis that could not complete are kept: the data file's path with
/// ".partial" before its ".txt" ("drop.partial.txt", "drop.auto.partial.txt"), so that they never
/// replace a data file.
std::string partialDataFilePathFor(const std::string& videoPath, Method method);

/// What an existing data file holds, compared with the header that a run would write into it.
struct DataFileContents {
    enum class Kind {
        /// No file of that name.
        Missing,
        /// Exactly the header of the run (or a part of it, cut short), then `rows` rows numbered 1 to
        /// `rows`, each a whole line; `cut` when anything else follows them (a line cut short, a row out
        /// of order).
        Rows,
        /// A data file whose first line names another video (`detail`: that name).
        OtherVideo,
        /// A data file of the other method (`detail`: its name, "classic" or "auto").
        OtherMethod,
        /// A data file of this video and method written with other settings (`detail`: the first header
        /// line that differs, "'# thresh = 90', this run '# thresh = 110'").
        OtherSettings,
        /// Not a data file of this program, or one that cannot be read (`detail`: why, as the end of a
        /// sentence on the file: "is not a contact-angle data file", "cannot be read: Permission denied").
        Unrecognised,
    };
    Kind kind = Kind::Missing;
    int rows = 0;      ///< Rows: the rows 1 to `rows` that are there
    bool cut = false;  ///< Rows: more follows the last whole row
    std::string detail;
};

/// Reads the file at `path` (any size a data file has) and tells what it holds compared with `header`,
/// the header that a run would write (DataFileContents). A data file that this program writes holds the
/// header and a row for every frame by construction; this tells a copy cut short (at a line boundary or
/// in a line), another method's or another run's file, and a file that is none.
DataFileContents examineDataFile(const std::string& path, const std::string& header);

/// The video's name as the data file's first line gives it: the file name of `videoPath` (without the
/// folder), converted from the process locale's encoding to UTF-8 (bytes that are valid in neither the
/// locale nor UTF-8 are read as Latin-1), every control character (a line feed above all) replaced by
/// U+FFFD, so that the line is always one line of UTF-8.
std::string headerVideoName(const std::string& videoPath);

/// Reads a data file (a narrow path in the file system's bytes) into `series`, replacing what it held;
/// framesPerSecond is left 0 (the file does not hold it). See parseDataFile for what is read.
/// @return a failure naming the file and, for its content, the line ("Cannot read data file 'd.txt':
///         line 7: the left angle 'x' is not a number"); `series` is then unspecified
Status readDataFile(const std::string& path, AngleSeries& series);

/// Parses the text of a data file into `series`, replacing what it held. Two forms are read:
///  - the classic file that Analyze Movie and meniskor-analyze write: "# contact angle data for file
///    NAME", further "#" lines, then rows "N, L, R" in the writer's locale (a decimal comma in a German
///    locale: the fields are separated by a comma and a blank, a decimal comma has no blank after it);
///  - the automatic method's file: the same first line, "# method = auto" and other "#" lines, and
///    "# columns = frame, left, right, ok, ..., reason" naming the fields of the rows that follow; "ok"
///    (1 or 0) gives the judgement and "reason", the last column, free text that may hold commas.
/// An angle written as "nan" (also "-nan", "inf", "-inf") is read as that value: a gap. Blank lines and
/// "#" lines other than these are skipped; frame numbers must increase from row to row. The reading
/// does not depend on the process locale.
/// @param fileName  names the file in failures
Status parseDataFile(std::string_view text, const std::string& fileName, AngleSeries& series);

/// Whether a data file read into `series` belongs to the video at `videoPath`: its first line names the
/// video's file name (headerVideoName).
/// @return a failure naming both ("The data file '/v/a.txt' is for the video 'b.avi', not 'a.avi'")
Status checkDataFileBelongsTo(const AngleSeries& series, const std::string& dataPath, const std::string& videoPath);

}  // namespace meniskor
