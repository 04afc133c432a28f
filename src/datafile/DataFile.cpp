/*
 * Derives the names of contact-angle data files, parses their text into an AngleSeries and judges
 * whether an existing file fits the header of a run. Parsing goes line by line: header lines may
 * redefine the column layout, which then governs how the rows are split. Examining a file is
 * stricter and compares its beginning with the run's header byte for byte, then looks for the most
 * telling difference. Both ways read the file through readWholeFile(), and both share the first
 * line's fixed text and the header helpers. The functions keep no state between calls.
 */
#include "datafile/DataFile.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "core/Text.h"

namespace meniskor {

// The result ends in ".txt" on every path through here, which partialDataFilePathFor() relies on.
// "a/clip.avi" gives "a/clip.txt", or "a/clip.auto.txt" for Method::Automatic.
std::string dataFilePathFor(const std::string& videoPath, Method method) {
    const char* const extension = method == Method::Automatic ? ".auto.txt" : ".txt";
    // A folder of images: beside it, its whole name (a dot in it starts no extension).
    if (!videoPath.empty() && videoPath.back() == '/') {
        // Drops all trailing slashes: "runs/set.1//" gives "runs/set.1.txt". A path of nothing but
        // slashes finds no end and falls through to the code below.
        const size_t end = videoPath.find_last_not_of('/');
        if (end != std::string::npos) return videoPath.substr(0, end + 1) + extension;
    }
    const size_t slash = videoPath.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = videoPath.find_last_of('.');
    // The dot must lie behind the first character of the name. In "dir.v2/clip" it belongs to the
    // folder, and in ".clip" it begins the name, so both keep their full text and get the
    // extension appended.
    if (dot != std::string::npos && dot > nameStart) return videoPath.substr(0, dot) + extension;
    return videoPath + extension;
}

std::string partialDataFilePathFor(const std::string& videoPath, Method method) {
    const std::string data = dataFilePathFor(videoPath, method);
    // Takes off the four bytes of ".txt": "clip.auto.txt" becomes "clip.auto.partial.txt", so the
    // two methods keep separate partial files.
    return data.substr(0, data.size() - 4) + ".partial.txt";
}

namespace {

/// Whether `text` is well-formed UTF-8.
bool isUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the length of the sequence: 0xC3 >> 5 is 6, so two
        // bytes. A continuation byte (0x80 to 0xBF) in this place gives 0, which is refused.
        const int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // A sequence that would run past the end is refused before the loop below indexes its
        // bytes.
        if (length == 0 || i + length > text.size()) return false;
        for (int k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

}  // namespace

std::string headerVideoName(const std::string& videoPath) {
    const std::string name = fileNameOf(videoPath);
    // The name's bytes as the locale reads them; bytes that are neither that nor UTF-8 are taken as
    // Latin-1, so that the line is always UTF-8.
    std::string utf8 = localeToUtf8(name);
    // The fallback starts again from the name's own bytes, not from the failed conversion.
    if (!isUtf8(utf8)) {
        utf8.clear();
        for (const char c : name) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                utf8 += c;
            } else {
                // Latin-1 bytes from 0x80 up become two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3
                // and 0x80 | 0x29 = 0xA9.
                utf8 += static_cast<char>(0xC0 | (byte >> 6));
                utf8 += static_cast<char>(0x80 | (byte & 0x3F));
            }
        }
    }
    // A control character (a line feed above all) would break the header's line: it becomes U+FFFD.
    std::string line;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Testing single bytes works because the bytes of a multi-byte UTF-8 character are all
        // 0x80 or above, so none is mistaken for a control character. One replaced byte grows to
        // three.
        line += byte < 0x20 || byte == 0x7F ? std::string("\xEF\xBF\xBD") : std::string(1, c);
    }
    return line;
}

namespace {

// The blank at the end is part of the match; whatever follows it up to the line's end is the
// video's name.
constexpr std::string_view kFirstLine = "# contact angle data for file ";
// The blank after the comma tells a separator from a decimal comma: "12, 85,5, 84,9" splits into
// "12", "85,5" and "84,9".
constexpr std::string_view kFieldSeparator = ", ";

/// Splits `line` at ", " into at most `maxFields` fields; the last takes the rest of the line.
std::vector<std::string_view> splitFields(std::string_view line, size_t maxFields) {
    std::vector<std::string_view> fields;
    // Stops one short of `maxFields`, so that the last field keeps its separators: with 3, "1,
    // 85.5, 84.2, x" ends in the field "84.2, x". There is at least one field, even for an empty
    // line.
    while (fields.size() + 1 < maxFields) {
        const size_t at = line.find(kFieldSeparator);
        if (at == std::string_view::npos) break;
        fields.push_back(line.substr(0, at));
        line.remove_prefix(at + kFieldSeparator.size());
    }
    fields.push_back(line);
    return fields;
}

// Returns a view into the same text, so the result lives no longer than the text does. A text of
// blanks alone becomes empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

/// An angle as printf's "%f" writes it in any locale: "85.5", "85,5" (a decimal comma), "nan", "-nan",
/// "inf", "-inf".
std::optional<double> parseAngle(std::string_view text) {
    if (text == "nan" || text == "-nan") return std::numeric_limits<double>::quiet_NaN();
    if (text == "inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
    std::string number(text);
    const size_t comma = number.find(',');
    if (comma != std::string::npos) {
        // A second comma, or a dot beside the comma, is refused instead of being taken for a
        // thousands separator: "85,5" is read as 85.5, but "1.234,5" is no number.
        if (number.find_first_of(".,", comma + 1) != std::string::npos || number.find('.') != std::string::npos)
            return std::nullopt;
        number[comma] = '.';
    }
    return parseDecimal(number);
}

/// A contact line's phase as the automatic data file writes it.
std::optional<LinePhase> parsePhase(std::string_view text) {
    // Compares with linePhaseName() itself, so the accepted words follow that function without a
    // second list to maintain.
    for (LinePhase phase : {LinePhase::Unknown, LinePhase::Pinned, LinePhase::Advancing, LinePhase::Receding})
        if (text == linePhaseName(phase)) return phase;
    return std::nullopt;
}

/// Where the rows' fields are: the classic three, or what a "# columns = " line names.
struct Columns {
    // The number of fields in a row, including columns whose names are not known here. The
    // positions below count from 0, and an empty optional means that the file has no such column.
    size_t count = 3;
    size_t frame = 0, left = 1, right = 2;
    std::optional<size_t> ok, reason;  // reason, when named, is the last column
    std::optional<size_t> base, volume, leftPosition, rightPosition, leftPhase, rightPhase;
};

/// The comma-separated items of a header's list, without blanks around them.
std::vector<std::string_view> listItems(std::string_view list) {
    std::vector<std::string_view> items;
    for (;;) {
        const size_t comma = list.find(',');
        // Empty items are kept, so "a,,b" gives three. The units are matched to the columns by
        // position, and a dropped item would shift those after it.
        items.push_back(trimmed(list.substr(0, comma)));
        if (comma == std::string_view::npos) return items;
        list.remove_prefix(comma + 1);
    }
}

/// Parses the list of a "# columns = " line; returns the problem, or nothing when it is usable.
std::optional<std::string> parseColumns(std::string_view list, Columns& columns) {
    const std::vector<std::string_view> names = listItems(list);
    // The result is gathered here and copied to `columns` at the very end, so a refused line
    // leaves the layout as it was.
    Columns found;
    found.count = names.size();
    std::optional<size_t> frame, left, right;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = names[i];
        std::optional<size_t>* slot = name == "frame"            ? &frame
                                      : name == "left"           ? &left
                                      : name == "right"          ? &right
                                      : name == "ok"             ? &found.ok
                                      : name == "reason"         ? &found.reason
                                      : name == "base"           ? &found.base
                                      : name == "volume"         ? &found.volume
                                      : name == "left_position"  ? &found.leftPosition
                                      : name == "right_position" ? &found.rightPosition
                                      : name == "left_phase"     ? &found.leftPhase
                                      : name == "right_phase"    ? &found.rightPhase
                                                                 : nullptr;
        // An unknown name is passed over but keeps its place: in "frame, left, note, right" the
        // right angle is at position 3 and a row has 4 fields.
        if (!slot) continue;
        if (*slot) return "the column '" + std::string(name) + "' is named twice";
        *slot = i;
    }
    if (!frame || !left || !right) return std::string("the columns must include frame, left and right");
    // A reason may contain ", " itself. Only the last column can hold it, since splitFields()
    // gives the rest of the line to the last field.
    if (found.reason && *found.reason + 1 != found.count) return std::string("the column 'reason' must be the last");
    found.frame = *frame;
    found.left = *left;
    found.right = *right;
    columns = found;
    return std::nullopt;
}

}  // namespace

// Reads the text in one pass and stops at the first problem. The series is filled along the way,
// so after a failure it may hold the earlier rows and is to be used only when the returned status
// is a success.
Status parseDataFile(std::string_view text, const std::string& fileName, AngleSeries& series) {
    series = AngleSeries{};
    Columns columns;
    bool columnsNamed = false;
    std::vector<std::string_view> units;
    int lineNumber = 0;
    // Captures `lineNumber` by reference, so each message names the line being read at the time of
    // the failure.
    const auto failure = [&](const std::string& problem) {
        return Status::failure("Cannot read data file '" + fileName + "': line " + std::to_string(lineNumber) + ": " +
                               problem);
    };
    // Without this an empty text would skip the loop and come back as a success.
    if (text.empty()) return Status::failure("Cannot read data file '" + fileName + "': the file is empty");
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its line feed; then the whole rest is consumed, which ends the
        // loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (lineNumber == 1) {
            if (line.substr(0, kFirstLine.size()) != kFirstLine)
                return failure("this is not a contact-angle data file (its first line must begin with '" +
                               std::string(trimmed(kFirstLine)) + "')");
            series.videoName = std::string(line.substr(kFirstLine.size()));
            continue;
        }
        // Blank lines are skipped after being counted, so the line numbers in messages match what
        // an editor shows.
        if (line.empty()) continue;
        if (line.front() == '#') {
            const std::string_view header = trimmed(line.substr(1));
            const size_t equals = header.find('=');
            // A header line without "=" is a plain remark. Keys not listed below are ignored too,
            // so a file with additional settings still parses.
            if (equals == std::string_view::npos) continue;
            const std::string_view key = trimmed(header.substr(0, equals));
            const std::string_view value = trimmed(header.substr(equals + 1));
            if (key == "method") {
                series.method = std::string(value);
            } else if (key == "scale") {
                series.scale = std::string(value);
            } else if (key == "units") {
                // Kept aside until the end, because the columns line may come after this one. The
                // items are views into the caller's text, which outlives the loop.
                units = listItems(value);
            } else if (key == "columns") {
                // Rows already read were split by the earlier layout, so it cannot change after
                // them.
                if (!series.empty()) return failure("the columns are named after the first row");
                if (const auto problem = parseColumns(value, columns)) return failure(*problem);
                columnsNamed = true;
            }
            continue;
        }

        const std::vector<std::string_view> fields = splitFields(line, columns.count);
        // The reason may be left out altogether when it is empty.
        const size_t needed = columns.reason ? columns.count - 1 : columns.count;
        // Too many fields show up as a separator inside the last one: with three columns, "7,
        // 85.5, 84.2, 1" ends in "84.2, 1". With a reason column that is legitimate, and a row may
        // also be one field short.
        if (fields.size() < needed || (!columns.reason && fields.size() > columns.count) ||
            (!columns.reason && fields.back().find(kFieldSeparator) != std::string_view::npos)) {
            const std::string expected = columnsNamed
                                             ? std::to_string(columns.count) + " fields as the columns line says"
                                             : std::string("'frame, left angle, right angle'");
            return failure("expected " + expected + ", found '" + std::string(line) + "'");
        }
        // The range asked for, 0 to INT_MAX, matches the int that append() is given below.
        const auto frame = parseInteger(fields[columns.frame], 0, INT_MAX);
        if (!frame)
            return failure("the frame number '" + std::string(fields[columns.frame]) + "' is not a whole number");
        // Frame numbers must rise strictly, so a repeated frame is refused as well. Gaps are
        // allowed: 7 may follow 3.
        if (!series.empty() && *frame <= series.frames.back())
            return failure("frame " + std::to_string(*frame) + " follows frame " +
                           std::to_string(series.frames.back()));
        const auto left = parseAngle(fields[columns.left]);
        if (!left) return failure("the left angle '" + std::string(fields[columns.left]) + "' is not a number");
        const auto right = parseAngle(fields[columns.right]);
        if (!right) return failure("the right angle '" + std::string(fields[columns.right]) + "' is not a number");
        // The size and motion columns, where the file has them.
        const struct {
            const std::optional<size_t>& column;
            std::vector<double>& values;
            const char* what;
        } numbers[] = {{columns.base, series.base, "base"},
                       {columns.volume, series.volume, "volume"},
                       {columns.leftPosition, series.leftPosition, "left position"},
                       {columns.rightPosition, series.rightPosition, "right position"}};
        // A column that the file names gains one value per row here; one that it does not name is
        // passed over.
        for (const auto& n : numbers) {
            if (!n.column) continue;
            const auto value = parseAngle(fields[*n.column]);
            if (!value)
                return failure("the " + std::string(n.what) + " '" + std::string(fields[*n.column]) +
                               "' is not a number");
            n.values.push_back(*value);
        }
        const struct {
            const std::optional<size_t>& column;
            std::vector<LinePhase>& values;
        } phases[] = {{columns.leftPhase, series.leftPhase}, {columns.rightPhase, series.rightPhase}};
        for (const auto& p : phases) {
            if (!p.column) continue;
            const auto phase = parsePhase(fields[*p.column]);
            if (!phase)
                return failure("the phase '" + std::string(fields[*p.column]) +
                               "' is not advancing, receding, pinned or nan");
            p.values.push_back(*phase);
        }
        // Without an ok column the row is added by its angles alone, and a reason column, if there
        // is one, is not read.
        if (!columns.ok) {
            series.append(static_cast<int>(*frame), *left, *right);
            continue;
        }
        const std::string_view okText = fields[*columns.ok];
        if (okText != "0" && okText != "1") return failure("ok must be 1 or 0, not '" + std::string(okText) + "'");
        std::string reason;
        // When the row leaves the reason out, its position equals the number of fields, and
        // indexing there would read past the end.
        if (columns.reason && *columns.reason < fields.size()) reason = std::string(fields[*columns.reason]);
        series.append(static_cast<int>(*frame), *left, *right, okText == "1", std::move(reason));
    }
    // The units of the columns, when the header gives one for each.
    if (units.size() == columns.count) {
        // Units belong to columns by position, hence the demand for equal counts: with "frame,
        // left, right, base", the fourth unit is the one for lengths.
        if (columns.base) series.lengthUnit = std::string(units[*columns.base]);
        if (columns.volume) series.volumeUnit = std::string(units[*columns.volume]);
    }
    return Status();
}

Status checkDataFileBelongsTo(const AngleSeries& series, const std::string& dataPath, const std::string& videoPath) {
    // The path is put into the form that the header uses, with the same conversion and replaced
    // control characters; comparing the raw name would reject files with unusual names.
    const std::string videoName = headerVideoName(videoPath);
    if (series.videoName == videoName) return Status();
    return Status::failure("The data file '" + dataPath + "' is for the video '" + series.videoName + "', not '" +
                           videoName + "'");
}

namespace {

/// Reads the whole file into `text`; on failure returns the system's error number (ENOENT: no such
/// file), otherwise 0.
int readWholeFile(const std::string& path, std::string& text) {
    text.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return errno;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    // fread returns 0 at the end of the file and on an error alike, so ferror decides. errno is
    // taken before fclose can change it, and EIO fills in for a zero, because 0 means success to
    // the callers.
    const int readError = std::ferror(file) != 0 ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(file);
    return readError;
}

/// The lines of a header, without their line ends (LF or CR LF).
std::vector<std::string_view> headerLines(std::string_view text) {
    std::vector<std::string_view> lines;
    // Ends at the first line that does not begin with "#". Every line returned therefore has at
    // least that one character, which headerMethod() strips without checking.
    while (!text.empty() && text.front() == '#') {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

/// The method that a header's lines name: the value of "# method = X", "classic" when none names one.
std::string headerMethod(const std::vector<std::string_view>& lines) {
    // The first method line decides; later ones are not looked at.
    for (const std::string_view line : lines) {
        const std::string_view content = trimmed(line.substr(1));
        const size_t equals = content.find('=');
        if (equals != std::string_view::npos && trimmed(content.substr(0, equals)) == "method")
            return std::string(trimmed(content.substr(equals + 1)));
    }
    return methodName(Method::Classic);
}

}  // namespace

// Goes from the best match to the worst: the exact header with its rows, a header cut short, then
// no data file at all, another video, another method, and last other settings. The first that
// applies is reported, so a different video is not described as a mere difference in settings.
DataFileContents examineDataFile(const std::string& path, const std::string& header) {
    DataFileContents contents;
    std::string text;
    if (const int error = readWholeFile(path, text); error != 0) {
        // A missing file is no problem here: the contents go back as they were constructed. Other
        // errors make the file unrecognised, with the system's reason.
        if (error != ENOENT) {
            contents.kind = DataFileContents::Kind::Unrecognised;
            contents.detail = std::string("cannot be read: ") + std::strerror(error);
        }
        return contents;
    }
    // The header of the run, not followed by more header lines (another run's header may begin alike).
    if (text.compare(0, header.size(), header) == 0 && (text.size() == header.size() || text[header.size()] != '#')) {
        contents.kind = DataFileContents::Kind::Rows;
        // Rows must be numbered 1, 2, 3 and so on without gaps. Counting ends at the first line
        // that breaks this, so `rows` covers just the whole lines before it. The angles themselves
        // are not examined.
        for (size_t line = header.size(); line < text.size();) {
            const size_t end = text.find('\n', line);
            const std::string prefix = std::to_string(contents.rows + 1) + ", ";
            // After 9 rows the next line must begin with "10, ". It counts as cut when its line
            // feed is missing, when the number differs, or when nothing follows the prefix, as in
            // "10, " alone. The missing line feed is tested first, because the last test computes
            // with `end`.
            if (end == std::string::npos || text.compare(line, prefix.size(), prefix) != 0 ||
                end - line <= prefix.size()) {
                contents.cut = true;
                break;
            }
            ++contents.rows;
            line = end + 1;
        }
        return contents;
    }
    // A text longer than the header cannot match here. An empty file does match, and is not marked
    // as cut.
    if (header.compare(0, text.size(), text) == 0) {  // cut short within the header (or empty)
        contents.kind = DataFileContents::Kind::Rows;
        contents.cut = !text.empty();
        return contents;
    }

    // The byte comparison has failed, so the headers are now compared as lines, with carriage
    // returns removed.
    const std::vector<std::string_view> found = headerLines(text), expected = headerLines(header);
    if (found.empty() || found.front().substr(0, kFirstLine.size()) != kFirstLine) {
        contents.kind = DataFileContents::Kind::Unrecognised;
        contents.detail = "is not a contact-angle data file";
        return contents;
    }
    // Both first lines share the fixed beginning, so a difference between them lies in the video's
    // name.
    if (expected.empty() || found.front() != expected.front()) {
        contents.kind = DataFileContents::Kind::OtherVideo;
        contents.detail = std::string(found.front().substr(kFirstLine.size()));
        return contents;
    }
    // Looked at before the other lines, so that a different method is named as such even when an
    // earlier line differs too.
    if (const std::string method = headerMethod(found); method != headerMethod(expected)) {
        contents.kind = DataFileContents::Kind::OtherMethod;
        contents.detail = method;
        return contents;
    }
    contents.kind = DataFileContents::Kind::OtherSettings;
    // Needs no bound: it ends at the first difference, or when both lists run out together.
    for (size_t i = 0;; ++i) {
        // All lines are equal, which leaves the line ends that headerLines() took off as the
        // difference.
        if (i == found.size() && i == expected.size()) {  // the same lines, ended otherwise
            contents.detail = "its lines end in a carriage return and a line feed";
            break;
        }
        // One list is a beginning of the other. With 3 lines found and 4 expected, `i` is 3 and
        // the detail quotes the fourth expected line as lacking.
        if (i == found.size() || i == expected.size()) {
            contents.detail = i == found.size() ? "it lacks '" + std::string(expected[i]) + "'"
                                                : "'" + std::string(found[i]) + "', which this run does not write";
            break;
        }
        if (found[i] != expected[i]) {
            contents.detail = "'" + std::string(found[i]) + "', this run '" + std::string(expected[i]) + "'";
            break;
        }
    }
    return contents;
}

// Here a missing file is a failure like any other, unlike in examineDataFile(). The text may go at
// the end of this call because the parser copies the names, units and reasons it keeps into
// strings of their own.
Status readDataFile(const std::string& path, AngleSeries& series) {
    std::string text;
    if (const int error = readWholeFile(path, text); error != 0)
        return Status::failure("Cannot read data file '" + path + "': " + std::strerror(error));
    return parseDataFile(text, path, series);
}

}  // namespace meniskor
