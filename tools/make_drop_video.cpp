// make-drop-video: writes a video of a synthetic sessile drop with a known, linearly changing contact
// angle, and optionally a text file with the true angle of every frame. Run with --help for the options.
// Exit status: 0 success (silent), 1 the files could not be written, 2 invalid command line.

#include <iostream>
#include <string>
#include <vector>

#include "synthetic/SyntheticDrop.h"

int main(int argc, char** argv) {
    using namespace meniskor::synthetic;
    const std::vector<std::string> args(argv + 1, argv + argc);
    DropVideo video;
    std::string error;
    switch (parseDropVideoArgs(args, &video, &error)) {
        case ParseOutcome::Help: std::cout << dropVideoUsage(); return 0;
        case ParseOutcome::Error:
            std::cerr << "make-drop-video: " << error << "\nTry 'make-drop-video --help'.\n";
            return 2;
        case ParseOutcome::Run: break;
    }
    if (!writeDropVideo(video, &error)) {
        std::cerr << "make-drop-video: " << error << '\n';
        return 1;
    }
    return 0;
}
