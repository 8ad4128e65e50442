// Column "Inhalt" on the screen follows every edit at once, also for rows
// deep in a large system and for rows far from the edited node.
#include <gtest/gtest.h>

#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <string>

#include "main_window_fixture.h"
#include "model/constants.h"
#include "model/element_texts.h"
#include "ui/config_tree_view.h"
#include "ui/editor_panels.h"
#include "ui/tree_model.h"

namespace zr80::ui {
namespace {

// Collects what the tree's viewport actually paints.
class PaintRecorder : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
    QRegion painted;
};

class TreeRepaintTest : public testing::MainWindowFixture {
  protected:
    void SetUp() override {
        window.startUp();
        for (int d = 2; d <= 6; ++d)
            cfg.addDevice(d);
        cfg.refreshAllNodes();
        showExposed();
        tree()->viewport()->installEventFilter(&recorder);
    }

    ConfigTreeView* tree() const { return window.tree(); }
    QModelIndex inhaltOf(int node) const {
        return tree()->treeModel()->indexOfNode(node, TreeModel::kColInhalt);
    }

    // Shows `node` in the editor with `watched` in sight, operates a control
    // as the widgets do, and checks that the screen shows the new text.
    void expectShownAfter(int node, const char* control, const char* value, int watched) {
        SCOPED_TRACE(std::string(control) + "=" + value + ", watching node " +
                     std::to_string(watched));
        const QModelIndex target = inhaltOf(watched);
        ASSERT_TRUE(target.isValid());
        for (QModelIndex p = target.parent(); p.isValid(); p = p.parent())
            tree()->expand(p);
        cfg.focusNode(node);
        tree()->scrollTo(target, QAbstractItemView::PositionAtCenter);
        QApplication::processEvents();
        const std::string before = target.data().toString().toStdString();
        recorder.painted = QRegion();

        window.editorPanels()->operate(control, value);
        QApplication::processEvents();

        const QModelIndex now = inhaltOf(watched);
        const std::string after = now.data().toString().toStdString();
        EXPECT_NE(after, before) << "the edit changes nothing in this row";
        EXPECT_EQ(after, contentText(cfg, watched));
        const QRect cell = tree()->visualRect(now);
        ASSERT_TRUE(tree()->viewport()->rect().intersects(cell));
        EXPECT_TRUE(recorder.painted.contains(cell.center()))
            << "the row was not painted again: it still shows \"" << before << "\"";
    }

    Configuration& cfg = session.cfg;
    PaintRecorder recorder;
};

TEST_F(TreeRepaintTest, EditsReachEveryRowWhoseTextChanged) {
    const int slave5 = deviceBase(5);
    const int module5 = slotNode(5, 0);
    struct Case {
        int node;
        const char* control;
        const char* value;
        int watched;
    };
    for (const Case& c : std::initializer_list<Case>{
             {41, "MEsingle", "4015", 41},                  // the edited row itself
             {25, "ComboSingle", "sf12", 40},               // the timing, in another group
             {25, "ComboSingle", "#0", 42},                 // "sf7 "
             {module5 + 15, "RBinAna", "1", module5 + 15},  // an input deep down
             {module5 + 21, "RBinAna", "1", module5},       // and its module row
             {module5 + 39, "ComboQuelle", "Slave2", module5 + 39},
             {module5 + 81, "CBkombi1use", "1", module5 + 81},
             {slave5 - 1, "CLBrepeater", "0,3", slave5 - 1},
             {slave5 - 1, "CLBrepeater", "0,1,2,3", 40},  // repeating changes the cycle
             {slave5 - 2, "CB_SF02", "1", slave5 - 2},
             {slave5, "MEsingle", "Halle 3", slave5},
         })
        expectShownAfter(c.node, c.control, c.value, c.watched);
}

TEST_F(TreeRepaintTest, RemovingADeviceUpdatesTheDeviceCount) {
    const QModelIndex count = inhaltOf(kNodeAnzahlGeraete);
    tree()->expand(count.parent());
    QApplication::processEvents();
    ASSERT_EQ(count.data().toString(), QString::fromUtf8("7 Stück"));
    cfg.focusNode(deviceBase(6));
    session.contextMenu.open();
    session.contextMenu.click(3);
    QApplication::processEvents();
    EXPECT_EQ(inhaltOf(kNodeAnzahlGeraete).data().toString(), QString::fromUtf8("6 Stück"));
}

}  // namespace
}  // namespace zr80::ui
