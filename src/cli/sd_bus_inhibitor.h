#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "base/suspend_inhibitor.h"

namespace zr80::cli {

// zr80ctl's lock against suspending: logind's Inhibit over the system bus
// (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket) with libsystemd's
// sd-bus. Each lock is a call on a connection of its own, closed again at
// once; the whole call, connection included, takes at most `timeout`.
class SdBusSuspendInhibitor : public SuspendInhibitor {
  public:
    explicit SdBusSuspendInhibitor(std::string who,
                                   std::chrono::milliseconds timeout = kDefaultTimeout)
        : who_(std::move(who)), timeout_(timeout) {}

    std::unique_ptr<SuspendLock> inhibit(const std::string& why) override;

    static constexpr std::chrono::milliseconds kDefaultTimeout{1000};

  private:
    std::string who_;
    std::chrono::milliseconds timeout_;
};

}  // namespace zr80::cli
