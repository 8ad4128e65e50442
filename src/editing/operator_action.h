#pragma once

#include <string>
#include <utility>

namespace zr80 {

// Told where an operator's action on the configuration (an editor commit, a
// pick in the tree's context menu) begins and where it ends, so that what it
// changed can be taken as one step.
class ActionListener {
  public:
    virtual ~ActionListener() = default;
    virtual void actionBegins() = 0;
    // `name` says what the operator did ("Meldeintervall"). Runs from a
    // destructor, so it must not throw.
    virtual void actionEnded(const std::string& name) noexcept = 0;
};

// Marks one action for its whole run. Handlers call each other (an edit
// commits and then converts thresholds); only the outermost one counts.
class ActionScope {
  public:
    ActionScope(ActionListener* listener, int& depth, std::string name)
        : listener_(listener), depth_(depth), name_(std::move(name)) {
        if (depth_ == 0 && listener_) listener_->actionBegins();
        ++depth_;
    }
    ~ActionScope() {
        if (--depth_ == 0 && listener_) listener_->actionEnded(name_);
    }
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;

  private:
    ActionListener* listener_;
    int& depth_;
    std::string name_;
};

}  // namespace zr80
