#pragma once

// Watches a bus for arrivals and removals in a thread of its own, for a
// program whose own thread runs an event loop (the window): `wake` is
// called in the watching thread when events are waiting; the owner then
// takes them in its own thread and calls taken(), after which the watch
// waits for the next ones. Between the two it does not call again, so the
// events are never announced twice.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "hid/hid_bus.h"

namespace zr80 {

class HidEventWatch {
  public:
    HidEventWatch(HidBus& bus, std::function<void()> wake);
    // Stops the thread; a `wake` running then ends first.
    ~HidEventWatch();
    HidEventWatch(const HidEventWatch&) = delete;
    HidEventWatch& operator=(const HidEventWatch&) = delete;

    // The events announced last were taken: watch for the next ones.
    void taken();

  private:
    void run();

    HidBus& bus_;
    std::function<void()> wake_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool announced_ = false;
    std::thread thread_;
};

}  // namespace zr80
