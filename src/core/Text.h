#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace meniskor {

/// Converts text in the process locale's multibyte encoding to UTF-8; text that does not convert is
/// returned unchanged.
std::string localeToUtf8(const std::string& text);

/// The last component of a path (after the last '/'); the whole path when it has no '/'. Slashes that
/// end the path are not part of it: a folder written "/data/drops/" is named "drops".
std::string fileNameOf(const std::string& path);

/// Parses a whole decimal number: an optional '-' and digits, nothing before or after (no blanks, no
/// '+', no exponent). Every command line of the project parses its numbers with these two functions.
/// @return the number, or nothing when the text is not one or lies outside [minimum, maximum]
std::optional<long long> parseInteger(std::string_view text, long long minimum, long long maximum);

/// Parses a finite decimal number with a decimal point whatever the locale ("1.5", "-2", "3e2"),
/// nothing before or after.
std::optional<double> parseDecimal(std::string_view text);

/// Writes a number with `decimals` digits after a decimal point, whatever the locale ("85.123456",
/// "-0.50"); NaN as "nan", infinities as "inf" and "-inf". `decimals` 0 to 17 (0 gives no point).
std::string formatDecimal(double value, int decimals);

/// The text of an angle label in the views: "%.2f" in the process locale (two decimals, no unit), the same
/// for both methods ("92.10", "92,10" in a German locale).
std::string angleLabel(double angleDegrees);

}  // namespace meniskor
