#pragma once

#include <string>

namespace zr80 {

// The log pane: an optional time line, the message, a line of one blank.
class InfoLog {
  public:
    virtual ~InfoLog() = default;
    virtual void info(const std::string& message, bool withTime) = 0;
};

// Questions to the operator.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // A Yes/Cancel confirmation; true for Yes.
    virtual bool confirmYesCancel(const std::string& question, const std::string& title) = 0;
};

}  // namespace zr80
