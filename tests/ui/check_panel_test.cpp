/*
 * Runs the commissioning pane and the slot plan inside a complete main window. The tests change
 * the session's configuration directly, let the event loop run, and then read what the widgets
 * show. The check is scheduled by a change instead of running inside it, so an expectation placed
 * before processEvents() still sees the old findings. Findings reach the user in three places that
 * have to agree: the list, the status label and the tab title. From the list, a double click leads
 * back to the node in the tree and the editor.
 */
#include "ui/check_panel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "main_window_fixture.h"
#include "model/configuration.h"
#include "model/layout.h"
#include "ui/config_tree_view.h"
#include "ui/slot_plan_view.h"
#include "ui/tree_model.h"

namespace zr80::ui {
namespace {

class CheckPanelTest : public testing::MainWindowFixture {
  protected:
    void SetUp() override {
        window.startUp();
        session.newFile();
        // Lets the check scheduled by the new file finish, so that a test begins with its result
        // on screen and nothing pending.
        QCoreApplication::processEvents();
    }

    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value and do not compile in a
    // function that returns a pointer.
    CommissioningPane* pane() {
        auto* p = window.findChild<CommissioningPane*>(QStringLiteral("commissioningPane"));
        EXPECT_NE(p, nullptr);
        return p;
    }
    QTreeWidget* list() { return window.findChild<QTreeWidget*>(QStringLiteral("checkList")); }
    QString status() { return window.findChild<QLabel*>(QStringLiteral("PStatCheck"))->text(); }
    // Slave 1 repeats for itself: one error.
    void spoil() {
        // The bit number is the device being repeated: 1 << 1 sets bit 1, Slave 1's own.
        session.cfg.cfgImage[deviceBase(1) + kDevAddrRepeaterLow] = 1 << 1;
        session.cfg.getData(deviceBase(1) + kDevNodeRepeaterfunktion);
        session.cfg.recalcTiming(true);
    }
};

TEST_F(CheckPanelTest, CleanSystemShowsNoFindings) {
    ASSERT_NE(list(), nullptr);
    // A clean system still has one row, which carries the "no findings" text in column 2. The row
    // count alone therefore cannot tell a clean system from one with a single finding; findings()
    // can.
    ASSERT_EQ(list()->topLevelItemCount(), 1);
    EXPECT_TRUE(list()->topLevelItem(0)->text(2).startsWith(QStringLiteral("Keine Befunde")));
    EXPECT_EQ(status(), QStringLiteral("0 Fehler, 0 Warnungen, 0 Hinweise"));
    EXPECT_EQ(pane()->tabText(CommissioningPane::kTabCheck), QStringLiteral("Systemprüfung"));
}

TEST_F(CheckPanelTest, AChangeIsCheckedOnceTheWindowIsIdle) {
    spoil();
    // Scheduled, not run inside the change.
    EXPECT_TRUE(pane()->findings().empty());
    QCoreApplication::processEvents();
    // Both sizes are asserted before item 0 is read, because topLevelItem() returns null for a
    // missing row.
    ASSERT_EQ(pane()->findings().size(), 1u);
    ASSERT_EQ(list()->topLevelItemCount(), 1);
    EXPECT_EQ(list()->topLevelItem(0)->text(0), QStringLiteral("Fehler"));
    EXPECT_EQ(list()->topLevelItem(0)->text(1), QStringLiteral("Slave 1/Repeaterfunktion"));
    EXPECT_EQ(status(), QStringLiteral("1 Fehler, 0 Warnungen, 0 Hinweise"));
    EXPECT_EQ(pane()->tabText(CommissioningPane::kTabCheck),
              QStringLiteral("Systemprüfung (1 Fehler, 0 Warnungen, 0 Hinweise)"));

    // Mended: the finding goes again.
    session.cfg.cfgImage[deviceBase(1) + kDevAddrRepeaterLow] = 0;
    session.cfg.recalcTiming(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane()->findings().empty());
}

TEST_F(CheckPanelTest, DoubleClickSelectsTheNodeInTheTree) {
    spoil();
    QCoreApplication::processEvents();
    // The spy has to exist before the double click, as it records only signals emitted after its
    // construction.
    QSignalSpy activated(pane(), &CommissioningPane::nodeActivated);
    QTreeWidgetItem* item = list()->topLevelItem(0);
    // Emitting the signal directly needs no mouse position and no row scrolled into view.
    emit list()->itemDoubleClicked(item, 1);
    ASSERT_EQ(activated.count(), 1);
    const int node = deviceBase(1) + kDevNodeRepeaterfunktion;
    EXPECT_EQ(activated.at(0).at(0).toInt(), node);
    EXPECT_EQ(session.cfg.focusedNode(), node);
    EXPECT_EQ(session.editor.ix_now, node);
    // The node lies below Slave 1, so its device row must be open for the selection to be seen.
    EXPECT_TRUE(window.tree()->isExpanded(window.tree()->treeModel()->indexOfNode(deviceBase(1))));
}

TEST_F(CheckPanelTest, ALongFindingWrapsAndItsRowGrowsWithIt) {
    spoil();
    window.resize(1000, 800);
    window.show();
    QCoreApplication::processEvents();
    QTreeWidgetItem* item = list()->topLevelItem(0);
    const QString text = item->text(2);
    const int lineHeight = list()->fontMetrics().height();
    // Both lambdas measure anew at each call, so they follow the column widths set below.
    auto rowHeight = [&] { return list()->visualItemRect(item).height(); };
    auto neededHeight = [&] {
        const int width = list()->header()->sectionSize(2);
        // The rectangle has a fixed width and no height; with word wrap, the bounding box grows
        // downwards by as many lines as the text needs at that width.
        return list()
            ->fontMetrics()
            .boundingRect(QRect(0, 0, width, 0), Qt::TextWordWrap, text)
            .height();
    };

    // Narrow: the text takes several lines, and the row all of them.
    list()->setColumnWidth(1, 700);
    // A stretched last section takes whatever width is left, so stretching goes off before column
    // 2 gets a fixed width.
    list()->header()->setStretchLastSection(false);
    list()->setColumnWidth(2, 150);
    QCoreApplication::processEvents();
    // Guards the next check: if the text fitted on one line, a row that never grows would pass
    // too.
    ASSERT_GT(neededHeight(), 2 * lineHeight) << text.toStdString();
    EXPECT_GE(rowHeight(), neededHeight());

    // Wide: one line again.
    list()->setColumnWidth(2, 4000);
    QCoreApplication::processEvents();
    // Less than two lines, not exactly one, leaves room for the padding around the text.
    EXPECT_LT(rowHeight(), 2 * lineHeight);
}

TEST_F(CheckPanelTest, SlotPlanFollowsTheTopology) {
    auto* view = window.findChild<SlotPlanView*>();
    ASSERT_NE(view, nullptr);
    // A new system has two devices, each with one slot bar.
    EXPECT_EQ(view->drawing().itemsOf(SlotPlanKind::slot).size(), 2u);
    session.cfg.addDevice(2);
    QCoreApplication::processEvents();
    const auto bars = view->drawing().itemsOf(SlotPlanKind::slot);
    ASSERT_EQ(bars.size(), 3u);
    // The new Slave's slot starts where Slave 1's ends: 2 x 108 ms.
    const auto& r = std::get<SlotPlanRect>(bars[2]->shape);
    // Two slots of 108 ms come first, so the third bar starts 216 ms to the right of the origin,
    // within half a pixel.
    EXPECT_NEAR(r.x, view->drawing().originX + 216 * view->drawing().msToPx, 0.5);
}

TEST_F(CheckPanelTest, ReportAsPdfFromTheWindow) {
    spoil();
    const QString path = workDir.file(QStringLiteral("bericht.pdf"));
    // An empty string means success; otherwise the string holds the reason.
    EXPECT_EQ(window.writeReport(path), QString());
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // Every PDF begins with this signature, so an empty file or one of another format fails here.
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-"));
    const QString memo = window.findChild<QPlainTextEdit*>(QStringLiteral("Minfo"))->toPlainText();
    EXPECT_TRUE(memo.contains(
        QStringLiteral("Bericht \"%1\" wurde gespeichert").arg(QDir::toNativeSeparators(path))))
        << memo.toStdString();

    // A folder that is not there: the reason, no file, no log line.
    const QString missing = workDir.file(QStringLiteral("fehlt/bericht.pdf"));
    EXPECT_FALSE(window.writeReport(missing).isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
}

}  // namespace
}  // namespace zr80::ui
