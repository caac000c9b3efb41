#pragma once

#include <signal.h>

#include <string>

namespace pixpower {

// Keeps the name of a temporary file (or folder) for the time it exists, so that SIGINT,
// SIGTERM or SIGHUP remove it before the process ends as the signal would end it. The
// owner removes it itself on every other path; a signal the process ignores stays ignored.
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
// the file. A held signal is delivered when this ends.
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
