#include "editing/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>

#include "editing/context_menu.h"
#include "editing_fixture.h"
#include "model/layout.h"

namespace zr80 {
namespace {

using testing_support::EditingTest;

// What undo and redo must give back: the configuration, the tree and what
// the editor shows.
struct Snapshot {
    std::vector<std::int32_t> image;
    Pattern pattern{};
    int anzahl = 0;
    std::array<std::uint16_t, kMaxDevices> timeslot{};
    std::vector<int> order;         // the whole tree, hidden nodes included
    std::vector<int> visibleOrder;  // what the operator sees
    std::vector<std::string> texts;
    int shown = 0;
};

// Empty when equal; otherwise the differences found. `exact`: hidden values
// hanging at the top level keep their places and the editor shows the same
// node (undo shows the node where the step was made).
std::string difference(const Snapshot& a, const Snapshot& b, bool exact = true) {
    std::ostringstream out;
    const auto mismatch = std::mismatch(a.image.begin(), a.image.end(), b.image.begin());
    if (mismatch.first != a.image.end())
        out << "cell " << (mismatch.first - a.image.begin()) << ": " << *mismatch.first << " vs "
            << *mismatch.second << "; ";
    if (a.pattern != b.pattern) out << "pattern; ";
    if (a.anzahl != b.anzahl) out << "anzahlGeraete " << a.anzahl << " vs " << b.anzahl << "; ";
    if (a.timeslot != b.timeslot) out << "timeslot; ";
    if (a.visibleOrder != b.visibleOrder) out << "visible tree; ";
    std::vector<int> sa = a.order, sb = b.order;
    if (!exact) {
        std::sort(sa.begin(), sa.end());
        std::sort(sb.begin(), sb.end());
    }
    if (sa != sb) out << "tree order; ";
    if (a.texts != b.texts) out << "node texts; ";
    if (exact && a.shown != b.shown) out << "shown " << a.shown << " vs " << b.shown << "; ";
    return out.str();
}

class HistoryTest : public EditingTest {
  public:
    // The cases of the table below operate the fixture from outside.
    using EditingTest::op;
    using EditingTest::show;

  protected:
    HistoryTest() {
        editor.setActionListener(&history);
        menu.setActionListener(&history);
        history.reset(true);
    }

    Snapshot snap() const {
        Snapshot s{cfg.cfgImage, cfg.pattern, cfg.anzahlGeraete, cfg.timeslot, cfg.treeOrder(),
                   {},           {},          editor.ix_now};
        for (int i : s.order) {
            if (cfg.isVisible(i)) s.visibleOrder.push_back(i);
            s.texts.push_back(cfg.nodeValues[static_cast<std::size_t>(i)].text);
        }
        return s;
    }

  public:
    // A row of the context menu, picked on a node of device d.
    void pick(int d, int row) {
        show(deviceBase(d));
        menu.open();
        menu.click(row);
    }
    void enter(int node, const std::string& text) {
        show(node);
        op("MEsingle", text);
    }

  protected:
    History history{cfg};
    TreeContextMenu menu{cfg, editor, log};
};

// Each kind of step is taken back and done again to exactly what it was.
struct StepCase {
    const char* what;
    std::function<void(HistoryTest&)> prepare;
    int at;  // the node the operator works on
    std::function<void(HistoryTest&)> act;
    std::string name;
};

class HistoryStepKinds : public HistoryTest {
  public:
    void check(const StepCase& c) {
        if (c.prepare) c.prepare(*this);
        show(c.at);
        const Snapshot before = snap();
        const std::size_t steps = history.size();
        c.act(*this);
        const Snapshot after = snap();
        ASSERT_NE(difference(before, after), "") << "the action changed nothing";
        ASSERT_EQ(history.size(), steps + 1);
        EXPECT_EQ(history.undoName(), c.name);

        ASSERT_TRUE(history.undo());
        EXPECT_EQ(difference(snap(), before), "") << "undo";
        EXPECT_EQ(history.redoName(), c.name);
        ASSERT_TRUE(history.redo());
        EXPECT_EQ(difference(snap(), after), "") << "redo";
        ASSERT_TRUE(history.undo());
        EXPECT_EQ(difference(snap(), before), "") << "undo again";
    }
};

TEST_F(HistoryStepKinds, EveryKindOfStepIsUndoneAndRedoneExactly) {
    const int master = deviceBase(0);
    const int slave1 = deviceBase(1);
    const StepCase cases[] = {
        {"value edit", nullptr, kNodeMeldeintervall,
         [](HistoryTest& t) { t.op("MEsingle", "2505"); }, "Meldeintervall"},
        {"text edit", nullptr, kNodeSystem, [](HistoryTest& t) { t.op("MEsingle", "Anlage Nord"); },
         "System"},
        {"repeater change", nullptr, master + kDevNodeRepeaterfunktion,
         [](HistoryTest& t) { t.op("CLBrepeater", "1"); }, "Repeaterfunktion"},
        {"input made analog", nullptr, slotNode(0, 0) + kModInput(0),
         [](HistoryTest& t) { t.op("RBinAna", "1"); }, "Eingang in1"},
        {"add Slave", nullptr, master, [](HistoryTest& t) { t.pick(0, 2); },
         "(+)  Gerät hinzufügen: \"Slave 2\""},
        {"add module", nullptr, slave1, [](HistoryTest& t) { t.pick(1, 5); },
         "(+)  \"Modul(4in4out) 1\" hinzufügen  in Gerät \"Slave 1\""},
        {"add RS module", nullptr, master, [](HistoryTest& t) { t.pick(0, 8); },
         "(+)  \"Modul(RS232/ES485) 1\" hinzufügen  in Gerät \"Master\""},
        // A removed module's cells keep what was edited in them.
        {"remove module",
         [](HistoryTest& t) {
             t.pick(0, 5);
             t.show(slotNode(0, 1) + kModInput(2));
             t.op("MEin_haltezeit", "1230");
         },
         master, [](HistoryTest& t) { t.pick(0, 6); },
         "(-)  \"Modul(4in4out) 1\" entfernen  aus Gerät \"Master\""},
        {"remove RS module", [](HistoryTest& t) { t.pick(1, 8); }, slave1,
         [](HistoryTest& t) { t.pick(1, 9); },
         "(-)  \"Modul(RS232/ES485) 1\" entfernen  aus Gerät \"Slave 1\""},
        {"remove device",
         [](HistoryTest& t) {
             t.pick(0, 2);
             t.pick(2, 5);
             t.enter(deviceBase(2), "Pumpe 3");
         },
         master, [](HistoryTest& t) { t.pick(0, 3); }, "(-)  Gerät entfernen : \"Slave 2\""},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the started system.
        cfg.clearTree();
        cfg.newSystemDefaults();
        cfg.buildSystemTree();
        history.reset(true);
        check(c);
    }
}

TEST_F(HistoryTest, TheEditorShowsTheEditedNodeAgainAndFallsBackWhenItIsGone) {
    enter(kNodeMeldeintervall, "2505");
    show(kNodeSystem);
    history.undo();
    EXPECT_EQ(editor.ix_now, kNodeMeldeintervall);
    EXPECT_EQ(cfg.focusedNode(), kNodeMeldeintervall);

    // Undoing the add of a module the editor shows: the device takes its place.
    pick(0, 5);
    show(slotNode(0, 1));
    history.undo();
    EXPECT_FALSE(cfg.inTree(slotNode(0, 1)));
    EXPECT_EQ(editor.ix_now, deviceBase(0));
}

TEST_F(HistoryTest, ActionsThatChangeNothingMakeNoStep) {
    enter(kNodeMeldeintervall, "2505");
    ASSERT_EQ(history.size(), 1u);
    enter(kNodeMeldeintervall, "2500");  // stores what is already there
    pick(0, 11);                         // -Abbruch-
    pick(0, 3);                          // refused: only Master and Slave1
    pick(0, 0);                          // the current USB device is no configuration
    show(deviceBase(0) + kDevNodeRepeaterfunktion);
    EXPECT_EQ(history.size(), 1u);
    EXPECT_FALSE(history.canRedo());
}

TEST_F(HistoryTest, AStepKeepsOnlyTheCellsItChanged) {
    const std::int32_t before = cell(kAddrMeldeintervall);
    enter(kNodeMeldeintervall, "2505");
    const HistoryStep& s = history.step(0);
    ASSERT_EQ(s.image.size(), 1u);
    EXPECT_EQ(s.image[0], (CellChange{kAddrMeldeintervall, before, 250}));
    EXPECT_TRUE(s.pattern.empty());
    EXPECT_EQ(s.anzahlBefore, s.anzahlAfter);

    // A whole device: its block, the device table and the slot plan, still
    // far below a copy of the image.
    pick(0, 2);
    const HistoryStep& add = history.step(1);
    EXPECT_FALSE(add.pattern.empty());
    EXPECT_LT(add.image.size(), static_cast<std::size_t>(kBlockSize));
}

TEST_F(HistoryTest, KeepsAtLeastTwoHundredStepsAndDropsTheOldestBeyondItsLimit) {
    const Snapshot start = snap();
    for (int i = 0; i < 250; ++i)
        enter(kNodeMeldeintervall, std::to_string(1000 + 10 * (i % 2 == 0 ? i : i + 500)));
    ASSERT_EQ(history.size(), 250u);
    int undone = 0;
    while (history.undo())
        ++undone;
    EXPECT_EQ(undone, 250);
    EXPECT_EQ(difference(snap(), start, false), "");
    EXPECT_FALSE(history.modified());

    History small(cfg, 3);
    editor.setActionListener(&small);
    for (const char* v : {"2000", "3000", "4000", "5000"})
        enter(kNodeMeldeintervall, v);
    EXPECT_EQ(small.size(), 3u);
    while (small.undo()) {
    }
    EXPECT_EQ(cell(kAddrMeldeintervall), 200);  // the step to 2000 ms is the oldest kept
    // The file's state went with it: nothing in reach is saved.
    EXPECT_TRUE(small.modified());
}

TEST_F(HistoryTest, TheUnsavedMarkFollowsTheSavedPosition) {
    EXPECT_FALSE(history.modified());
    enter(kNodeMeldeintervall, "2505");
    EXPECT_TRUE(history.modified());
    history.undo();
    EXPECT_FALSE(history.modified());
    history.redo();
    history.markSaved();
    EXPECT_FALSE(history.modified());
    history.undo();
    EXPECT_TRUE(history.modified());
    // A new step cuts off the saved state that lay ahead.
    enter(kNodeMeldeintervall, "3000");
    EXPECT_FALSE(history.canRedo());
    EXPECT_TRUE(history.modified());
    history.undo();
    EXPECT_TRUE(history.modified());

    history.reset(false);  // read from a device: in no file
    EXPECT_TRUE(history.modified());
    EXPECT_FALSE(history.canUndo());
}

TEST_F(HistoryTest, ChangesBetweenActionsAreKeptByUndo) {
    const std::int32_t before = cell(kAddrMeldeintervall);
    enter(kNodeMeldeintervall, "2505");
    // The program writes outside any action (a save writes the device table
    // into the image, a write stamps the date).
    constexpr int kUntouched = 1500;
    set(kUntouched, 77);
    history.undo();
    EXPECT_EQ(cell(kAddrMeldeintervall), before);
    EXPECT_EQ(cell(kUntouched), 77);
    history.redo();
    EXPECT_EQ(cell(kAddrMeldeintervall), 250);
    EXPECT_EQ(cell(kUntouched), 77);
}

// Random mixes of edits and topology changes: undoing all of them leads
// back through every state to the start, redoing all to the end.
TEST_F(HistoryTest, RandomSequencesUndoAndRedoThroughEveryState) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        cfg.clearTree();
        cfg.newSystemDefaults();
        cfg.buildSystemTree();
        history.reset(true);
        std::mt19937 rng(seed);
        const auto any = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        std::vector<Snapshot> states{snap()};
        for (int a = 0; a < 40; ++a) {
            const int d = any(cfg.anzahlGeraete);
            switch (any(6)) {
                case 0:
                case 1: {
                    static constexpr int kRows[] = {2, 3, 5, 6, 8, 9};
                    pick(d, kRows[any(6)]);
                    break;
                }
                case 2:
                    enter(kNodeMeldeintervall, std::to_string(any(60000)));
                    break;
                case 3:
                    show(deviceBase(d) + kDevNodeRepeaterfunktion);
                    op("CLBrepeater", std::to_string(any(cfg.anzahlGeraete)));
                    break;
                case 4: {
                    const int m = any(cfg.moduleCount(d) + 1);
                    const int in = slotNode(d, m) + kModInput(any(4));
                    if (cfg.nodeValues[static_cast<std::size_t>(in)].kind != tEingang) break;
                    show(in);
                    op(any(2) ? "RBinAna" : "RBinDig", "1");
                    break;
                }
                default:
                    enter(deviceBase(d), "Gerät " + std::to_string(any(1000)));
                    break;
            }
            if (history.position() == states.size()) states.push_back(snap());
            ASSERT_EQ(history.position() + 1, states.size());
        }
        // Undone, a removed RS module's hidden values come back at the end
        // of the top level: the visible tree is exact, the rest complete.
        for (std::size_t at = states.size() - 1; at > 0; --at) {
            ASSERT_TRUE(history.undo());
            ASSERT_EQ(difference(snap(), states[at - 1], false), "") << "undo to " << at - 1;
        }
        EXPECT_FALSE(history.canUndo());
        EXPECT_FALSE(history.modified());
        for (std::size_t at = 1; at < states.size(); ++at) {
            ASSERT_TRUE(history.redo());
            ASSERT_EQ(difference(snap(), states[at], false), "") << "redo to " << at;
        }
        EXPECT_FALSE(history.canRedo());
    }
}

}  // namespace
}  // namespace zr80
