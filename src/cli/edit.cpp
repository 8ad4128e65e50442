/*
 * Turns the text of an edit argument into an action and carries it out on a session.
 * parseEditAction splits the text without looking at the configuration, so a node that does not
 * exist only shows up when applyEditAction calls findNode. The node is then shown in the editor
 * before its control is operated or its context menu clicked. Bad input at any of these steps ends
 * in a UsageError.
 */
#include "cli/edit.h"

#include <algorithm>
#include <string_view>

#include "cli/workspace.h"
#include "editing/context_menu.h"

namespace zr80::cli {
namespace {

constexpr const char* kMenuControl = "menu";

bool isDecimal(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first of the children whose caption is the whole of `rest` or its
// front up to a '/'; -1 when there is none.
int matchChild(const Configuration& cfg, int parent, std::string_view rest) {
    for (int child : cfg.childrenOf(parent)) {
        const std::string& caption = cfg.nodeValues[static_cast<std::size_t>(child)].caption;
        // Comparing whole captions, rather than cutting rest at its first '/', lets a caption
        // contain a '/' itself.
        if (rest.substr(0, caption.size()) != caption) continue;
        if (rest.size() == caption.size() || rest[caption.size()] == '/') return child;
    }
    return -1;
}

}  // namespace

EditAction parseEditAction(const std::string& arg) {
    const std::size_t colon = arg.find(':');
    // The search for '=' starts after the first ':', so the value may hold further ':' and '='
    // characters. "3:menu=12" has its colon at 1 and equals at 6, giving node "3", control "menu"
    // and value "12". An empty value passes here, an empty node or control does not.
    const std::size_t equals = colon == std::string::npos ? colon : arg.find('=', colon + 1);
    if (colon == 0 || equals == std::string::npos || equals == colon + 1)
        throw UsageError("'" + arg + "' is not NODE:CONTROL=VALUE or NODE:menu=ROW");
    EditAction a;
    a.node = arg.substr(0, colon);
    a.control = arg.substr(colon + 1, equals - colon - 1);
    a.value = arg.substr(equals + 1);
    if (a.control == kMenuControl) {
        // The length test comes before std::stoi, so a long run of digits cannot make it throw
        // out_of_range.
        if (!isDecimal(a.value) || a.value.size() > 2 || std::stoi(a.value) >= kContextRowCount)
            throw UsageError("'" + arg + "': the menu row must be a number from 0 to " +
                             std::to_string(kContextRowCount - 1));
        a.menuRow = std::stoi(a.value);
    }
    return a;
}

int findNode(const Configuration& cfg, const std::string& node) {
    // An all-digit string is taken only as an index, never as a caption.
    if (isDecimal(node)) {
        // Longer numbers than any node index are not converted at all.
        if (node.size() <= 6) {
            const int index = std::stoi(node);
            if (index < kNodeCount && cfg.inTree(index)) return index;
        }
        throw UsageError("no node '" + node + "' (no node with that index in the tree)");
    }
    const std::string& rootCaption = cfg.nodeValues[kNodeSystem].caption;
    if (node == rootCaption && cfg.inTree(kNodeSystem)) return kNodeSystem;
    int at = kNodeSystem;
    std::size_t pos = 0;
    while (true) {
        const std::string_view rest = std::string_view(node).substr(pos);
        const int next = cfg.inTree(at) ? matchChild(cfg, at, rest) : -1;
        if (next < 0) {
            // pos is already past the '/', hence the minus one: for "A/X" with A found, pos is 2
            // and under becomes "A".
            const std::string under = pos == 0 ? rootCaption : node.substr(0, pos - 1);
            throw UsageError("no node '" + node + "' (no child '" +
                             std::string(rest.substr(0, rest.find('/'))) + "' under " + under +
                             ")");
        }
        pos += cfg.nodeValues[static_cast<std::size_t>(next)].caption.size();
        if (pos == node.size()) return next;
        ++pos;  // the '/'
        at = next;
    }
}

void showNodeInEditor(Session& session, int index) {
    // A change of focus shows the node; the focused node is shown again, so
    // that the panels never keep what an earlier action left in them.
    const bool wasFocused = session.cfg.focusedNode() == index;
    session.cfg.focusNode(index);
    if (wasFocused) session.editor.showNode(index);
}

void applyEditAction(Session& session, const EditAction& action) {
    // The lookup throws before the session's focus or panels are touched.
    const int index = findNode(session.cfg, action.node);
    showNodeInEditor(session, index);
    if (action.isMenuClick()) {
        session.contextMenu.open();
        session.contextMenu.click(action.menuRow);
        return;
    }
    if (const auto error = session.editor.operate(action.control, action.value))
        throw UsageError(action.node + ": " + *error);
}

}  // namespace zr80::cli
