/*
 * Checks how a configuration diff is laid out, both in the bare view and in the dialog that asks
 * before a write. The diffs are built by hand, so no session or device takes part. The main table
 * lists the changed nodes first, then the cells nothing names, then derived cells and stamps,
 * these last two under a caption each; header lines go to a table of their own. Stamps and header
 * lines do not count as differences, so they can appear together with the "Keine Unterschiede"
 * label.
 */
#include "ui/compare_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "qt_test_support.h"

namespace zr80::ui {
namespace {

using testing::AppFixture;

// The cell entry reads number, before, after, name: cell 26 goes from 0 to 30, which the node's
// text shows as "__.__" becoming "00.30". The name is empty, so the cells column gives the number
// alone.
zr80::NodeDiff firmwareStamp() {
    return {6,
            "Projektinformationen/erkannte Firmware-Version",
            "__.__",
            "00.30",
            {{26, 0, 30, ""}},
            zr80::NodeDiff::Kind::changed};
}

// A write that changes one output, adds a module, moves a slot length,
// changes three cells nothing names and stamps the firmware version; the
// files differ in their date as well.
zr80::ConfigDiff sampleDiff() {
    zr80::ConfigDiff d;
    // This cell has a name, which the cells column puts between number and values: "4531 Quelle: 5
    // -> 6".
    d.nodes.push_back({4146,
                       "Slave 1/Grundmodul/Ausgang out2",
                       "= (dig)Master: in2  --> 1:1",
                       "= (dig)Slave1: in2  --> 1:1",
                       {{4531, 5, 6, "Quelle"}},
                       zr80::NodeDiff::Kind::changed});
    // An added node has no text before and a removed one, below, no text after. Neither lists
    // cells, so the kind alone has to decide the row's colour.
    d.nodes.push_back({4225,
                       "Slave 1/Erweiterung 1 (4in4out)",
                       "",
                       "IN: dig/dig/dig/dig  OUT: dig/dig/dig/dig ",
                       {},
                       zr80::NodeDiff::Kind::added});
    d.nodes.push_back({6144, "Slave 2", "Funkteilnehmer", "", {}, zr80::NodeDiff::Kind::removed});
    // Given out of order, 4602 before 4601. The row expected for them is sorted and joins
    // neighbours: "4601–4602, 4700".
    d.otherCells = {{4602, 0, 1, ""}, {4601, 0, 1, ""}, {4700, 3, 0, ""}};
    d.derivedCells = {{194, 108, 114, "Zeitschlitz Slave 1"}};
    d.stamped = {firmwareStamp()};
    d.header = {{"Datum", "05.03.2024", "06.03.2024"}};
    return d;
}

using CompareViewTest = AppFixture<>;

// Row order is part of what is tested, since the rows are addressed by index: 0 to 2 are the
// nodes, 3 the unnamed cells, 4 and 5 the derived caption and its cell, 6 and 7 the stamp caption
// and the stamp.
TEST_F(CompareViewTest, ShowsOneRowPerDifferenceAndTheHeaderApart) {
    CompareView view;
    view.setDiff(sampleDiff());
    QTreeWidget* t = view.table();
    // Three nodes, the cells nothing names, a caption and one cell, a caption
    // and the stamp.
    ASSERT_EQ(t->topLevelItemCount(), 8);
    const QTreeWidgetItem* out2 = t->topLevelItem(0);
    EXPECT_EQ(out2->text(CompareView::kColElement),
              QStringLiteral("Slave 1/Grundmodul/Ausgang out2"));
    EXPECT_EQ(out2->text(CompareView::kColBefore), QStringLiteral("= (dig)Master: in2  --> 1:1"));
    EXPECT_EQ(out2->text(CompareView::kColAfter), QStringLiteral("= (dig)Slave1: in2  --> 1:1"));
    EXPECT_EQ(out2->text(CompareView::kColCells), QStringLiteral("[cells 4531 Quelle: 5 -> 6]"));
    // Added green, removed red, changed as the table's own rows.
    const QColor added = t->topLevelItem(1)->background(0).color();
    // Only the stronger colour channel is compared, so the exact shades may change without
    // breaking the test.
    const QColor removed = t->topLevelItem(2)->background(0).color();
    EXPECT_GT(added.green(), added.red());
    EXPECT_GT(removed.red(), removed.green());
    // No brush of its own means that the row keeps the table's normal background.
    EXPECT_EQ(out2->background(0).style(), Qt::NoBrush);
    EXPECT_EQ(t->topLevelItem(3)->text(0), QStringLiteral("3 weitere Zellen: 4601–4602, 4700"));
    // This row is a sentence and not an element with before and after texts, so it runs across all
    // columns.
    EXPECT_TRUE(t->topLevelItem(3)->isFirstColumnSpanned());
    EXPECT_EQ(t->topLevelItem(4)->text(0), QString::fromUtf8(zr80::kDerivedCaption));
    EXPECT_EQ(t->topLevelItem(5)->text(0), QStringLiteral("Zeitschlitz Slave 1"));
    EXPECT_EQ(t->topLevelItem(6)->text(0),
              QStringLiteral("Beim Schreiben eingetragen (zählen nicht):"));
    const QTreeWidgetItem* stamp = t->topLevelItem(7);
    EXPECT_EQ(stamp->text(CompareView::kColElement),
              QStringLiteral("Projektinformationen/erkannte Firmware-Version"));
    EXPECT_EQ(stamp->text(CompareView::kColBefore), QStringLiteral("__.__"));
    EXPECT_EQ(stamp->text(CompareView::kColAfter), QStringLiteral("00.30"));
    EXPECT_EQ(stamp->text(CompareView::kColCells), QStringLiteral("[cells 26: 0 -> 30]"));
    // The colour itself is not pinned down; the stamp only has to differ from a row that counts as
    // a change.
    EXPECT_NE(stamp->foreground(0).color(), out2->foreground(0).color()) << "grey";

    ASSERT_EQ(view.headerTable()->topLevelItemCount(), 1);
    const QTreeWidgetItem* date = view.headerTable()->topLevelItem(0);
    EXPECT_EQ(date->text(0), QStringLiteral("Datum"));
    EXPECT_EQ(date->text(2), QStringLiteral("06.03.2024"));
    EXPECT_NE(date->foreground(0).color(), out2->foreground(0).color());
    // isHidden() and not isVisible(): the view is never shown here, so isVisible() would be false
    // for every child, while isHidden() tells which ones were hidden explicitly.
    EXPECT_FALSE(view.headerTable()->isHidden());
    EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("compareEmpty"))->isHidden());
}

TEST_F(CompareViewTest, EqualConfigurationsSayNoDifferences) {
    zr80::ConfigDiff d;
    // Only a header line differs, so the diff has no rows for the main table and the label takes
    // its place.
    d.header = {{"Uhrzeit", "14:05:09", "09:30:00"}};
    CompareDialog dialog(QStringLiteral("Diese Einstellungen ändern sich im Gerät Slave 1:"), d);
    const auto* empty = dialog.findChild<QLabel*>(QStringLiteral("compareEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->isHidden());
    EXPECT_EQ(empty->text(), QStringLiteral("Keine Unterschiede"));
    EXPECT_TRUE(dialog.view()->table()->isHidden());
    // Header lines still show, apart: they are what a save rewrites.
    EXPECT_EQ(dialog.view()->headerTable()->topLevelItemCount(), 1);
    EXPECT_FALSE(dialog.view()->headerTable()->isHidden());
}

// A device that holds exactly what is written: no differences, and the
// stamps the write leaves under their caption.
TEST_F(CompareViewTest, EqualButStampedSaysNoDifferencesAndShowsTheStamps) {
    zr80::ConfigDiff d;
    d.stamped = {firmwareStamp()};
    // States what the test rests on: a diff that holds nothing but stamps still counts as equal.
    ASSERT_TRUE(d.equal());
    CompareView view;
    view.setDiff(d);
    EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("compareEmpty"))->isHidden());
    // Unlike in the test before, the table stays next to the label, because it has the caption and
    // the stamp to show.
    EXPECT_FALSE(view.table()->isHidden());
    ASSERT_EQ(view.table()->topLevelItemCount(), 2);
    EXPECT_EQ(view.table()->topLevelItem(0)->text(0), QString::fromUtf8(zr80::kStampedCaption));
    EXPECT_EQ(view.table()->topLevelItem(1)->text(CompareView::kColAfter), QStringLiteral("00.30"));
}

TEST_F(CompareViewTest, WriteAcceptsAndCancelRejects) {
    struct Case {
        const char* button;
        int result;
    };
    for (const Case c :
         {Case{"BSchreiben", QDialog::Accepted}, Case{"BAbbrechen", QDialog::Rejected}}) {
        // Names the button in a failure message, as both cases run through the same lines.
        SCOPED_TRACE(c.button);
        CompareDialog dialog(QStringLiteral("Diese Einstellungen ändern sich im Gerät Slave 1:"),
                             sampleDiff());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vergleich"));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("compareCaption"))->text(),
                  QStringLiteral("Diese Einstellungen ändern sich im Gerät Slave 1:"));
        auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr);
        // exec() blocks until the dialog closes, so the click is queued beforehand and fires once
        // the dialog's own event loop runs. With the button as context object, the call is dropped
        // should the button be gone by then.
        QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        EXPECT_EQ(dialog.exec(), c.result);
    }
    CompareDialog dialog(QString(), sampleDiff());
    EXPECT_EQ(dialog.writeButton()->text(), QStringLiteral("&Schreiben"));
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("&Abbrechen"));
    // Enter alone does not write.
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // QDialog hands Return to its default button, so this fails if the write button ever becomes
    // the default.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Needed beside the result: a dialog that is still open also reports Rejected, its initial
    // value. Being hidden proves that the key closed it.
    EXPECT_TRUE(dialog.isHidden());
}

}  // namespace
}  // namespace zr80::ui
