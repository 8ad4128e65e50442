#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editing/panels.h"

namespace zr80 {

// The controls of a window model that an operator reaches by name: what each
// is, what must be shown around it, the radio buttons it excludes and the
// handler it runs. The window's widgets carry the same names, and so do the
// commands that operate a window without one (tests, the command line).
class ControlSet {
  public:
    enum class Kind {
        edit,       // takes a text that fits its mask
        list,       // an item's text or "#index"
        check,      // "1" or "0"
        radio,      // "1"; the others of its group go off
        checkList,  // the indices of the checked items, "0,3" ("" none)
        button,     // a click: the value is ignored
        display,    // shows what the program sets; cannot be operated
    };
    struct Control {
        std::string name;
        Kind kind;
        Ctl* ctl;
        std::vector<const Ctl*> containers;
        std::vector<CheckCtl*> radioGroup;
        std::function<void()> handler;
    };

    void add(std::string name, Kind kind, Ctl* ctl, std::vector<const Ctl*> containers,
             std::function<void()> handler, std::vector<CheckCtl*> radioGroup = {});
    // A control the program fills and the operator only reads.
    void addDisplay(std::string name, Ctl* ctl, std::vector<const Ctl*> containers = {});

    // Sets the control to `value` and runs its handler, as the window does
    // when the operator acts. Returns what is wrong (unknown, hidden,
    // disabled, a value it cannot take), or nothing when it was operated.
    std::optional<std::string> operate(const std::string& name, const std::string& value) const;

    const Control* find(const std::string& name) const;
    // In the order they were added.
    std::vector<std::string> names() const;

  private:
    std::vector<Control> controls_;
};

// What an operator can type into an edit with this mask: digits only in the
// number masks (blanks and the mask's blank characters allowed), points
// only where the dotted mask has them.
bool fitsMask(const std::string& mask, const std::string& text);

}  // namespace zr80
