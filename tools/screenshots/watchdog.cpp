/*
 * A second thread sleeps until the destructor sets the stop flag or the limit runs out, which ends
 * the process with status 1.
 */
#include "watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace zr80::screenshots {

// thread_ is declared last, so the mutex, flag and step exist before watch() uses them.
Watchdog::Watchdog(std::chrono::seconds limit) : thread_([this, limit] { watch(limit); }) {}

Watchdog::~Watchdog() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // The lock is released first: watch() needs it to wake, or join() would hang.
    stopped_.notify_all();
    thread_.join();
}

void Watchdog::setStep(const std::string& step) {
    const std::lock_guard lock(mutex_);
    step_ = step;
}

std::string Watchdog::step() const {
    const std::lock_guard lock(mutex_);
    return step_;
}

void Watchdog::watch(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate also catches a stop set before the wait began.
    if (stopped_.wait_for(lock, limit, [this] { return stop_; })) return;
    // The window may hold locks of its own: no clean-up, just the message.
    std::fprintf(stderr, "zr80-screenshots: gave up after %lld s while: %s\n",
                 static_cast<long long>(limit.count()), step_.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace zr80::screenshots
