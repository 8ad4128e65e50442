#pragma once

// zr80ctl's lock against the machine sleeping on Windows: a power request
// (PowerCreateRequest, PowerSetRequest for "system required") that carries
// the reason, so that `powercfg /requests` names it; released with the lock.

#include <memory>
#include <string>
#include <utility>

#include "base/suspend_inhibitor.h"

namespace zr80::cli {

class PowerRequestInhibitor : public SuspendInhibitor {
  public:
    explicit PowerRequestInhibitor(std::string who) : who_(std::move(who)) {}
    // Nothing when Windows refuses the request.
    std::unique_ptr<SuspendLock> inhibit(const std::string& why) override;

  private:
    std::string who_;
};

}  // namespace zr80::cli
