#include "tools/pixpower/base/removal_on_signal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "tools/pixpower/base/failure.h"

namespace pixpower {
namespace {

// A handler may only read what was whole before it was marked in use, and call only
// async-signal-safe functions: fixed buffers, atomics, unlink and rmdir.
constexpr int kSlots = 8;
struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 in use
    bool folder = false;
    char name[PATH_MAX];
};
Slot slots[kSlots];

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct sigaction before[NSIG];  // what each signal did before; written once, before any handler runs

void removeAndRaise(int signal) {
    for (Slot& slot : slots) {
        if (slot.state.load() != 2) continue;
        if (slot.folder) rmdir(slot.name);
        else unlink(slot.name);
    }
    sigaction(signal, &before[signal], nullptr);
    raise(signal);
}

}  // namespace

void installRemovalOnSignal() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    for (int signal : kSignals) {
        if (sigaction(signal, nullptr, &before[signal]) != 0 || before[signal].sa_handler == SIG_IGN) continue;
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_handler = removeAndRaise;
        sigemptyset(&action.sa_mask);
        for (int other : kSignals) sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

RemovalOnSignal::RemovalOnSignal(const std::string& name, bool folder) : slot_(-1) {
    if (name.size() >= PATH_MAX) throw Failure(name, strerror(ENAMETOOLONG));
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (!slots[i].state.compare_exchange_strong(expected, 1)) continue;
        slots[i].folder = folder;
        memcpy(slots[i].name, name.c_str(), name.size() + 1);
        slots[i].state.store(2);
        slot_ = i;
        return;
    }
    throw Failure(name, "too many outputs written at once");
}

RemovalOnSignal::~RemovalOnSignal() {
    if (slot_ >= 0) slots[slot_].state.store(0);
}

SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kSignals) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace pixpower
