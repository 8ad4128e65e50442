/*
 * Stores the emulated device's settings and flash in a folder as device.json and flash.bin, reads
 * them back and checks what survives. Most tests point a bus at the folder, change the device
 * through requests or directly, let the bus go and then inspect the files or load them with a
 * second bus. Storing happens at several moments: on an output change, on a restart, on saveState
 * and when the bus is destroyed. The load has three outcomes that the tests keep apart: a note
 * when a file is missing, a refusal when one is damaged or of the wrong type, and a warning when
 * the folder cannot be made. In the last two the device runs from memory and stateDir is empty.
 */
#include "sim/device_state.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "sim/emulated_bus.h"
#include "support/sim_requests.h"
#include "support/temp_dir.h"

namespace zr80::sim {
namespace {

namespace fs = std::filesystem;
using testing::makeRequest;

using testing::contains;
using testing::readAll;
using testing::writeAll;

// The files of a state folder but its lock file, which stays.
std::set<std::string> stateFiles(const std::string& dir) {
    // A set makes the comparison independent of the order in which directory_iterator lists
    // entries, which is unspecified.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename() != kLockFileName)
            names.insert(entry.path().filename().string());
    return names;
}

// Settings in which every field but mode differs from its default, so one that is not written or
// not read back shows up in a plain comparison. The numbers also touch the upper limits: 65535 for
// inputs and output values, 255 for an output kind. The latency of 3 ms is what the restart test
// below waits through.
DeviceSettings changedSettings() {
    DeviceSettings s;
    s.kind = 11;
    s.firmware = {0, 42};
    s.bootloader = {1, 9};
    s.minPc = {0, 26};
    s.latencyMs = 3;
    s.vendorId = 0x44D8;
    s.inputs = {{{1}, {300}, {65535}, {4095}}};
    s.outputs = {{{12000, 0}, {0, 1}, {65535, 2}, {7, 255}}};
    return s;
}

// The members are initialized in the order they are declared, and each path is built from the one
// before: dir needs temp, json and flash need dir. Keep that order. The fixture only names the
// state folder and does not make it; a test that plants files calls create_directories first, the
// others leave that to the bus.
class StateDir : public ::testing::Test {
  protected:
    zr80::testing_support::TempDir temp;
    const std::string dir = temp.file("state");
    const fs::path json = fs::path(dir) / "device.json";
    const fs::path flash = fs::path(dir) / "flash.bin";
};

// Pins the exact text, including key order, indentation and the last newline. Versions are text
// with a two-digit minor part, so {1, 5} is "1.05", and the vendor id is hex text, while the
// remaining numbers are plain. Inputs and outputs are numbered from 1 here although the arrays
// start at 0.
TEST_F(StateDir, DefaultSettingsAreWrittenAsThisFlatObject) {
    EXPECT_EQ(deviceJson(DeviceSettings{}),
              "{\n"
              "  \"kind\": 1,\n"
              "  \"mode\": \"application\",\n"
              "  \"firmware\": \"0.30\",\n"
              "  \"bootloader\": \"1.05\",\n"
              "  \"minPC\": \"0.24\",\n"
              "  \"latencyMs\": 0,\n"
              "  \"vendorId\": \"0x04D8\",\n"
              "  \"input1Raw\": 2970,\n"
              "  \"input2Raw\": 2985,\n"
              "  \"input3Raw\": 3000,\n"
              "  \"input4Raw\": 3015,\n"
              "  \"output1Value\": 0,\n"
              "  \"output1Kind\": 0,\n"
              "  \"output2Value\": 0,\n"
              "  \"output2Kind\": 0,\n"
              "  \"output3Value\": 0,\n"
              "  \"output3Kind\": 0,\n"
              "  \"output4Value\": 0,\n"
              "  \"output4Kind\": 0\n"
              "}\n");
}

TEST_F(StateDir, SettingsComeBackFromTheirJson) {
    DeviceSettings back;
    // A kind that is neither the default nor the stored one, so the comparison passes only if
    // reading really replaced it. The empty string returned below means that there was nothing to
    // complain about.
    back.kind = 99;
    EXPECT_EQ(readDeviceJson(deviceJson(changedSettings()), back), "");
    EXPECT_EQ(back, changedSettings());
}

// Keys that are no longer used are skipped without looking at their values: 70000 and "x" would be
// refused for an input, yet pass here as calibrated values. An unknown key such as 'colour' is
// refused in a later test, so the old names have to stay known to the reader. Absent output keys
// give the default outputs.
TEST_F(StateDir, AnOlderFileWithCalibratedValuesAndNoOutputsLoadsWithoutComplaint) {
    // As the emulated device wrote device.json before it kept its outputs.
    const std::string older =
        "{\n"
        "  \"kind\": 2,\n"
        "  \"mode\": \"application\",\n"
        "  \"firmware\": \"0.31\",\n"
        "  \"bootloader\": \"1.05\",\n"
        "  \"minPC\": \"0.24\",\n"
        "  \"latencyMs\": 0,\n"
        "  \"vendorId\": \"0x04D8\",\n"
        "  \"input1Raw\": 100,\n"
        "  \"input1Calibrated\": 7,\n"
        "  \"input2Raw\": 200,\n"
        "  \"input2Calibrated\": 70000,\n"
        "  \"input3Raw\": 300,\n"
        "  \"input3Calibrated\": \"x\",\n"
        "  \"input4Raw\": 400,\n"
        "  \"input4Calibrated\": 400\n"
        "}\n";
    // Fields not set here keep their defaults, which equal what the older text says for them; only
    // kind, firmware and the raw inputs differ.
    DeviceSettings expected;
    expected.kind = 2;
    expected.firmware = {0, 31};
    expected.inputs = {{{100}, {200}, {300}, {400}}};

    fs::create_directories(dir);
    writeAll(json, older);
    EmulatedBus bus;
    bus.device().settings().outputs[1] = {555, 1};  // replaced by the folder's state
    // Only device.json was planted, so the note about flash.bin is expected and one about the
    // settings is not.
    const std::string said = bus.useStateDir(dir);
    EXPECT_TRUE(contains(said, "flash.bin is missing")) << said;
    EXPECT_FALSE(contains(said, "device.json")) << said;
    EXPECT_EQ(bus.device().settings(), expected);

    // The next store writes the file anew, without the old keys.
    EXPECT_EQ(bus.saveState(), "");
    const std::string now = readAll(json);
    EXPECT_FALSE(contains(now, "Calibrated")) << now;
    EXPECT_TRUE(contains(now, "\"output4Kind\": 0")) << now;
}

// Drives outputs through requests, as a host does, and checks that each real change reaches
// device.json before the next step, without waiting for the end of the bus.
TEST_F(StateDir, DrivenOutputsAreStoredAtOnceAndComeBackInTheNextRun) {
    {
        EmulatedBus bus;
        bus.setRestartDelayMs(0);
        bus.useStateDir(dir);
        auto h = bus.open(bus.zr80Path(), true, true);
        // Sends one output setting and reads the answer, so the request is done before the file is
        // looked at. The value goes high byte first: 12000 is 0x2EE0 and is sent as 0x2E, 0xE0.
        // The channel counts from 0, so channel 1 appears as output2 in the file.
        auto setOutput = [&](std::uint8_t kind, std::uint8_t channel, std::uint16_t value) {
            const Report r = makeRequest(
                {.command = 21,
                 .payload = {10, kind, 0, channel, static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value & 0xFF)}});
            h->write(r.data(), r.size(), 100);
            Report answer{};
            EXPECT_EQ(h->read(answer.data(), answer.size(), 100), 65u);
        };

        setOutput(2, 1, 12000);
        const std::string first = readAll(json);
        EXPECT_TRUE(contains(first, "\"output2Value\": 12000,\n  \"output2Kind\": 2")) << first;
        EXPECT_FALSE(fs::exists(flash)) << "an output change stores device.json only";

        // The same setting again changes nothing and is not stored again.
        fs::remove(json);
        // With the file removed, a needless store would show by making it again.
        setOutput(2, 1, 12000);
        EXPECT_FALSE(fs::exists(json));

        // Two requests with the same channel and value but different kinds: the second must be
        // stored too, so a check for changes that looked at the value alone would fail here.
        setOutput(0, 3, 600);
        setOutput(1, 3, 600);  // only the kind changes
        const std::string second = readAll(json);
        EXPECT_TRUE(contains(second, "\"output2Value\": 12000,")) << second;
        EXPECT_TRUE(contains(second, "\"output4Value\": 600,\n  \"output4Kind\": 1")) << second;
        EXPECT_EQ(bus.lastSaveError(), "");
        EXPECT_EQ(stateFiles(dir), std::set<std::string>{"device.json"})
            << "no temporary file is left behind";
    }

    EmulatedBus again;
    // An empty note means that both files were found. Only device.json was there inside the block,
    // so flash.bin was written when the first bus was destroyed at its end.
    EXPECT_EQ(again.useStateDir(dir), "");
    EXPECT_EQ(again.device().outputs(), (std::array<std::uint16_t, 4>{0, 12000, 0, 600}));
    EXPECT_EQ(again.device().outputKinds(), (std::array<std::uint8_t, 4>{0, 2, 0, 1}));
}

// A failed store must not undo the change in the device: the error is kept in lastSaveError and
// the output still takes the new value.
TEST_F(StateDir, AnOutputChangeThatCannotBeStoredIsReported) {
    EmulatedBus bus;
    bus.useStateDir(dir);
    // A folder in the file's place makes the store fail even for a privileged user, whom file
    // permissions would not stop. It has to come after useStateDir, which would refuse a folder
    // found there while loading.
    fs::create_directories(json);  // a folder where device.json should go
    auto h = bus.open(bus.zr80Path(), true, true);
    // The last two bytes are the value, high byte first: 0x01, 0x00 is the 256 expected below.
    const Report r = makeRequest({.command = 21, .payload = {10, 0, 0, 0, 0x01, 0x00}});
    h->write(r.data(), r.size(), 100);
    EXPECT_TRUE(contains(bus.lastSaveError(), "device.json")) << bus.lastSaveError();
    EXPECT_EQ(bus.device().outputs()[0], 256) << "the device drives it all the same";
}

// Follows one device through two runs. The first stores twice, at the restart and at its
// destruction, and the second must find the result of both.
TEST_F(StateDir, TheDeviceComesBackAsItWasLeftAcrossRuns) {
    DeviceSettings expected = changedSettings();
    expected.mode = RunMode::bootloader;
    expected.outputs = {};  // the restart drops them
    {
        EmulatedBus bus;
        bus.setRestartDelayMs(0);
        const std::string note = bus.useStateDir(dir);
        EXPECT_TRUE(contains(note, "no stored device")) << note;
        EXPECT_TRUE(fs::is_directory(dir)) << "the folder is made when missing";
        bus.device().settings() = changedSettings();
        bus.device().setFlashWord(0x12800, 0xA1B2);

        // A restart stores the state at once.
        auto h = bus.open(bus.zr80Path(), true, true);
        // Command 8 restarts the device into its boot loader, which is why the expected mode
        // differs from the one set above.
        const Report r = makeRequest({.command = 8, .counter = 1});
        h->write(r.data(), r.size(), 100);
        // The restart comes after write has returned, so the test must wait for the event before
        // it looks at the settings or the files. The delay set to 0 leaves just the latency; the
        // 1000 ms are only an upper bound.
        ASSERT_TRUE(bus.waitForEvents(1000)) << "restarts after its latency of 3 ms";
        ASSERT_FALSE(bus.takeEvents().empty());
        EXPECT_EQ(bus.device().settings(), expected);
        EXPECT_TRUE(contains(readAll(json), "\"mode\": \"bootloader\""));
        // The image holds all 88056 addresses at two bytes each, 176112 bytes, however few words
        // were set.
        EXPECT_EQ(readAll(flash).size(), 2u * 88056u);

        // Destruction stores what changed after it.
        bus.device().setFlashWord(0x12801, 0x00C3);
        // 88055 is the last address, so a store or load that stops one word short is noticed. Both
        // words set here lie at odd addresses and therefore keep to 8 bits.
        bus.device().setFlashWord(88055, 0x0012);
    }
    const std::string bytes = readAll(flash);
    ASSERT_EQ(bytes.size(), 2u * 88056u);
    // The word at address a starts at byte 2 * a, low byte first, so 0xA1B2 is stored as B2, A1.
    // The cast is needed because char may be signed, and 0xB2 would then compare as a negative
    // number.
    EXPECT_EQ(static_cast<unsigned char>(bytes[2 * 0x12800]), 0xB2) << "little-endian words";
    EXPECT_EQ(static_cast<unsigned char>(bytes[2 * 0x12800 + 1]), 0xA1);
    EXPECT_EQ(static_cast<unsigned char>(bytes[2 * 0x12801]), 0xC3);
    EXPECT_EQ(stateFiles(dir), (std::set<std::string>{"device.json", "flash.bin"}))
        << "no temporary file is left behind";

    EmulatedBus again;
    EXPECT_EQ(again.useStateDir(dir), "");
    EXPECT_EQ(again.device().settings(), expected);
    EXPECT_EQ(again.device().flashWord(0x12800), 0xA1B2);
    EXPECT_EQ(again.device().flashWord(0x12801), 0x00C3);
    EXPECT_EQ(again.device().flashWord(88055), 0x0012);
    // A word nobody wrote reads as erased.
    EXPECT_EQ(again.device().flashWord(0x12802), 0xFFFF);
}

// A flash image the erase never makes: 0 at even addresses, 0x11 at odd.
std::string programmedFlash() {
    std::string bytes(2 * 88056, '\0');
    // Byte 2 * a is the low byte of the word. The high byte at odd addresses stays 0, which the
    // loader insists on: an odd address holds 8 bits at most.
    for (std::size_t a = 1; a < 88056; a += 2)
        bytes[2 * a] = '\x11';
    return bytes;
}

// Each file is judged by itself: the one that is there is loaded and the missing one gives its
// defaults. This is a note, not a refusal, so the folder stays in use and later stores go to it.
TEST_F(StateDir, AMissingFileGivesItsDefaultsAndSaysSo) {
    struct Case {
        const char* what;
        bool withJson;
        bool withFlash;
        const char* said;
    };
    const Case cases[] = {
        {"settings missing", false, true, "device.json is missing"},
        {"flash missing", true, false, "flash.bin is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bus of the previous case has stored both files here, so without this the next case
        // would find nothing missing.
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (c.withJson) writeAll(json, deviceJson(changedSettings()));
        if (c.withFlash) writeAll(flash, programmedFlash());
        EmulatedBus bus;
        bus.device().setFlashWord(0, 0x1234);  // whatever was there is replaced
        const std::string said = bus.useStateDir(dir);
        EXPECT_TRUE(contains(said, c.said)) << said;
        EXPECT_EQ(bus.stateRefusal(), "");
        EXPECT_EQ(bus.stateDir(), dir);
        EXPECT_EQ(bus.device().settings(), c.withJson ? changedSettings() : DeviceSettings{});
        // The image has 0x11 at odd addresses; erased flash reads 0x00FF there, since only 8 bits
        // exist, and 0xFFFF at even ones.
        EXPECT_EQ(bus.device().flashWord(1), c.withFlash ? 0x11 : 0x00FF);
        EXPECT_EQ(bus.device().flashWord(0), c.withFlash ? 0x0000 : 0xFFFF);
        // The missing file is made at the next store.
        EXPECT_EQ(bus.saveState(), "");
        EXPECT_TRUE(fs::is_regular_file(c.withJson ? flash : json));
    }
}

// What stands at a path, without opening anything but a regular file.
std::string whatIsAt(const fs::path& p) {
    std::error_code ec;
    // symlink_status describes a link itself instead of following it. That matters for the files
    // planted below: reading through a link to /dev/zero would never end, and opening a FIFO
    // without a writer would block. The error code keeps a missing path from throwing.
    const fs::file_status status = fs::symlink_status(p, ec);
    switch (status.type()) {
        case fs::file_type::not_found:
            return "nothing";
        case fs::file_type::symlink:
            return "link to " + fs::read_symlink(p).string();
        case fs::file_type::regular:
            return "file " + readAll(p);
        case fs::file_type::directory:
            return "folder";
        default:
            return "type " + std::to_string(static_cast<int>(status.type()));
    }
}

// A state file that is not a regular file of its size, or whose content is
// damaged, is refused at once with a line naming it; the device runs from
// its defaults in memory, and nothing it does reaches the folder.
TEST_F(StateDir, AHostileOrDamagedStateIsRefusedAndLeftAsItIs) {
    std::string oddTooWide = programmedFlash();
    // Byte 2 * 77 + 1 = 155 is the high byte of address 77, so its word becomes 0x0111, one bit
    // more than an odd address can hold.
    oddTooWide[2 * 77 + 1] = '\x01';
    const std::string good = deviceJson(changedSettings());
    // The kinds that Windows lacks are declared there too; their cases are compiled out and the
    // default label of the switch below stands in for them.
    enum class Plant { file, folder, fifo, linkToZero, device };
    struct Case {
        const char* what;
        const char* name;  // the file that is wrong; the other one is sound
        Plant plant;
        std::string bytes;  // of a Plant::file
        std::vector<std::string> said;
    };
    // Each entry names one wrong file and the parts that the refusal must contain. For values out
    // of range, all complaints are expected in one message, while the valid 'minPC' and
    // 'input1Raw' in the same text are not among them. The oversized settings are good JSON
    // followed by 65536 spaces, which JSON allows, so nothing but the size is wrong. The flash
    // sizes lie on both sides of 2 * 88056 = 176112.
    const std::vector<Case> cases = {
        {"settings not JSON",
         "device.json",
         Plant::file,
         "kind=2",
         {"device.json ist beschädigt: kein gültiges JSON (line 1"}},
        {"settings cut short",
         "device.json",
         Plant::file,
         "{\"kind\": 2,",
         {"device.json ist beschädigt: kein gültiges JSON (line 1"}},
        {"settings with values the device cannot have",
         "device.json",
         Plant::file,
         "{\"kind\": 300, \"mode\": \"sleep\", \"firmware\": \"1.5\", \"bootloader\": 105,"
         " \"latencyMs\": -1, \"vendorId\": \"4D8\", \"input2Raw\": 70000, \"colour\": \"red\","
         " \"minPC\": \"0.26\", \"input1Raw\": 5, \"output1Value\": 65536,"
         " \"output2Kind\": 256, \"output3Value\": \"7\", \"output5Value\": 1}",
         {"device.json ist beschädigt: ", "'kind' muss eine ganze Zahl von 0 bis 255 sein",
          "'mode' muss \"application\" oder \"bootloader\" sein",
          "'firmware' muss ein Versionstext wie \"1.05\" sein", "'bootloader'", "'latencyMs'",
          "'vendorId' muss ein Hex-Text wie \"0x04D8\" sein", "'input2Raw'",
          "unbekannter Schlüssel 'colour'", "'output1Value'", "'output2Kind'", "'output3Value'",
          "unbekannter Schlüssel 'output5Value'"}},
        {"settings larger than any the device writes",
         "device.json",
         Plant::file,
         good + std::string(64 * 1024, ' '),
         {"device.json ist mit " + std::to_string(good.size() + 64 * 1024) +
          " Bytes größer als die erlaubten 65536"}},
        {"settings a folder",
         "device.json",
         Plant::folder,
         "",
         {"device.json ist ein Ordner, keine reguläre Datei"}},
        {"flash too short",
         "flash.bin",
         Plant::file,
         std::string(10, '\0'),
         {"flash.bin hat 10 Bytes statt 176112"}},
        {"flash too long",
         "flash.bin",
         Plant::file,
         programmedFlash() + "x",
         {"flash.bin hat 176113 Bytes statt 176112"}},
        {"flash empty", "flash.bin", Plant::file, "", {"flash.bin hat 0 Bytes statt 176112"}},
        {"flash with 16 bits at an odd address",
         "flash.bin",
         Plant::file,
         oddTooWide,
         {"flash.bin ist beschädigt: mehr als 8 Bit an der ungeraden Adresse 77"}},
        {"flash a folder",
         "flash.bin",
         Plant::folder,
         "",
         {"flash.bin ist ein Ordner, keine reguläre Datei"}},
#ifndef _WIN32
        {"settings a FIFO no one writes",
         "device.json",
         Plant::fifo,
         "",
         {"device.json ist eine benannte Pipe (FIFO), keine reguläre Datei"}},
        {"flash a FIFO",
         "flash.bin",
         Plant::fifo,
         "",
         {"flash.bin ist eine benannte Pipe (FIFO), keine reguläre Datei"}},
        {"flash a link to /dev/zero",
         "flash.bin",
         Plant::linkToZero,
         "",
         {"flash.bin ist eine symbolische Verknüpfung (auf /dev/zero), keine reguläre Datei"}},
        {"settings a link to /dev/zero",
         "device.json",
         Plant::linkToZero,
         "",
         {"device.json ist eine symbolische Verknüpfung (auf /dev/zero)"}},
        {"flash a character device",
         "flash.bin",
         Plant::device,
         "",
         {"flash.bin ist eine Gerätedatei, keine reguläre Datei"}},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        writeAll(json, good);
        writeAll(flash, programmedFlash());
        const fs::path wrong = fs::path(dir) / c.name;
        // Both files were written sound above; the wrong one must go first, because mkfifo, mknod
        // and create_symlink fail on a path that exists.
        fs::remove(wrong);
        switch (c.plant) {
            case Plant::file:
                writeAll(wrong, c.bytes);
                break;
            case Plant::folder:
                fs::create_directories(wrong);
                break;
#ifndef _WIN32
            case Plant::fifo:
                ASSERT_EQ(::mkfifo(wrong.c_str(), 0600), 0);
                break;
            case Plant::linkToZero:
                fs::create_symlink("/dev/zero", wrong);
                break;
            // The continue belongs to the loop, not the switch, so where the node cannot be made
            // the whole case is skipped.
            case Plant::device:
                // Only a privileged runner may make one (and a container
                // may forbid it even then).
                if (::mknod(wrong.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) != 0) continue;
                break;
#else
            default:
                break;
#endif
        }
        // Recorded before a bus sees the folder, to be compared once the bus is gone.
        const std::string before[] = {whatIsAt(json), whatIsAt(flash)};

        const auto started = std::chrono::steady_clock::now();
        // Starts filled, so that the empty warning expected below shows that the factory cleared
        // it.
        std::string warning = "stale";
        auto bus = makeEmulatedBus({.stateDir = dir, .restartDelayMs = 0}, warning);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        const std::string said = bus->stateRefusal();
        // rfind with position 0 matches only at the start, so the message must begin with the
        // refusal and the full path of the wrong file.
        EXPECT_EQ(said.rfind("Zustand des emulierten Geräts abgelehnt: " + wrong.string(), 0), 0u)
            << said;
        for (const auto& part : c.said)
            EXPECT_TRUE(contains(said, part)) << said;
        EXPECT_EQ(warning, "") << "the refusal is not a mere warning";
        EXPECT_EQ(bus->stateDir(), "");
        // The other file is sound and still not used: one bad file refuses the state as a whole.
        // Both files hold values that differ from the defaults, so a partial load would show here
        // or in the flash word below.
        EXPECT_EQ(bus->device().settings(), DeviceSettings{}) << "no part of the state is taken";
        EXPECT_EQ(bus->device().flashWord(0), 0xFFFF);

        // The device works in memory; neither a flash request, a restart,
        // a store nor the end of the bus touches the folder.
        auto h = bus->open(bus->zr80Path(), true, true);
        const Report clearPage = makeRequest({.command = 14, .address = 0x12800});
        ASSERT_EQ(h->write(clearPage.data(), clearPage.size(), 100), 65u);
        Report answer{};
        EXPECT_EQ(h->read(answer.data(), answer.size(), 1000), 65u) << "the page is cleared";
        const Report toBootLoader = makeRequest({.command = 8});
        ASSERT_EQ(h->write(toBootLoader.data(), toBootLoader.size(), 100), 65u);
        ASSERT_TRUE(bus->waitForEvents(1000));
        EXPECT_EQ(bus->device().settings().mode, RunMode::bootloader);
        // With the folder refused there is nowhere to store, and that counts as success, not as an
        // error.
        EXPECT_EQ(bus->saveState(), "");
        // The bus is destroyed before the comparison, because destruction is one of the moments at
        // which a state is stored.
        bus.reset();
        EXPECT_EQ(whatIsAt(json), before[0]);
        EXPECT_EQ(whatIsAt(flash), before[1]);
        EXPECT_EQ(stateFiles(dir), (std::set<std::string>{"device.json", "flash.bin"}));
    }
}

// A regular file where a parent folder is needed makes creation fail for any user. Unlike a
// damaged state this gives a warning, and the device is present and works without a folder.
TEST_F(StateDir, AStateFolderThatCannotBeMadeLeavesTheStateInMemory) {
    writeAll(temp.file("blocked"), "a file, not a folder");
    std::string warning;
    auto bus = makeEmulatedBus({.stateDir = temp.file("blocked") + "/state"}, warning);
    ASSERT_TRUE(bus);
    EXPECT_TRUE(contains(warning, "in memory")) << warning;
    EXPECT_EQ(bus->stateDir(), "");
    EXPECT_EQ(bus->saveState(), "");
    EXPECT_TRUE(bus->zr80Present());
}

TEST_F(StateDir, TheFactoryAppliesKindFaultsAndRestartDelay) {
    {
        EmulatedBus bus;
        bus.useStateDir(dir);
        // Not stored by a call: the end of the block destroys the bus, which writes kind 11 for
        // the cases below.
        bus.device().settings().kind = 11;
    }
    struct Case {
        std::optional<int> kind;
        int expectedKind;
        bool warned;
    };
    // Without a kind the stored 11 stays. A given one replaces it, even 77, as long as it fits a
    // byte; 300 does not, so it is ignored with a warning and 11 stays again.
    const Case cases[] = {
        {std::nullopt, 11, false},
        {2, 2, false},
        {77, 77, false},
        {300, 11, true},
    };
    for (const auto& c : cases) {
        std::string warning = "stale";
        SimOptions options;
        options.kind = c.kind;
        options.stateDir = dir;
        options.faults = parseSimFaults("stuckbits@7,noreturn").faults;
        options.restartDelayMs = 0;
        auto bus = makeEmulatedBus(options, warning);
        EXPECT_EQ(bus->device().settings().kind, c.expectedKind);
        EXPECT_EQ(!warning.empty(), c.warned) << warning;
        EXPECT_EQ(bus->faults(), options.faults);
        EXPECT_EQ(bus->restartDelayMs(), 0);
        bus->device().settings().kind = 11;  // the next case starts from 11 again
    }

    std::string warning;
    // With default options there is no folder, the settings are the defaults and the restart delay
    // is 300 ms.
    auto fresh = makeEmulatedBus({}, warning);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(fresh->device().settings(), DeviceSettings{});
    EXPECT_EQ(fresh->restartDelayMs(), 300);
    EXPECT_EQ(fresh->stateDir(), "");
}

}  // namespace
}  // namespace zr80::sim
