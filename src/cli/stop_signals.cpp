#include "cli/stop_signals.h"

#include <csignal>

#include <atomic>

namespace zr80::cli {
namespace {

// A signal handler can reach nothing but static storage: these two counters
// are the only state of the program that lives there.
std::atomic<int> received{0};
std::atomic<int> lastSignal{0};

static_assert(std::atomic<int>::is_always_lock_free, "the handler must not take a lock");

extern "C" void countSignal(int number) {
    lastSignal.store(number);
    received.fetch_add(1);
}

}  // namespace

StopSignals::StopSignals() {
    received.store(0);
    lastSignal.store(0);
    struct sigaction action {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(SIGINT, &action, &previousInt_);
    ::sigaction(SIGTERM, &action, &previousTerm_);
}

StopSignals::~StopSignals() {
    ::sigaction(SIGINT, &previousInt_, nullptr);
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
}

int StopSignals::count() const {
    return received.load();
}

int StopSignals::signal() const {
    return lastSignal.load();
}

int StopSignals::exitCode() const {
    return count() > 0 ? 128 + signal() : 0;
}

const char* StopSignals::name() const {
    return signal() == SIGTERM ? "SIGTERM" : "SIGINT";
}

}  // namespace zr80::cli
