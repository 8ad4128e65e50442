/*
 * These tests drive the tree's context menu against a real configuration and check the rows it
 * offers, the configuration after a pick and the log line that reports it. A row is reached by
 * showing a node in the editor, opening the menu and clicking a row index, so the indices used
 * throughout depend on the row order fixed in the first test. Each test gets a fresh fixture
 * holding two devices, Master and Slave 1, and then builds on its own earlier picks, so the order
 * of steps within a test matters.
 */
#include "editing/context_menu.h"

#include <gtest/gtest.h>

#include <functional>

#include "editing_fixture.h"

namespace zr80 {
namespace {

using testing_support::LogLine;

class Menu : public testing_support::EditingTest {
  protected:
    // Base class members are constructed before this one, so cfg, editor and log already exist
    // when the menu is given them.
    TreeContextMenu menu{cfg, editor, log};

    // Right click on a node, then a click on a row.
    void pick(int node, int row) {
        // A fatal assertion leaves only this helper, not the calling test, so after a bad node the
        // menu stays untouched and the caller's next expectations still run. The node number is
        // printed to tell which pick failed.
        ASSERT_TRUE(cfg.inTree(node)) << node;
        cfg.focusNode(node);
        editor.showNode(node);
        menu.open();
        menu.click(row);
    }
};

TEST_F(Menu, RowsForADevice) {
    // The node is an input inside the device, yet the rows name Slave 1: the menu works on the
    // device that owns the node.
    editor.showNode(4096 + 22);  // Eingang in2 of Slave 1
    menu.open();
    const std::string S(59, '-');
    // Separators count as rows. The actions therefore sit at 0, 2, 3, 5, 6, 8 and 9, and the
    // cancel row is 11; the other tests rely on these positions.
    EXPECT_EQ(menu.rows(), (std::vector<std::string>{
                               "(USB) Slave 1 als aktuelles Gerät setzen",
                               S,
                               "(+)  Gerät hinzufügen: \"Slave 2\"",
                               "(-)  Gerät entfernen : \"Slave 1\"",
                               S,
                               "(+)  \"Modul(4in4out) 1\" hinzufügen  in Gerät \"Slave 1\"",
                               "(-)  \"Modul(4in4out) 0\" entfernen  aus Gerät \"Slave 1\"",
                               S,
                               "(+)  \"Modul(RS232/ES485) 1\" hinzufügen  in Gerät \"Slave 1\"",
                               "(-)  \"Modul(RS232/ES485) 0\" entfernen  aus Gerät \"Slave 1\"",
                               S,
                               " -Abbruch- ",
                           }));
    EXPECT_EQ(menu.selectedRow(), 5);
    menu.hover(1);
    EXPECT_EQ(menu.selectedRow(), 5) << "separators are not highlighted";
    // Row 9 would remove an RS module, which Slave 1 does not have, so the row is disabled and the
    // highlight stays on 5.
    menu.hover(9);
    EXPECT_EQ(menu.selectedRow(), 5);
    menu.hover(8);
    EXPECT_EQ(menu.selectedRow(), 8);

    // Filling slots 1 to 4 reaches the extension limit, which changes the labels of both add rows,
    // 5 and 8.
    for (int s = 1; s <= 4; ++s)
        cfg.addModule(1, s);
    editor.showNode(4096);
    menu.open();
    EXPECT_EQ(menu.rows()[5], "(+)  \"Modul(4in4out) hinzufügen nicht mehr möglich");
    EXPECT_EQ(menu.rows()[8], "(+)  \"Modul(RS232/ES485) hinzufügen nicht mehr möglich");
}

TEST_F(Menu, SystemNodesOfferNothing) {
    editor.showNode(41);
    menu.open();
    EXPECT_EQ(menu.rows(),
              std::vector<std::string>{" -keine Kontext-Aktion für dieses Element verfügbar-"});
    // The single row is only a notice: clicking it closes the menu without the cancel message that
    // row 11 logs.
    menu.click(0);
    EXPECT_FALSE(menu.isOpen());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Menu, DevicesAreAddedAndRemovedAtTheEnd) {
    pick(2048, 2);
    EXPECT_EQ(cfg.anzahlGeraete, 3);
    EXPECT_EQ(log.last(), (LogLine{"Es wurde das Gerät \"Slave 2\" hinzugefügt", true}));
    EXPECT_EQ(editor.ix_now, 0) << "after adding, the tree is refreshed and the root shown";
    const int M2 = deviceBase(2) + 384;
    // The output cells lie 10 apart, so offsets 41, 51 and 61 from M2 must hold 5, while the
    // fourth, at 71, holds 1.
    for (int w = 0; w < 3; ++w)
        EXPECT_EQ(cell(M2 + 41 + 10 * w), 5) << "the new Slave's outputs follow the Master";
    EXPECT_EQ(cell(M2 + 41 + 30), 1) << "and its out4 reports the status";

    pick(2048 + 16, 3);  // whichever device's node was clicked
    EXPECT_EQ(cfg.anzahlGeraete, 2);
    EXPECT_FALSE(cfg.inTree(deviceBase(2)));
    EXPECT_EQ(log.last(), (LogLine{"Es wurde das Gerät \"Slave 2\" entfernt", true}));

    // Master and Slave 1 are the minimum, so with two devices left the removal is refused and the
    // count stays at 2.
    pick(4096, 3);
    EXPECT_EQ(log.last(), (LogLine{"!!! Es kann kein Gerät mehr entfernt werden!", false}));
    EXPECT_EQ(cfg.anzahlGeraete, 2);

    // Devices 2 to 30 join the existing 0 and 1, which makes exactly 31, the maximum.
    for (int d = 2; d < 31; ++d)
        cfg.addDevice(d);
    // This copy shows that the refused addition leaves the whole configuration image unchanged,
    // not just the device count.
    const auto image = cfg.cfgImage;
    pick(4096, 2);
    EXPECT_EQ(log.last(),
              (LogLine{"!!! Die maximale Geräteanzahl (31) ist schon erreicht. Die Aktion "
                       "wurde nicht ausgeführt!",
                       false}));
    EXPECT_EQ(cfg.anzahlGeraete, 31);
    EXPECT_EQ(cfg.cfgImage, image);
}

TEST_F(Menu, ExtensionModules) {
    // Every pass uses the same row; the menu takes the next free slot itself, so the logged number
    // follows k.
    for (int k = 1; k <= 4; ++k) {
        pick(4096, 5);
        EXPECT_EQ(log.last(), (LogLine{"Es wurde die Erweiterung " + std::to_string(k) +
                                           " dem Slave 1 hinzugefügt",
                                       true}));
    }
    EXPECT_EQ(cfg.moduleCount(1), 4);
    const auto pattern = cfg.pattern;
    pick(4096, 5);
    EXPECT_EQ(
        log.last(),
        (LogLine{
            "!!! Es können nur maximal 4 Erweiterungen pro Gerät angeschlossen werden. Die Aktion "
            "wurde nicht ausgeführt!",
            false}));
    EXPECT_EQ(cfg.pattern, pattern);
    // Extension nodes are 128 apart starting at 129 past the device node, so extension 4 is 4096 +
    // 129 + 384 = 4609. That node disappears with the module, which is why the focus is expected
    // back on the device node.
    pick(4096 + 129 + 128 * 3, 6);  // the node of extension 4
    EXPECT_EQ(log.last(), (LogLine{"Es wurde die Erweiterung 4 aus dem Slave 1 entfernt", true}));
    EXPECT_EQ(cfg.focusedNode(), 4096);
    EXPECT_EQ(cfg.moduleCount(1), 3);

    // Without a module both remove rows are disabled; picked anyway (as
    // zr80ctl edit can), they say why.
    editor.showNode(2048);
    menu.open();
    EXPECT_FALSE(menu.rowEnabled(6));
    EXPECT_FALSE(menu.rowEnabled(9));
    EXPECT_TRUE(menu.rowEnabled(5));
    pick(2048, 6);
    EXPECT_EQ(log.last(), (LogLine{"!!! Das Grundmodul kann nicht entfernt werden!", false}));
    pick(2048, 9);
    EXPECT_EQ(log.last(), (LogLine{"!!! Das Grundmodul kann nicht entfernt werden!", false}));
}

TEST_F(Menu, TheSerialModuleOnlyBesideTheBaseModule) {
    pick(2048, 8);
    EXPECT_EQ(log.last(), (LogLine{"Es wurde das RS232/RS485-Modul dem Master hinzugefügt", true}));
    // In the pattern, 0x20 marks a slot holding the RS module and 0x10 one holding an extension.
    EXPECT_EQ(cfg.pattern[0][kPatternModule(1)], 0x20);
    pick(2048, 8);
    EXPECT_EQ(
        log.last(),
        (LogLine{"!!! es ist nur das Grundmodul mit einem RS232/RS485-Modul erlaubt !!!", false}));
    pick(2048, 5);  // extensions may follow it
    EXPECT_EQ(cfg.pattern[0][kPatternModule(2)], 0x10);
    // A remove row acts on the kind it names, and only on the last module:
    // with an extension last, the RS row is disabled and takes nothing.
    editor.showNode(2048);
    menu.open();
    EXPECT_TRUE(menu.rowEnabled(6));
    EXPECT_FALSE(menu.rowEnabled(9));
    menu.hover(9);
    EXPECT_NE(menu.selectedRow(), 9) << "a disabled row is not selected";
    // The menu was opened only to query its rows; closing it here keeps that state out of the next
    // pick.
    menu.deactivate();
    const auto before = cfg.pattern;
    pick(2048, 9);
    EXPECT_EQ(log.last(), (LogLine{"!!! Im Gerät \"Master\" ist das letzte Modul eine Erweiterung "
                                   "(4in4out). Die Aktion wurde nicht ausgeführt!",
                                   false}));
    EXPECT_EQ(cfg.pattern, before);
    pick(2048, 6);
    EXPECT_EQ(log.last(), (LogLine{"Es wurde die Erweiterung 2 aus dem Master entfernt", true}));
    EXPECT_EQ(cfg.pattern[0][kPatternModule(2)], 0);
    EXPECT_EQ(cfg.pattern[0][kPatternModule(1)], 0x20);
    // Now the RS module is last, so the mirrored case applies: the extension row refuses and names
    // the module in the way.
    pick(2048, 6);
    EXPECT_EQ(log.last(), (LogLine{"!!! Im Gerät \"Master\" ist das letzte Modul das RS232/RS485-"
                                   "Modul. Die Aktion wurde nicht ausgeführt!",
                                   false}));
    pick(2048, 9);
    EXPECT_EQ(log.last(), (LogLine{"Es wurde das RS232/RS485-Modul dem Master entfernt", true}));
    EXPECT_EQ(cfg.pattern[0][kPatternModule(1)], 0);
}

TEST_F(Menu, CurrentDeviceCancelAndClosingWithoutPick) {
    // Setting the current device takes effect through ix_usb alone and logs nothing, unlike the
    // other actions.
    pick(4096 + 1 + 49, 0);  // Ausgang out2 of Slave 1
    EXPECT_EQ(cfg.ix_usb, 1);
    EXPECT_TRUE(log.lines.empty());
    // Clicking a separator counts as cancelling, just like the cancel row 11, and logs the same
    // message.
    for (int row : {1, 4, 7, 10, 11}) {
        pick(4096, row);
        EXPECT_EQ(log.last(), (LogLine{" - Aktion abgebrochen - ", false})) << row;
    }
    // The cancelled picks above left lines in the log, which must go before the silent close can
    // be checked.
    log.lines.clear();
    editor.showNode(4096);
    menu.open();
    menu.hover(2);
    // Closing without a click neither runs the hovered row 2, which would add a device, nor logs a
    // cancellation.
    menu.deactivate();
    EXPECT_FALSE(menu.isOpen());
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(cfg.anzahlGeraete, 2);
    // Removing the device named as current leaves ix_usb as it is.
    pick(4096, 2);
    pick(deviceBase(2), 0);
    // Slave 2 is both last and current here. After its removal only devices 0 and 1 exist, so
    // ix_usb may name a device that is gone.
    pick(deviceBase(2), 3);
    EXPECT_EQ(cfg.ix_usb, 2);
}

// The window's menu entries offer an action only where it changes
// something, and pick it as a click on its row does.
TEST_F(Menu, ActionsOfferedWithoutTheMenuAreThoseThatChangeSomething) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        int node;                  // shown in the editor
        std::vector<int> offered;  // of the actions 1 to 7
    };
    // Action 1 is missing for the Master because it is already current, and action 3 needs more
    // than two devices. Action 6 needs a device with only its base module, so it disappears once
    // an extension or the RS module is present.
    const Case cases[] = {
        {"a node of the system part", [] {}, kNodeMeldeintervall, {}},
        {"the Master with its base module, the current device", [] {}, 2048, {2, 4, 6}},
        {"Slave 1 with an extension", [this] { cfg.addModule(1, 1); }, 4096, {1, 2, 4, 5}},
        // Extensions may follow the RS module.
        {"Slave 1 with the RS module",
         [this] { cfg.addRSModule(1, kRsSlot); },
         slotNode(1, kRsSlot),
         {1, 2, 4, 7}},
        {"three devices", [this] { cfg.addDevice(2); }, 6144, {1, 2, 3, 4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Defaults and tree are rebuilt for each case so that modules or devices added by one do
        // not alter what the next is offered.
        cfg.newSystemDefaults();
        cfg.buildSystemTree();
        c.setUp();
        editor.showNode(c.node);
        std::vector<int> offered;
        for (int a = 1; a <= 7; ++a)
            if (menu.actionAvailable(a)) offered.push_back(a);
        EXPECT_EQ(offered, c.offered);
        EXPECT_FALSE(menu.isOpen()) << "asking opens nothing";
    }
    // Picked, an action runs as its row does: logged, and the menu closed.
    cfg.newSystemDefaults();
    cfg.buildSystemTree();
    editor.showNode(4096);
    menu.pickAction(2);
    EXPECT_EQ(cfg.anzahlGeraete, 3);
    EXPECT_EQ(log.last(), (LogLine{"Es wurde das Gerät \"Slave 2\" hinzugefügt", true}));
    EXPECT_FALSE(menu.isOpen());
    // Action numbers run without gaps while row numbers skip the separators, so action 4 sits on
    // row 5. The round trip checks that the two mappings agree for all seven.
    for (int a = 1; a <= 7; ++a)
        EXPECT_EQ(TreeContextMenu::rowAction(TreeContextMenu::actionRow(a)), a);
}

}  // namespace
}  // namespace zr80
