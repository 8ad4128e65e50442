#include "cli/stop_signals.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <csignal>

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

#ifdef _WIN32
// Runs in a thread of its own that Windows starts for the event.
BOOL WINAPI countControlEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            countSignal(SIGINT);
            return TRUE;
        case CTRL_BREAK_EVENT:
            countSignal(SIGTERM);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            countSignal(SIGTERM);
            // Windows ends the program when this returns (and anyway after
            // about five seconds): wait here while the program stops; its
            // end ends this thread too.
            ::Sleep(4500);
            return TRUE;
        default:
            return FALSE;
    }
}
#endif

}  // namespace

StopSignals::StopSignals() {
    received.store(0);
    lastSignal.store(0);
#ifdef _WIN32
    ::SetConsoleCtrlHandler(countControlEvent, TRUE);
}

StopSignals::~StopSignals() {
    ::SetConsoleCtrlHandler(countControlEvent, FALSE);
}

bool StopSignals::takeConsoleEvent(unsigned long event) {
    return countControlEvent(static_cast<DWORD>(event)) == TRUE;
}
#else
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
#endif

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
