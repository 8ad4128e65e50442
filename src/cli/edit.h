#pragma once

#include <string>

#include "session/session.h"

namespace zr80::cli {

// One step of "zr80ctl edit": a control of the editor set to a value as the
// operator sets it, or a row of the tree's context menu clicked.
struct EditAction {
    std::string node;     // a node index or a caption path
    std::string control;  // the control's name; "menu" for the context menu
    std::string value;
    int menuRow = -1;  // the row to click, for the context menu

    bool isMenuClick() const { return menuRow >= 0; }
};

// Splits "NODE:CONTROL=VALUE" at the first ':' and the first '=' after it;
// "NODE:menu=ROW" clicks row ROW (0 to 11) of the context menu. Throws a
// UsageError for anything else.
EditAction parseEditAction(const std::string& arg);

// The node that NODE names in the tree as it is now: a node index in the
// tree, or the captions from below the root down joined by '/' (the root
// itself by its own caption). Each caption is matched exactly among the
// children in tree order, hidden values included; the first match wins, and
// a caption may itself hold a '/'. Throws a UsageError naming what is missing.
int findNode(const Configuration& cfg, const std::string& node);

// Shows the node in the editor as a click in the tree does: focused,
// selected and shown afresh even when it had the focus already.
void showNodeInEditor(Session& session, int index);

// Runs one action on the session as the window would; a node, control or
// value that does not exist throws a UsageError naming it. Earlier actions
// stay applied.
void applyEditAction(Session& session, const EditAction& action);

}  // namespace zr80::cli
