/*
 * Checks the tree of nodes that a Configuration keeps over its word image, and what its editor and
 * listeners are told when that tree changes. Each case starts from a ready system with a Master
 * and one slave, edits it through calls such as addDevice, addModule or rebuildTree, then compares
 * the tree, the image cells, the device table and the focus with literal values. Node numbers and
 * image addresses follow one scheme: device d owns the block that starts at 2048 * (d + 1). The
 * table in memory has to be packed into the image with writePattern before rebuildTree can build
 * from it. RecordingListener checks the tree during each notification, so a wrong order of telling
 * and doing shows up at once.
 */
#include "model/configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "model/constants.h"
#include "model/element_texts.h"
#include "tree_fixture.h"

namespace zr80 {
namespace {

using testing_support::StartedSystem;
using testing_support::visibleTree;

// Visible part of one 4in4out module, indented two blanks per level for a module that hangs below
// a device below the root. Captions and their order have to match exactly, since the whole tree is
// compared as one string.
const char* const kModuleTree =
    "      Eingang in1\n"
    "      Eingang in2\n"
    "      Eingang in3\n"
    "      Eingang in4\n"
    "      Ausgang out1\n"
    "      Ausgang out2\n"
    "      Ausgang out3\n"
    "      Ausgang out4\n"
    "      Kombinationen\n"
    "        Kombination Nr. 1\n"
    "        Kombination Nr. 2\n"
    "        Kombination Nr. 3\n"
    "        Kombination Nr. 4\n";

// Builds the expected lines of a device that has only its base module. Devices with an extension
// or RS module need further lines after these.
std::string deviceTree(const std::string& caption) {
    return "  " + caption + "\n    Repeaterfunktion\n    Sonderfunktionen\n    Grundmodul\n" +
           kModuleTree;
}

// Expected text of the root and the groups before the first device. Device trees are appended
// directly to it, so the final line break must stay.
const std::string kSystemPart =
    "System\n"
    "  Projektinformationen\n"
    "    AuftragNr\n"
    "    KundenNr\n"
    "    Datum letzte Programmierung\n"
    "    benutzte PC-Version\n"
    "    erkannte Firmware-Version\n"
    "  Systemdaten\n"
    "    System-ID\n"
    "    globale Daten\n"
    "    Entprell-Anzahl\n"
    "  HF\n"
    "    Frequenzband\n"
    "      Frequenz 868MHz Band\n"
    "      Frequenz 434MHz Band\n"
    "    Power\n"
    "    SF\n"
    "    Bandbreite\n"
    "    Modulation\n"
    "    CodeKorrekturFaktor\n"
    "  Kommunikation\n"
    "    Meldeintervall\n"
    "    Funkzyklus-Dauer\n"
    "    Timeout\n"
    "    kürzester Sendungstakt\n"
    "    Sendungswiederholungen\n"
    "    Anzahl Geräte\n";

// The protected base supplies cfg and editor, already started, anew for each test. What one test
// does to the tree never reaches another.
class TreeTest : public ::testing::Test, protected StartedSystem {};

TEST_F(TreeTest, StartUpShowsSystemGroupsAndTwoDevicesWithoutHiddenNodes) {
    EXPECT_EQ(visibleTree(cfg), kSystemPart + deviceTree("Master") + deviceTree("Slave 1"));
    EXPECT_EQ(cfg.anzahlGeraete, 2);
    EXPECT_EQ(editor.shown.back(), 0) << "the root is shown in the editor last";
    // Walks the full order, hidden nodes included, because visibleTree could not tell a hidden
    // value from a missing one.
    for (int i : cfg.treeOrder())
        if (cfg.nodeValues[i].kind == tWert) {
            EXPECT_FALSE(cfg.isVisible(i)) << i;
        }
}

TEST_F(TreeTest, HiddenNodesHangWhereTheirCreationNamedThem) {
    // The F_ values name no existing parent and sit at the top level.
    EXPECT_EQ(cfg.childrenOf(kTopLevel), (std::vector<int>{0, 46, 47, 48, 50}));
    // Per-input and per-output values are kept below myID.
    const int myId = 2050;
    EXPECT_EQ(cfg.parentOf(myId), 2049);
    EXPECT_EQ(cfg.parentOf(2065), myId);  // Typ dig/ana of in1
    EXPECT_EQ(cfg.parentOf(2092), myId);  // Ausgangswert of out1
    EXPECT_EQ(cfg.parentOf(2166), 2048);  // SF #02 Timer1
    // The size counts direct children only. Both values checked above, for in1 and for out1, are
    // among these 28.
    EXPECT_EQ(cfg.childrenOf(myId).size(), 8u + 20u);
    EXPECT_EQ(cfg.nodeCount(), static_cast<int>(cfg.treeOrder().size()));
}

TEST_F(TreeTest, RecordsCarryIndexAddressAndSiblingPosition) {
    EXPECT_EQ(testColumnText(cfg, 0), "i:0 a:164");
    // Node offset and cell offset within a module are not the same everywhere: out2 is node 49
    // after the module node but cell 50 of the module's cells, while myID is 1 in both. Derive an
    // address from the record's addr, not from the node number.
    const TNodeValue& out2 = cfg.nodeValues[4096 + 1 + 49];
    EXPECT_EQ(out2.caption, "Ausgang out2");
    EXPECT_EQ(out2.addr, 4096 + 384 + 50);
    EXPECT_EQ(out2.kind, tAusgang);
    EXPECT_EQ(out2.node, out2.aindex);
    // Sibling positions count from 0: four system groups take 0 to 3, the Master 4 and Slave 1
    // therefore 5.
    EXPECT_EQ(cfg.nodeValues[4096].siblingIndex, 5) << "Slave 1 is the sixth child of System";
    EXPECT_EQ(cfg.nodeValues[0].description, "Systembeschreibung");
    EXPECT_EQ(cfg.nodeValues[45].value, 2);
    // The record holds the scaled value and the image the raw one. The factor belongs to the node:
    // 400 * 10 = 4000 here, but 200 * 100 = 20000 for the timeout.
    EXPECT_EQ(cfg.nodeValues[41].value, 4000) << "Meldeintervall 400 raw is 4000 ms";
    EXPECT_EQ(cfg.nodeValues[43].value, 20000) << "Timeout 200 raw is 20000 ms";
}

TEST_F(TreeTest, AddingADeviceWritesItsDefaultsAndCountsIt) {
    cfg.addDevice(2);
    EXPECT_EQ(visibleTree(cfg),
              kSystemPart + deviceTree("Master") + deviceTree("Slave 1") + deviceTree("Slave 2"));
    EXPECT_EQ(cfg.anzahlGeraete, 3);
    EXPECT_EQ(cfg.cfgImage[91], 3);
    // 0x10 in a module column stands for a 4in4out module. The RS module further down is entered
    // as 0x20.
    EXPECT_EQ(cfg.pattern[2][kPatternModule(0)], 0x10);
    EXPECT_EQ(cfg.nodeValues[6144].text, "Funkteilnehmer       ");
    // First cell of the base module of Slave 2: block start 6144 plus 384. Each further slot
    // begins 128 cells later.
    const int M = 6144 + 384;
    EXPECT_EQ(cfg.cfgImage[M + 1], 2) << "myID";
    EXPECT_EQ(cfg.cfgImage[M + 2], 339) << "module defaults come after the node default 557";
    // This cell is not among the module defaults, so the value written when the node was created
    // survives. In the cell checked before it, the later write of the module defaults wins.
    EXPECT_EQ(cfg.cfgImage[M + 40], 10000) << "error value of out1 from its node default";
}

TEST_F(TreeTest, RemovingADeviceFocusesThePrecedingDeviceFirst) {
    cfg.addDevice(2);
    // The focus has to lie inside the part that will be removed, otherwise nothing would force it
    // to move. Clearing the record afterwards leaves only what the removal itself shows.
    cfg.focusNode(6144 + 1 + 15);  // an input of Slave 2
    editor.shown.clear();
    cfg.removeDevice(2);
    ASSERT_FALSE(editor.shown.empty());
    EXPECT_EQ(editor.shown.front(), 4096);
    EXPECT_EQ(cfg.focusedNode(), 4096);
    EXPECT_FALSE(cfg.inTree(6144));
    // A device also owns nodes numbered just below its own: 6143 is its repeater node and 6142 its
    // special functions. A removal that counted upwards from 6144 would leave them behind.
    EXPECT_FALSE(cfg.inTree(6144 - 1));
    EXPECT_EQ(cfg.nodeValues[6144].node, kNoTreeNode);
    EXPECT_EQ(cfg.anzahlGeraete, 2);
    EXPECT_EQ(cfg.cfgImage[91], 2);
    // Only the row start stays, 2 * 6 = 12. The count of data bytes and the module columns go back
    // to 0.
    EXPECT_EQ(cfg.pattern[2], (std::array<std::int32_t, 8>{12, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(visibleTree(cfg), kSystemPart + deviceTree("Master") + deviceTree("Slave 1"));

    // Removed from the last device down, so that no gap arises in the device numbers. With no
    // device left before the Master, the focus falls back to node 0.
    cfg.removeDevice(1);
    cfg.removeDevice(0);
    EXPECT_EQ(cfg.focusedNode(), 0) << "removing the Master focuses the root";
}

TEST_F(TreeTest, ExtensionModulesAreAddedAfterTheBaseModuleAndRemovedWithTheirNodes) {
    cfg.addModule(1, 1);
    cfg.addModule(1, 2);
    EXPECT_EQ(cfg.nodeValues[4096 + 129].caption, "Erweiterung 1 (4in4out)");
    EXPECT_EQ(cfg.nodeValues[4096 + 257].caption, "Erweiterung 2 (4in4out)");
    // The children stand in order of creation, not of number: repeater 4095 comes before 4094, and
    // the module nodes follow at a distance of 128, 4097, 4225 and 4353.
    EXPECT_EQ(cfg.childrenOf(4096), (std::vector<int>{4095, 4094, 4214, 4215, 4097, 4225, 4353}));
    EXPECT_EQ(cfg.pattern[1][kPatternModule(1)], 0x10);
    EXPECT_EQ(cfg.moduleCount(1), 2);
    // Source of out4 in slot 1, where 5 means the Master. The base module's out4 has the error
    // status as its source instead, so this tells the two kinds of slot apart.
    EXPECT_EQ(cfg.cfgImage[4096 + 512 + 41 + 30], 5)
        << "an extension's out4 follows the Master like the others";

    cfg.removeModule(1, 2);
    EXPECT_EQ(cfg.focusedNode(), 4096);
    EXPECT_FALSE(cfg.inTree(4353));
    // Node 81 of a module is its first combination, two levels below the module node. It shows
    // that removal reaches deeper than the direct children.
    EXPECT_FALSE(cfg.inTree(4353 + 81));
    EXPECT_EQ(cfg.pattern[1][kPatternModule(2)], 0);
    EXPECT_EQ(cfg.moduleCount(1), 1);
}

TEST_F(TreeTest, RsModuleValuesSitAtTopLevelAndLeaveWithTheModule) {
    cfg.addRSModule(1, 1);
    const int n = 4096 + 129;
    EXPECT_EQ(cfg.nodeValues[n].caption, "RS232/RS485 Modul");
    EXPECT_EQ(cfg.nodeValues[n].kind, tRxD);
    EXPECT_EQ(cfg.childrenOf(n), (std::vector<int>{n + 40}));
    // This value hangs at the top level and not below n, so removing the subtree of n alone would
    // not take it out of the tree.
    EXPECT_EQ(cfg.parentOf(n + 25), kTopLevel);
    EXPECT_EQ(cfg.pattern[1][kPatternModule(1)], 0x20);
    const int M = 4096 + 512;
    EXPECT_EQ(cfg.cfgImage[M + 25], 1) << "RS defaults: 9600 baud";
    EXPECT_EQ(cfg.cfgImage[M + 27], 103);
    EXPECT_EQ(cfg.cfgImage[M + 31], 0) << "RS defaults overwrite the node default 1 of maxTxD";
    // Cells 35 and 41 are not among the four that setRSDefaults writes.
    EXPECT_EQ(cfg.cfgImage[M + 35], 5);
    EXPECT_EQ(cfg.cfgImage[M + 41], 1);

    // Removing the module or its device takes the top-level values along, so
    // a module added again stands in the tree once.
    cfg.removeModule(1, 1);
    EXPECT_EQ(cfg.childrenOf(kTopLevel), (std::vector<int>{0, 46, 47, 48, 50}));
    cfg.addRSModule(1, 1);
    cfg.removeDevice(1);
    EXPECT_EQ(cfg.childrenOf(kTopLevel), (std::vector<int>{0, 46, 47, 48, 50}));
}

TEST_F(TreeTest, TopLevelValuesStandInIndexOrderHoweverTheSystemWasEdited) {
    // RS modules added last device first: their hidden values must list as
    // they do once the system is built again from its device table.
    cfg.addRSModule(1, 1);
    cfg.addRSModule(0, 1);
    const std::vector<int>& top = cfg.childrenOf(kTopLevel);
    EXPECT_TRUE(std::is_sorted(top.begin(), top.end()));
    // A copy is needed, because the rebuild replaces the order that the call refers to.
    const std::vector<int> edited = cfg.treeOrder();
    // The rebuild takes the devices and modules from the image. Without this step it would build
    // the system without the two RS modules.
    cfg.writePattern();
    cfg.rebuildTree();
    EXPECT_EQ(cfg.treeOrder(), edited);
}

// A system with a bit of everything, written into the device table.
void buildMixedSystem(Configuration& cfg) {
    // Slave 1 exists from the start, so the result is devices 0 to 3 without a gap. A gap would
    // end a later rebuild early.
    cfg.addDevice(2);
    cfg.addDevice(3);
    cfg.addModule(0, 1);
    cfg.addModule(0, 2);
    cfg.addRSModule(2, 1);
    cfg.addModule(3, 1);
    cfg.writePattern();
}

TEST_F(TreeTest, RebuildBuildsTheDevicePartFromTheImageAndLeavesTheImageAsItWas) {
    buildMixedSystem(cfg);
    const std::string before = visibleTree(cfg);
    // Values the new nodes' defaults would overwrite.
    cfg.cfgImage[2048 + 384 + 2] = 1234;
    cfg.cfgImage[6144 + 2034] = 'Z';
    cfg.cfgImage[8192 + 512 + 41 + 10] = 77;
    // Kept outside the image, hence compared on its own after the rebuild.
    cfg.ix_usb = 2;
    const std::vector<std::int32_t> image = cfg.cfgImage;

    cfg.rebuildTree();

    EXPECT_EQ(cfg.cfgImage, image);
    EXPECT_EQ(visibleTree(cfg), before);
    EXPECT_EQ(cfg.anzahlGeraete, 4);
    EXPECT_EQ(cfg.ix_usb, 2);
    EXPECT_EQ(cfg.nodeValues[2048 + 1 + 2].value, 1234) << "records are refreshed from the image";
    // A cell holds two characters, the low byte first. The high byte after 'Z' is 0 and ends the
    // text, so what the following cells hold is not read.
    EXPECT_EQ(cfg.nodeValues[6144].text, "Z");
    std::set<int> seen;
    for (int i : cfg.treeOrder())
        EXPECT_TRUE(seen.insert(i).second) << "node " << i << " twice";
}

TEST_F(TreeTest, RebuildStopsAtTheFirstDeviceWithoutBaseModuleAndTheFirstEmptySlot) {
    // Device 2 gets a base module below, yet it must not be built, since the search ends at the
    // first device that has none.
    cfg.pattern[1][kPatternModule(0)] = 0;  // Slave1 without base module
    cfg.pattern[2][kPatternModule(0)] = 0x10;
    cfg.pattern[0][kPatternModule(1)] = 0x10;
    cfg.pattern[0][kPatternModule(2)] = 0;
    cfg.pattern[0][kPatternModule(3)] = 0x10;  // behind a gap: not built
    cfg.pattern[0][kPatternModule(4)] = 0x30;
    cfg.writePattern();
    cfg.rebuildTree();
    // Only the Master is left: slot 1 is built as node 2048 + 129, slot 2 is empty, and slot 3,
    // which would be node 2048 + 385, is no longer reached.
    EXPECT_EQ(cfg.anzahlGeraete, 1);
    EXPECT_FALSE(cfg.inTree(4096));
    EXPECT_FALSE(cfg.inTree(6144));
    EXPECT_TRUE(cfg.inTree(2048 + 129));
    EXPECT_FALSE(cfg.inTree(2048 + 385));
}

TEST_F(TreeTest, RebuildRestoresTheImageWhenSomethingInsideRaises) {
    buildMixedSystem(cfg);
    cfg.cfgImage[2048 + 384 + 2] = 4321;
    cfg.ix_usb = 3;
    const std::vector<std::int32_t> image = cfg.cfgImage;
    editor.throwOn = 2048;  // removing Slave1 during the rebuild focuses the Master
    // The exception has to reach the caller, and the image and ix_usb must be put back on that way
    // out too. The tree itself is not compared here, only after the next rebuild.
    EXPECT_THROW(cfg.rebuildTree(), std::runtime_error);
    EXPECT_EQ(cfg.cfgImage, image);
    EXPECT_EQ(cfg.ix_usb, 3);

    // No node has the number -1, so the editor stops throwing.
    editor.throwOn = -1;
    cfg.rebuildTree();  // and the next rebuild starts from a sound state
    EXPECT_EQ(cfg.anzahlGeraete, 4);
    EXPECT_EQ(cfg.cfgImage, image);
}

TEST_F(TreeTest, ClearTreeEmptiesTheTree) {
    // Gives the focus a node that is about to vanish. After the clear it has to read -1 and not a
    // number that no longer stands for a node.
    cfg.focusNode(4096);
    cfg.clearTree();
    EXPECT_EQ(cfg.nodeCount(), 0);
    EXPECT_TRUE(cfg.treeOrder().empty());
    EXPECT_EQ(cfg.focusedNode(), -1);
    EXPECT_FALSE(cfg.inTree(0));
}

// Records what views are told, and checks at every notification that the
// tree stands as the notification says: nodes to be inserted are not there
// yet, inserted ones are, nodes to be removed are still there and then gone.
struct RecordingListener : ConfigurationListener {
    explicit RecordingListener(const Configuration& c) : cfg(c) {}
    // Held by reference, so the callbacks see the tree as it is at the moment of the call. The
    // configuration has to outlive the listener.
    const Configuration& cfg;
    // Above 0 between the two calls that enclose a replacement of the whole tree. Back at 0, each
    // start has had its end.
    int depth = 0;
    int resets = 0;
    int repaints = 0;
    std::vector<int> focus;
    // This flag and the next are only ever set, never cleared, so a single wrong call during a
    // replacement is still visible at the end.
    bool repaintDuringReset = false;
    bool nodeChangeDuringReset = false;
    // One entry per node change: '+' inserted, '-' removed, with the parent
    // and the node at the position.
    struct Change {
        char what;
        int parent;
        int node;
        bool operator==(const Change&) const = default;
    };
    std::vector<Change> changes;
    int open = 0;  // announced and not yet done
    // Noted before the removal, because afterwards the position no longer leads to the node.
    int removing = kNoTreeNode;

    void structureAboutToChange() override { ++depth; }
    void structureChanged() override {
        --depth;
        ++resets;
    }
    // Expects one node per call, and at the end of its parent's children: with 5 children so far,
    // first is 5. It fits only changes that append, not a value sorted in between others.
    void nodesAboutToBeInserted(int parent, int first, int last) override {
        nodeChangeDuringReset |= depth != 0;
        EXPECT_EQ(open++, 0) << "changes do not nest";
        EXPECT_EQ(first, last);
        EXPECT_TRUE(parent == kTopLevel || cfg.inTree(parent));
        EXPECT_EQ(static_cast<int>(cfg.childrenOf(parent).size()), first) << "not there yet";
    }
    void nodesInserted(int parent, int first, int last) override {
        EXPECT_EQ(--open, 0);
        EXPECT_EQ(first, last);
        const std::vector<int>& children = cfg.childrenOf(parent);
        // Guards the access below. A failed ASSERT leaves only this callback, and the test itself
        // runs on.
        ASSERT_LT(first, static_cast<int>(children.size()));
        const int node = children[static_cast<std::size_t>(first)];
        EXPECT_EQ(cfg.parentOf(node), parent);
        EXPECT_TRUE(cfg.childrenOf(node).empty()) << "a node comes without children";
        changes.push_back({'+', parent, node});
    }
    void nodesAboutToBeRemoved(int parent, int first, int last) override {
        nodeChangeDuringReset |= depth != 0;
        EXPECT_EQ(open++, 0) << "changes do not nest";
        EXPECT_EQ(first, last);
        const std::vector<int>& children = cfg.childrenOf(parent);
        ASSERT_LT(first, static_cast<int>(children.size()));
        removing = children[static_cast<std::size_t>(first)];
        EXPECT_TRUE(cfg.inTree(removing)) << "still there";
    }
    void nodesRemoved(int parent, int /*first*/, int /*last*/) override {
        EXPECT_EQ(--open, 0);
        EXPECT_FALSE(cfg.inTree(removing)) << "gone";
        // Entered only once the removal is done, with the number noted before it. The order of the
        // entries is thus the order of completed changes.
        changes.push_back({'-', parent, removing});
    }
    void repaint() override {
        if (depth != 0) repaintDuringReset = true;
        ++repaints;
    }
    void focusChanged(int i) override { focus.push_back(i); }
};

// The three replacements run one after another on the same system: the clear leaves an empty tree,
// and the build then starts from it. Changing their order changes what each one is tested on.
TEST_F(TreeTest, AReplacementIsToldOnceAroundItAndNoNodeChangeInside) {
    for (const auto& [what, replace] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"rebuild", [&] { cfg.rebuildTree(); }},
             {"clear", [&] { cfg.clearTree(); }},
             {"build", [&] { cfg.buildSystemTree(); }},
         }) {
        SCOPED_TRACE(what);
        RecordingListener l(cfg);
        cfg.addListener(&l);
        replace();
        // The configuration knows the listener by its address, so it has to be taken off before
        // the loop body ends and the object is gone.
        cfg.removeListener(&l);
        EXPECT_EQ(l.depth, 0);
        EXPECT_EQ(l.resets, 1);
        EXPECT_FALSE(l.repaintDuringReset);
        EXPECT_FALSE(l.nodeChangeDuringReset);
        EXPECT_TRUE(l.changes.empty());
    }
}

TEST_F(TreeTest, AddingAndRemovingIsToldNodeByNodeInTreeOrder) {
    RecordingListener l(cfg);
    cfg.addListener(&l);
    const int master = deviceBase(0);
    const std::size_t masterChildren = cfg.childrenOf(master).size();

    cfg.addModule(0, 1);
    EXPECT_EQ(l.resets, 0);
    ASSERT_FALSE(l.changes.empty());
    EXPECT_EQ(l.changes.front(), (RecordingListener::Change{'+', master, slotNode(0, 1)}))
        << "the module first, then what hangs below it";
    std::set<int> inserted;
    for (const auto& c : l.changes) {
        EXPECT_EQ(c.what, '+');
        // A view can place a node only below a parent it already knows. Allowed are therefore the
        // top level, the Master, or a node told earlier in this run.
        EXPECT_TRUE(c.parent == kTopLevel || c.parent == master || inserted.count(c.parent))
            << "node " << c.node << " below a parent told before it";
        EXPECT_TRUE(inserted.insert(c.node).second) << "node " << c.node << " told twice";
    }
    std::vector<int> below;  // the module's part of the tree, in tree order
    for (const int i : cfg.treeOrder())
        if (inserted.count(i)) below.push_back(i);
    EXPECT_EQ(below.size(), inserted.size()) << "every node told is in the tree";
    EXPECT_EQ(cfg.childrenOf(master).size(), masterChildren + 1);
    EXPECT_GE(l.repaints, 1);

    l.changes.clear();
    // Moves the focus into the module, then forgets that event, so that exactly one entry is left
    // for the removal to make.
    cfg.focusNode(slotNode(0, 1) + 1);
    l.focus.clear();
    cfg.removeModule(0, 1);
    ASSERT_FALSE(l.changes.empty());
    EXPECT_EQ(l.changes.front(), (RecordingListener::Change{'-', master, slotNode(0, 1)}))
        << "the module goes with everything below it";
    // Starts at 1 because entry 0 is the module. A subtree is told as one removal of its topmost
    // node, so any further entry can only be a value at the top level.
    for (std::size_t k = 1; k < l.changes.size(); ++k)
        EXPECT_EQ(l.changes[k].parent, kTopLevel)
            << "only its hidden values at the top level follow";
    EXPECT_EQ(l.focus, (std::vector<int>{master})) << "focus moved before removal; told after it";
    EXPECT_EQ(l.resets, 0);
    EXPECT_EQ(l.open, 0);

    l.changes.clear();
    cfg.removeDevice(1);
    ASSERT_FALSE(l.changes.empty());
    EXPECT_EQ(l.changes.front(), (RecordingListener::Change{'-', 0, deviceBase(1)}));
    EXPECT_EQ(l.resets, 0);

    l.repaints = 0;
    cfg.setData(11);
    EXPECT_EQ(l.repaints, 1) << "every setData repaints";
    cfg.removeListener(&l);
}

TEST_F(TreeTest, RefreshReadsEveryNodeFromTheImage) {
    // Writes the image behind the records' back: cell 33 belongs to node 11, and cell 2449 = 2048
    // + 384 + 17 to node 2065. Until the refresh the records keep their old values.
    cfg.cfgImage[33] = 42;   // System-ID
    cfg.cfgImage[2449] = 1;  // Typ dig/ana of Master in1, a hidden node
    editor.shown.clear();
    cfg.refreshAllNodes();
    EXPECT_EQ(cfg.nodeValues[11].value, 42);
    EXPECT_EQ(cfg.nodeValues[2065].value, 1);
    // Each node is shown once while it is read, and the root once more at the end.
    EXPECT_EQ(editor.shown.size(), cfg.treeOrder().size() + 1);
    EXPECT_EQ(editor.shown.back(), 0);
}

}  // namespace
}  // namespace zr80
