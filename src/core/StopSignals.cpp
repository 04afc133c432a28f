#include "core/StopSignals.h"

#include <signal.h>

#include <csignal>

namespace meniskor {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

/// The signal caught, 0 while none was.
volatile std::sig_atomic_t caught = 0;

/// The dispositions before the object that replaced them.
struct sigaction previous[sizeof kStopSignals / sizeof kStopSignals[0]];

extern "C" void onStopSignal(int signal) { caught = signal; }

}  // namespace

StopSignals::StopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESETHAND;  // a second signal takes the default action: the program ends at once
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i) {
        sigaction(kStopSignals[i], &action, &previous[i]);
        // SIGHUP ignored from the start (nohup) stays ignored. SIGINT is caught even when ignored: a shell
        // without job control starts its background commands so, and `kill -INT` is still meant.
        if (kStopSignals[i] == SIGHUP && previous[i].sa_handler == SIG_IGN)
            sigaction(kStopSignals[i], &previous[i], nullptr);
    }
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i)
        sigaction(kStopSignals[i], &previous[i], nullptr);
}

int caughtStopSignal() { return caught; }

}  // namespace meniskor
