/*
 * Drives the tree's context popup with mouse and key events in a started main window, and checks
 * which rows it offers and what a pick changes. A test right-clicks a node, which focuses that
 * node and opens the popup for it, then clicks a row by its position. The outcome is read from the
 * session (configuration, editor and open menu) and from the tree, which have to agree on the
 * current node. Row positions count the separator lines too, and the rows depend on the clicked
 * node, so a position means something only after the right click.
 */
#include "ui/context_menu_window.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QWindow>

#include "main_window_fixture.h"
#include "model/constants.h"
#include "ui/config_tree_view.h"
#include "ui/tree_model.h"

namespace zr80::ui {
namespace {

// Node number of Slave 1, the device with index 1: the tests pair it with moduleCount(1) and
// slotNode(1, ...).
constexpr int kSlave1 = 4096;

class ContextMenuWindowTest : public testing::MainWindowFixture {
  protected:
    // Starts the program before showing the window, so the tree already has its nodes when a test
    // looks one up. The session then holds two devices, the master and Slave 1, and Slave 1 has no
    // module; the counts in the tests build on that.
    void SetUp() override {
        window.startUp();
        showExposed();
        showActive();
    }

    // Right-clicks a node in the tree; returns where, on the screen.
    QPoint rightClick(int node) {
        ConfigTreeView* tree = window.tree();
        const QModelIndex index = tree->treeModel()->indexOfNode(node);
        EXPECT_TRUE(index.isValid());
        // visualRect is in viewport coordinates, so a node scrolled out of sight would give a
        // point outside the viewport and the click would miss it. Because this moves the view, a
        // test that needs a certain scroll position has to set it after the right click.
        tree->scrollTo(index);
        const QPoint at = tree->visualRect(index).center();
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
        return tree->viewport()->mapToGlobal(at);
    }

    QListWidget* rows() const { return window.contextTree()->rowList(); }
    // The point is relative to the list's viewport, so clicks and moves that use it go to
    // rows()->viewport(), not to the popup or the list.
    QPoint rowCentre(int row) const { return rows()->visualItemRect(rows()->item(row)).center(); }
    QString logText() const { return window.findChild<QPlainTextEdit*>("Minfo")->toPlainText(); }
};

TEST_F(ContextMenuWindowTest, RightClickOnASlaveShowsItsRows) {
    const QPoint clicked = rightClick(kSlave1);
    TFcontextTree* popup = window.contextTree();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(session.editor.ix_now, kSlave1) << "the right click shows the node first";

    const QString s(59, u'-');
    // The positions the other tests click: separators at 1, 4, 7 and 10, device actions at 0, 2
    // and 3, the 4in4out module at 5 and 6, the RS module at 8 and 9, cancel at 11. Without a
    // module the add rows name number 1 and the remove rows number 0.
    const QStringList expected = {
        "(USB) Slave 1 als aktuelles Gerät setzen",
        s,
        "(+)  Gerät hinzufügen: \"Slave 2\"",
        "(-)  Gerät entfernen : \"Slave 1\"",
        s,
        "(+)  \"Modul(4in4out) 1\" hinzufügen  in Gerät \"Slave 1\"",
        "(-)  \"Modul(4in4out) 0\" entfernen  aus Gerät \"Slave 1\"",
        s,
        "(+)  \"Modul(RS232/ES485) 1\" hinzufügen  in Gerät \"Slave 1\"",
        "(-)  \"Modul(RS232/ES485) 0\" entfernen  aus Gerät \"Slave 1\"",
        s,
        " -Abbruch- ",
    };
    QStringList shown;
    for (int r = 0; r < rows()->count(); ++r)
        shown << rows()->item(r)->text();
    EXPECT_EQ(shown, expected);
    // The row for adding a 4in4out module is preselected when the popup opens on a device.
    EXPECT_EQ(rows()->currentRow(), 5);

    // Fixed pitch, so that the rows line up.
    const QFontMetrics fm(rows()->font());
    EXPECT_EQ(fm.horizontalAdvance(u'i'), fm.horizontalAdvance(u'W'));
    EXPECT_EQ(rowCentre(1).y() - rowCentre(0).y(), TFcontextTree::kRowHeight);
    // Sized to its rows, beside the pointer.
    EXPECT_EQ(rows()->viewport()->height(), 12 * TFcontextTree::kRowHeight);
    // The popup's corner lies 20 pixels right of and below the clicked point, both in screen
    // coordinates.
    EXPECT_EQ(popup->pos(), clicked + QPoint(20, 20));
}

TEST_F(ContextMenuWindowTest, HoveringSelectsOnlyRowsWithAnAction) {
    rightClick(kSlave1);
    struct Case {
        int row;
        int selected;
    };
    // The cases run in this order on one popup, since a row without an action keeps the selection
    // of the case before. Separator 1 leaves row 3 selected, greyed row 9 leaves row 0, and the
    // cancel row 11 leaves row 8.
    const Case cases[] = {{3, 3}, {1, 3}, {0, 0}, {9, 0}, {8, 8}, {11, 8}};
    for (const Case& c : cases) {
        QTest::mouseMove(rows()->viewport(), rowCentre(c.row));
        // The session's menu and the list widget each hold a selection, and the two must not drift
        // apart.
        EXPECT_EQ(session.contextMenu.selectedRow(), c.selected) << c.row;
        EXPECT_EQ(rows()->currentRow(), c.selected) << c.row;
    }
}

// Only the module at the end of a device can be removed, so the type of the last module decides
// which remove row is enabled. The module count of Slave 1 goes 0, 1, 1, 0 through this test.
TEST_F(ContextMenuWindowTest, ARemoveRowForAModuleTheDeviceDoesNotEndWithIsGreyedAndInert) {
    const auto enabled = [this](int row) {
        return rows()->item(row)->flags().testFlag(Qt::ItemIsEnabled);
    };
    rightClick(kSlave1);  // no module yet: both remove rows greyed
    const QPalette& p = rows()->palette();
    EXPECT_NE(p.color(QPalette::Disabled, QPalette::Text),
              p.color(QPalette::Active, QPalette::Text))
        << "greyed rows look greyed";
    EXPECT_FALSE(enabled(6));
    EXPECT_FALSE(enabled(9));
    EXPECT_TRUE(enabled(5));
    QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {}, rowCentre(8));  // add RS
    ASSERT_EQ(session.cfg.moduleCount(1), 1);

    // The pick closed the popup; opening it again works out the enabled rows from the new module
    // list.
    rightClick(kSlave1);
    EXPECT_FALSE(enabled(6)) << "the last module is the RS module";
    EXPECT_TRUE(enabled(9));
    QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {}, rowCentre(6));
    EXPECT_EQ(session.cfg.moduleCount(1), 1) << "a greyed row removes nothing";
    // The popup is not reopened after the click on greyed row 6, so that click must also leave the
    // rows usable.
    QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {}, rowCentre(9));
    EXPECT_EQ(session.cfg.moduleCount(1), 0);
}

TEST_F(ContextMenuWindowTest, ClickOnARowRunsItsAction) {
    rightClick(kSlave1);
    QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {}, rowCentre(2));

    EXPECT_FALSE(window.contextTree()->isVisible());
    EXPECT_FALSE(session.contextMenu.isOpen());
    // The count includes the master: two devices at the start, three now. The new one has index 2,
    // hence deviceBase(2) below.
    EXPECT_EQ(session.cfg.anzahlGeraete, 3);
    EXPECT_TRUE(window.tree()->treeModel()->indexOfNode(deviceBase(2)).isValid());
    EXPECT_TRUE(logText().contains(QString::fromUtf8("Es wurde das Gerät \"Slave 2\" hinzugefügt")))
        << logText().toStdString();
}

TEST_F(ContextMenuWindowTest, TheHighlightedNodeIsTheEditedOne) {
    // A refresh while the tree has no keyboard focus (a file dialog just
    // closed, say) shows the root in the editor and highlights it too.
    ConfigTreeView* tree = window.tree();
    // Worked out once and used for both left clicks, which holds as long as the refresh between
    // them does not move the rows.
    const QPoint slave = tree->visualRect(tree->treeModel()->indexOfNode(kSlave1)).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, slave);
    ASSERT_EQ(session.editor.ix_now, kSlave1);
    window.findChild<QPlainTextEdit*>("Minfo")->setFocus();
    session.cfg.refreshAllNodes();
    EXPECT_EQ(session.editor.ix_now, 0);
    EXPECT_EQ(TreeModel::nodeOf(tree->currentIndex()), 0);

    // Had the highlight stayed on the slave while the editor went to the root, this click would
    // not change the current node and the editor would keep showing the root.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, slave);
    EXPECT_EQ(session.editor.ix_now, kSlave1);
    rightClick(kSlave1);
    EXPECT_EQ(rows()->count(), 12) << "the menu is the Slave's, not the root's";
    QTest::keyClick(rows(), Qt::Key_Escape);
}

TEST_F(ContextMenuWindowTest, AfterEveryActionTheTreeHighlightsWhatTheEditorEdits) {
    struct Case {
        int node;
        int row;
        const char* what;
    };
    const int master = deviceBase(0);
    // The cases share one session and build on each other: each removal takes away what an earlier
    // case added, and the second removal of the RS module finds none left. A node inside a device,
    // such as kSlave1 + 22, offers the module rows of that device.
    for (const Case& c : std::initializer_list<Case>{
             {master, 2, "add device"},
             {master, 2, "add another"},
             {master, 3, "remove device"},
             {kSlave1, 5, "add extension"},
             {kSlave1 + 22, 6, "remove extension from an input's node"},
             {master, 8, "add RS module"},
             {master, 9, "remove RS module"},
             {master, 9, "refused removal"},
             {kSlave1, 0, "current USB device"},
             {kSlave1, 11, "cancel"},
         }) {
        SCOPED_TRACE(c.what);
        rightClick(c.node);
        QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {}, rowCentre(c.row));
        // Runs what the pick left queued, so that a late change of the highlight is caught too.
        QApplication::processEvents();
        ConfigTreeView* tree = window.tree();
        const int highlighted = TreeModel::nodeOf(tree->currentIndex());
        EXPECT_EQ(highlighted, session.editor.ix_now);
        EXPECT_EQ(highlighted, session.cfg.focusedNode());
        // Qt keeps the current index and the selection apart, so the current node could be right
        // while another row, or a second one, is painted as selected.
        EXPECT_TRUE(tree->selectionModel()->isSelected(tree->currentIndex()));
        EXPECT_EQ(tree->selectionModel()->selectedRows().size(), 1);
    }
    // Typing into the editor now renames what is highlighted, not the system.
    rightClick(master);
    QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {}, rowCentre(2));
    ASSERT_EQ(TreeModel::nodeOf(window.tree()->currentIndex()), 0);
    ASSERT_EQ(session.editor.ix_now, 0);
}

TEST_F(ContextMenuWindowTest, ANewDeviceOpensInViewAndTheRowsStayOnRemoval) {
    ConfigTreeView* tree = window.tree();
    // Adds Slave 2 to Slave 6, which makes seven devices with the master and enough rows to
    // scroll.
    for (int k = 0; k < 5; ++k) {
        rightClick(kSlave1);
        QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {}, rowCentre(2));
        QApplication::processEvents();
        const QModelIndex added = tree->treeModel()->indexOfNode(deviceBase(2 + k));
        ASSERT_TRUE(added.isValid());
        EXPECT_TRUE(tree->isExpanded(added)) << "Slave " << 2 + k;
        // The whole row has to lie inside the viewport; a partly visible one does not count.
        EXPECT_TRUE(tree->viewport()->rect().contains(tree->visualRect(added)))
            << "Slave " << 2 + k << " is out of sight";
    }
    // An extension module opens in view as well.
    rightClick(kSlave1);
    QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {}, rowCentre(5));
    QApplication::processEvents();
    // Slot 0 exists in a device without modules, so the first module added takes slot 1.
    const QModelIndex module = tree->treeModel()->indexOfNode(slotNode(1, 1));
    EXPECT_TRUE(tree->isExpanded(module));
    EXPECT_TRUE(tree->viewport()->rect().contains(tree->visualRect(module)));

    // Removing the module above the rows in sight keeps them where they stood.
    for (int d = 2; d <= 6; ++d)
        tree->expand(tree->treeModel()->indexOfNode(slotNode(d, 0)));
    // The right click comes first because it scrolls to Slave 1; the scroll below then puts Slave
    // 2 at the top while the popup stays open.
    rightClick(kSlave1);
    const int topBefore = deviceBase(2);
    tree->scrollTo(tree->treeModel()->indexOfNode(topBefore), QAbstractItemView::PositionAtTop);
    // Guards the setup: with too few rows below Slave 2 the scroll would stop short and the later
    // comparison would prove nothing.
    ASSERT_EQ(TreeModel::nodeOf(tree->indexAt(QPoint(1, 1))), topBefore);
    QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {}, rowCentre(6));
    QApplication::processEvents();
    ASSERT_EQ(session.cfg.moduleCount(1), 0);
    EXPECT_EQ(TreeModel::nodeOf(tree->indexAt(QPoint(1, 1))), topBefore);
    // Slave 1 becomes current although it lies above the top row, so making it current must not
    // scroll the view to it.
    EXPECT_EQ(TreeModel::nodeOf(tree->currentIndex()), kSlave1);

    // Removing the last device as well; the highlighted device is in sight.
    rightClick(deviceBase(4));
    tree->scrollTo(tree->treeModel()->indexOfNode(topBefore), QAbstractItemView::PositionAtTop);
    QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {}, rowCentre(3));
    QApplication::processEvents();
    // Seven devices become six. The last one goes although the node of device 4 was clicked, and
    // the new last one, index 5, is highlighted.
    EXPECT_EQ(session.cfg.anzahlGeraete, 6);
    EXPECT_EQ(TreeModel::nodeOf(tree->indexAt(QPoint(1, 1))), topBefore);
    EXPECT_EQ(TreeModel::nodeOf(tree->currentIndex()), deviceBase(5));
    EXPECT_TRUE(tree->isExpanded(tree->treeModel()->indexOfNode(deviceBase(2))))
        << "the other devices keep their expansion";
}

TEST_F(ContextMenuWindowTest, ClosingWithoutAPickDoesNothing) {
    struct Case {
        const char* how;
        void (*close)(TFZR80&, TFcontextTree&);
    };
    const Case cases[] = {
        {"click elsewhere",
         [](TFZR80& w, TFcontextTree&) {
             // Sent to the window handle, not to a widget, so that the click takes Qt's window
             // system path, where an open popup gets to see a click outside itself. An event
             // delivered straight to a widget would bypass that.
             QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
         }},
        {"Escape", [](TFZR80&, TFcontextTree& p) { QTest::keyClick(p.rowList(), Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        rightClick(kSlave1);
        ASSERT_TRUE(window.contextTree()->isVisible()) << c.how;
        // Taken with the popup already open, so that anything the right click itself logs or
        // changes is not blamed on the closing.
        const QString logBefore = logText();
        const auto image = session.cfg.cfgImage;

        c.close(window, *window.contextTree());
        QCoreApplication::processEvents();

        EXPECT_FALSE(window.contextTree()->isVisible()) << c.how;
        EXPECT_FALSE(session.contextMenu.isOpen()) << c.how;
        // Still the two devices from the start; as neither way of closing changes anything, both
        // cases can share one session.
        EXPECT_EQ(session.cfg.anzahlGeraete, 2) << c.how;
        EXPECT_EQ(session.cfg.cfgImage, image) << c.how;
        EXPECT_EQ(logText(), logBefore) << c.how;
    }
}

TEST_F(ContextMenuWindowTest, SystemNodeOffersOneRowThatOnlyCloses) {
    rightClick(10);  // Systemdaten
    ASSERT_EQ(rows()->count(), 1);
    EXPECT_EQ(rows()->item(0)->text(),
              QString::fromUtf8(" -keine Kontext-Aktion für dieses Element verfügbar-"));
    const QString logBefore = logText();
    // The only row has no action behind it, yet a click on it must close the popup, and without a
    // line in the log.
    QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {}, rowCentre(0));
    EXPECT_FALSE(window.contextTree()->isVisible());
    EXPECT_EQ(logText(), logBefore);
}

}  // namespace
}  // namespace zr80::ui
