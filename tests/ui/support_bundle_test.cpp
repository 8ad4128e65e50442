/*
 * Tests the saving of a support bundle, an archive that the tests read back with readBundle,
 * through the File menu's entry and by direct calls of writeSupportBundle. The fixture hands the
 * window a temporary state folder whose log already holds a line. The menu tests queue the answer
 * to the save dialog before they trigger the entry, as the dialog runs modally inside that
 * trigger, and then look at the archive and the log pane. The direct calls leave the dialog out
 * and check the returned text, which is empty on success.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>
#include <fstream>
#include <functional>

#include "main_window_fixture.h"
#include "session/state_files.h"
#include "support/bundle_reader.h"
#include "support/temp_dir.h"

namespace zr80::ui {
namespace {

using testing_support::readBundle;

class SupportBundleMenu : public testing::MainWindowFixture {
  protected:
    SupportBundleMenu() {
        window.setSupportBundle({"zr80-config", "0.13.1", state.path().string(), {}});
        // Written before the window starts up; the first test looks for this line in the bundle's
        // zr80-config.log.
        LogFile(state.path().string(), {}).append("ein früherer Lauf");
    }

    // Answers the save dialog the menu entry opens, once it is up: ticks the
    // check box as `withConfig` says and saves to `path`.
    void answerSaveDialog(const QString& path, bool withConfig) {
        // Bound to the window: no answer outlives the test.
        QTimer::singleShot(0, &window, [this, path, withConfig] {
            // Runs in the dialog's own event loop. While no file dialog is the active modal widget
            // the cast gives null, and the answer queues itself again.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                answerSaveDialog(path, withConfig);  // not up yet
                return;
            }
            auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("cbSupportWithConfig"));
            // Only noted here: a missing box still lets the dialog be accepted, so trigger()
            // returns and the test fails at its own check.
            boxSeen = box != nullptr;
            if (box) box->setChecked(withConfig);
            dialog->selectFile(path);
            // QFileDialog makes accept() protected, QDialog has it public; the call is virtual and
            // still reaches the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();  // the button "Save"
        });
    }

    testing_support::TempDir state;
    bool boxSeen = false;
};

TEST_F(SupportBundleMenu, TheFileMenuSavesTheBundleWithoutTheConfiguration) {
    window.startUp();
    QAction* entry = action("actSupportBundle");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Su&pport-Paket speichern..."));
    EXPECT_TRUE(child<QMenu>("mnuFile")->actions().contains(entry));

    const QString out = QString::fromStdString(state.file("bundle.tar.gz"));
    answerSaveDialog(out, false);
    entry->trigger();
    EXPECT_TRUE(boxSeen);
    const auto files = readBundle(out.toStdString());
    // Without the configuration a bundle holds four files, the three read below among them.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_NE(files.at("info.txt").find("Support-Paket von zr80-config"), std::string::npos);
    // The fixture passes no emulated bus, hence no device.
    EXPECT_NE(files.at("connection.txt").find("no device connected"), std::string::npos)
        << files.at("connection.txt");
    EXPECT_NE(files.at("zr80-config.log").find("ein früherer Lauf"), std::string::npos);
    EXPECT_TRUE(logLines().join(u'\n').contains(QStringLiteral("Support-Paket \"") + out +
                                                QStringLiteral("\" wurde gespeichert")));
}

TEST_F(SupportBundleMenu, TheCheckBoxAddsTheOpenConfigurationFile) {
    window.startUp();
    const std::string config = state.file("anlage.hth");
    // Saving is enough to make this the open file: nothing else here names it to the window.
    ASSERT_TRUE(session.files.writeHthFile(config, WindowPlacement{}));
    const QString out = QString::fromStdString(state.file("full.tar.gz"));
    answerSaveDialog(out, true);
    trigger("actSupportBundle");
    const auto files = readBundle(out.toStdString());
    ASSERT_EQ(files.count("config/anlage.hth"), 1u);
    std::string written, error;
    ASSERT_TRUE(readWholeFile(config, written, error));
    EXPECT_EQ(files.at("config/anlage.hth"), written);
    // The state folder keeps no traces here: the line says what is in it.
    EXPECT_TRUE(logLines().join(u'\n').contains(
        QStringLiteral("\" wurde gespeichert (mit der Konfigurationsdatei \"anlage.hth\", ohne "
                       "Übertragungen)")))
        << logLines().join(u'\n').toStdString();
}

TEST_F(SupportBundleMenu, TheLogLineNamesNoConfigurationThatIsNotInTheBundle) {
    window.startUp();  // no file loaded or saved
    const std::string out = state.file("ticked.tar.gz");
    // The configuration is asked for (true), replacing is not (false). Having no file to add is no
    // error.
    ASSERT_TRUE(window.writeSupportBundle(QString::fromStdString(out), true, false).isEmpty());
    for (const auto& [name, content] : readBundle(out))
        EXPECT_FALSE(name.starts_with("config/")) << name;
    const QString lines = logLines().join(u'\n');
    EXPECT_TRUE(lines.contains(
        QStringLiteral("\" wurde gespeichert (ohne Konfigurationsdatei und ohne Übertragungen)")))
        << lines.toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("mit Konfiguration"))) << lines.toStdString();
}

TEST_F(SupportBundleMenu, AnExistingFileIsKeptUnlessReplacingWasAgreed) {
    window.startUp();
    const std::string out = state.file("taken.tar.gz");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // window looks.
    std::ofstream(out) << "taken";
    EXPECT_FALSE(window.writeSupportBundle(QString::fromStdString(out), false, false).isEmpty());
    // The refused call left the plain text in place, which reads as a bundle without entries.
    EXPECT_TRUE(readBundle(out).empty());
    EXPECT_TRUE(window.writeSupportBundle(QString::fromStdString(out), false, true).isEmpty());
    EXPECT_EQ(readBundle(out).size(), 4u);
}

}  // namespace
}  // namespace zr80::ui
