/*
 * Follows unsaved changes through the window: the asterisk in the title and the question before
 * closing, starting a new file or loading. The tests set the dialog answers beforehand, trigger
 * the action and then look at the title, the files in the work directory and the recorded
 * questions. Cancel has to leave everything as it was, while no goes on with the action.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>

#include "main_window_fixture.h"

namespace zr80::ui {
namespace {

class UnsavedChangesWindowTest : public testing::EditWindowTest {
  protected:
    const QString caption = QString::fromUtf8(kWindowCaption);
};

TEST_F(UnsavedChangesWindowTest, TheTitleMarksUnsavedChanges) {
    EXPECT_EQ(window.windowTitle(), caption);
    editMeldeintervall("2505");
    EXPECT_EQ(window.windowTitle(), caption + QStringLiteral(" *"));

    dialogs.saveName = workDir.file(QStringLiteral("anlage.hth")).toStdString();
    trigger("actSaveFile");
    EXPECT_TRUE(QFileInfo::exists(workDir.file(QStringLiteral("anlage.hth"))));
    EXPECT_EQ(window.windowTitle(), caption);

    // The mark depends on the saved state, not on whether a step was just taken: undo moves away
    // from what was saved, redo returns to it.
    trigger("actUndo");
    EXPECT_EQ(window.windowTitle(), caption + QStringLiteral(" *"));
    trigger("actRedo");
    EXPECT_EQ(window.windowTitle(), caption);
}

TEST_F(UnsavedChangesWindowTest, ClosingAsksAndAbbrechenKeepsTheWindowOpen) {
    window.show();
    editMeldeintervall("2505");
    dialogs.saveAnswer = SaveAnswer::cancel;
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(dialogs.askedToSave,
              std::vector<std::string>{"Änderungen an default.hth speichern?"});
    // start.ini is written on closing, so it must not exist after a cancelled close.
    EXPECT_FALSE(QFileInfo::exists(workDir.file(QStringLiteral("start.ini"))));

    // Nein: the window closes and keeps the configuration in start.ini as always.
    dialogs.saveAnswer = SaveAnswer::no;
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(QFileInfo::exists(workDir.file(QStringLiteral("start.ini"))));
    EXPECT_EQ(dialogs.askedToSave.size(), 2u);
}

TEST_F(UnsavedChangesWindowTest, ClosingWithoutChangesAsksNothing) {
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(dialogs.askedToSave.empty());
}

TEST_F(UnsavedChangesWindowTest, NewFileAndLoadAskFirst) {
    editMeldeintervall("2505");
    // A full copy to compare with, since both cancelled actions would otherwise replace the
    // configuration.
    const std::vector<std::int32_t> edited = session.cfg.cfgImage;
    dialogs.saveAnswer = SaveAnswer::cancel;
    dialogs.openName = workDir.file(QStringLiteral("none.hth")).toStdString();
    trigger("actNewFile");
    trigger("actLoadFile");
    EXPECT_EQ(dialogs.askedToSave.size(), 2u);
    EXPECT_TRUE(dialogs.asked.empty());  // the question of "new file" never came
    EXPECT_EQ(session.cfg.cfgImage, edited);

    dialogs.saveAnswer = SaveAnswer::no;
    dialogs.answer = true;
    trigger("actNewFile");
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(window.windowTitle(), caption);
}

}  // namespace
}  // namespace zr80::ui
