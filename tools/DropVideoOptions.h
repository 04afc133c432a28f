#pragma once

#include <string>
#include <vector>

#include "core/Status.h"
#include "synthetic/SyntheticDrop.h"

/// The command line of make-drop-video: its options, their defaults and its usage text.
namespace meniskor::tools {

/// What a make-drop-video command line asks for.
struct DropVideoCommand {
    /// --help was given: print dropVideoUsage() and stop successfully; `video` is then the default.
    bool help = false;
    /// The video to write (path set, every field checked by checkDropVideo).
    synthetic::DropVideo video;
};

/// Parses the make-drop-video command line (without the program name). Options take their value as the
/// next argument or after "=": --width, --height, --frames, --angle, --angle-end, --half-width,
/// --half-width-end, --base-row (default height / 2), --center-x, --center-x-end, --bond, --tilt,
/// --substrate dark|mirror, --reflection (no value; the same as --substrate mirror),
/// --needle none|above|inside, --needle-width, --light-gradient, --blur, --noise, --noise-pattern, --fps,
/// --codec, --output (required), --truth, --help. Numbers use a decimal point in every locale.
/// @return success with `command` filled in, or a one-line message for an invalid command line, with
///         `command` untouched
Status parseDropVideoArgs(const std::vector<std::string>& args, DropVideoCommand& command);

/// The usage text of make-drop-video, several lines ending in a newline.
std::string dropVideoUsage();

}  // namespace meniskor::tools
