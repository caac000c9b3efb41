#pragma once

#include <signal.h>

#include <string>

namespace pixpower {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP that remove the names below, once;
// the program calls it where it starts. Each handler removes them, puts back the action
// that was there before and raises the signal again, so that what was there (the default
// end, a handler of the caller's) still follows; a signal the process ignores stays ignored.
void installRemovalOnSignal();

// Keeps the name of a temporary file (or folder) for the time it exists, so that SIGINT,
// SIGTERM or SIGHUP remove it before the process ends as the signal would end it. The
// owner removes it itself on every other path.
class RemovalOnSignal {
public:
    RemovalOnSignal(const std::string& name, bool folder);
    ~RemovalOnSignal();
    RemovalOnSignal(const RemovalOnSignal&) = delete;
    RemovalOnSignal& operator=(const RemovalOnSignal&) = delete;

private:
    int slot_;
};

// Holds SIGINT, SIGTERM and SIGHUP back on this thread for its lifetime, so that a file
// and its RemovalOnSignal come into being together: a signal between the two would leave
// the file. A held signal is delivered when this ends. Threads started meanwhile keep them
// held for good (the estimate pool's, the decoder's), so that only the program's own
// threads take them, and never between a file and its RemovalOnSignal.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

}  // namespace pixpower
