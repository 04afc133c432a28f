// make-drop-video: writes a video of a synthetic sessile drop with a known, linearly changing contact
// angle, and optionally a text file with the true angle of every frame. Run with --help for the options.
// Exit status: 0 success (silent), 1 the files could not be written, 2 invalid command line.

#include <iostream>
#include <string>
#include <vector>

#include "synthetic/SyntheticDrop.h"
#include "tools/DropVideoOptions.h"

int main(int argc, char** argv) {
    using namespace meniskor;
    const std::vector<std::string> args(argv + 1, argv + argc);
    tools::DropVideoCommand command;
    if (const Status parsed = tools::parseDropVideoArgs(args, command); !parsed) {
        std::cerr << "make-drop-video: " << parsed.reason() << "\nTry 'make-drop-video --help'.\n";
        return 2;
    }
    if (command.help) {
        std::cout << tools::dropVideoUsage();
        return 0;
    }
    if (const Status written = synthetic::writeDropVideo(command.video); !written) {
        std::cerr << "make-drop-video: " << written.reason() << '\n';
        return 1;
    }
    return 0;
}
