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
/// --half-width-end, --right-angle, --right-half-width, --base-row (default height / 2), --center-x,
/// --center-x-end, --bond, --capillary-length, --tilt, --local-tilt, --local-half-length,
/// --substrate dark|mirror, --reflection (no value; the same as --substrate mirror), --band,
/// --blocks/--steps none|left|right|both, --block-gap, --block-width, --block-height, --step-gap,
/// --step-height, --needle none|above|inside|holding, --needle-width, --needle-meet, --needle-depth,
/// --program cycle|sliding|FILE, --shift, --light-gradient, --blur, --noise, --noise-pattern, --fps,
/// --codec, --output (required), --truth, --help. Numbers use a decimal point in every locale.
/// @return success with `command` filled in, or a one-line message for an invalid command line, with
///         `command` untouched
Status parseDropVideoArgs(const std::vector<std::string>& args, DropVideoCommand& command);

/// Reads a program file of make-drop-video: one phase a line, "FRAMES ANGLE HALF-WIDTH" (both sides) or
/// "FRAMES LEFT-ANGLE RIGHT-ANGLE LEFT-HALF-WIDTH RIGHT-HALF-WIDTH", the values the phase ends on; blank
/// lines and everything after a '#' are left out. Numbers with a decimal point whatever the locale.
/// @return a failure naming the file and the line, with `phases` untouched
Status readProgramFile(const std::string& path, std::vector<synthetic::ProgramPhase>& phases);

/// The usage text of make-drop-video, several lines ending in a newline.
std::string dropVideoUsage();

}  // namespace meniskor::tools
