#pragma once

// Arrivals and removals of HID interfaces as Windows announces them
// (CM_Register_Notification): a callback on a thread of the system queues
// them, and any thread may wait for them.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "hid/event_wait.h"
#include "hid/hid_bus.h"

namespace zr80::win {

// The events waiting to be taken, oldest first. Safe between threads.
class HidEventQueue {
  public:
    // `path` as the notification spells it; queued in the spelling of the
    // enumeration (normalisedPath, UTF-8).
    void add(HidEvent::Kind kind, std::wstring_view path);
    // Everything queued, oldest first; the queue is empty afterwards.
    std::vector<HidEvent> take();
    // Up to timeoutMs for events to be queued; true when they are.
    bool wait(int timeoutMs) { return wait_.wait(timeoutMs); }
    // Ends a wait in progress (or else the next one), with false.
    void interrupt() { wait_.interrupt(); }

  private:
    std::mutex mutex_;
    std::vector<HidEvent> events_;
    EventWait wait_;
};

// The registration for the HID interface class. cfgmgr32 has the calls from
// Windows 8 on (wine 8 lacks them): they are looked up when the program runs,
// and a registration that cannot be made only leaves the bus without events,
// with the reason in error().
class HidNotifications {
  public:
    explicit HidNotifications(HidEventQueue& queue);
    // Unregisters; waits for callbacks in progress to end.
    ~HidNotifications();
    HidNotifications(const HidNotifications&) = delete;
    HidNotifications& operator=(const HidNotifications&) = delete;

    bool active() const { return registration_ != nullptr; }
    // Why there are no notifications, in English; empty when active().
    const std::string& error() const { return error_; }

  private:
    HidEventQueue& queue_;
    void* registration_ = nullptr;
    void (*unregister_)() = nullptr;  // CM_Unregister_Notification
    std::string error_;
};

}  // namespace zr80::win
