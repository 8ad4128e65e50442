/*
 * Drives the main window through its child widgets and actions, found by object name or caption,
 * and checks what the operator would see: log lines, title, status labels, and which controls are
 * shown or enabled. The tests share the fixture's `window`, `session` and `dialogs`, and
 * `startUp()` has to run before anything is checked. A question's answer is preset in `dialogs`
 * before the action is triggered, because asking and acting happen in one call. The info window is
 * modal instead, so the key that closes it is queued beforehand.
 */
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "base/version.h"
#include "main_window_fixture.h"
#include "ui/config_tree_view.h"
#include "ui/tree_model.h"

namespace zr80::ui {
namespace {

// The tests run under the C locale (see CMakeLists.txt), whose long time
// format without zone is HH:mm:ss.
const QRegularExpression kTimeLine(QStringLiteral("^\\d{1,2}:\\d{2}:\\d{2}:$"));

class MainWindowTest : public testing::MainWindowFixture {
  protected:
    // The button showing `caption`; its mnemonic's ampersand does not show.
    QPushButton* button(const QString& caption) {
        // The first match wins, so the caption has to be unique among the window's buttons. A text
        // of "&read" compares as "read".
        for (QPushButton* b : window.findChildren<QPushButton*>())
            if (QString(b->text()).remove(u'&') == caption) return b;
        // The failure is recorded without ending the test, and callers use the result directly, so
        // the caption has to name an existing button.
        ADD_FAILURE() << "no button " << caption.toStdString();
        return nullptr;
    }
};

TEST_F(MainWindowTest, StartUpLogsTheMissingStartSettings) {
    window.startUp();
    const QStringList lines = logLines();
    // Fatal, since the indexed checks below need all three entries: the time, the message and an
    // entry of one blank.
    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
    // The pattern demands a colon after the seconds too, as in "14:05:09:".
    EXPECT_TRUE(kTimeLine.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QString::fromUtf8(kMsgIniNotFound));
    EXPECT_EQ(lines[2], " ");
}

TEST_F(MainWindowTest, StartUpPlacesTheWindowByDefault) {
    window.startUp();
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(window.pos(), QPoint(0, 0));
    // The width is limited by the available area, the height by the whole screen less 30. A 1920 x
    // 1080 screen with its full width available gives 1000 x 880; one of 800 x 600 gives 800 x
    // 570.
    EXPECT_EQ(window.width(), std::min(screen->availableGeometry().width(), 1000));
    EXPECT_EQ(window.height(), std::min(screen->geometry().height() - 30, 880));
}

TEST_F(MainWindowTest, ServiceModeShowsTheHiddenServiceEntries) {
    // Set before `startUp()`, so the entries have to be visible once start-up is through.
    // StateAfterStartUp checks the counterpart, where the same action and column are hidden.
    window.setServiceMode(true);
    window.startUp();
    EXPECT_TRUE(child<QAction>("actHexToHhx")->isVisible());
    EXPECT_FALSE(window.tree()->isColumnHidden(TreeModel::kColTest));
}

TEST_F(MainWindowTest, StateAfterStartUp) {
    window.startUp();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("ZR80 configuration v") + kToolVersion);
    EXPECT_FALSE(window.windowIcon().isNull());

    // Every named control is there.
    for (const char* name :
         {"MainMenu1", "PageControl1", "vtData", "Splitter1", "Minfo", "PTest1", "PStatus",
          "PStatfree", "PStatFile", "PStatUSB", "TimUSBcon", "Mfirm", "MT1", "MT2"})
        EXPECT_NE(window.findChild<QObject*>(QString::fromUtf8(name)), nullptr) << name;

    EXPECT_TRUE(window.tree()->isColumnHidden(TreeModel::kColTest));
    EXPECT_FALSE(window.tree()->isColumnHidden(TreeModel::kColInhalt));
    EXPECT_FALSE(child<QAction>("actHexToHhx")->isVisible());
    // A QMenu itself is visible only while it is popped up; whether the menu bar offers it is a
    // property of its menu action.
    EXPECT_FALSE(child<QMenu>("mnuEdit")->menuAction()->isVisible());
    EXPECT_TRUE(child<QAction>("actNewFile")->isEnabled());
    EXPECT_TRUE(child<QAction>("actExit")->isEnabled());
    EXPECT_TRUE(child<QAction>("actLoadFile")->isEnabled());
    EXPECT_TRUE(child<QAction>("actSaveFile")->isEnabled());
    EXPECT_TRUE(child<QAction>("actInfo")->isEnabled());

    // No device is connected and no firmware is loaded yet, so nothing that transfers may be
    // started.
    for (const char* caption : {"read", "write", "start update firmware"})
        EXPECT_FALSE(button(QString::fromUtf8(caption))->isEnabled()) << caption;
    EXPECT_TRUE(button("clear info")->isEnabled());
    // `isHidden()` asks for the widget's own hidden state; `isVisible()` would also be false
    // merely because a parent is not shown.
    EXPECT_TRUE(child<QWidget>("PTest1")->isHidden());
    EXPECT_TRUE(child<QPlainTextEdit>("Minfo")->isReadOnly());

    auto* pages = child<QTabWidget>("PageControl1");
    // Hidden tabs still count and keep their index, hence four pages of which two are shown.
    ASSERT_EQ(pages->count(), 4);
    const char* const tabs[] = {"Konfigurationsdaten", "Firmware-Update", "USB Test", "-empty-"};
    const bool shown[] = {true, true, false, false};
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(pages->tabText(t), QString::fromUtf8(tabs[t]));
        EXPECT_EQ(pages->isTabVisible(t), shown[t]) << tabs[t];
    }
    EXPECT_EQ(pages->currentIndex(), 0);

    EXPECT_EQ(child<QLabel>("PStatfree")->text(), "-");
    EXPECT_EQ(child<QLabel>("PStatFile")->text(), "Datei: default.hth");
    // The new system's status refresh finds no device.
    EXPECT_EQ(child<QLabel>("PStatUSB")->text(), " no device connected");
    EXPECT_EQ(child<QLabel>("PStatUSB")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_FALSE(child<QPushButton>("BRead")->isEnabled());

    auto* timer = child<QTimer>("TimUSBcon");
    // A single-shot timer turns inactive once it fires, so being active means it is armed and its
    // first timeout is still to come.
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 2000);
}

TEST_F(MainWindowTest, ClearInfoEmptiesTheLog) {
    window.startUp();
    // Without this check, a log that was empty from the start would let the test pass without the
    // button doing anything.
    ASSERT_FALSE(child<QPlainTextEdit>("Minfo")->document()->isEmpty());
    QTest::mouseClick(button("clear info"), Qt::LeftButton);
    EXPECT_TRUE(child<QPlainTextEdit>("Minfo")->document()->isEmpty());
}

TEST_F(MainWindowTest, NewFileCancelledChangesNothing) {
    window.startUp();
    // The default system ends with Slave1, so this further device marks the present configuration:
    // it is still in the tree afterwards only if no reset took place.
    session.cfg.addDevice(2);
    const auto image = session.cfg.cfgImage;
    const QStringList before = logLines();
    dialogs.answer = false;

    child<QAction>("actNewFile")->trigger();

    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].first, kAskNewFile);
    EXPECT_EQ(dialogs.asked[0].second, kAskNewFileTitle);
    EXPECT_EQ(session.cfg.cfgImage, image);
    EXPECT_EQ(logLines(), before);
    EXPECT_TRUE(window.tree()->treeModel()->indexOfNode(deviceBase(2)).isValid());
}

TEST_F(MainWindowTest, NewFileConfirmedResetsTheSystem) {
    window.startUp();
    session.cfg.addDevice(2);
    const QStringList before = logLines();
    dialogs.answer = true;

    child<QAction>("actNewFile")->trigger();

    const QStringList lines = logLines();
    // The reset appends a time, a message and a blank entry and leaves the older ones alone, so
    // `before.size()` is the index of the first new entry.
    ASSERT_EQ(lines.size(), before.size() + 3);
    EXPECT_EQ(lines.mid(0, before.size()), before);
    EXPECT_TRUE(kTimeLine.match(lines[before.size()]).hasMatch());
    EXPECT_EQ(lines[before.size() + 1], QString::fromUtf8(kMsgNewFileDone));
    EXPECT_EQ(lines[before.size() + 2], " ");

    // Texts come back from the image in their field width.
    auto text = [&](int node) {
        return QString::fromUtf8(session.cfg.nodeValues[node].text).trimmed();
    };
    // Node 0 carries the system's name; the names of the first two devices lie 2048 nodes apart,
    // at 2048 and 4096.
    EXPECT_EQ(text(0), "new system");
    EXPECT_EQ(text(2048), "Master");
    EXPECT_EQ(text(4096), "Slave1");
    const TreeModel* model = window.tree()->treeModel();
    EXPECT_EQ(model->index(0, TreeModel::kColElement).data().toString(), "System");
    EXPECT_FALSE(model->indexOfNode(deviceBase(2)).isValid());
}

TEST_F(MainWindowTest, CaptionFollowsTheStatus) {
    window.startUp();
    // The name is changed in the session, not in the window, so the label has to follow by itself.
    session.files.setFileName("anlage-sued.hth");
    // The title does not take up the file name; only the status label shows it.
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8(kWindowCaption));
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("PStatFile"))->text(),
              QStringLiteral("Datei: anlage-sued.hth"));
}

TEST_F(MainWindowTest, InfoOpensTheInfoWindowModally) {
    window.startUp();
    window.show();
    QString seen;
    bool modal = false;
    // Queued before the trigger, which returns only after the dialog has closed; the callback runs
    // in the dialog's own event loop. If no dialog is up, `seen` stays empty and the title check
    // fails.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        seen = dialog->windowTitle();
        modal = dialog->isModal();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    child<QAction>("actInfo")->trigger();
    EXPECT_EQ(seen, "Software Info");
    EXPECT_TRUE(modal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a key closes it";
}

TEST_F(MainWindowTest, ExitClosesTheWindow) {
    window.startUp();
    // The window has to be visible first, or the last check would hold without the action closing
    // anything.
    window.show();
    ASSERT_TRUE(window.isVisible());
    child<QAction>("actExit")->trigger();
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace zr80::ui
