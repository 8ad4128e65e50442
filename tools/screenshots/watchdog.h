#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace zr80::screenshots {

// Ends the process with a message naming the step when the run takes longer
// than its limit, also when the window is stuck outside the event loop.
class Watchdog {
  public:
    explicit Watchdog(std::chrono::seconds limit);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // What the run is doing now, for the message.
    void setStep(const std::string& step);
    std::string step() const;

  private:
    void watch(std::chrono::seconds limit);

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::string step_ = "start";
    std::thread thread_;
};

}  // namespace zr80::screenshots
