// Loading, saving, the start settings and the file hint, driven through the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <memory>

#include "base/atomic_file.h"
#include "base/utf8_path.h"
#include "main_window_fixture.h"
#include "model/address_map.h"
#include "model/constants.h"

namespace zr80::ui {
namespace {

using testing::AppFixture;
using testing::ProgramRun;

// The file panel of the status bar.
QString statFile(const ProgramRun& run) {
    return run.child<QLabel>("PStatFile")->text();
}

// Each test creates its own ProgramRun instead of inheriting a window, so one test can start the
// program twice over the same working directory. workDir belongs to the fixture and outlives those
// runs, which is how a second run finds the files the first one left.
class FileCommandsTest : public AppFixture<> {
  protected:
    testing::TemporaryWorkingDirectory workDir;
    // The name goes through QString as UTF-8 and back, so a name with an umlaut such as "süd.hth"
    // reaches the session unchanged.
    std::string path(const char* name) const {
        return workDir.file(QString::fromUtf8(name)).toStdString();
    }
};

// The first run lives in an inner block and is gone before the second starts. What the second run
// knows must therefore come from disk, and the values to compare with are kept outside the block.
TEST_F(FileCommandsTest, ClosingWritesStartSettingsThatTheNextStartRestores) {
    QList<int> keptData;
    QList<int> keptLog;
    QRect placed;
    {
        ProgramRun first;
        first.window.startUp();
        // Without start settings the program starts as "new file" leaves it.
        EXPECT_EQ(first.session.cfg.nodeValues[zr80::kNodeSystem].text,
                  std::string(11, ' ') + "new system");
        EXPECT_EQ(statFile(first), QStringLiteral("Datei: default.hth"));
        // A new file has two devices, so this makes the three that the second run must show.
        first.session.cfg.addDevice(2);
        first.session.cfg.writePattern();
        // Set directly in the image; the second run reads it back as the value of node 11, so the
        // restored image must also have been decoded into the nodes.
        first.session.cfg.cfgImage[33] = 42;  // System-ID
        // Only the name is set: the folder "anlagen" does not exist yet, and the second run is
        // expected to keep just the folder part.
        first.session.files.setFileName(path("anlagen/nord.hth"));
        // A place inside the screen, which the next start takes as it is.
        const QRect area = first.window.screen()->availableGeometry();
        // Ten pixels stay free on either side: an area 1000 wide gives a window 980 wide, starting
        // at 10.
        placed = QRect(area.topLeft() + QPoint(10, 30), QSize(area.width() - 20, 700));
        first.window.move(placed.topLeft());
        first.window.resize(placed.size());
        first.window.show();
        // The splitters are laid out only once the window is up, so their sizes are set and read
        // after this.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first.window));
        // The operator moved the splitters.
        first.child<QSplitter>("splitterData")->setSizes({420, 460});
        first.child<QSplitter>("Splitter1")->setSizes({480, 150});
        // A splitter scales the requested sizes to the room it has, so the sizes it really took
        // are kept for the comparison, not 420 and 460.
        keptData = first.child<QSplitter>("splitterData")->sizes();
        keptLog = first.child<QSplitter>("Splitter1")->sizes();
        first.trigger("actExit");
    }
    ASSERT_TRUE(QFile::exists(workDir.file("start.ini")));

    ProgramRun second;
    second.window.startUp();
    const QStringList lines = second.logLines();
    // Guards the index below, which would be negative on a log of one line.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[lines.size() - 2], "Programmstart");
    EXPECT_EQ(second.session.cfg.anzahlGeraete, 3);
    EXPECT_EQ(second.session.cfg.nodeValues[11].value, 42);
    EXPECT_EQ(second.session.files.fileName(), path("anlagen/"))
        << "the dialogs start in the last folder";
    EXPECT_EQ(statFile(second), QStringLiteral("Datei: (aus start.ini)"))
        << "the start settings know the folder, not the file";
    EXPECT_EQ(second.window.pos(), placed.topLeft());
    EXPECT_EQ(second.window.size(), placed.size());
    // Shown before the splitters are compared, for the same reason as in the first run.
    second.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second.window));
    EXPECT_EQ(second.child<QSplitter>("splitterData")->sizes(), keptData);
    EXPECT_EQ(second.child<QSplitter>("Splitter1")->sizes(), keptLog);
    second.dialogs.saveName = path("anlagen/süd.hth");
    // The first run only named this folder, so it has to be created before the save can succeed.
    QDir().mkpath(workDir.file("anlagen"));
    second.trigger("actSaveFile");
    EXPECT_EQ(statFile(second),
              QString::fromStdString("Datei: " + displayPath(path("anlagen/süd.hth"))));
}

// The edits come after the save, so saved.hth lacks them. The second run loads no file itself and
// must get them from what closing wrote.
TEST_F(FileCommandsTest, DevicesAddedAndRemovedSinceTheLastSaveComeBackAsShown) {
    std::vector<int> shown;
    {
        ProgramRun first;
        first.window.startUp();
        first.dialogs.saveName = path("saved.hth");
        first.trigger("actSaveFile");
        // After the save: a Slave and a module more, through the tree's menu.
        zr80::Session& s = first.session;
        // The order matters. Row 2 adds the third device, and only then is there a node 6144 to
        // take the RS module from row 8. Row 6 follows row 5 on the same node, because the menu
        // skips it while a device has no module.
        for (const auto& [node, row] : {std::pair{4096, 2}, {4096, 5}, {6144, 8}, {4096, 6}}) {
            s.cfg.focusNode(node);
            s.contextMenu.open();
            s.contextMenu.click(row);
        }
        // Taken before the exit, as the session ends with the block. Comparing the whole order
        // also catches a module that returns under the wrong device.
        shown = s.cfg.treeOrder();
        ASSERT_EQ(s.cfg.anzahlGeraete, 3);
        first.trigger("actExit");
    }
    ProgramRun second;
    second.window.startUp();
    EXPECT_EQ(second.session.cfg.anzahlGeraete, 3);
    // The device count is held twice, in the configuration and in its node, and both have to agree
    // after the restart.
    EXPECT_EQ(second.session.cfg.nodeValues[kNodeAnzahlGeraete].value, 3);
    EXPECT_EQ(second.session.cfg.treeOrder(), shown);
    EXPECT_TRUE(second.session.cfg.inTree(slotNode(2, 1))) << "the RS module of Slave 2";
}

TEST_F(FileCommandsTest, AFileThatIsNoConfigurationIsRefused) {
    ProgramRun run;
    run.window.startUp();
    // Makes the configuration differ from a new file, so a failed load that fell back to the
    // defaults would show as two devices instead of three.
    run.session.cfg.addDevice(2);
    ASSERT_EQ(writeFileAtomically(path("notes.txt"), "hello\nworld\n"), "");
    // A copy, not a reference, so that it still holds the old bytes after the load attempt.
    const auto image = run.session.cfg.cfgImage;
    run.dialogs.openName = path("notes.txt");
    run.trigger("actLoadFile");
    // The message is the next to last line. With mid() and value(0) a log that is too short yields
    // an empty string and a failed comparison, not an access out of range.
    EXPECT_EQ(run.logLines().mid(run.logLines().size() - 2, 1).value(0),
              QString::fromStdString("!!! Fehler bei \"Datei laden\": \"" + path("notes.txt") +
                                     "\": die Datei enthält keine Konfigurationsdaten"));
    EXPECT_EQ(statFile(run), QStringLiteral("Datei: default.hth"));
    EXPECT_EQ(run.session.cfg.anzahlGeraete, 3);
    EXPECT_EQ(run.session.cfg.cfgImage, image);
}

TEST_F(FileCommandsTest, SaveThenLoadThroughTheMenu) {
    ProgramRun run;
    run.window.startUp();
    run.session.cfg.addDevice(2);
    run.dialogs.saveName = path("a.hth");
    run.trigger("actSaveFile");
    ASSERT_TRUE(QFile::exists(workDir.file("a.hth")));
    EXPECT_EQ(
        run.logLines().mid(run.logLines().size() - 2, 1).value(0),
        QString::fromStdString("Datei \"" + displayPath(path("a.hth")) + "\" wurde gespeichert"));
    EXPECT_EQ(statFile(run), QString::fromStdString("Datei: " + displayPath(path("a.hth"))));

    // Back to two devices, so the three after loading can only come from a.hth.
    run.trigger("actNewFile");
    EXPECT_EQ(run.session.cfg.anzahlGeraete, 2);
    run.dialogs.openName = path("a.hth");
    run.trigger("actLoadFile");
    EXPECT_EQ(run.session.cfg.anzahlGeraete, 3);
    EXPECT_EQ(run.logLines().mid(run.logLines().size() - 2, 1).value(0),
              QString::fromStdString("Datei \"" + displayPath(path("a.hth")) + "\" wurde geladen"));
}

TEST_F(FileCommandsTest, DeclinedOverwriteAndCancelledDialogsChangeNothing) {
    ProgramRun run;
    run.window.startUp();
    std::string error;
    // The target must exist already, otherwise there would be no overwrite to decline.
    ASSERT_EQ(writeFileAtomically(path("keep.hth"), "old"), "");
    run.dialogs.saveName = path("keep.hth");
    run.dialogs.answer = false;
    run.trigger("actSaveFile");
    std::string content;
    ASSERT_TRUE(readWholeFile(path("keep.hth"), content, error));
    EXPECT_EQ(content, "old");
    EXPECT_EQ(run.dialogs.asked.back().second, "bitte bestätigen");
    EXPECT_EQ(run.logLines().mid(run.logLines().size() - 2, 1).value(0),
              "Abbruch \"Datei speichern\"");

    // An empty optional stands for a file dialog that was cancelled.
    run.dialogs.openName.reset();
    run.trigger("actLoadFile");
    EXPECT_EQ(run.logLines().mid(run.logLines().size() - 2, 1).value(0), "Abbruch \"Datei laden\"");
    // The declined save must not have taken over "keep.hth" as the current name either.
    EXPECT_EQ(run.session.files.fileName(), "default.hth");
}

TEST_F(FileCommandsTest, TheFileHintShowsOverTheFilePanelWhileTheFileDoesNotFit) {
    ProgramRun run;
    run.window.startUp();
    run.window.show();
    run.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&run.window));
    auto* panel = run.window.findChild<QLabel*>(QStringLiteral("PStatFile"));
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);

    // sendEvent delivers at once and needs no real mouse pointer, so the hint can be checked on
    // the next line.
    QApplication::sendEvent(panel, &enter);
    EXPECT_FALSE(run.window.hintWindow()->isVisible()) << "a fitting file has no hint";

    run.session.files.setFileCompatible(false);
    QApplication::sendEvent(panel, &enter);
    // The window is already up and only the compatibility flag changed, so the hint has to consult
    // the flag on each enter.
    ASSERT_TRUE(run.window.hintWindow()->isVisible());
    auto* memo = run.window.hintWindow()->findChild<QPlainTextEdit*>(QStringLiteral("Mmymsg"));
    EXPECT_EQ(memo->toPlainText(),
              "Das geladene Konfigurationsfile passt nicht zu dieser Softwareversion!\n"
              "Es wird dringend empfohlen eine neue Konfiguration zu erstellen!");
    EXPECT_EQ(run.window.hintWindow()->height(), 70);
    EXPECT_EQ(run.window.hintWindow()->width(), panel->width());

    QApplication::sendEvent(panel, &leave);
    EXPECT_FALSE(run.window.hintWindow()->isVisible());
}

}  // namespace
}  // namespace zr80::ui

namespace zr80::ui {
namespace {

TEST_F(FileCommandsTest, WhenStartSettingsCannotBeWrittenTheOperatorDecidesAboutClosing) {
    ProgramRun run;
    run.window.startUp();
    run.window.show();
    // A folder in the way of the start settings file.
    ASSERT_TRUE(QDir(workDir.path()).mkpath(QStringLiteral("start.ini/x")));
    run.dialogs.answer = false;
    // close() returns false when the window refuses the close event, which is how the operator's
    // "no" arrives here.
    EXPECT_FALSE(run.window.close());
    EXPECT_TRUE(run.window.isVisible());
    EXPECT_EQ(run.dialogs.asked.back().second, kAskCloseWithoutStartIniTitle);
    EXPECT_EQ(run.logLines().mid(run.logLines().size() - 2, 1).value(0),
              "!!! Fehler bei \"Datei speichern\"");
    // The folder is still in the way, so this close succeeds by the operator's consent alone,
    // without settings written.
    run.dialogs.answer = true;
    EXPECT_TRUE(run.window.close());
}

}  // namespace
}  // namespace zr80::ui
