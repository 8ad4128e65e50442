#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/suspend_inhibitor.h"

namespace zr80::testing_support {

// Hands out a lock whenever asked and remembers when each was taken
// ("inhibit: WHY") and when it went ("release"). Its locks may outlive it,
// as the real ones may.
class RecordingSuspendInhibitor : public SuspendInhibitor {
  public:
    std::unique_ptr<SuspendLock> inhibit(const std::string& why) override {
        state_->events.push_back("inhibit: " + why);
        ++state_->held;
        return std::make_unique<Lock>(state_);
    }
    // Locks taken and not yet released.
    int held() const { return state_->held; }
    const std::vector<std::string>& events() const { return state_->events; }

  private:
    struct State {
        int held = 0;
        std::vector<std::string> events;
    };
    struct Lock : SuspendLock {
        explicit Lock(std::shared_ptr<State> s) : state(std::move(s)) {}
        ~Lock() override {
            --state->held;
            state->events.push_back("release");
        }
        std::shared_ptr<State> state;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace zr80::testing_support
