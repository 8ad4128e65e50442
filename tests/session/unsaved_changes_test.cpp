/*
 * Drives a session through loading, new file, saving, editing and undo, and checks when it asks to
 * save unsaved changes and what follows from the answer. The recording ports play the user: they
 * give prepared answers and file names and list in order what they were asked. Whether anything is
 * unsaved is read from the history, which the fixture resets to a clean state after its own edit,
 * so a test has to make a change before it can expect the question.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/layout.h"
#include "session/session.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"

namespace zr80 {
namespace {

class UnsavedChangesTest : public ::testing::Test {
  protected:
    UnsavedChangesTest() {
        session.startUp();
        // A file to load: Meldeintervall 2000 ms.
        edit("2000");
        session.cfg.writePattern();
        EXPECT_TRUE(session.files.writeHthFile(other, {}));
        session.files.setFileName("anlage.hth");
        // Comes after the edit, so the state with 2000 becomes the clean starting point and later
        // edits count as changes from here.
        session.history.reset(true);
        ports.openName = other;
        ports.saveName = saved;
        ports.saveAnswer = SaveAnswer::cancel;
    }
    void edit(const std::string& ms) {
        session.cfg.focusNode(kNodeMeldeintervall);
        // ASSERT leaves only edit() itself; the calling test goes on with the failure recorded.
        ASSERT_FALSE(session.editor.operate("MEsingle", ms));
    }
    std::int32_t meldeintervall() const { return session.cfg.cfgImage[kAddrMeldeintervall]; }

    testing_support::TempDir dir;
    const std::string other = dir.file("other.hth");
    const std::string saved = dir.file("saved.hth");
    testing_support::RecordingPorts ports;
    // Declared after dir and ports, so the session is destroyed before the ports it was built on.
    Session session{ports, ports, ports};
};

const std::string kAsk = "Änderungen an anlage.hth speichern?";
const std::string kAskNew = std::string("confirm: ") + kAskNewFile;

struct Case {
    const char* what;
    bool load;  // else "new file"
    SaveAnswer answer;
    bool saveDialogCancelled;
    std::vector<std::string> events;
    bool goesOn;
};

TEST_F(UnsavedChangesTest, LoadAndNewFileAskToSaveChangesFirst) {
    const Case cases[] = {
        {"load, Ja", true, SaveAnswer::yes, false, {kAsk, "save", "open"}, true},
        {"load, Nein", true, SaveAnswer::no, false, {kAsk, "open"}, true},
        {"load, Abbrechen", true, SaveAnswer::cancel, false, {kAsk}, false},
        {"load, Ja, save cancelled", true, SaveAnswer::yes, true, {kAsk, "save"}, false},
        {"new, Ja", false, SaveAnswer::yes, false, {kAsk, "save", kAskNew}, true},
        {"new, Nein", false, SaveAnswer::no, false, {kAsk, kAskNew}, true},
        {"new, Abbrechen", false, SaveAnswer::cancel, false, {kAsk}, false},
        {"new, Ja, save cancelled", false, SaveAnswer::yes, true, {kAsk, "save"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The passes share one session and folder: a file left by an earlier pass would look like
        // this pass's save, and kAsk needs the name anlage.hth again.
        std::filesystem::remove(saved);
        session.files.setFileName("anlage.hth");
        edit("3000");
        ASSERT_TRUE(session.history.modified());
        const std::vector<std::int32_t> edited = session.cfg.cfgImage;
        ports.events.clear();
        ports.saveAnswer = c.answer;
        ports.saveName = c.saveDialogCancelled ? std::nullopt : std::optional(saved);

        if (c.load)
            session.loadFile();
        else
            session.newFile();

        EXPECT_EQ(ports.events, c.events);
        // Ja alone is not enough: a cancelled save dialog works like Abbrechen, so nothing is
        // written and the edited configuration stays.
        const bool saveWanted = c.answer == SaveAnswer::yes && !c.saveDialogCancelled;
        EXPECT_EQ(std::filesystem::exists(saved), saveWanted);
        if (c.goesOn) {
            EXPECT_NE(session.cfg.cfgImage, edited);
            if (c.load) {
                // The loaded file's 2000 ms are held as 200, in steps of 10 ms; the edit's 3000
                // would be 300.
                EXPECT_EQ(meldeintervall(), 200);
            }
            // A new history: nothing to undo, nothing unsaved.
            EXPECT_FALSE(session.history.canUndo());
            EXPECT_FALSE(session.history.modified());
        } else {
            EXPECT_EQ(session.cfg.cfgImage, edited);
            EXPECT_TRUE(session.history.canUndo());
            EXPECT_TRUE(session.history.modified());
        }
    }
}

// The question names the file; without one (no name, or the start settings,
// which keep only a folder) it names the configuration.
TEST_F(UnsavedChangesTest, TheQuestionNamesTheFileOrElseTheConfiguration) {
    const struct {
        const char* name;
        bool startSettings;
        const char* asked;
    } cases[] = {
        {"anlage.hth", false, "Änderungen an anlage.hth speichern?"},
        {"", false, "Änderungen an der Konfiguration speichern?"},
        {"   ", false, "Änderungen an der Konfiguration speichern?"},
        {"anlage.hth", true, "Änderungen an der Konfiguration speichern?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.name + "'");
        session.files.setFileName(c.name);
        if (c.startSettings) {
            // A file's header brings the folder the start settings keep.
            session.loadFile();
            session.files.takeStartPaths();
            // Shows that the general wording does not come from an empty name: there is still one
            // when the question leaves it out.
            ASSERT_FALSE(session.files.fileName().empty());
        }
        edit("3000");
        ports.askedToSave.clear();
        EXPECT_FALSE(session.settleUnsavedChanges({}));  // Abbrechen
        EXPECT_EQ(ports.askedToSave, std::vector<std::string>{c.asked});
        // Takes the edit back so the next pass starts clean; otherwise its loadFile would ask
        // first and stop at the prepared Abbrechen.
        session.history.undo();
    }
}

TEST_F(UnsavedChangesTest, NothingIsAskedWithoutUnsavedChanges) {
    session.loadFile();
    EXPECT_EQ(ports.events, (std::vector<std::string>{"open"}));
    ports.events.clear();
    // A new file keeps its own confirmation even when there is nothing to save.
    session.newFile();
    EXPECT_EQ(ports.events, (std::vector<std::string>{kAskNew}));
    EXPECT_TRUE(session.settleUnsavedChanges({}));
}

TEST_F(UnsavedChangesTest, SavingMarksCleanAndUndoBackToTheSavedStateIsCleanAgain) {
    edit("3000");
    session.files.saveHthFile({});
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_FALSE(session.history.modified());
    edit("5000");
    EXPECT_TRUE(session.history.modified());
    // The saved state lies in the middle of the history: 2000, 3000 (saved), 5000. This undo lands
    // on it and is clean; the next goes past it to 2000, which the file does not hold.
    session.history.undo();
    EXPECT_FALSE(session.history.modified());
    session.history.undo();
    EXPECT_TRUE(session.history.modified());

    // A save that fails to write leaves the changes unsaved.
    ports.saveName = dir.file("missing/folder/x.hth");
    session.files.saveHthFile({});
    EXPECT_TRUE(session.history.modified());
}

TEST_F(UnsavedChangesTest, ContextMenuStepsCountAsChanges) {
    session.cfg.focusNode(deviceBase(0));
    session.contextMenu.open();
    // Adds a device to the two at the start in a single step, so one undo brings back both the
    // count and the clean state.
    session.contextMenu.click(2);
    EXPECT_EQ(session.cfg.anzahlGeraete, 3);
    EXPECT_TRUE(session.history.modified());
    session.history.undo();
    EXPECT_EQ(session.cfg.anzahlGeraete, 2);
    EXPECT_FALSE(session.history.modified());
}

}  // namespace
}  // namespace zr80
