/*
 * Turns measurement settings and angles into the lines of a text data file, returned as strings.
 */
#include "classic/ClassicDataFile.h"

#include <cstdio>

namespace meniskor {

std::string formatDataHeader(const std::string& videoName, const ClassicSettings& s) {
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "# thresh = %i\n# baseleft = %i\n# baseright = %i\n# numoffitpoints = %i\n",
                  s.threshold, s.baseLeft, s.baseRight, s.fitRows);
    // Joined on instead of passed through the format, so the name may have any length and a "%" in
    // it stays literal.
    return "# contact angle data for file " + videoName + "\n" + numbers;
}

std::string formatDataRow(int frameNumber, double leftAngle, double rightAngle) {
    // "%f" of the largest double has 309 digits before the point.
    char row[720];
    std::snprintf(row, sizeof row, "%i, %f, %f\n", frameNumber, leftAngle, rightAngle);
    return row;
}

}  // namespace meniskor
