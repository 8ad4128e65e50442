#pragma once

// The lock against the machine sleeping on Windows, for the window and
// zr80ctl alike: a power request (PowerCreateRequest, PowerSetRequest for
// "system required") that carries the reason, so that `powercfg /requests`
// names it; released with the lock.

#include <memory>
#include <string>
#include <utility>

#include "base/suspend_inhibitor.h"

namespace zr80::setup {

#ifdef _WIN32
class PowerRequestInhibitor : public SuspendInhibitor {
  public:
    explicit PowerRequestInhibitor(std::string who) : who_(std::move(who)) {}
    // Nothing when Windows refuses the request.
    std::unique_ptr<SuspendLock> inhibit(const std::string& why) override;

  private:
    std::string who_;
};
#endif

// The lock the system itself hands out, without D-Bus: the power request on
// Windows. None on Linux, where each face asks logind over its own D-Bus
// library.
std::unique_ptr<SuspendInhibitor> systemSuspendInhibitor(const std::string& who);

}  // namespace zr80::setup
