// The question before a write when the check finds Fehler in the device, and
// the check's other findings beside the comparison.
#include "ui/write_check_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "check/write_findings.h"
#include "qt_test_support.h"
#include "ui/compare_view.h"
#include "ui/findings_list.h"
#include "ui/message_box_dialogs.h"

namespace zr80::ui {
namespace {

using testing::AppFixture;

// Feeds hand-made findings to the dialogs that stand before a write, so no configuration has to be
// built and no check has to run. Helpers fill the lists of a WriteFindings, and each list decides
// which part of the dialog exists: what must be agreed to, what is merely shown, what forbids
// writing. The tests then read the widgets through accessors or object names. Where the answer
// counts, the dialog runs modally; that call blocks until the dialog closes, so the key press or
// click is queued on a zero timer beforehand.
zr80::Finding finding(zr80::Severity s, const char* path, const char* text) {
    zr80::Finding f;
    f.severity = s;
    // No test here looks at the rule, so a filler is enough.
    f.rule = "x";
    f.path = path;
    f.text = text;
    return f;
}

// The order in toShow matters: tests expect the Warnung in row 0 and the Fehler of Slave 2 in row
// 1. blocking stays empty, so a test about refused writes has to fill it itself.
zr80::WriteFindings sample(bool withOthers) {
    zr80::WriteFindings w;
    w.toAgree = {finding(zr80::Severity::fehler, "Slave 1/Repeaterfunktion",
                         "Slave 1 soll für sich selbst wiederholen.")};
    if (withOthers)
        w.toShow = {
            finding(zr80::Severity::warnung, "Master/Grundmodul", "Keine Hysterese."),
            finding(zr80::Severity::fehler, "Slave 2/Grundmodul/Ausgang out1", "liest Slave 5.")};
    return w;
}

using WriteCheckDialogTest = AppFixture<>;

TEST_F(WriteCheckDialogTest, ShowsTheFehlerOfTheDeviceAndWhatElseWasFound) {
    for (const bool withOthers : {false, true}) {
        SCOPED_TRACE(withOthers ? "with other findings" : "Fehler of the device alone");
        WriteCheckDialog dialog(QStringLiteral("Slave 1"), sample(withOthers));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Prüfung vor dem Schreiben"));
        const QString caption =
            dialog.findChild<QLabel*>(QStringLiteral("writeCheckCaption"))->text();
        EXPECT_TRUE(caption.startsWith(
            QStringLiteral("Die Systemprüfung meldet einen Fehler für das Gerät \"Slave 1\"")))
            << caption.toStdString();
        // Has to be an ASSERT: topLevelItem(0) is null for an empty list, and the next check would
        // dereference it.
        ASSERT_EQ(dialog.errors()->topLevelItemCount(), 1);
        EXPECT_EQ(dialog.errors()->topLevelItem(0)->text(1),
                  QStringLiteral("Slave 1/Repeaterfunktion"));
        // With nothing in toShow the list is not merely empty, others() is null. Code that reads
        // it has to test for that first.
        EXPECT_EQ(dialog.others() != nullptr, withOthers);
        if (withOthers) {
            ASSERT_EQ(dialog.others()->topLevelItemCount(), 2);
            // Column 0 holds the severity as a word, column 1 the path.
            EXPECT_EQ(dialog.others()->topLevelItem(0)->text(0), QStringLiteral("Warnung"));
        }
    }
}

TEST_F(WriteCheckDialogTest, EnterAndEscapeCancelOnlyTheButtonWrites) {
    struct Case {
        const char* name;
        std::function<void(WriteCheckDialog&)> act;
        int result;
    };
    const Case cases[] = {
        {"Enter", [](WriteCheckDialog& d) { QTest::keyClick(&d, Qt::Key_Return); },
         QDialog::Rejected},
        {"Escape", [](WriteCheckDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
         QDialog::Rejected},
        {"Trotzdem schreiben", [](WriteCheckDialog& d) { d.writeButton()->click(); },
         QDialog::Accepted},
        {"Alt+S", [](WriteCheckDialog& d) { QTest::keyClick(&d, Qt::Key_S, Qt::AltModifier); },
         QDialog::Accepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteCheckDialog dialog(QStringLiteral("Master"), sample(true));
        // Queued before exec(), this runs once the dialog's own event loop turns. Capturing by
        // reference holds because exec() returns within the same pass of the loop.
        QTimer::singleShot(0, &dialog, [&] {
            // Shortcuts such as Alt+S are matched only in the active window.
            QApplication::setActiveWindow(&dialog);
            c.act(dialog);
        });
        EXPECT_EQ(dialog.exec(), c.result);
    }
}

// Through the window's dialogs: the answer without a click is no.
TEST_F(WriteCheckDialogTest, TheWindowsQuestionDefaultsToCancel) {
    QWidget parent;
    MessageBoxDialogs dialogs;
    dialogs.setParentWidget(&parent);
    // The dialog is created inside the call below, so the test has no pointer to it and takes the
    // active modal widget instead.
    QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(qobject_cast<WriteCheckDialog*>(box), nullptr);
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_FALSE(dialogs.confirmWriteDespiteFindings("Master", sample(false)));
}

// Values the device cannot hold: no choice to write, and the dialog says why.
TEST_F(WriteCheckDialogTest, ValuesTheDeviceCannotHoldLeaveNothingToAgreeTo) {
    for (const bool withFehler : {false, true}) {
        SCOPED_TRACE(withFehler ? "beside a Fehler to agree to" : "alone");
        zr80::WriteFindings w = sample(true);
        // With toAgree empty, errors() must be null while blocked() is still there, which shows
        // that the two lists do not depend on each other.
        if (!withFehler) w.toAgree.clear();
        w.blocking = {finding(zr80::Severity::fehler, "Master/Grundmodul/Schwelle On",
                              "Zelle 2434 enthält 70000.")};
        WriteCheckDialog dialog(QStringLiteral("Master"), w);
        const auto* why = dialog.findChild<QLabel*>(QStringLiteral("writeCheckRefused"));
        ASSERT_NE(why, nullptr);
        EXPECT_TRUE(why->text().startsWith(
            QStringLiteral("Das Gerät \"Master\" kann so nicht beschrieben werden: eine Zelle "
                           "enthält einen Wert, den das Gerät nicht speichern kann.")))
            << why->text().toStdString();
        EXPECT_TRUE(why->text().contains(
            QStringLiteral("Deshalb ist \"Trotzdem schreiben\" hier nicht möglich.")));
        ASSERT_NE(dialog.blocked(), nullptr);
        ASSERT_EQ(dialog.blocked()->topLevelItemCount(), 1);
        EXPECT_EQ(dialog.blocked()->topLevelItem(0)->text(1),
                  QStringLiteral("Master/Grundmodul/Schwelle On"));
        EXPECT_EQ(dialog.errors() != nullptr, withFehler);
        EXPECT_FALSE(dialog.writeButton()->isEnabled());
        // Alt+S comes first and meets a disabled button. Return then closes the dialog, without
        // which exec() would not come back.
        QTimer::singleShot(0, &dialog, [&] {
            QApplication::setActiveWindow(&dialog);
            QTest::keyClick(&dialog, Qt::Key_S, Qt::AltModifier);
            QTest::keyClick(&dialog, Qt::Key_Return);
        });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    }
    // Through the window's dialogs.
    QWidget parent;
    MessageBoxDialogs dialogs;
    dialogs.setParentWidget(&parent);
    // Set only by the timer's lambda, so the check at the end also fails if no dialog opened at
    // all.
    bool shown = false;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<WriteCheckDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Read while the dialog is still open, before Escape closes it.
        shown = box->blocked() != nullptr && !box->writeButton()->isEnabled();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    zr80::WriteFindings w;
    w.blocking = {finding(zr80::Severity::fehler, "Slave 1", "Zelle 5096 enthält -1.")};
    dialogs.showWriteRefused("Slave 1", w);
    EXPECT_TRUE(shown);
}

TEST_F(WriteCheckDialogTest, TheQuestionAboutAnotherRoleDefaultsToNo) {
    QWidget parent;
    MessageBoxDialogs dialogs;
    dialogs.setParentWidget(&parent);
    QString text;
    QTimer::singleShot(0, [&text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Copied now, since the box is not reachable once the call has returned.
        text = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    // The first argument goes into the sentence as it stands and brings its own quotation marks;
    // the second gets them added, so Slave 5 appears as "Slave 5".
    EXPECT_FALSE(dialogs.confirmRoleChange(
        "\"Slave 3\" der Anlage \"Wasserwerk Talheim\" (System-ID 17)", "Slave 5"));
    EXPECT_EQ(text, QStringLiteral("Das Gerät enthält bisher \"Slave 3\" der Anlage \"Wasserwerk "
                                   "Talheim\" (System-ID 17). Soll es als \"Slave 5\" beschrieben "
                                   "werden?"));
}

TEST_F(WriteCheckDialogTest, TheComparisonListsTheOtherFindingsWhenThereAreAny) {
    // Left empty on purpose: the findings are listed even when the comparison itself has no
    // differences.
    zr80::ConfigDiff diff;
    const std::vector<zr80::Finding> others = sample(true).toShow;
    CompareDialog with(QStringLiteral("Diese Einstellungen ändern sich im Gerät \"Master\":"), diff,
                       nullptr, others);
    const auto* list = with.findChild<FindingsList*>(QStringLiteral("compareFindings"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("Slave 2/Grundmodul/Ausgang out1"));
    // Without the findings argument the list is not created, so the lookup by name gives null.
    CompareDialog without(QString(), diff);
    EXPECT_EQ(without.findChild<FindingsList*>(QStringLiteral("compareFindings")), nullptr);
}

}  // namespace
}  // namespace zr80::ui
