#include "ui/config_tree_view.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include "model/constants.h"
#include "qt_test_support.h"
#include "session/session.h"
#include "support/recording_ports.h"
#include "ui/tree_model.h"

namespace zr80::ui {
namespace {

using testing::AppFixture;

constexpr int kSystemdaten = 10;
constexpr int kHF = 20;
constexpr int kHiddenTopLevelValue = 46;

class ConfigTreeViewTest : public AppFixture<> {
  protected:
    void SetUp() override {
        view.resize(640, 480);
        view.show();
        session.startUp();
    }

    QModelIndex indexOf(int node) const { return view.treeModel()->indexOfNode(node); }
    int currentNode() const { return TreeModel::nodeOf(view.currentIndex()); }

    testing_support::RecordingPorts ports;
    Session session{ports, ports, ports};
    Configuration& cfg = session.cfg;
    ConfigTreeView view{cfg};
};

TEST_F(ConfigTreeViewTest, HeaderLayout) {
    const QHeaderView* h = view.header();
    EXPECT_FALSE(view.isHeaderHidden());
    EXPECT_TRUE(h->sectionsMovable());
    EXPECT_EQ(h->sectionSize(TreeModel::kColElement), 228);
    EXPECT_EQ(h->sectionSize(TreeModel::kColTest), 100);
    EXPECT_EQ(h->sectionResizeMode(TreeModel::kColElement), QHeaderView::Interactive);
    EXPECT_EQ(h->sectionResizeMode(TreeModel::kColInhalt), QHeaderView::Stretch);
}

TEST_F(ConfigTreeViewTest, NodesOpenAsTheyWereAcrossRebuildsAndWhenTheyComeBack) {
    // The system node is opened when the tree is built.
    EXPECT_TRUE(view.isExpanded(indexOf(0)));
    EXPECT_FALSE(view.isExpanded(indexOf(kHF)));

    view.expand(indexOf(kHF));
    view.expand(indexOf(kSystemdaten));
    view.collapse(indexOf(kSystemdaten));
    // Open below a closed node: it shows open when its parent opens.
    view.expand(indexOf(slotNode(1, 0)));
    view.collapse(indexOf(deviceBase(1)));

    cfg.rebuildTree();
    EXPECT_TRUE(view.isExpanded(indexOf(0)));
    EXPECT_TRUE(view.isExpanded(indexOf(kHF)));
    EXPECT_FALSE(view.isExpanded(indexOf(kSystemdaten)));
    EXPECT_FALSE(view.isExpanded(indexOf(deviceBase(1))));
    EXPECT_TRUE(view.isExpanded(indexOf(slotNode(1, 0))));

    // A module that goes and comes back opens as it was; a new one stays closed.
    cfg.addModule(1, 1);
    cfg.addModule(1, 2);
    view.expand(indexOf(slotNode(1, 1)));
    cfg.removeModule(1, 2);
    cfg.removeModule(1, 1);
    EXPECT_FALSE(indexOf(slotNode(1, 1)).isValid());
    cfg.addModule(1, 1);
    cfg.addModule(1, 2);
    EXPECT_TRUE(view.isExpanded(indexOf(slotNode(1, 1))));
    EXPECT_FALSE(view.isExpanded(indexOf(slotNode(1, 2))));

    // A new file starts afresh: only the system is open.
    ports.answer = true;
    ASSERT_TRUE(session.newFile());
    EXPECT_TRUE(view.isExpanded(indexOf(0)));
    EXPECT_FALSE(view.isExpanded(indexOf(kHF)));
    EXPECT_FALSE(view.isExpanded(indexOf(slotNode(1, 0))));
}

TEST_F(ConfigTreeViewTest, MovingTheCurrentNodeFocusesItInTheCore) {
    view.setCurrentIndex(indexOf(kHF));
    EXPECT_EQ(cfg.focusedNode(), kHF);
    EXPECT_EQ(session.editor.ix_now, kHF);

    // Keyboard navigation moves the focus as well.
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(cfg.focusedNode(), currentNode());
    EXPECT_NE(currentNode(), kHF);
}

TEST_F(ConfigTreeViewTest, CoreFocusBecomesTheCurrentNode) {
    cfg.focusNode(kSystemdaten);
    EXPECT_EQ(currentNode(), kSystemdaten);
    EXPECT_TRUE(view.selectionModel()->isRowSelected(indexOf(kSystemdaten).row(),
                                                     indexOf(kSystemdaten).parent()));

    // A node the tree does not show leaves the view where it is.
    cfg.focusNode(kHiddenTopLevelValue);
    EXPECT_EQ(currentNode(), kSystemdaten);

    // A rebuild keeps the focused node current.
    cfg.focusNode(kHF);
    cfg.rebuildTree();
    EXPECT_EQ(currentNode(), cfg.focusedNode());
}

TEST_F(ConfigTreeViewTest, RightClickFocusesTheNodeThenAsksForThePopup) {
    QSignalSpy popups(&view, &ConfigTreeView::contextPopupRequested);
    int focusedWhenAsked = -1;
    QObject::connect(&view, &ConfigTreeView::contextPopupRequested,
                     [&] { focusedWhenAsked = cfg.focusedNode(); });

    const QPoint onHF = view.visualRect(indexOf(kHF)).center();
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, onHF);
    ASSERT_EQ(popups.size(), 1);
    EXPECT_EQ(popups[0][0].toPoint(), view.viewport()->mapToGlobal(onHF));
    EXPECT_EQ(focusedWhenAsked, kHF);
    EXPECT_EQ(currentNode(), kHF);

    // Beside the nodes nothing happens.
    const QPoint belowAll(5, view.viewport()->height() - 5);
    ASSERT_FALSE(view.indexAt(belowAll).isValid());
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, belowAll);
    EXPECT_EQ(popups.size(), 1);
    EXPECT_EQ(cfg.focusedNode(), kHF);
}

TEST_F(ConfigTreeViewTest, RefreshHighlightsTheNodeTheEditorShows) {
    // Whether the tree has the keyboard focus or not (a menu or the popup
    // took it), after a refresh the highlighted node is the edited one.
    for (const QEvent::Type event : {QEvent::FocusIn, QEvent::FocusOut}) {
        SCOPED_TRACE(event);
        cfg.focusNode(kHF);
        QFocusEvent focus(event, Qt::OtherFocusReason);
        QApplication::sendEvent(&view, &focus);
        cfg.refreshAllNodes();
        EXPECT_EQ(cfg.focusedNode(), 0);
        EXPECT_EQ(currentNode(), 0);
        EXPECT_EQ(session.editor.ix_now, 0);
    }
}

}  // namespace
}  // namespace zr80::ui
