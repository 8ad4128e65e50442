/*
 * A background thread alternates between waiting on the bus and calling the owner back, pausing
 * after each call until taken() or the destructor releases it.
 */
#include "hid/event_watch.h"

#include <utility>

namespace zr80 {

namespace {
// How long one wait of the bus lasts; a stop interrupts it anyway.
constexpr int kWaitMs = 1000;
}  // namespace

HidEventWatch::HidEventWatch(HidBus& bus, std::function<void()> wake)
    : bus_(bus), wake_(std::move(wake)), thread_([this] { run(); }) {}

HidEventWatch::~HidEventWatch() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    // The notify reaches only a thread waiting for taken(); one inside waitForEvents() needs this.
    bus_.interruptEventWait();
    thread_.join();
}

void HidEventWatch::taken() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        announced_ = false;
    }
    changed_.notify_all();
}

void HidEventWatch::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || !announced_; });
            if (stop_) return;
        }
        if (!bus_.waitForEvents(kWaitMs)) continue;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
            // Set before wake_(): a taken() arriving during the call would otherwise be
            // overwritten, and the loop would wait for another.
            announced_ = true;
        }
        wake_();
    }
}

}  // namespace zr80
