#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace meniskor {

/// π to the precision of a double. (The row scan keeps its own 8-digit value, kClassicPi, on purpose.)
constexpr double kPi = 3.14159265358979323846;
/// Radians per degree.
constexpr double kDegree = kPi / 180.0;

/// Degrees to radians.
constexpr double radians(double degrees) { return degrees * kDegree; }
/// Radians to degrees.
constexpr double degrees(double radians) { return radians / kDegree; }

/// The median of `values`: for an even count the upper of the two middle values (one of the values,
/// never an average); NaN for none.
inline double median(std::vector<double> values) {
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

}  // namespace meniskor
