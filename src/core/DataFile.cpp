/*
 * Names, writes as text and checks the file of contact angles that belongs to a video. A caller
 * passes the result of headerVideoName to formatDataHeader, then appends one formatDataRow per
 * frame, counting from 1. isCompleteDataFile later compares a file with such a header byte for
 * byte, so the header must be built the same way both times. No state is kept between calls, but
 * the decimal separator in the rows follows the process locale.
 */
#include "core/DataFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/Text.h"

namespace meniskor {

std::string formatDataHeader(const std::string& videoName, const ClassicSettings& s) {
    char numbers[160];
    // The fixed text takes 61 characters and four 32-bit numbers at most 44, so 160 bytes hold it;
    // the name is joined outside the buffer and may have any length.
    std::snprintf(numbers, sizeof numbers, "# thresh = %i\n# baseleft = %i\n# baseright = %i\n# numoffitpoints = %i\n",
                  s.threshold, s.baseLeft, s.baseRight, s.fitRows);
    return "# contact angle data for file " + videoName + "\n" + numbers;
}

std::string formatDataRow(int frameNumber, double leftAngle, double rightAngle) {
    // "%f" of the largest double has 309 digits before the point.
    char row[720];
    std::snprintf(row, sizeof row, "%i, %f, %f\n", frameNumber, leftAngle, rightAngle);
    return row;
}

std::string dataFilePathFor(const std::string& videoPath) {
    const size_t slash = videoPath.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = videoPath.find_last_of('.');
    // In "/v.d/movie" the last dot (2) lies before the name (5), and in "/v/.hidden" it starts the
    // name (3 and 3), so both get ".txt" appended.
    if (dot != std::string::npos && dot > nameStart) return videoPath.substr(0, dot) + ".txt";
    return videoPath + ".txt";
}

std::string partialDataFilePathFor(const std::string& videoPath) {
    const std::string data = dataFilePathFor(videoPath);
    // The 4 characters cut off are the ".txt" that dataFilePathFor puts at the end of every
    // result.
    return data.substr(0, data.size() - 4) + ".partial.txt";
}

bool isCompleteDataFile(const std::string& path, const std::string& header) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    // The size test comes before back(), which must not be called on an empty string. The final
    // line feed also guarantees that the find below succeeds for each row.
    if (text.compare(0, header.size(), header) != 0 || text.size() == header.size() || text.back() != '\n')
        return false;
    int expected = 1;
    for (size_t line = header.size(); line < text.size(); ++expected) {
        const size_t end = text.find('\n', line);
        const std::string prefix = std::to_string(expected) + ", ";
        // Only the number and the presence of something after it are checked, so "nan" and decimal
        // commas pass, while "1, " fails with 3 <= 3.
        if (text.compare(line, prefix.size(), prefix) != 0 || end - line <= prefix.size()) return false;
        line = end + 1;
    }
    return true;
}

namespace {

/// Whether `text` is well-formed UTF-8.
bool isUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // Stops a sequence cut off at the end of the text before the loop below reads past it.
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
    if (!isUtf8(utf8)) {
        utf8.clear();
        for (const char c : name) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                utf8 += c;
            } else {
                // Two bytes carry the 8 bits: 0xF6 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x36 = 0xB6.
                utf8 += static_cast<char>(0xC0 | (byte >> 6));
                utf8 += static_cast<char>(0x80 | (byte & 0x3F));
            }
        }
    }
    // A control character (a line feed above all) would break the header's line: it becomes U+FFFD.
    std::string line;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Testing single bytes cannot damage a longer character, since all bytes of a multi-byte
        // UTF-8 sequence are 0x80 or above.
        line += byte < 0x20 || byte == 0x7F ? std::string("\xEF\xBF\xBD") : std::string(1, c);
    }
    return line;
}

}  // namespace meniskor
