#pragma once

namespace meniskor {

/// Turns SIGINT (Ctrl-C), SIGTERM and SIGHUP (the terminal closed) into a request to stop while the
/// object lives: the first such signal is only recorded (caughtStopSignal()), so that a running
/// analysis can end after its current frame, discard its unfinished data file and leave an earlier one
/// as it was; a second one ends the program at once, as the signal's default action does. The
/// dispositions that the three signals had before are restored when the object goes away, so that
/// outside the object's life a signal does what it did before. SIGHUP ignored when the object is made
/// (nohup) stays ignored; SIGINT and SIGTERM are caught whatever their disposition was (a shell without
/// job control starts its background commands with SIGINT ignored).
///
/// One object at a time, made and destroyed on one thread; the signal handler only stores the signal.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
};

/// The signal that asked the program to stop while a StopSignals object lived (SIGINT, SIGTERM or
/// SIGHUP); 0 while none has. It stays set after the object is gone.
int caughtStopSignal();

/// The exit status of a program stopped by `signal`, as a shell gives one that a signal ended: 128 plus
/// the signal's number (130 after SIGINT, 143 after SIGTERM, 129 after SIGHUP).
inline int exitStatusAfter(int signal) { return 128 + signal; }

}  // namespace meniskor
