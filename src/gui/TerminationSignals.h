// SIGTERM and SIGINT for a program with windows: a logout, "timeout" or Ctrl+C in the terminal asks the
// program to end instead of killing it, so it can ask about unsaved work and tidy up. The handler only
// counts (async-signal-safe); the run loop takes the count once per turn and does the work.
#pragma once

namespace zumbra {

// Catches both signals while it lives and restores the earlier handlers when it goes.
class TerminationSignals
{
public:
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // The signals caught since the last call; the number of the last one in `lastSignal`.
    static int take(int& lastSignal);
};

} // namespace zumbra
