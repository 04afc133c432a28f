/*
 * Raises real signals in child processes and judges each child by how it ends, with exit code 0 or
 * killed by the signal itself.
 */
#include "core/StopSignals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

namespace {

using meniskor::caughtStopSignal;
using meniskor::StopSignals;

// Each case runs in a child process of its own (a death test): signals and the caught one are the
// process's.

TEST(StopSignalsDeathTest, TheFirstSignalIsRecordedAndTheProgramGoesOn) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                const int before = caughtStopSignal();
                {
                    StopSignals stop;
                    std::raise(signal);
                }
                _exit(before == 0 && caughtStopSignal() == signal ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << signal;
    }
}

// The child reaches _exit(0) only if it survives the second SIGTERM, and the test then fails. The
// first one is merely recorded, and delivering it puts the default action back.
TEST(StopSignalsDeathTest, ASecondSignalEndsTheProgramAtOnce) {
    EXPECT_EXIT(
        {
            StopSignals stop;
            std::raise(SIGTERM);
            std::raise(SIGTERM);
            _exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

// The inner braces destroy the object before the signal is raised, so its destructor must have
// restored the default action.
TEST(StopSignalsDeathTest, OutsideTheObjectsLifeASignalDoesWhatItDidBefore) {
    EXPECT_EXIT(
        {
            { StopSignals stop; }
            std::raise(SIGINT);
            _exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

// SIGHUP is raised first, while the recorded signal is still 0: after SIGINT, a hangup wrongly
// caught would be overwritten and go unseen.
TEST(StopSignalsDeathTest, AHangupIgnoredBeforeStaysIgnoredAnInterruptIsCaughtAllTheSame) {
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);  // nohup
            std::signal(SIGINT, SIG_IGN);  // a background command of a shell without job control
            StopSignals stop;
            std::raise(SIGHUP);
            const bool hangupIgnored = caughtStopSignal() == 0;
            std::raise(SIGINT);
            _exit(hangupIgnored && caughtStopSignal() == SIGINT ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
