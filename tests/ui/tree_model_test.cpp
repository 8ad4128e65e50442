/*
 * Checks that the tree model shows the visible nodes of the configuration, in its order and below
 * the right parents, and that it tells views of changes in a form they can follow. The tests
 * change the Configuration directly and never ask the model to update itself; what it then shows
 * or signals is compared with the configuration. Signal spies and Qt's model tester watch the
 * repaints, the inserted and removed rows and the resets. Each test calls session.startUp() before
 * it looks at the tree.
 */
#include "ui/tree_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "model/constants.h"
#include "model/element_texts.h"
#include "qt_test_support.h"
#include "session/session.h"
#include "support/recording_ports.h"

namespace zr80::ui {
namespace {

using testing::AppFixture;

class TreeModelTest : public AppFixture<> {
  protected:
    // Checks that the model shows exactly the visible nodes of the
    // configuration, in its order, below the right parents; returns how many
    // nodes it shows.
    int expectMirrorsCore(const QModelIndex& parent = {}) {
        // The invalid index is the top level; it is mapped to kTopLevel here and not left to
        // nodeOf.
        const int parentNode = parent.isValid() ? TreeModel::nodeOf(parent) : kTopLevel;
        std::vector<int> expected;
        for (const int c : cfg.childrenOf(parentNode))
            if (cfg.isVisible(c)) expected.push_back(c);
        const int rows = model.rowCount(parent);
        EXPECT_EQ(rows, static_cast<int>(expected.size())) << "below node " << parentNode;
        int shown = 0;
        // Bounded by both counts: the EXPECT above does not stop the test, and a model with too
        // many rows would read past the end of `expected`.
        for (int r = 0; r < rows && r < static_cast<int>(expected.size()); ++r) {
            const QModelIndex child = model.index(r, TreeModel::kColElement, parent);
            const int node = TreeModel::nodeOf(child);
            EXPECT_EQ(node, expected[static_cast<std::size_t>(r)]);
            // Asked apart from isVisible, which chose the expected nodes: a tWert node must stay
            // hidden even if isVisible let it through.
            EXPECT_NE(cfg.nodeValues[static_cast<std::size_t>(node)].kind, tWert)
                << "hidden node " << node << " shown";
            // Index, parent and node number must lead back to each other: the row just fetched has
            // to name the parent it was fetched from, and its node has to be found at this very
            // index.
            EXPECT_EQ(model.parent(child), parent);
            EXPECT_EQ(model.indexOfNode(node), child);
            // Counts the node itself and all below it: a node with two leaves adds 1 + (1 + 1) =
            // 3.
            shown += 1 + expectMirrorsCore(child);
        }
        return shown;
    }

    // Counts along the flat tree order and not by descending. A visible node below a hidden one is
    // never reached by expectMirrorsCore but is counted here, so comparing the two numbers finds
    // it.
    static int visibleNodeCount(const Configuration& c) {
        int n = 0;
        for (const int i : c.treeOrder())
            if (c.isVisible(i)) ++n;
        return n;
    }

    // Every cell of the model that carries an image, as node indices.
    std::vector<int> decoratedNodes(const QModelIndex& parent = {}) {
        std::vector<int> out;
        for (int r = 0; r < model.rowCount(parent); ++r) {
            for (int c = 0; c < model.columnCount(parent); ++c) {
                const QModelIndex cell = model.index(r, c, parent);
                if (model.data(cell, Qt::DecorationRole).isValid()) {
                    EXPECT_EQ(c, TreeModel::kColElement) << "image outside the first column";
                    out.push_back(TreeModel::nodeOf(cell));
                }
            }
            // Children hang below column 0. Going down through every row also makes the model hand
            // out all its sibling lists, which the repaint test uses.
            const std::vector<int> below = decoratedNodes(model.index(r, 0, parent));
            out.insert(out.end(), below.begin(), below.end());
        }
        return out;
    }

    QStringList captionsBelow(const QModelIndex& parent) {
        QStringList out;
        for (int r = 0; r < model.rowCount(parent); ++r)
            out << model.index(r, TreeModel::kColElement, parent).data().toString();
        return out;
    }

    // One object serves as log, dialogs and clock, and no bus is handed over. The order of the
    // members counts: `cfg` refers into the session and the model is built on `cfg`, so the model
    // is also the first to go.
    testing_support::RecordingPorts ports;
    Session session{ports, ports, ports};
    Configuration& cfg = session.cfg;
    TreeModel model{cfg};
};

TEST_F(TreeModelTest, StaysConsistentThroughEditingRebuildAndNewFile) {
    // Attached before start-up, so it follows the changes from the first one; in Fatal mode a
    // breach of Qt's model rules ends the run at once.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    session.startUp();
    EXPECT_EQ(expectMirrorsCore(), visibleNodeCount(cfg));

    // Device 0 is the Master and device 1 "Slave 1", so device 2 shows as "Slave 2". For modules
    // the device comes first, then the slot.
    cfg.addDevice(2);
    cfg.addModule(1, 1);
    cfg.addRSModule(2, 1);
    EXPECT_EQ(expectMirrorsCore(), visibleNodeCount(cfg));
    EXPECT_EQ(model.indexOfNode(deviceBase(2)).data().toString(), "Slave 2");
    EXPECT_EQ(model.indexOfNode(slotNode(1, 1)).data().toString(), "Erweiterung 1 (4in4out)");
    EXPECT_EQ(model.indexOfNode(slotNode(2, 1)).data().toString(), "RS232/RS485 Modul");
    // The RS module's hidden values sit at the top level and stay out of sight.
    EXPECT_TRUE(cfg.inTree(slotNode(2, 1) + 25));
    EXPECT_FALSE(model.indexOfNode(slotNode(2, 1) + 25).isValid());

    cfg.removeModule(1, 1);
    // The RS module in slot 1 of device 2 was not removed by itself; its nodes have to go with the
    // device for the counts to agree.
    cfg.removeDevice(2);
    EXPECT_EQ(expectMirrorsCore(), visibleNodeCount(cfg));
    EXPECT_FALSE(model.indexOfNode(deviceBase(2)).isValid());
    EXPECT_FALSE(model.indexOfNode(slotNode(1, 1)).isValid());

    cfg.rebuildTree();
    EXPECT_EQ(expectMirrorsCore(), visibleNodeCount(cfg));

    ports.answer = true;
    ASSERT_TRUE(session.newFile());
    EXPECT_EQ(expectMirrorsCore(), visibleNodeCount(cfg));
}

TEST_F(TreeModelTest, StartUpShowsTheSystemAndItsSectionsOnly) {
    session.startUp();
    // The hidden F_ values are top-level nodes of the configuration too.
    ASSERT_GT(cfg.childrenOf(kTopLevel).size(), 1u);
    // One row, though the configuration has several top-level nodes: the model leaves the hidden
    // ones out of its row count.
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex system = model.index(0, TreeModel::kColElement);
    EXPECT_EQ(TreeModel::nodeOf(system), 0);
    EXPECT_EQ(system.data().toString(), "System");
    // The Master and "Slave 1" are there from the start, which is why the other tests add devices
    // from number 2 on.
    EXPECT_EQ(captionsBelow(system), QStringList({"Projektinformationen", "Systemdaten", "HF",
                                                  "Kommunikation", "Master", "Slave 1"}));
}

TEST_F(TreeModelTest, NoHiddenNodeShowsInAFullSystem) {
    session.startUp();
    for (int d = 2; d < kMaxTreeDevices; ++d)
        cfg.addDevice(d);
    // Slot 0 is passed over, since its node is there without adding a module.
    for (int d = 0; d < kMaxTreeDevices; ++d)
        for (int s = 1; s < kSlotsPerDevice; ++s) {
            // One RS module among the others, because it brings hidden values at the top level.
            if (d == 3 && s == 1)
                cfg.addRSModule(d, s);
            else
                cfg.addModule(d, s);
        }
    const int shown = expectMirrorsCore();
    EXPECT_EQ(shown, visibleNodeCount(cfg));
    // Makes sure there was something to hide; with every node visible the check above would say
    // nothing about hidden ones.
    EXPECT_LT(shown, cfg.nodeCount());
}

TEST_F(TreeModelTest, CellTextsAndHeaders) {
    session.startUp();
    const QModelIndex system = model.indexOfNode(0);
    EXPECT_EQ(system.siblingAtColumn(TreeModel::kColElement).data().toString(), "System");
    // The expected text comes from contentText itself: the check is that the model passes it on
    // unchanged as UTF-8, not what it says.
    for (const int node : {0, 45, deviceBase(0), slotNode(0, 0)})
        EXPECT_EQ(model.indexOfNode(node, TreeModel::kColInhalt).data().toString(),
                  QString::fromUtf8(contentText(cfg, node)))
            << node;
    const QModelIndex longText = model.indexOfNode(13, TreeModel::kColInhalt);
    EXPECT_EQ(longText.data(Qt::ToolTipRole), longText.data());
    EXPECT_EQ(system.siblingAtColumn(TreeModel::kColTest).data().toString(), "i:0 a:164");
    // Captions are UTF-8.
    EXPECT_EQ(model.indexOfNode(45).data().toString(), QString::fromUtf8("Anzahl Geräte"));

    ASSERT_EQ(model.columnCount(), 3);
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"Element", "Inhalt", "test"}));
}

// Such marks show as their escaped bytes: U+202E, which turns the reading direction, is e2 80 ae
// in UTF-8 and appears as \xE2\x80\xAE. The system name is split into two literals because a hex
// escape takes in every hex digit that follows, so \xae with a 3 after it would be read as one
// escape.
TEST_F(TreeModelTest, TextsFromTheFileShowNoControlOrReorderingMark) {
    session.startUp();
    // A system name and a customer number as a hostile file may carry them.
    cfg.nodeValues[kNodeSystem].text =
        "Halle \xe2\x80\xae"
        "3 elaH";
    cfg.nodeValues[kNodeAuftragNr].text = "A1";
    cfg.nodeValues[kNodeKundenNr].text = "K\x1b[2J1";
    cfg.nodeValues[deviceBase(0)].caption = "Master\xe2\x81\xa6";
    // The second case reads a text put together from the two numbers set above, so the escaping
    // must hold for composed texts too.
    const struct {
        int node;
        int column;
        QString shown;
    } cases[] = {
        {kNodeSystem, TreeModel::kColInhalt, QStringLiteral("Halle \\xE2\\x80\\xAE3 elaH")},
        {kNodeProjektinformationen, TreeModel::kColInhalt,
         QStringLiteral("Auftrag: A1  Kunde: K\\x1B[2J1")},
        {deviceBase(0), TreeModel::kColElement, QStringLiteral("Master\\xE2\\x81\\xA6")},
    };
    for (const auto& c : cases) {
        const QModelIndex cell = model.indexOfNode(c.node, c.column);
        EXPECT_EQ(cell.data().toString().toStdString(), c.shown.toStdString()) << c.node;
        // The tool tip is a second way to the same text and must show the marks escaped as well.
        if (c.column == TreeModel::kColInhalt) {
            EXPECT_EQ(cell.data(Qt::ToolTipRole).toString().toStdString(), c.shown.toStdString())
                << c.node;
        }
    }
}

TEST_F(TreeModelTest, OnlyTheUsbDeviceCarriesTheMark) {
    session.startUp();
    cfg.addDevice(2);
    struct Case {
        int ixUsb;
        std::vector<int> marked;
    };
    const Case cases[] = {
        {0, {deviceBase(0)}},
        {1, {deviceBase(1)}},
        {2, {deviceBase(2)}},
        {7, {}},  // no such device in the tree
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ixUsb);
        // Setting the field alone tells the model nothing; repaint() is the call that passes the
        // change on.
        cfg.ix_usb = c.ixUsb;
        cfg.repaint();
        // Looks through the whole tree, so a mark left on the device of the case before would show
        // up here.
        EXPECT_EQ(decoratedNodes(), c.marked);
    }
}

TEST_F(TreeModelTest, RepaintNamesEveryRowAViewKnows) {
    // A view repaints only the rows a change names, and texts change deep in
    // the tree (the timing reaches every device): each list of siblings the
    // model has handed out is named whole, in all columns, once.
    session.startUp();
    cfg.addModule(1, 1);
    decoratedNodes();  // asks for every row, as a fully expanded view does
    QSignalSpy repaints(&model, &QAbstractItemModel::dataChanged);
    cfg.repaint();
    std::map<int, int> rangesPerParent;
    for (const QList<QVariant>& r : repaints) {
        const QModelIndex first = r[0].toModelIndex();
        const QModelIndex last = r[1].toModelIndex();
        // The checks below take the parent from the first index alone, so both ends must share it.
        ASSERT_EQ(first.parent(), last.parent());
        EXPECT_EQ(first.row(), 0);
        EXPECT_EQ(first.column(), 0);
        EXPECT_EQ(last.row(), model.rowCount(first.parent()) - 1);
        EXPECT_EQ(last.column(), TreeModel::kColumnCount - 1);
        // For the top-level rows the parent is invalid, and nodeOf gives kNoTreeNode as the key.
        ++rangesPerParent[TreeModel::nodeOf(first.parent())];
    }
    int parents = 0;
    for (const int i : cfg.treeOrder()) {
        // Visibility has to be asked first: a hidden node has an invalid index, and rowCount of
        // that would give the rows of the top level.
        if (!cfg.isVisible(i) || model.rowCount(model.indexOfNode(i)) == 0) continue;
        ++parents;
        // A list that was not named gets its entry here with 0 and fails.
        EXPECT_EQ(rangesPerParent[i], 1) << "rows below node " << i;
    }
    EXPECT_EQ(rangesPerParent[kNoTreeNode], 1) << "top level";
    // The loop adds entries for `parents` only, so a repaint below any other node would make the
    // map larger than these and the top level.
    EXPECT_EQ(static_cast<int>(rangesPerParent.size()), parents + 1);
}

TEST_F(TreeModelTest, AddingAModuleInsertsItsRowsWithoutAReset) {
    session.startUp();
    expectMirrorsCore();  // a view that has seen every row
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Kept across the change: the new row comes below the Master, not beside it, so this index
    // stays good.
    const QModelIndex master = model.indexOfNode(deviceBase(0));
    const int rowsBefore = model.rowCount(master);
    cfg.addModule(0, 1);
    EXPECT_EQ(aboutToReset.size(), 0);
    const QModelIndex module = model.indexOfNode(slotNode(0, 1));
    ASSERT_TRUE(module.isValid());
    EXPECT_EQ(module.parent(), master);
    EXPECT_EQ(model.rowCount(master), rowsBefore + 1);
    int moduleRows = 0;
    for (const QList<QVariant>& r : inserted) {
        // Insertions below other parents, such as the module's own rows, are not counted.
        if (r[0].toModelIndex() != master) continue;
        ++moduleRows;
        // The signal carries parent, first and last row; both equal to the module's row means that
        // one row came and no neighbour was named with it.
        EXPECT_EQ(r[1].toInt(), module.row());
        EXPECT_EQ(r[2].toInt(), module.row());
    }
    EXPECT_EQ(moduleRows, 1) << "the module's row is inserted once";
    EXPECT_EQ(expectMirrorsCore(), visibleNodeCount(cfg));
}

// Every change of devices and modules, as the context menu and undo make
// them, goes by inserted and removed rows that the model tester accepts; the
// model mirrors the configuration after each, whether a view has seen all
// rows (as the tester makes sure) or only the top ones.
TEST_F(TreeModelTest, DevicesAndModulesComeAndGoAsRows) {
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // The steps build on each other. Slot 2 of device 2 is filled twice and then emptied, while
    // slot 1 keeps its module, so removing device 2 later takes a module along; device 3 likewise
    // goes with its module still in place.
    const std::vector<Step> steps = {
        {"add device", [&] { cfg.addDevice(2); }},
        {"add module", [&] { cfg.addModule(2, 1); }},
        {"add second module", [&] { cfg.addModule(2, 2); }},
        {"add RS module", [&] { cfg.addRSModule(1, kRsSlot); }},
        {"add module again", [&] { cfg.addModule(2, 2); }},
        {"remove module", [&] { cfg.removeModule(2, 2); }},
        {"remove RS module", [&] { cfg.removeModule(1, kRsSlot); }},
        {"add device with module",
         [&] {
             cfg.addDevice(3);
             cfg.addModule(3, 1);
         }},
        {"remove device", [&] { cfg.removeDevice(3); }},
        {"remove device with module", [&] { cfg.removeDevice(2); }},
        {"remove the Master's neighbour", [&] { cfg.removeDevice(1); }},
    };
    for (const bool seenAll : {true, false}) {
        SCOPED_TRACE(seenAll ? "every row seen" : "top rows seen");
        // The steps end without device 1, which the next pass needs again, so each pass starts the
        // session anew.
        session.startUp();
        // Made after start-up, so that it has handed out no rows yet and the spy below sees the
        // steps alone.
        TreeModel fresh{cfg};
        std::optional<QAbstractItemModelTester> tester;
        // The tester walks the whole model and so has every row handed out; the other pass asks
        // for the top rows only, leaving the rest unknown to the model when the changes come.
        if (seenAll)
            tester.emplace(&fresh, QAbstractItemModelTester::FailureReportingMode::Fatal);
        else
            fresh.rowCount();
        QSignalSpy resets(&fresh, &QAbstractItemModel::modelAboutToBeReset);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.change();
            // The count runs on over the steps. A reset would make a view drop its expanded rows
            // and its selection.
            EXPECT_EQ(resets.size(), 0);
        }
        // What the fresh model shows now is what a model built afresh shows.
        TreeModel reference{cfg};
        // Pairs of indexes for the same place in both models, starting at the two top levels. An
        // index belongs to its own model, so the pairs are compared by node number and not with
        // each other.
        std::vector<std::pair<QModelIndex, QModelIndex>> pending{{{}, {}}};
        while (!pending.empty()) {
            const auto [a, b] = pending.back();
            pending.pop_back();
            // Ends the test on a difference, since the rows could no longer be paired below it.
            ASSERT_EQ(fresh.rowCount(a), reference.rowCount(b));
            for (int r = 0; r < fresh.rowCount(a); ++r) {
                const QModelIndex ca = fresh.index(r, 0, a);
                const QModelIndex cb = reference.index(r, 0, b);
                EXPECT_EQ(TreeModel::nodeOf(ca), TreeModel::nodeOf(cb));
                // The way up must agree with the way down after all the insertions and removals.
                EXPECT_EQ(fresh.parent(ca), a);
                pending.emplace_back(ca, cb);
            }
        }
    }
}

}  // namespace
}  // namespace zr80::ui
