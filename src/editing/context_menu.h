#pragma once

#include <string>
#include <vector>

#include "base/ports.h"
#include "editing/editor.h"
#include "editing/operator_action.h"
#include "model/configuration.h"

namespace zr80 {

// The tree's context menu: a list of rows offering to set the current USB
// device, to add or remove a Slave and to add or remove a module of the
// device that the selected node belongs to. The window shows the rows; the
// rows, the choice and the actions live here.
class TreeContextMenu {
  public:
    TreeContextMenu(Configuration& cfg, Editor& editor, InfoLog& log);

    // Opens the menu for the node shown in the editor: builds the rows and
    // forgets any earlier choice.
    void open();
    bool isOpen() const { return open_; }

    const std::vector<std::string>& rows() const { return rows_; }
    int selectedRow() const { return selected_; }

    // Whether a row can be picked now: a remove row for a module kind only
    // while the device's last module is of that kind (a remove row with
    // count 0 never).
    bool rowEnabled(int row) const;
    // A row of dashes between the groups of rows.
    bool isSeparator(int row) const;
    // The pointer rests on a row: rows 0, 2, 3, 5, 6 and 8 become selected
    // when they are enabled.
    void hover(int row);
    // A click on a row: chooses its action (when there is more than one row)
    // and closes the menu, which runs the action.
    void click(int row);
    // The menu lost the focus before anything was picked: it closes quietly.
    void deactivate();

    // The action of each row (0 none, 1 current USB device, 2/3 add/remove
    // a device, 4/5 add/remove an extension, 6/7 add/remove the RS module).
    static int rowAction(int row);
    // The row that offers `action` (1 to 7).
    static int actionRow(int action);

    // For the window's own menu entries, which offer the rows' actions
    // without opening the menu: whether `action` would change something for
    // the node shown in the editor (a node of the system part has none), and
    // picking it as a click on its row does, with the same log lines and
    // history step.
    bool actionAvailable(int action) const;
    void pickAction(int action);

    // Told where each picked action begins and ends (the history takes it as a step).
    void setActionListener(ActionListener* l) { actionListener_ = l; }

  private:
    void close();
    void run(int action);
    // The kind of the device's last module: 0 none, kModule4in4out or kModuleRS.
    int lastModuleKind(int d) const;

    Configuration& cfg_;
    Editor& editor_;
    InfoLog& log_;
    std::vector<std::string> rows_;
    int selected_ = -1;
    bool open_ = false;
    bool actionChosen_ = false;
    int contextAction_ = 0;
    ActionListener* actionListener_ = nullptr;
    int actionDepth_ = 0;
};

inline constexpr int kContextRowCount = 12;
inline constexpr int kMaxDeviceCount = 31;

}  // namespace zr80
