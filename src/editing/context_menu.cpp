/*
 * Turns the node selected in the editor into a list of menu rows and carries the picked row out on
 * the configuration. Control runs from open(), which builds the texts, through click(), which maps
 * the row to an action number, to close(), which runs that action inside an ActionScope so that
 * the listener sees one step. The device is worked out from editor_.ix_now both when the rows are
 * built and when the action runs, so the selection has to stay put in between for text and effect
 * to agree. The action itself checks the limits again and logs a refusal.
 */
#include "editing/context_menu.h"

#include <utility>

#include "model/layout.h"
#include "model/str_to_int.h"

namespace zr80 {
namespace {

// isSeparator() recognises a separator by comparing a row's text with this constant, so open() has
// to insert exactly this string.
const std::string kSeparator(59, '-');

// Device 0 is the Master, so a Slave's number equals its device index.
std::string deviceName(int d) {
    return d == 0 ? std::string("Master") : "Slave " + std::to_string(d);
}

}  // namespace

TreeContextMenu::TreeContextMenu(Configuration& cfg, Editor& editor, InfoLog& log)
    : cfg_(cfg), editor_(editor), log_(log) {}

int TreeContextMenu::rowAction(int row) {
    // The positions must match the order in which open() lists the rows: row 9, for example, gives
    // action 7. Zero stands for the separators and the cancel row, as it does for a row out of
    // range.
    static constexpr int kActions[kContextRowCount] = {1, 0, 2, 3, 0, 4, 5, 0, 6, 7, 0, 0};
    return row >= 0 && row < kContextRowCount ? kActions[row] : 0;
}

int TreeContextMenu::actionRow(int action) {
    for (int row = 0; row < kContextRowCount; ++row)
        if (action != 0 && rowAction(row) == action) return row;
    return -1;
}

// These conditions repeat the limits that run() enforces; change both together, or an entry is
// offered that only logs a refusal.
bool TreeContextMenu::actionAvailable(int action) const {
    const int ixNow = editor_.ix_now;
    if (ixNow < kBlockSize || ixNow >= kNodeCount) return false;
    // Block 0 belongs to the system part and device d fills block d + 1: an ix_now of 2 *
    // kBlockSize gives 2 - 1 = 1, which is Slave 1.
    const int d = ixNow / kBlockSize - 1;
    if (d >= cfg_.anzahlGeraete) return false;
    const int n = cfg_.moduleCount(d);
    switch (action) {
        case 1:
            return cfg_.ix_usb != d;
        case 2:
            return cfg_.anzahlGeraete < kMaxDeviceCount;
        case 3:
            // The Master and one Slave always stay, so removal needs at least three devices.
            return cfg_.anzahlGeraete > 2;
        case 4:
            return n < 4;
        case 5:
            return lastModuleKind(d) == kModule4in4out;
        case 6:
            return n == 0;
        case 7:
            return lastModuleKind(d) == kModuleRS;
        default:
            return false;
    }
}

// Goes through open() and click() so that the rows exist and the step gets its name from the row
// text. On a system node open() builds a single row, and click() then runs nothing.
void TreeContextMenu::pickAction(int action) {
    const int row = actionRow(action);
    if (row < 0) return;
    open();
    click(row);
}

void TreeContextMenu::open() {
    rows_.clear();
    actionChosen_ = false;
    contextAction_ = 0;
    open_ = true;
    const int ixNow = editor_.ix_now;
    // The single row built here is also the mark for "no action": rowEnabled() and click() test
    // for a row count of one.
    if (ixNow < kBlockSize) {
        rows_.push_back(" -keine Kontext-Aktion für dieses Element verfügbar-");
        selected_ = 0;
        return;
    }
    const int d = ixNow / kBlockSize - 1;
    const std::string& C = cfg_.nodeValues[static_cast<std::size_t>(deviceBase(d))].caption;
    const int n = cfg_.moduleCount(d);
    // With three devices (Master, Slave 1, Slave 2) the add row names Slave 3, the next free
    // index, and the remove row Slave 2, the last one.
    const int count = cfg_.anzahlGeraete;
    rows_ = {
        "(USB) " + C + " als aktuelles Gerät setzen",
        kSeparator,
        "(+)  Gerät hinzufügen: \"Slave " + std::to_string(count) + "\"",
        "(-)  Gerät entfernen : \"Slave " + std::to_string(count - 1) + "\"",
        kSeparator,
        n >= 4 ? std::string("(+)  \"Modul(4in4out) hinzufügen nicht mehr möglich")
               : "(+)  \"Modul(4in4out) " + std::to_string(n + 1) + "\" hinzufügen  in Gerät \"" +
                     C + "\"",
        "(-)  \"Modul(4in4out) " + std::to_string(n) + "\" entfernen  aus Gerät \"" + C + "\"",
        kSeparator,
        n != 0 ? std::string("(+)  \"Modul(RS232/ES485) hinzufügen nicht mehr möglich")
               : "(+)  \"Modul(RS232/ES485) " + std::to_string(n + 1) +
                     "\" hinzufügen  in Gerät \"" + C + "\"",
        "(-)  \"Modul(RS232/ES485) " + std::to_string(n) + "\" entfernen  aus Gerät \"" + C + "\"",
        kSeparator,
        " -Abbruch- ",
    };
    selected_ = 5;
}

int TreeContextMenu::lastModuleKind(int d) const {
    const int n = cfg_.moduleCount(d);
    if (n == 0) return 0;
    // The kind sits in the high four bits of the module's pattern entry; whatever is not kModuleRS
    // counts as a 4in4out module.
    const int kind = cfg_.pattern[static_cast<std::size_t>(d)][kPatternModule(n)] & 0xF0;
    return kind == kModuleRS ? kModuleRS : kModule4in4out;
}

bool TreeContextMenu::rowEnabled(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
    if (rows_.size() == 1) return true;
    const int d = editor_.ix_now / kBlockSize - 1;
    switch (rowAction(row)) {
        case 5:
            return lastModuleKind(d) == kModule4in4out;
        case 7:
            return lastModuleKind(d) == kModuleRS;
        // Add rows stay enabled at their limits; picking one there makes run() log why nothing
        // happened.
        default:
            return true;
    }
}

bool TreeContextMenu::isSeparator(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) && rows_[row] == kSeparator;
}

void TreeContextMenu::hover(int row) {
    if (!open_) return;
    if ((row == 0 || row == 2 || row == 3 || row == 5 || row == 6 || row == 8) && rowEnabled(row))
        selected_ = row;
}

void TreeContextMenu::click(int row) {
    if (!open_) return;
    // A row outside the list leaves the earlier selection in place.
    if (row >= 0 && row < static_cast<int>(rows_.size())) selected_ = row;
    contextAction_ = 0;
    if (rows_.size() > 1) {
        contextAction_ = rowAction(selected_);
        // Set before close(), which runs an action only when this flag is up. A separator or the
        // cancel row sets it too, with action 0, and run() then logs the cancellation.
        actionChosen_ = true;
    }
    close();
}

void TreeContextMenu::deactivate() {
    if (open_ && !actionChosen_) close();
}

void TreeContextMenu::close() {
    // Cleared before the action runs, so a loss of focus during it finds the menu closed already
    // and does nothing.
    open_ = false;
    if (!actionChosen_) return;
    // The step is named after the row that was picked.
    std::string name;
    if (selected_ >= 0 && selected_ < static_cast<int>(rows_.size())) name = trim(rows_[selected_]);
    // The scope lives until run() has returned, so all changes and log lines of the action fall
    // between its begin and end.
    const ActionScope action(actionListener_, actionDepth_, std::move(name));
    run(contextAction_);
}

void TreeContextMenu::run(int action) {
    const int d = editor_.ix_now / kBlockSize - 1;
    const std::string N = deviceName(d);
    switch (action) {
        case 1:
            cfg_.ix_usb = d;
            cfg_.repaint();  // the tree marks the current device
            return;
        case 2:
            if (cfg_.anzahlGeraete < kMaxDeviceCount) {
                // Kept before the call because addDevice() changes the count; the old count is the
                // new device's index.
                const int added = cfg_.anzahlGeraete;
                cfg_.addDevice(added);
                cfg_.refreshAllNodes();
                cfg_.revealNode(deviceBase(added));
                log_.info("Es wurde das Gerät \"Slave " + std::to_string(cfg_.anzahlGeraete - 1) +
                              "\" hinzugefügt",
                          true);
            } else {
                log_.info("!!! Die maximale Geräteanzahl (" + std::to_string(kMaxDeviceCount) +
                              ") ist schon erreicht. Die Aktion wurde nicht ausgeführt!",
                          false);
            }
            return;
        case 3:
            if (cfg_.anzahlGeraete > 2) {
                cfg_.removeDevice(cfg_.anzahlGeraete - 1);
                // Read after the removal, when the lowered count equals the removed index: from
                // three devices, index 2 goes and the count of 2 names Slave 2.
                log_.info("Es wurde das Gerät \"Slave " + std::to_string(cfg_.anzahlGeraete) +
                              "\" entfernt",
                          true);
            } else {
                log_.info("!!! Es kann kein Gerät mehr entfernt werden!", false);
            }
            return;
        case 4: {
            const int n = cfg_.moduleCount(d);
            if (n < 4) {
                // Module slots count from 1, so the new module takes slot n + 1.
                cfg_.addModule(d, n + 1);
                cfg_.refreshAllNodes();
                cfg_.revealNode(slotNode(d, n + 1));
                log_.info("Es wurde die Erweiterung " + std::to_string(n + 1) + " dem " + N +
                              " hinzugefügt",
                          true);
            } else {
                log_.info(
                    "!!! Es können nur maximal 4 Erweiterungen pro Gerät angeschlossen werden. Die "
                    "Aktion wurde nicht "
                    "ausgeführt!",
                    false);
            }
            return;
        }
        case 5:
        case 7: {
            // A row removes the device's last module when it is of the kind
            // the row names; the log names the module that went.
            const int n = cfg_.moduleCount(d);
            // Determined before removeModule(), since afterwards the last module would be a
            // different one or none.
            const bool rs = lastModuleKind(d) == kModuleRS;
            // Refuses when the last module's kind and the row's kind differ: action 5 on an RS
            // module gives true != false. With n = 0 this is skipped and the last branch reports
            // that the base module stays.
            if (n > 0 && rs != (action == 7)) {
                log_.info("!!! Im Gerät \"" + N + "\" ist das letzte Modul " +
                              (rs ? "das RS232/RS485-Modul" : "eine Erweiterung (4in4out)") +
                              ". Die Aktion wurde nicht ausgeführt!",
                          false);
            } else if (n > 0) {
                cfg_.removeModule(d, n);
                log_.info(rs ? "Es wurde das RS232/RS485-Modul dem " + N + " entfernt"
                             : "Es wurde die Erweiterung " + std::to_string(n) + " aus dem " + N +
                                   " entfernt",
                          true);
            } else {
                log_.info("!!! Das Grundmodul kann nicht entfernt werden!", false);
            }
            return;
        }
        case 6:
            // The RS module goes only into a device without any other module, hence the fixed slot
            // kRsSlot.
            if (cfg_.moduleCount(d) == 0) {
                cfg_.addRSModule(d, kRsSlot);
                cfg_.refreshAllNodes();
                cfg_.revealNode(slotNode(d, kRsSlot));
                log_.info("Es wurde das RS232/RS485-Modul dem " + N + " hinzugefügt", true);
            } else {
                log_.info("!!! es ist nur das Grundmodul mit einem RS232/RS485-Modul erlaubt !!!",
                          false);
            }
            return;
        default:
            log_.info(" - Aktion abgebrochen - ", false);
            return;
    }
}

}  // namespace zr80
