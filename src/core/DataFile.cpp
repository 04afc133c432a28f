#include "core/DataFile.h"

#include <cstdio>

#include "core/Text.h"

namespace meniskor {

std::string formatDataHeader(const std::string& videoName, const ClassicSettings& s) {
    char numbers[160];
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
    if (dot != std::string::npos && dot > nameStart) return videoPath.substr(0, dot) + ".txt";
    return videoPath + ".txt";
}

std::string headerVideoName(const std::string& videoPath) { return localeToUtf8(fileNameOf(videoPath)); }

}  // namespace meniskor
