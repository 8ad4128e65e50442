#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "base/suspend_inhibitor.h"

namespace zr80::ui {

// The window's lock against suspending: logind's Inhibit over Qt's
// connection to the system bus. The call waits at most `timeout` and never
// runs the event loop meanwhile, so nothing else of the window runs in the
// middle of a transfer.
class DBusSuspendInhibitor : public SuspendInhibitor {
  public:
    explicit DBusSuspendInhibitor(QString who, std::chrono::milliseconds timeout = kDefaultTimeout)
        : who_(std::move(who)), timeout_(timeout) {}

    std::unique_ptr<SuspendLock> inhibit(const std::string& why) override;

    static constexpr std::chrono::milliseconds kDefaultTimeout{1000};

  private:
    QString who_;
    std::chrono::milliseconds timeout_;
};

}  // namespace zr80::ui
