/*
 * Finds a control by name and operates it under the limits a window would impose. operate looks
 * the entry up, refuses hidden or disabled ones, reads the value according to the kind, writes it
 * to the control and then runs the handler, which so finds the new value in place. A refusal
 * returns its text before anything is written, so the control keeps its old state. The entries
 * hold plain pointers and own none of the controls, which must outlive the set.
 */
#include "editing/control_set.h"

#include <algorithm>

#include "model/str_to_int.h"

namespace zr80 {

// An empty mask takes any text. Otherwise at most nine digits pass, and 999999999 still fits in 32
// bits. A text without digits fits, a minus sign does not.
bool fitsMask(const std::string& mask, const std::string& text) {
    if (mask.empty()) return true;
    const bool dotted = mask == kMaskDotted;
    int digits = 0;
    for (char ch : text) {
        if (ch >= '0' && ch <= '9')
            ++digits;
        else if (ch != ' ' && !(dotted && (ch == '.' || ch == '_')))
            return false;
    }
    return digits <= 9;
}

void ControlSet::add(std::string name, Kind kind, Ctl* ctl, std::vector<const Ctl*> containers,
                     std::function<void()> handler, std::vector<CheckCtl*> radioGroup) {
    // The braces follow the field order of Control, where radioGroup stands before handler, unlike
    // the parameters.
    controls_.push_back({std::move(name), kind, ctl, std::move(containers), std::move(radioGroup),
                         std::move(handler)});
}

void ControlSet::addDisplay(std::string name, Ctl* ctl, std::vector<const Ctl*> containers) {
    add(std::move(name), Kind::display, ctl, std::move(containers), {});
}

const ControlSet::Control* ControlSet::find(const std::string& name) const {
    const auto it = std::find_if(controls_.begin(), controls_.end(),
                                 [&](const Control& c) { return c.name == name; });
    // Points into controls_, so a later add can invalidate it. Of two equal names the first added
    // is found.
    return it == controls_.end() ? nullptr : &*it;
}

std::vector<std::string> ControlSet::names() const {
    std::vector<std::string> names;
    names.reserve(controls_.size());
    for (const Control& c : controls_)
        names.push_back(c.name);
    return names;
}

std::optional<std::string> ControlSet::operate(const std::string& name,
                                               const std::string& value) const {
    const Control* found = find(name);
    if (!found) return "unknown control '" + name + "'";
    const Control& c = *found;
    if (c.kind == Kind::display) return "'" + name + "' shows a value; it cannot be operated";
    // Visibility is tested throughout before any enabled state, so a control both hidden and
    // disabled is reported as not shown.
    for (const Ctl* container : c.containers)
        if (!container->visible) return "control '" + name + "' is not shown";
    if (!c.ctl->visible) return "control '" + name + "' is not shown";
    for (const Ctl* container : c.containers)
        if (!container->enabled) return "control '" + name + "' is disabled";
    if (!c.ctl->enabled) return "control '" + name + "' is disabled";

    switch (c.kind) {
        case Kind::edit: {
            auto* edit = static_cast<EditCtl*>(c.ctl);
            if (!fitsMask(edit->mask, value))
                return "'" + value + "' does not fit '" + name + "' (" +
                       (edit->mask == kMaskDotted ? "nine digits as 999.999.999"
                                                  : "up to nine digits") +
                       ")";
            edit->text = value;
            break;
        }
        case Kind::list: {
            auto* list = static_cast<ListCtl*>(c.ctl);
            int index = -1;
            // "#0" is the first item. An item whose own text starts with # can be chosen only by
            // its index.
            if (!value.empty() && value[0] == '#') {
                std::int32_t n = 0;
                if (tryStrToInt(value.substr(1), n) && n >= 0 &&
                    n < static_cast<int>(list->items.size()))
                    index = n;
            } else {
                const auto item = std::find(list->items.begin(), list->items.end(), value);
                if (item != list->items.end()) index = static_cast<int>(item - list->items.begin());
            }
            if (index < 0) return "'" + value + "' is not an item of '" + name + "'";
            list->selected = index;
            break;
        }
        case Kind::check:
            if (value != "0" && value != "1")
                return "'" + name + "' takes 1 or 0, not '" + value + "'";
            static_cast<CheckCtl*>(c.ctl)->checked = value == "1";
            break;
        case Kind::radio:
            if (value != "1")
                return "'" + name + "' is a radio button: it takes 1 (pick another to leave it)";
            // The group may contain the chosen button itself, so it is set after the clearing; the
            // other order would switch it off again.
            for (CheckCtl* r : c.radioGroup)
                r->checked = false;
            static_cast<CheckCtl*>(c.ctl)->checked = true;
            break;
        case Kind::checkList: {
            auto* list = static_cast<CheckListCtl*>(c.ctl);
            std::vector<bool> checked(list->items.size(), false);
            std::size_t start = 0;
            // For "0,3" the first round reads "0" and moves start to 2; the second finds no comma,
            // so min yields the size, 3, and "3" is read. The ticks gather in a separate vector,
            // so a bad number leaves the list unchanged.
            while (start < value.size()) {
                const std::size_t comma = std::min(value.find(',', start), value.size());
                std::int32_t k = 0;
                const std::string part = value.substr(start, comma - start);
                if (!tryStrToInt(part, k) || k < 0 || k >= static_cast<int>(checked.size()))
                    return "'" + part + "' is not an item number of '" + name + "' (0 to " +
                           std::to_string(checked.size() - 1) + ")";
                checked[static_cast<std::size_t>(k)] = true;
                start = comma + 1;
            }
            list->checked = checked;
            break;
        }
        case Kind::button:
        case Kind::display:
            break;
    }
    // Calling an empty std::function throws, hence the test.
    if (c.handler) c.handler();
    return std::nullopt;
}

}  // namespace zr80
