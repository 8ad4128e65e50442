#pragma once

// The waiting side of a bus's arrivals and removals, for buses that learn of
// them in the program itself (the emulated bus, the Windows notifications):
// the bus says when events are (or will be) waiting, a thread waits for that
// moment. Safe between threads; nothing of the platform.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zr80 {

class EventWait {
  public:
    using Clock = std::chrono::steady_clock;

    // Events are waiting from `when` on: Clock::now() or earlier for at
    // once, a later time for events that come due then, Clock::time_point::max()
    // for none.
    void setDue(Clock::time_point when) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            due_ = when;
        }
        changed_.notify_all();
    }
    void setNone() { setDue(Clock::time_point::max()); }
    void setNow() { setDue(Clock::time_point::min()); }

    // Waits up to timeoutMs (0: only looks) for the due time; true when it has
    // come. interrupt() ends the wait early, with false.
    bool wait(int timeoutMs) {
        const auto deadline =
            Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (interrupted_) {
                interrupted_ = false;
                return false;
            }
            const auto now = Clock::now();
            if (due_ <= now) return true;
            if (now >= deadline) return false;
            changed_.wait_until(lock, due_ < deadline ? due_ : deadline);
        }
    }

    // Ends the wait in progress (or else the next one) at once.
    void interrupt() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            interrupted_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Clock::time_point due_ = Clock::time_point::max();
    bool interrupted_ = false;
};

}  // namespace zr80
