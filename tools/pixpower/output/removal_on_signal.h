#pragma once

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

}  // namespace pixpower
