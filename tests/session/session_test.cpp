/*
 * Drives a Session through start, new file, save, load and the start settings and compares what
 * remains: the configuration image, the device tree built over it, the file name, the
 * compatibility flag and the log. One RecordingPorts object answers the dialogs in advance and
 * records what the session says, so a test sets the answers, acts, then reads ports. The tree and
 * the image are separate states: devices and modules added to the tree reach the image when
 * writePattern runs, and several tests depend on that gap. Most tests call startUp first. Those
 * that touch files work in a temporary directory that is also the working directory, because
 * "start.ini" is named without a folder.
 */
#include "session/session.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "base/atomic_file.h"
#include "files/hth_file.h"
#include "model/layout.h"
#include "model/str_to_int.h"
#include "support/fake_bus.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"

namespace zr80 {
namespace {

using testing_support::LogLine;
using testing_support::RecordingPorts;

class SessionTest : public ::testing::Test {
  protected:
    // Must stay declared before session, which is built from it; members are constructed in this
    // order and destroyed in reverse.
    RecordingPorts ports;
    // The same object fills all three port arguments, so questions, answers and log lines end up
    // in one place. No bus is given, so these tests run without a device.
    Session session{ports, ports, ports};
};

TEST_F(SessionTest, StartUpWithoutStartSettingsLogsTheNotFoundLine) {
    EXPECT_FALSE(session.startUp());
    // Comparing the whole list also proves that nothing else was logged.
    EXPECT_EQ(ports.lines,
              (std::vector<LogLine>{
                  {"Initialisierungsfile \"start.ini\" nicht gefunden. Es wurden nur die "
                   "Standartwerte geladen",
                   true}}));
    EXPECT_EQ(session.files.iniFileName(), "start.ini");
    EXPECT_TRUE(session.editor.editorReady);
    EXPECT_EQ(session.cfg.anzahlGeraete, 2);
}

// The first start of the program gives the system "new file" gives.
TEST_F(SessionTest, StartUpWithoutStartSettingsGivesTheSystemOfNewFile) {
    session.startUp();
    RecordingPorts otherPorts;
    Session other{otherPorts, otherPorts, otherPorts};
    // A reader that returns true counts as start settings found, so this session does not take the
    // path of the first start, and the system compared below is the work of newFile().
    other.startUp([](Session&) { return true; });  // start settings that change nothing
    ASSERT_TRUE(other.newFile());
    EXPECT_EQ(session.cfg.cfgImage, other.cfg.cfgImage);
    EXPECT_EQ(session.cfg.treeOrder(), other.cfg.treeOrder());
    // The names are texts in the tree, so the image comparison above does not cover them. The two
    // device nodes are the Master and Slave 1.
    for (const int node : {kNodeSystem, deviceBase(0), deviceBase(1)})
        EXPECT_EQ(session.cfg.nodeValues[static_cast<std::size_t>(node)].text,
                  other.cfg.nodeValues[static_cast<std::size_t>(node)].text);
    // The start builds its system without recording a step; otherwise undo could take the user
    // back to a state before the program was ready.
    EXPECT_FALSE(session.history.canUndo()) << "nothing to undo after the start";
}

// With a reader that succeeds, startUp returns true and logs one line in place of the "nicht
// gefunden" message.
TEST_F(SessionTest, StartUpWithStartSettingsLogsProgrammstart) {
    bool readerRan = false;
    EXPECT_TRUE(session.startUp([&](Session&) {
        readerRan = true;
        return true;
    }));
    EXPECT_TRUE(readerRan);
    EXPECT_EQ(ports.lines, (std::vector<LogLine>{{"Programmstart", true}}));
}

TEST_F(SessionTest, NewFileCancelledChangesAndLogsNothing) {
    session.startUp();
    // A third device changes the tree and the cell below changes the image, so a reset of either
    // one would show after the cancelled question.
    session.cfg.addDevice(2);
    session.cfg.cfgImage[33] = 9;
    const auto image = session.cfg.cfgImage;
    const auto order = session.cfg.treeOrder();
    // Drops the line startUp logged, so that the check for an empty log below speaks of newFile
    // alone.
    ports.lines.clear();
    // Answers the confirmation with no.
    ports.answer = false;

    EXPECT_FALSE(session.newFile());

    ASSERT_EQ(ports.asked.size(), 1u);
    EXPECT_EQ(ports.asked[0].first, "Wollen Sie alle Einstellungen zurücksetzen?");
    EXPECT_EQ(ports.asked[0].second, "Bestätigung \"neue Datei\"");
    EXPECT_TRUE(ports.lines.empty());
    EXPECT_EQ(session.cfg.cfgImage, image);
    EXPECT_EQ(session.cfg.treeOrder(), order);
}

TEST_F(SessionTest, NewFileResetsToMasterAndSlave1WithNames) {
    session.startUp();
    session.cfg.addDevice(2);
    session.cfg.addModule(0, 1);
    // The name, like the device, the module and the cell changed around it, differs from the
    // default, so each check below sees a real reset and not a value that was there all along.
    session.files.setFileName("/tmp/x.hth");
    session.cfg.cfgImage[92] = 1000;
    ports.lines.clear();

    EXPECT_TRUE(session.newFile());

    const Configuration& cfg = session.cfg;
    EXPECT_EQ(ports.lines,
              (std::vector<LogLine>{{"-new file- Alle Einstellungen wurden zurückgesetzt", true}}));
    EXPECT_EQ(cfg.anzahlGeraete, 2);
    // 6144 is the base of the third device: the Master starts at 2048, Slave 1 at 4096, and the
    // blocks are 2048 apart. The next line looks for the module that was added to the Master, at
    // offset 129.
    EXPECT_FALSE(cfg.inTree(6144));
    EXPECT_FALSE(cfg.inTree(2048 + 129));
    EXPECT_EQ(cfg.nodeValues[0].caption, "System");
    // The names are padded on the left to 21 characters: 11 blanks and the 10 of "new system", or
    // 15 blanks and the 6 of "Master". The device text "Slave1" has no blank inside, while the
    // caption "Slave 1" has one.
    EXPECT_EQ(cfg.nodeValues[0].text, std::string(11, ' ') + "new system");
    EXPECT_EQ(cfg.nodeValues[2048].caption, "Master");
    EXPECT_EQ(cfg.nodeValues[2048].text, std::string(15, ' ') + "Master");
    EXPECT_EQ(cfg.nodeValues[4096].caption, "Slave 1");
    EXPECT_EQ(cfg.nodeValues[4096].text, std::string(15, ' ') + "Slave1");
    EXPECT_EQ(cfg.cfgImage[92], 400) << "Meldeintervall back to its default";
    EXPECT_EQ(session.files.fileName(), "default.hth");
    EXPECT_TRUE(session.files.fileCompatible());
    EXPECT_TRUE(session.editor.editorReady);
}

// The firmware version a connected application names goes into the tree,
// whatever the device's kind; a boot loader's version does not.
TEST(SessionDeviceTest, TheApplicationsFirmwareVersionGoesIntoTheTree) {
    struct Case {
        const char* name;
        testing_support::AnswerSpec answer;
        bool written;
    };
    // The third and fourth numbers are the version, high part first. The tree holds them as high *
    // 256 + low, so 0, 29 gives 29 and the buzzer's 1, 2 gives 258. The boot loader differs from
    // the other rows in its leading 0.
    const Case cases[] = {
        {"base, fitting", {1, 1, 0, 30, 0, 24}, true},
        {"firmware 0.29", {1, 1, 0, 29, 0, 24}, true},
        {"no minimum reported", {1, 1, 0, 30, 0, 0}, true},
        {"extension device", {1, 2, 0, 31, 0, 24}, true},
        {"buzzer", {1, 11, 1, 2, 0, 24}, true},
        {"unknown kind", {1, 7, 0, 30, 0, 24}, true},
        {"boot loader", {0, 1, 1, 5, 0, 24}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bus, ports and session are new for each case, so a version written by one case cannot
        // pass for the result of the next. The bus is declared before the session that keeps
        // working through its pointer.
        testing_support::FakeBus bus;
        bus.add("p", testing_support::zr80Interface());
        // The lambda holds c by reference, which is fine because the bus that keeps it ends with
        // this round of the loop.
        bus.responder = [&](const device::Message& r) {
            return std::vector<device::Report>{testing_support::answerTo(r, c.answer)};
        };
        RecordingPorts ports;
        Session session{ports, ports, ports, &bus};
        session.startUp();
        // Kept for the boot loader: findDevice() succeeds there too, yet the node must still show
        // this value.
        const int before = session.cfg.nodeValues[kNodeFirmwareVersion].value;
        ASSERT_TRUE(session.findDevice());
        EXPECT_EQ(session.cfg.nodeValues[kNodeFirmwareVersion].value,
                  c.written ? c.answer.versionHigh * 256 + c.answer.versionLow : before);
    }
}

}  // namespace
}  // namespace zr80

namespace zr80 {
namespace {

namespace fs = std::filesystem;

// A session in a fresh working directory, which holds its start settings.
class FileSessionTest : public SessionTest {
  protected:
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Uses EXPECT because gtest's ASSERT macros return without a value and so need a void
    // function. After a failed read the test goes on with whatever content holds.
    std::string read(const std::string& name) const {
        std::string content, error;
        EXPECT_TRUE(readWholeFile(path(name), content, error)) << error;
        return content;
    }
    void write(const std::string& name, const std::string& content) const {
        // An empty string from writeFileAtomically means success. A failing ASSERT leaves this
        // helper, not the test that called it.
        ASSERT_EQ(writeFileAtomically(path(name), content), "");
    }
    // A file of the current configuration with some lines replaced.
    std::string fileWith(const std::vector<std::pair<std::string, std::string>>& replace) {
        // Built from the image as it stands. Devices and modules that exist so far only in the
        // tree are missing from the text unless writePattern() ran before.
        std::string text = buildHthText(session.cfg.cfgImage, HthHeader{"d", "t", "", "", {}});
        // The pairs are applied in turn, each to the first place where its text occurs. A text
        // that is not found fails the test, so a change of the file format cannot quietly turn a
        // damaged file into a sound one.
        for (const auto& [from, to] : replace) {
            const auto pos = text.find(from);
            EXPECT_NE(pos, std::string::npos) << from;
            if (pos != std::string::npos) text.replace(pos, from.size(), to);
        }
        return text;
    }

    // The order of these three matters: dir refers into temp, and inTemp needs dir. On the way out
    // inTemp goes first, while the folder still exists. The session belongs to the base class and
    // is built before the directory changes, so "start.ini" is looked for in the folder once a
    // test calls startUp.
    testing_support::TempDir temp;
    const fs::path& dir = temp.path();
    testing_support::WorkingDirectory inTemp{dir};
};

TEST_F(FileSessionTest, SaveWritesTheFileAndTakesItsName) {
    session.startUp();
    session.cfg.addDevice(2);
    ports.saveName = path("anlage.hth");
    // Set to false so that the true expected below can come from nothing but the save.
    session.files.setFileCompatible(false);

    // The splitters' positions are the start settings' own.
    session.files.saveHthFile(WindowPlacement{2, 10, 20, 700, 900, {{"data", {600, 400}}}});

    // The save dialog is offered the name the session had before, which is still the default.
    EXPECT_EQ(ports.presets.back(), "default.hth");
    EXPECT_EQ(ports.last(),
              (LogLine{"Datei \"" + path("anlage.hth") + "\" wurde gespeichert", true}));
    EXPECT_EQ(session.files.fileName(), path("anlage.hth"));
    EXPECT_TRUE(session.files.fileCompatible());
    const std::string text = read("anlage.hth");
    const auto lines = splitLines(text);
    // 14 header lines come first, then one line for each cell, so cell n stands in lines[14 + n].
    ASSERT_EQ(lines.size(), 14u + 67584u);
    // Date and time come from the ports' clock and not from the computer's, which is why fixed
    // values can be expected.
    EXPECT_EQ(lines[5], "<<<date>>> 05.03.2024");
    EXPECT_EQ(lines[6], "<<<time>>> 14:05:09");
    // The header keeps the folder with its closing separator, without the file's name.
    EXPECT_EQ(lines[7], "<<<hthpath>>> " + testing_support::inFolder(dir.string(), ""));
    EXPECT_EQ(lines[9], "<<<#mainform#state>>> 2");
    // Cell 264 is at lines[278]. The index has five digits, and the value is written in decimal:
    // 0x1001 appears as 4097.
    EXPECT_EQ(lines[14 + 264], "[00264]-" + std::to_string(0x1001))
        << "the device table is in the file";
}

TEST_F(FileSessionTest, CancelledOrDeclinedSaveChangesNothing) {
    session.startUp();
    session.cfg.cfgImage[deviceBase(0) + 384 + 17] =
        1;  // an analog input: the device table changes
    session.cfg.recalcTiming(false);
    // Taken before the dialogs, so a save that altered the image ahead of the user's consent would
    // be caught.
    const auto image = session.cfg.cfgImage;

    // No saveName has been set, which stands for a cancelled dialog.
    session.files.saveHthFile({});
    EXPECT_EQ(ports.last(), (LogLine{"Abbruch \"Datei speichern\"", false}));
    EXPECT_EQ(session.cfg.cfgImage, image);

    // The second way out: a name is chosen, but overwriting is declined. It ends in the same log
    // line as the cancelled dialog.
    write("old.hth", "old");
    ports.saveName = path("old.hth");
    ports.answerYesNo = false;
    session.files.saveHthFile({});
    EXPECT_EQ(ports.asked.back(),
              std::make_pair("Die Datei " + path("old.hth") + " existiert bereits. Überschreiben?",
                             std::string("bitte bestätigen")));
    EXPECT_EQ(ports.last(), (LogLine{"Abbruch \"Datei speichern\"", false}));
    EXPECT_EQ(read("old.hth"), "old");
    EXPECT_EQ(session.cfg.cfgImage, image);
    // The chosen name is not taken over before the question has been answered with yes.
    EXPECT_EQ(session.files.fileName(), "default.hth");

    ports.answerYesNo = true;
    session.files.saveHthFile({});
    EXPECT_NE(read("old.hth"), "old");
}

// The suffix has to be added before the check for an existing file. Checked as "anlage", the name
// would seem free, and "anlage.hth" would be replaced without a word.
TEST_F(FileSessionTest, ANameWithoutSuffixIsSavedAsHthAndAskedAboutAsSuch) {
    session.startUp();
    write("anlage.hth", "old");
    ports.saveName = path("anlage");
    ports.answerYesNo = false;
    session.files.saveHthFile({});
    EXPECT_EQ(ports.asked.back().first,
              "Die Datei " + path("anlage.hth") + " existiert bereits. Überschreiben?")
        << "an existing file is never replaced without the question";
    EXPECT_EQ(read("anlage.hth"), "old");

    ports.answerYesNo = true;
    session.files.saveHthFile({});
    EXPECT_NE(read("anlage.hth"), "old");
    // The name as typed must not be created beside the one with the suffix.
    EXPECT_FALSE(std::filesystem::exists(path("anlage")));
    EXPECT_EQ(session.files.fileName(), path("anlage.hth"));
}

TEST_F(FileSessionTest, AFailedSaveLogsOnlyTheErrorLine) {
    session.startUp();
    ports.lines.clear();
    ports.saveName = path("no/such/folder/x.hth");
    session.files.saveHthFile({});
    // The full list shows that no "wurde gespeichert" follows. The reason is not in the log;
    // lastWriteError() holds it.
    EXPECT_EQ(ports.lines, (std::vector<LogLine>{{"!!! Fehler bei \"Datei speichern\"", true}}));
    EXPECT_FALSE(session.files.lastWriteError().empty());
    // The chosen name stays in place although the write failed.
    EXPECT_EQ(session.files.fileName(), path("no/such/folder/x.hth"));
}

TEST_F(FileSessionTest, TheLogAndTheStatusBarShowTheFileInTheSystemsForm) {
    session.startUp();
    write("anlage.hth", fileWith({}));
    // A file dialog gives '/' between folders on every system (on Windows
    // "C:/Users/..."); the file keeps that name, people read the system's form.
    const std::string fromDialog = (dir / "anlage.hth").generic_string();
    ports.openName = fromDialog;
    session.files.loadHthFile();
    EXPECT_EQ(ports.last(), (LogLine{"Datei \"" + path("anlage.hth") + "\" wurde geladen", true}));
    // Where '/' is the system's own separator both forms are equal, and these checks cannot tell
    // them apart; on Windows they differ.
    EXPECT_EQ(session.statusView().fileCaption, "Datei: " + path("anlage.hth"));
    EXPECT_EQ(session.files.fileName(), fromDialog);
}

TEST_F(FileSessionTest, LoadRebuildsTheTreeAndRunsTheSlotPlan) {
    session.startUp();
    session.cfg.addDevice(2);
    session.cfg.addModule(2, 1);
    // Brings the third device and its module into the image, from which fileWith() builds the
    // text. Without it the file would still describe two devices.
    session.cfg.writePattern();
    write("three.hth", fileWith({{"<<<relver>>> 0.24", "<<<relver>>> 0.20"}}));
    // Goes back to two devices, so the three found after the load must come from the file.
    session.newFile();
    ports.openName = path("three.hth");

    session.files.loadHthFile();

    EXPECT_EQ(ports.last(), (LogLine{"Datei \"" + path("three.hth") + "\" wurde geladen", true}));
    EXPECT_EQ(session.files.fileName(), path("three.hth"));
    EXPECT_EQ(session.cfg.anzahlGeraete, 3);
    EXPECT_TRUE(session.cfg.inTree(deviceBase(2) + 129));
    EXPECT_FALSE(session.files.fileCompatible()) << "written by 0.20";
    // Day in the low byte, month in the high byte: 5 March gives 5 + 3 * 256 = 773.
    EXPECT_EQ(session.cfg.cfgImage[20], 5 + 3 * 256) << "programming date stamped on load";
    // The version of the running tool, 24 for 0.24, and not the 20 the file was written with.
    EXPECT_EQ(session.cfg.cfgImage[24], 24);
    EXPECT_EQ(session.cfg.cfgImage[63], 11);
    EXPECT_EQ(session.cfg.timeslot[2], 81 + 25 + 8) << "two data bytes: 11 sent, 81 ms on air";
}

// A new system holds what a load derives (each module's myID, the fixed
// radio cells, the fail-safe code): loaded back untouched from its file, it
// changes in the cells a load stamps and nowhere else.
TEST_F(FileSessionTest, AnUntouchedNewSystemLoadsBackChangedOnlyInTheStamps) {
    struct Case {
        const char* what;
        bool newFile;  // else the first start, without start settings
    };
    for (const Case c : {Case{"first start", false}, Case{"new file", true}}) {
        SCOPED_TRACE(c.what);
        RecordingPorts madePorts;
        Session made{madePorts, madePorts, madePorts};
        made.startUp();
        if (c.newFile) {
            ASSERT_TRUE(made.newFile());
        }
        EXPECT_EQ(made.cfg.cfgImage[static_cast<std::size_t>(slotAddress(1, 0) + kSlotMyID)], 1)
            << "Slave 1 carries its number";
        madePorts.saveName = path("neu.hth");
        // The second case finds the "neu.hth" of the first, and this agrees to overwriting it.
        madePorts.answerYesNo = true;
        made.files.saveHthFile({});
        ASSERT_EQ(made.files.fileName(), path("neu.hth")) << "saved";
        // Copied after the save, so a change the save itself made to the image would not be
        // counted as one of the load.
        const std::vector<std::int32_t> saved = made.cfg.cfgImage;

        RecordingPorts loadPorts;
        loadPorts.set({6, 3, 2024}, {9, 0, 0});  // another day than the save's
        Session loaded{loadPorts, loadPorts, loadPorts};
        loaded.startUp();
        std::string error;
        ASSERT_TRUE(loaded.files.loadConfigFile(path("neu.hth"), error)) << error;

        // Filled by ascending address, which lets the list be compared as a whole.
        std::vector<std::int32_t> changed;
        for (std::size_t a = 0; a < saved.size(); ++a)
            if (loaded.cfg.cfgImage[a] != saved[a]) changed.push_back(static_cast<std::int32_t>(a));
        // Date and tool version; the new system had neither.
        EXPECT_EQ(changed, (std::vector<std::int32_t>{kAddrDatum, kAddrDatum + 1, kAddrPcVersion}));
        for (const std::int32_t a : changed)
            EXPECT_TRUE(isStampedCell(a)) << a;
    }
}

TEST_F(FileSessionTest, AFileThatCannotBeReadChangesNothing) {
    session.startUp();
    session.cfg.addDevice(2);
    const auto image = session.cfg.cfgImage;
    const auto order = session.cfg.treeOrder();
    ports.openName = path("missing.hth");

    session.files.loadHthFile();

    // rfind with position 0 tests for a prefix. The rest of the message is checked just for the
    // file's name, as its wording comes from the failed read.
    EXPECT_EQ(ports.last().text.rfind("!!! Fehler bei \"Datei laden\": ", 0), 0u)
        << ports.last().text;
    EXPECT_NE(ports.last().text.find("missing.hth"), std::string::npos);
    EXPECT_EQ(session.cfg.cfgImage, image);
    EXPECT_EQ(session.cfg.treeOrder(), order);
    EXPECT_EQ(session.files.fileName(), "default.hth");

    // An empty openName stands for a cancelled dialog, which is logged differently from a failed
    // read.
    ports.openName.reset();
    session.files.loadHthFile();
    EXPECT_EQ(ports.last(), (LogLine{"Abbruch \"Datei laden\"", false}));
}

TEST_F(FileSessionTest, AFileWithoutConfigurationLinesIsRefused) {
    session.startUp();
    session.cfg.addDevice(2);
    const auto image = session.cfg.cfgImage;
    const auto order = session.cfg.treeOrder();
    struct Case {
        const char* name;
        const char* content;
    };
    // The last file has lines that look like cells, yet none counts: 70000 lies beyond the 67584
    // cells, and the index 12 is not written with five digits. A single valid cell would be enough
    // to load, as the partial file in the next test shows.
    for (const Case& c : std::initializer_list<Case>{
             {"text.hth", "hello\nworld\n"},
             {"empty.hth", ""},
             {"outside.hth", "[70000]-1\r\n[12]-5\r\n<<< no key\r\n"},
         }) {
        SCOPED_TRACE(c.name);
        write(c.name, c.content);
        ports.openName = path(c.name);
        session.files.loadHthFile();
        EXPECT_EQ(ports.last(), (LogLine{"!!! Fehler bei \"Datei laden\": \"" + path(c.name) +
                                             "\": die Datei enthält keine Konfigurationsdaten",
                                         true}));
        EXPECT_EQ(session.cfg.cfgImage, image);
        EXPECT_EQ(session.cfg.treeOrder(), order);
        EXPECT_EQ(session.files.fileName(), "default.hth");
    }
}

TEST_F(FileSessionTest, APartialFileRebuildsTheDevicesShownNotThoseOfTheLastSave) {
    // Saved with three devices, then one more added and a module removed,
    // unsaved: a file that brings no device table keeps what is shown.
    session.startUp();
    session.cfg.addDevice(2);
    session.cfg.addModule(1, 1);
    // From here the image describes three devices and the module, while the tree goes on to four
    // devices without it. A load that rebuilt from the old table would bring back the former.
    session.cfg.writePattern();
    session.cfg.addDevice(3);
    session.cfg.removeModule(1, 1);
    // One cell and no device table. Cell 33 is the System-ID, which must arrive although the
    // devices stay as shown.
    write("header.hth", "<<<relver>>> 0.24\r\n[00033]-7\r\n");
    ports.openName = path("header.hth");
    session.files.loadHthFile();
    EXPECT_EQ(session.cfg.anzahlGeraete, 4);
    EXPECT_TRUE(session.cfg.inTree(deviceBase(3)));
    EXPECT_FALSE(session.cfg.inTree(slotNode(1, 1)));
    EXPECT_EQ(session.cfg.cfgImage[kAddrAnzahlGeraete], 4);
    EXPECT_EQ(session.cfg.nodeValues[11].value, 7) << "the file's System-ID";
}

TEST_F(FileSessionTest, ADamagedNumberTextRaisesNamingItAndChangesNothing) {
    // Saved with three devices; a damaged copy of it is loaded over a
    // different configuration, which must stay exactly as it was.
    session.startUp();
    session.cfg.addDevice(2);
    session.cfg.writePattern();
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> lines;
        const char* message;
    };
    // A cell holds two characters, the low byte first. 57 is "9" and 120 is "x", so "sf9 " turns
    // into "sfxx". 13880 is 0x3638, read as "86"; 3384 is 0x0D38, an "8" and a carriage return.
    // The message spells the control character as \x0D so that it can be read in the log.
    const std::vector<Case> cases{
        // "sfxx": cells 54..56 hold "sf", "x", "x\0"
        {"spreading factor",
         {{"[00055]-57\r\n", "[00055]-120\r\n"}, {"[00056]-32\r\n", "[00056]-120\r\n"}},
         R"(Einstellung "SF" (Zellen 54 bis 56) enthält keine Zahl: "sfxx")"},
        {"frequency with a carriage return",
         {{"[00036]-13880\r\n", "[00036]-3384\r\n"}},
         R"(Einstellung "Frequenz 868MHz Band" (Zellen 36 bis 41) enthält keine Zahl: "8\x0D9500000")"},
    };
    session.newFile();
    ports.lines.clear();
    session.cfg.cfgImage[33] = 77;
    // Neither the name nor the flag below is what a successful load would leave, so a load that
    // set them before finding the damage would be noticed.
    session.files.setFileName("vorher.hth");
    session.files.setFileCompatible(false);
    const auto image = session.cfg.cfgImage;
    const auto order = session.cfg.treeOrder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("bad.hth", fileWith(c.lines));
        std::string error;
        try {
            session.files.loadConfigFile(path("bad.hth"), error);
            // Reached when nothing was thrown, whatever loadConfigFile returned.
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "\"" + path("bad.hth") + "\": " + c.message);
        }
        // "load file" raises the same for the error box.
        ports.openName = path("bad.hth");
        // The exception passes through loadHthFile, which therefore logs nothing itself; the empty
        // log below depends on that.
        EXPECT_THROW(session.files.loadHthFile(), EConvertError);
        EXPECT_EQ(session.cfg.cfgImage, image);
        EXPECT_EQ(session.cfg.treeOrder(), order);
        EXPECT_EQ(session.files.fileName(), "vorher.hth");
        EXPECT_FALSE(session.files.fileCompatible());
        EXPECT_EQ(session.cfg.nodeValues[25].text, "sf9 ");
        EXPECT_TRUE(ports.lines.empty());
    }
}

TEST_F(FileSessionTest, AShortFileLoadsAndTheLogWarns) {
    session.startUp();
    std::string text = fileWith({});
    // Cuts the text just before cell 100, leaving the header and cells 0 to 99. With cell 100
    // appended twice that makes 101 different cells, the number in the warning.
    text.resize(text.find("[00100]-"));
    write("kurz.hth", text + "[00100]-5\r\n[00100]-5\r\n");
    ports.openName = path("kurz.hth");
    session.files.loadHthFile();
    // Stops the test here if lines are missing, since size() - 2 would wrap around and index far
    // outside the vector.
    ASSERT_GE(ports.lines.size(), 2u);
    EXPECT_EQ(ports.lines[ports.lines.size() - 2],
              (LogLine{"Datei \"" + path("kurz.hth") + "\" wurde geladen", true}));
    EXPECT_EQ(ports.last(),
              (LogLine{"!!! Warnung: \"" + path("kurz.hth") +
                           "\" enthält nur 101 von 67584 Zellen einer vollständigen "
                           "Konfiguration; die übrigen behalten ihre bisherigen Werte",
                       false}))
        << "a cell twice counts once";
    EXPECT_EQ(session.cfg.cfgImage[100], 5);

    // A complete file warns of nothing.
    write("voll.hth", fileWith({}));
    ports.openName = path("voll.hth");
    session.files.loadHthFile();
    // The warning comes after the load line, so finding the load line last means that there was
    // none.
    EXPECT_EQ(ports.last(), (LogLine{"Datei \"" + path("voll.hth") + "\" wurde geladen", true}));
}

// Cells a write would send beyond what the device keeps: each named with its
// node, value and width, ten at most, then how many more.
TEST_F(FileSessionTest, ALoadNamesTheCellsNoDeviceCanHold) {
    session.newFile();
    auto& img = session.cfg.cfgImage;
    // Twelve cells are made too large or negative: this one, the threshold below and ten of Slave
    // 1, 5096 to 5105.
    img[kAddrAnzahlGeraete] = 1000;
    img[static_cast<std::size_t>(slotAddress(0, 0) + kSlotSchwelleOn)] = 70000;
    for (int k = 0; k < 10; ++k)
        img[static_cast<std::size_t>(deviceBase(1) + 1000 + k)] = -1;
    img[26] = 0x10005;  // a whole version cell fits as it is
    write("breit.hth", fileWith({}));
    ports.lines.clear();
    ports.openName = path("breit.hth");
    session.files.loadHthFile();
    const std::string head = "!!! Warnung: \"" + path("breit.hth") + "\": ";
    // One load line, ten named cells and one line for the rest. They go by address: 91, 2434, then
    // 5096 to 5103, which leaves 5104 and 5105 as the "2 weitere".
    ASSERT_EQ(ports.lines.size(), 12u);
    EXPECT_EQ(ports.lines[0], (LogLine{"Datei \"" + path("breit.hth") + "\" wurde geladen", true}));
    EXPECT_EQ(ports.lines[1],
              (LogLine{head + "Zelle 91 (Kommunikation/Anzahl Geräte) enthält 1000; das Gerät "
                              "speichert an dieser Adresse nur 8 Bit (0 bis 255), so lässt sich "
                              "kein Gerät beschreiben",
                       false}));
    EXPECT_EQ(ports.lines[2],
              (LogLine{head + "Zelle 2434 (Master/Grundmodul/Schwelle On) enthält 70000; das "
                              "Gerät speichert an dieser Adresse nur 16 Bit (0 bis 65535), so "
                              "lässt sich \"Master\" nicht beschreiben",
                       false}));
    EXPECT_EQ(ports.lines[4],
              (LogLine{head + "Zelle 5097 (Slave 1) enthält -1; das Gerät speichert an dieser "
                              "Adresse nur 8 Bit (0 bis 255), so lässt sich \"Slave 1\" nicht "
                              "beschreiben",
                       false}));
    EXPECT_EQ(ports.lines[11],
              (LogLine{head + "und 2 weitere Zellen mit Werten, die das Gerät nicht speichern "
                              "kann (die Prüfung nennt alle)",
                       false}));
    // The ten cells and the closing line; the load line is not a warning.
    EXPECT_EQ(session.files.loadWarnings().size(), 11u);
    EXPECT_EQ(session.cfg.cfgImage[kAddrAnzahlGeraete], 1000) << "loaded as the file has it";
}

TEST_F(FileSessionTest, StartSettingsRoundTripWithWindowAndPaths) {
    // The folder is new and holds no "start.ini" yet, so the reader reports failure and the
    // defaults apply.
    EXPECT_FALSE(session.startUp([](Session& s) { return s.files.readStartIni(); }));
    session.cfg.addDevice(2);
    session.cfg.writePattern();
    session.files.setFileName("/data/anlagen/nord.hth");
    session.files.setHhxFileName("/data/fw/zr80.hhx");
    session.files.writeStartIni(WindowPlacement{0, 11, 22, 600, 800, {{"log", {500, 100}}}});
    EXPECT_EQ(session.files.fileName(), "/data/anlagen/nord.hth")
        << "the start settings do not rename";

    RecordingPorts ports2;
    Session next{ports2, ports2, ports2};
    EXPECT_TRUE(next.startUp([](Session& s) { return s.files.readStartIni(); }));
    EXPECT_EQ(ports2.lines, (std::vector<LogLine>{{"Programmstart", true}}));
    EXPECT_EQ(next.cfg.anzahlGeraete, 3);
    // Just the folders survive a restart, each with its closing separator. The next session knows
    // where to look but has no file open.
    EXPECT_EQ(next.files.fileName(), "/data/anlagen/");
    EXPECT_EQ(next.files.hhxFileName(), "/data/fw/");
    EXPECT_EQ(next.files.iniFileName(), "start.ini");
    // The placement lists state, top, left, height and width in this order, then the splitters.
    EXPECT_EQ(next.files.startSettings().top, 11);
    EXPECT_EQ(next.files.startSettings().left, 22);
    EXPECT_EQ(next.files.startSettings().height, 600);
    EXPECT_EQ(next.files.startSettings().width, 800);
    EXPECT_EQ(next.files.startSettings().state, 0);
    EXPECT_EQ(next.files.startSettings().splitters,
              (std::vector<SplitterSizes>{{"log", {500, 100}}}));
}

TEST_F(FileSessionTest, StartSettingsKeepTheDevicesShownWhenClosing) {
    // Nothing saved in between: the start settings carry the topology as shown.
    session.startUp([](Session& s) { return s.files.readStartIni(); });
    session.cfg.addDevice(2);
    session.cfg.addRSModule(2, 1);
    session.cfg.addModule(1, 1);
    session.cfg.removeModule(1, 1);
    const auto shown = session.cfg.treeOrder();
    // No writePattern() was called after the changes, so writing the start settings has to bring
    // the table up to date by itself.
    ASSERT_TRUE(session.files.writeStartIni({}));

    RecordingPorts p;
    Session next{p, p, p};
    EXPECT_TRUE(next.startUp([](Session& s) { return s.files.readStartIni(); }));
    EXPECT_EQ(next.cfg.anzahlGeraete, 3);
    // Comparing the whole order also covers the RS module on Slave 2 and the module that was added
    // and removed again.
    EXPECT_EQ(next.cfg.treeOrder(), shown);
}

TEST_F(FileSessionTest, StartSettingsWithoutConfigurationGiveTheDefaults) {
    write("start.ini", "hello\nworld\n");
    // A "start.ini" without any cell counts as a failed start, as if the file were absent, but the
    // log names the cause first.
    EXPECT_FALSE(session.startUp([](Session& s) { return s.files.readStartIni(); }));
    ASSERT_EQ(ports.lines.size(), 2u);
    EXPECT_EQ(ports.lines[0],
              (LogLine{"!!! Fehler in \"start.ini\": die Datei enthält keine Konfigurationsdaten",
                       true}));
    EXPECT_EQ(session.cfg.anzahlGeraete, 2);
}

TEST_F(FileSessionTest, StartSettingsVariants) {
    session.startUp();
    // No path lines, an old version and a state above 3.
    std::string text = fileWith({{"<<<relver>>> 0.24", "<<<relver>>> 0.20"},
                                 {"<<<#mainform#state>>> 0", "<<<#mainform#state>>> 7"}});
    // Removes both lines entirely. If one were not found, erase() would throw std::out_of_range
    // and fail the test.
    for (const char* key : {"<<<hthpath>>> \r\n", "<<<hhxpath>>> \r\n"})
        text.erase(text.find(key), std::string(key).size());
    write("start.ini", text);
    RecordingPorts p;
    Session s{p, p, p};
    EXPECT_TRUE(s.startUp([](Session& x) { return x.files.readStartIni(); }));
    // Without a path line the name is empty and does not fall back to "default.hth".
    EXPECT_EQ(s.files.fileName(), "");
    EXPECT_EQ(s.files.hhxFileName(), "");
    EXPECT_FALSE(s.files.fileCompatible());
    // The 7 in the file is out of range and becomes 0.
    EXPECT_EQ(s.files.startSettings().state, 0);

    // A start settings file whose spreading factor is no number still
    // starts, with the default put in and the log saying what it held; the
    // rest of its configuration is kept.
    write("start.ini",
          fileWith({{"[00055]-57\r\n", "[00055]-120\r\n"}, {"[00033]-0\r\n", "[00033]-9\r\n"}}));
    RecordingPorts q;
    Session t{q, q, q};
    // The same damage makes loadConfigFile throw; a start must not fail over it, so here the value
    // is replaced and startUp still returns true.
    EXPECT_TRUE(t.startUp([](Session& x) { return x.files.readStartIni(); }));
    ASSERT_EQ(q.lines.size(), 2u);
    EXPECT_EQ(
        q.lines[0],
        (LogLine{
            R"(!!! Fehler in "start.ini": Einstellung "SF" (Zellen 54 bis 56) enthält keine Zahl: "sfx " - der Standardwert wurde eingesetzt)",
            true}));
    EXPECT_EQ(q.lines[1], (LogLine{"Programmstart", true}));
    EXPECT_TRUE(t.editor.editorReady);
    EXPECT_EQ(t.cfg.nodeValues[25].text, "sf9 ");
    // The file's 9 and not the default 0, which shows that replacing one setting did not discard
    // the others.
    EXPECT_EQ(t.cfg.cfgImage[33], 9);
    EXPECT_EQ(t.cfg.timeslot[0], 108);
}

}  // namespace
}  // namespace zr80
