/*
 * Turns locale text into UTF-8, cuts names out of paths, and converts numbers to and from text.
 * The functions share no state of their own and do not call one another. parseInteger,
 * parseDecimal and formatDecimal use from_chars and to_chars, which ignore the locale, while
 * localeToUtf8 and angleLabel follow the process locale set at the time of the call. Input that
 * cannot be handled comes back as a value: the text unchanged, nullopt or "nan".
 */
#include "core/Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwchar>

namespace meniskor {

std::string localeToUtf8(const std::string& text) {
    std::mbstate_t state{};
    const char* source = text.c_str();
    // With a null destination this only counts the wide characters, without the terminator.
    // Reading stops at the first NUL in the text.
    const size_t length = std::mbsrtowcs(nullptr, &source, 0, &state);
    if (length == static_cast<size_t>(-1)) return text;
    std::wstring wide(length, L'\0');
    // The writing pass has to start again from the first byte and the initial shift state.
    source = text.c_str();
    state = std::mbstate_t{};
    std::mbsrtowcs(wide.data(), &source, length, &state);
    std::string utf8;
    for (const wchar_t wc : wide) {
        // The wide character's value is taken as the code point: 0xF6 becomes 0xC0 | 3 = 0xC3,
        // then 0x80 | 0x36 = 0xB6.
        const auto c = static_cast<unsigned long>(wc);
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

std::string fileNameOf(const std::string& path) {
    // A folder's path may end in '/': its name is the component before.
    size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') --end;
    // Nothing but slashes, or no text: without this return, end - 1 below would wrap around.
    if (end == 0) return std::string();
    // Searching from end - 1 passes over the closing slashes: "/a/b.1//" has end 6 and slash 2,
    // which gives "b.1".
    const size_t slash = path.find_last_of('/', end - 1);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end - start);
}

std::optional<long long> parseInteger(std::string_view text, long long minimum, long long maximum) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars also succeeds on a mere prefix ("12" of "12.0"), so ptr must have reached the
    // end.
    if (text.empty() || ec != std::errc() || ptr != end || value < minimum || value > maximum) return std::nullopt;
    return value;
}

std::optional<double> parseDecimal(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars accepts "inf" and "nan" as numbers, hence the isfinite test.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string formatDecimal(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // "%f" of the largest double has 309 digits before the point.
    char text[340];
    // to_chars writes no terminator, so the string is built from the range. A sign, 309 digits,
    // the point and 17 decimals take 328 characters.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(text, end) : std::string("nan");
}

std::string angleLabel(double angleDegrees) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", angleDegrees);
    return text;
}

}  // namespace meniskor
