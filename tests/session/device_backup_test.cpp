/*
 * Checks where backups are kept, how they are named and written, and what a firmware update leaves
 * behind. The folder comes from environment values passed in as arguments, the base name from a
 * date, a time and a device name, and writing adds the ending and, if the name is taken, a number.
 * The first tests call these functions directly with fixed input. The fixture at the end runs the
 * whole path through a session with a fixed clock and a fake bus, so the resulting file names are
 * known exactly.
 */
#include "session/device_backup.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>

#include "base/shared_folder.h"
#include "support/other_user.h"
#endif

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "base/utf8_path.h"
#include "model/constants.h"
#include "session/session.h"
#include "support/fake_bus.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"

namespace zr80 {
namespace {

#ifdef _WIN32
// A missing, empty or relative value gives an empty folder name, not a path below the working
// directory. The umlaut case has to come through unchanged.
TEST(BackupDirectory, IsBelowTheProgramsFolderInTheLocalApplicationData) {
    const struct {
        const char* localAppData;
        const char* want;
    } cases[] = {
        {"C:\\Users\\u\\AppData\\Local", "C:\\Users\\u\\AppData\\Local\\zr80-config\\backups"},
        {"D:\\Prüfung", "D:\\Prüfung\\zr80-config\\backups"},
        {"not\\absolute", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(backupDirectory(c.localAppData), c.want)
            << (c.localAppData ? c.localAppData : "-");
}
#else
// An absolute first argument wins. If it is null, empty or relative, the home directory with
// .local/share takes over, and if that is missing or relative too, the result is empty.
TEST(BackupDirectory, FollowsTheDataDirectoryOfTheUser) {
    const struct {
        const char* xdg;
        const char* home;
        const char* want;
    } cases[] = {
        {"/data", "/home/u", "/data/zr80-config/backups"},
        {nullptr, "/home/u", "/home/u/.local/share/zr80-config/backups"},
        {"", "/home/u", "/home/u/.local/share/zr80-config/backups"},
        {"relative", "/home/u", "/home/u/.local/share/zr80-config/backups"},
        {nullptr, nullptr, ""},
        {nullptr, "not/absolute", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(backupDirectory(c.xdg, c.home), c.want) << (c.xdg ? c.xdg : "-");
}
#endif

TEST(BackupName, DateTimeAndDevice) {
    struct Case {
        CivilDate day;
        CivilTime time;
        const char* device;
        const char* want;
    };
    // Day, month and hour are padded with zeros and the year comes first, so sorting by name is
    // sorting by time: 5.3.2024 9:07:05 becomes 2024-03-05_090705. In "a/../b" both slashes and
    // both dots each become an underscore, which gives "a____b" and keeps the name from reaching
    // another folder.
    for (const Case& c : {
             Case{{5, 3, 2024}, {9, 7, 5}, "Slave 1", "2024-03-05_090705_Slave_1"},
             Case{{31, 12, 2026}, {23, 59, 59}, "Master", "2026-12-31_235959_Master"},
             Case{{1, 1, 2026}, {0, 0, 0}, "a/../b", "2026-01-01_000000_a____b"},
             // The afternoon on the 24-hour clock: it sorts after the morning.
             Case{{15, 12, 2026}, {17, 0, 59}, "Master", "2026-12-15_170059_Master"},
         })
        EXPECT_EQ(backupBaseName(c.day, c.time, c.device), c.want) << c.want;
}

// Reads in binary mode so that line endings compare byte for byte. A file that cannot be opened
// reads as an empty string, so a comparison means something only when the expected text is not
// empty.
std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(BackupFile, NeverReplacesAnotherAndIsForThisUserOnly) {
    testing_support::TempDir temp;
    // Neither "deep" nor "backups" exists yet, so the first write has to create both levels.
    const std::string dir = (temp.path() / "deep" / "backups").string();
    const BackupResult a = writeBackupFile(dir, "b", ".hth", "first");
    const BackupResult b = writeBackupFile(dir, "b", ".hth", "second");
    const BackupResult c = writeBackupFile(dir, "b", ".hth", "third");
    ASSERT_TRUE(a.error.empty()) << a.error;
    ASSERT_TRUE(b.error.empty()) << b.error;
    EXPECT_EQ(a.file, testing_support::inFolder(dir, "b.hth"));
    EXPECT_EQ(b.file, testing_support::inFolder(dir, "b-2.hth"));
    EXPECT_EQ(c.file, testing_support::inFolder(dir, "b-3.hth"));
    // Read only after all three writes, so a later write that replaced an earlier file would show
    // here.
    EXPECT_EQ(slurp(a.file), "first");
    EXPECT_EQ(slurp(b.file), "second");
#ifndef _WIN32
    // For this user only (on Windows the rights of the user's folder apply).
    struct stat st {};
    ASSERT_EQ(::stat(a.file.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions. The folder below also needs
    // the execute bit, without which its owner could not enter it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
}

TEST(BackupFile, AFolderThatCannotBeMadeIsNamed) {
    testing_support::TempDir temp;
    const std::string blocker = (temp.path() / "file").string();
    // The temporary stream closes at the end of this statement, so a plain file stands where a
    // folder is needed before the write below starts.
    std::ofstream(blocker, std::ios::binary) << "x";
    const BackupResult r = writeBackupFile(blocker + "/backups", "b", ".hth", "x");
    EXPECT_TRUE(r.file.empty());
    EXPECT_NE(r.error.find(blocker), std::string::npos) << r.error;
    EXPECT_TRUE(writeBackupFile("", "b", ".hth", "x").file.empty());
}

#ifndef _WIN32
TEST(BackupFile, AFolderOfAnotherUserIsRefusedAndKeepsItsMode) {
    const std::optional<testing_support::OtherUser> other = testing_support::otherUser();
    // Giving a folder away needs rights that an ordinary user usually lacks, so the test is
    // skipped with the reason instead of failing.
    if (!other) GTEST_SKIP() << testing_support::whyNoOtherUser();
    testing_support::TempDir temp;
    const std::string dir = (temp.path() / "backups").string();
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    // mkdir applies the umask to its mode, so chmod sets 0755 exactly; the check at the end relies
    // on that value.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chown(dir.c_str(), other->uid, other->gid), 0);
    const BackupResult r = writeBackupFile(dir, "b", ".hth", "x");
    EXPECT_TRUE(r.file.empty());
    EXPECT_EQ(r.error, "Ordner \"" + dir + "\" gehört " + ownerText(other->uid, "Benutzer") +
                           ", nicht diesem Benutzer; er wird nicht benutzt");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The wider mask also covers the setuid, setgid and sticky bits, so a change to any of them
    // would fail here too.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}
#endif

TEST(BackupImage, TheDeviceWordsGoIntoTheTransferBlockAndTheDevicesBlock) {
    std::vector<std::int32_t> image(kImageSize, 1);
    std::vector<std::int32_t> words(kBlockSize);
    // Values from 1000 up differ from the fill value 1 and from each other, so a word that is
    // missing, shifted or in the wrong block shows.
    for (int i = 0; i < kBlockSize; ++i)
        words[static_cast<std::size_t>(i)] = 1000 + i;
    const std::vector<std::int32_t> out = imageWithDeviceWords(image, 2, words);
    for (int i = 0; i < kImageSize; ++i) {
        const bool transfer = i < kBlockSize;
        const bool device = i >= deviceBase(2) && i < deviceBase(2) + kBlockSize;
        // Both blocks hold the same words, each counted from its own start: cell 5 and cell
        // deviceBase(2) + 5 both expect 1005. Cells outside the two blocks keep their 1.
        const std::int32_t want = transfer ? 1000 + i : device ? 1000 + i - deviceBase(2) : 1;
        ASSERT_EQ(out[static_cast<std::size_t>(i)], want) << i;
    }
}

class FirmwareBackup : public ::testing::Test {
  protected:
    FirmwareBackup() {
        // The clock of these tests stands at 15.12.2026, 16:55:12.
        ports.set({15, 12, 2026}, {16, 55, 12});
        // The callback captures this and fills pane, which is declared after session; that works
        // because the constructor body runs once all members exist.
        session.firmware().setPane([this](const std::string& l) { pane.push_back(l); });
        // A base device with firmware 00.30 running its application.
        bus.responder = [](const device::Message& r) {
            return std::vector<device::Report>{testing_support::answerTo(r, {})};
        };
        bus.add("p", testing_support::zr80Interface());
    }
    const std::string hhx = std::string(ZR80_SOURCE_DIR) + "/fuzz/corpus/hhx/tiny.hhx";
    testing_support::TempDir temp;
    testing_support::RecordingPorts ports;
    testing_support::FakeBus bus;
    // Takes the ports and the bus by name, so both must be declared above it: members are built in
    // the order of their declaration.
    Session session{ports, ports, ports, &bus};
    std::vector<std::string> pane;
};

TEST_F(FirmwareBackup, KeepsTheLoadedFileAndANoteOfTheVersionBeforeTheUpdate) {
    ASSERT_TRUE(session.firmware().loadHhxFile(hhx));
    ASSERT_TRUE(session.findDevice());
    ASSERT_EQ(session.deviceInfo().usbName, "ZR80 ver: 00.30");
    ASSERT_FALSE(session.deviceInBootLoader());
    const std::string dir = (temp.path() / "backups").string();
    session.firmware().setBackupDirectory(dir);
    // Loading and finding the device may have written lines of their own; the count of two below
    // is to cover the backup alone.
    pane.clear();
    session.firmware().keepBackup();

    // Named after the file's own firmware version (-fir 0.1).
    const std::string base = testing_support::inFolder(dir, "2026-12-15_165512_Firmware_0_1");
    EXPECT_EQ(slurp(base + ".hhx"), slurp(hhx));
    const std::string note = slurp(base + ".txt");
    EXPECT_NE(note.find("Firmware-Version vor dem Update: 00.30"), std::string::npos) << note;
    // The loaded file as people read a path here (on Windows with backslashes).
    EXPECT_NE(note.find("Geladene Datei: " + displayPath(hhx) + "\n"), std::string::npos) << note;
    ASSERT_EQ(pane.size(), 2u);
    EXPECT_EQ(pane[0], "Sicherung der Firmware-Datei: " + base + ".hhx");
    EXPECT_EQ(pane[1], "Notiz (Version vor dem Update 00.30): " + base + ".txt");

    // A second update in the same second keeps both.
    session.firmware().keepBackup();
    // The clock does not move, so the second call arrives at the same base name and has to take
    // the number 2.
    EXPECT_TRUE(std::filesystem::exists(base + "-2.hhx"));
    EXPECT_EQ(slurp(base + ".hhx"), slurp(hhx));
}

TEST_F(FirmwareBackup, WithoutAFolderNothingIsKeptOrSaid) {
    ASSERT_TRUE(session.firmware().loadHhxFile(hhx));
    pane.clear();
    session.firmware().keepBackup();  // no folder set: tests, fuzzing
    EXPECT_TRUE(pane.empty());
    // An empty folder name is not the same as none set: the first call above stays silent, while
    // this one reports in a single line that no backup was kept.
    session.firmware().setBackupDirectory(std::string());  // the environment names none
    session.firmware().keepBackup();
    ASSERT_EQ(pane.size(), 1u);
    EXPECT_EQ(pane[0].rfind("!!! Keine Sicherung der Firmware-Datei:", 0), 0u) << pane[0];
}

}  // namespace
}  // namespace zr80
