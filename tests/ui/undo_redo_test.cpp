/*
 * Checks undo and redo through the main window: the menu entries, their texts and state, and the
 * shortcuts, both with the tree and with an edit field in focus. A committed edit adds a step to
 * the session's history, undo moves it to the redo side, and the two actions show which step is
 * next. The tests use one known edit, where typing 2505 stores 250.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "main_window_fixture.h"
#include "ui/config_tree_view.h"

namespace zr80::ui {
namespace {

class UndoRedoTest : public testing::EditWindowTest {
  protected:
    // The window in front with the tree focused, as the operator has it.
    void activate() {
        // The window has to be active first, because the shortcuts and the keyboard focus work
        // only in the active window.
        showActive();
        window.tree()->setFocus();
    }
};

TEST_F(UndoRedoTest, BearbeitenOffersUndoAndRedoWithTheirShortcuts) {
    auto* menu = window.findChild<QMenu*>(QStringLiteral("mnuBearbeiten"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->menuAction()->isVisible());
    EXPECT_EQ(menu->title(), QStringLiteral("&Bearbeiten"));
    QAction* undo = action("actUndo");
    QAction* redo = action("actRedo");
    EXPECT_EQ(menu->actions().mid(0, 2), (QList<QAction*>{undo, redo}));
    EXPECT_EQ(undo->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Z)});
    // Two shortcuts lead to redo, Ctrl+Y being the primary one. The extra parentheses keep the
    // commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(redo->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));
}

TEST_F(UndoRedoTest, TheActionsNameTheStepAndAreDisabledWithoutOne) {
    QAction* undo = action("actUndo");
    QAction* redo = action("actRedo");
    // Read anew at each call, so one comparison covers the text and enabled state of both actions
    // at that moment.
    const auto state = [&] {
        return std::tuple(undo->text(), undo->isEnabled(), redo->text(), redo->isEnabled());
    };
    EXPECT_EQ(state(), std::tuple(QStringLiteral("&Rückgängig"), false,
                                  QStringLiteral("&Wiederholen"), false));
    editMeldeintervall("2505");
    EXPECT_EQ(state(), std::tuple(QStringLiteral("&Rückgängig: Meldeintervall"), true,
                                  QStringLiteral("&Wiederholen"), false));
    undo->trigger();
    EXPECT_EQ(state(), std::tuple(QStringLiteral("&Rückgängig"), false,
                                  QStringLiteral("&Wiederholen: Meldeintervall"), true));
    redo->trigger();
    EXPECT_EQ(meldeintervall(), 250);
    // A new history after "new file".
    dialogs.answer = true;
    // The redone step could still be undone here, so empty actions afterwards show that the
    // history was dropped.
    window.findChild<QAction*>(QStringLiteral("actNewFile"))->trigger();
    EXPECT_EQ(state(), std::tuple(QStringLiteral("&Rückgängig"), false,
                                  QStringLiteral("&Wiederholen"), false));
}

TEST_F(UndoRedoTest, ShortcutsUndoAndRedoOnTheWindow) {
    const std::int32_t before = meldeintervall();
    editMeldeintervall("2505");
    activate();
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(meldeintervall(), before);
    EXPECT_EQ(session.editor.ix_now, kNodeMeldeintervall);
    QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(meldeintervall(), 250);
    // Undo once more so that there is something for the second redo shortcut to bring back.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(meldeintervall(), 250);
}

// While an edit of the editor has the focus, Ctrl+Z is still the window's:
// the typing goes, the last committed step is undone, and leaving the field
// commits nothing (never the field's own, emptied undo).
TEST_F(UndoRedoTest, CtrlZInsideAnEditUndoesTheLastStep) {
    editMeldeintervall("2505");
    activate();
    auto* edit = window.findChild<QLineEdit*>(QStringLiteral("MEsingle"));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible());
    edit->setFocus();
    const QString shown = edit->text();
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_7);
    // Makes sure the field took the key; otherwise there would be no uncommitted typing for Ctrl+Z
    // to discard.
    ASSERT_NE(edit->text(), shown);
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::processEvents();  // the panels follow the editor queued
    EXPECT_NE(meldeintervall(), 250) << "the committed 2505 ms were undone";
    EXPECT_EQ(edit->text().toStdString(), session.editor.panels.single.MEsingle.text)
        << "the field shows the restored value";
    EXPECT_FALSE(session.history.canUndo());
    EXPECT_TRUE(session.history.canRedo());

    const std::int32_t restored = meldeintervall();
    // Tab takes the focus away, the moment at which a field would commit. The Ctrl+Y below also
    // relies on the redo step outliving this.
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(meldeintervall(), restored) << "leaving the field commits nothing";
    EXPECT_FALSE(session.history.canUndo());

    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(meldeintervall(), 250) << "Ctrl+Y in the field redoes the step";
}

}  // namespace
}  // namespace zr80::ui
