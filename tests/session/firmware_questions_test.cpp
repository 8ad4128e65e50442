// The firmware tab before anything is sent: the questions an update asks
// for the versions of file and device, a stop that comes first, the reason a
// file is refused, and the hint for a device found in its boot loader.
#include <gtest/gtest.h>

#include <fstream>

#include "firmware/hhx_file.h"
#include "session/session.h"
#include "support/fake_bus.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"

namespace zr80 {
namespace {

using testing_support::answerTo;

// Says Yes to the update and `downgrade` to the question for an older
// firmware; keeps each question by its kind.
struct FirmwarePorts : testing_support::RecordingPorts {
    bool confirmCaution(Caution what, const std::string& question, const std::string&) override {
        (what == Caution::firmwareDowngrade ? downgradeQuestions : updateQuestions)
            .push_back(question);
        return what == Caution::firmwareDowngrade ? downgrade : true;
    }
    bool downgrade = false;
    std::vector<std::string> updateQuestions;
    std::vector<std::string> downgradeQuestions;
};

class FirmwareQuestions : public ::testing::Test {
  protected:
    FirmwareQuestions() {
        session.firmware().setPane([this](const std::string& l) { pane.push_back(l); });
        bus.responder = [this](const device::Message& r) {
            return std::vector<device::Report>{answerTo(r, answer)};
        };
        bus.add("p", testing_support::zr80Interface());
        session.startUp();
    }
    // A firmware file for the base device whose "-fir" line is `fir`
    // (nothing: without one).
    std::string firmwareFile(const std::optional<std::string>& fir) {
        std::vector<std::uint16_t> words(0x800, 0xFFFF);
        for (std::size_t a = 0x400; a < words.size(); ++a)
            words[a] = static_cast<std::uint16_t>(a % 2 ? a & 0xFF : a * 3);
        std::string text;
        for (const std::string& l : firmware::buildHhxLines(
                 words, 0x7FF, {"ZR80G", "1", "1", "0", "1", "01.01.2027"}, 5)) {
            if (!l.starts_with("-fir"))
                text += l + "\r\n";
            else if (fir)
                text += "-fir" + *fir + "\r\n";
        }
        const std::string name = temp.file("fw.hhx");
        std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
        return name;
    }
    void connect() {
        ASSERT_TRUE(session.findDevice());
        ASSERT_TRUE(session.deviceInfo().answered);
    }

    testing_support::TempDir temp;
    testing_support::FakeBus bus;
    testing_support::AnswerSpec answer;  // application 00.30 unless a test says otherwise
    FirmwarePorts ports;
    Session session{ports, ports, ports, &bus};
    std::vector<std::string> pane;
};

TEST_F(FirmwareQuestions, AnOlderOrUnreadableVersionIsAskedForAndTheMinimumNamed) {
    struct Case {
        const char* name;
        std::optional<std::string> fir;
        std::uint8_t deviceLow;  // the device runs 00.<deviceLow>
        std::uint8_t runMode;
        const char* downgrade;  // in the question for an older firmware; nullptr: not asked
        const char* reason;     // downgradeReason() when it was asked
        bool minimumInUpdateQuestion;
    };
    const char* const minimum =
        "ist älter als die Mindestversion 00.30, die diese Konfigurationssoftware verlangt";
    const Case cases[] = {
        {"newer", " 0.31", 30, 1, nullptr, nullptr, false},
        {"same", " 0.30", 30, 1, nullptr, nullptr, false},
        {"older", " 0.31", 32, 1,
         "Die Datei enthält eine ältere Firmware (00.31) als das Gerät (00.32).",
         "die Datei enthält eine ältere Firmware (00.31) als das Gerät (00.32)", false},
        {"olderThanTheMinimumToo", " 0.29", 30, 1, minimum,
         "die Datei enthält eine ältere Firmware (00.29) als das Gerät (00.30)", false},
        // Newer than the device, still older than the tool wants.
        {"newerButBelowTheMinimum", " 0.28", 20, 1, nullptr, nullptr, true},
        {"notANumber", " 0.3b", 30, 1,
         "Die Firmware-Version der Datei (\"0.3b\") ist keine Zahl H.L und zählt als älter als "
         "die des Geräts (00.30).",
         "die Firmware-Version der Datei (\"0.3b\") ist keine Zahl H.L und zählt als älter als "
         "die des Geräts (00.30)",
         false},
        {"noVersionLine", std::nullopt, 30, 1, "ist keine Zahl H.L",
         "die Firmware-Version der Datei (\"\") ist keine Zahl", false},
        // In its boot loader the device names no firmware to compare with.
        {"bootLoader", " 0.3b", 30, 0, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer.versionLow = c.deviceLow;
        answer.runMode = c.runMode;
        bus.events = {{HidEvent::Kind::removal, "p"}, {HidEvent::Kind::arrival, "p"}};
        session.processDeviceEvents();
        ASSERT_TRUE(session.firmware().loadHhxFile(firmwareFile(c.fir)));
        ports.updateQuestions.clear();
        ports.downgradeQuestions.clear();
        EXPECT_EQ(session.firmware().confirmUpdate(), c.downgrade == nullptr);
        ASSERT_EQ(ports.updateQuestions.size(), 1u);
        EXPECT_EQ(ports.updateQuestions[0].find(minimum) != std::string::npos,
                  c.minimumInUpdateQuestion)
            << ports.updateQuestions[0];
        ASSERT_EQ(ports.downgradeQuestions.size(), c.downgrade ? 1u : 0u);
        if (!c.downgrade) continue;
        EXPECT_NE(ports.downgradeQuestions[0].find(c.downgrade), std::string::npos)
            << ports.downgradeQuestions[0];
        EXPECT_TRUE(session.firmware().downgradeRefused());
        EXPECT_NE(session.firmware().downgradeReason().find(c.reason), std::string::npos)
            << session.firmware().downgradeReason();
    }
    // Agreed, the older file may go on.
    ports.downgrade = true;
    answer.runMode = 1;
    bus.events = {{HidEvent::Kind::removal, "p"}, {HidEvent::Kind::arrival, "p"}};
    session.processDeviceEvents();
    ASSERT_TRUE(session.firmware().loadHhxFile(firmwareFile(" 0.3b")));
    EXPECT_TRUE(session.firmware().confirmUpdate());
}

// Ctrl+C while the device was looked for: no question, nothing sent.
TEST_F(FirmwareQuestions, AStopBeforeTheQuestionsSendsNothing) {
    connect();
    ASSERT_TRUE(session.firmware().loadHhxFile(firmwareFile(" 0.31")));
    session.setStopRequests([] { return 1; });
    const std::size_t before = bus.requests.size();
    const FirmwareUpdateRun run = session.updateFirmware();
    EXPECT_FALSE(run.agreed);
    EXPECT_FALSE(run.switched);
    EXPECT_TRUE(ports.updateQuestions.empty());
    EXPECT_EQ(bus.requests.size(), before);
    EXPECT_EQ(pane.at(pane.size() - 2),
              "Abbruch \"Firmware-Update\": auf Wunsch des Bedieners - am Gerät wurde nichts "
              "verändert");
}

// The firmware tab names why a file was refused, in the words of the tab.
TEST_F(FirmwareQuestions, ARefusedFileGetsItsReasonInGerman) {
    const std::string good = firmwareFile(" 0.31");
    std::string text;
    {
        std::ifstream in(good, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t checksumAt = text.find("\n:") + 2;
    struct Case {
        const char* name;
        std::string content;  // empty: no such file
        const char* reason;
    };
    std::string badChecksum = text;
    badChecksum[checksumAt] = badChecksum[checksumAt] == '0' ? '1' : '0';
    std::string noHex = text;
    noHex[checksumAt + 1] = 'G';
    const Case cases[] = {
        {"checksum", badChecksum, "   (Zeile 6: die Prüfsumme passt nicht zu den Daten)"},
        {"notHexadecimal", noHex,
         "   (Zeile 6: die Prüfsumme sind keine sechs Hexadezimalziffern)"},
        {"noChecksumLine", "-dev 1.1\r\n",
         "   (keine Zeile beginnt mit \":\" - die Prüfsummenzeile fehlt)"},
        {"noDeviceCode", text.substr(text.find("\r\n", text.find("-dev")) + 2),
         "   (\"-dev\" enthält keine Gerätekennung)"},
        {"missing", "", "   (die Datei lässt sich nicht lesen (cannot open "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = temp.file(c.name);
        if (!c.content.empty()) std::ofstream(name, std::ios::binary) << c.content;
        pane.clear();
        EXPECT_FALSE(session.firmware().loadHhxFile(name));
        ASSERT_EQ(pane.size(), 2u);
        EXPECT_EQ(pane[0], firmware::loadFailedLine(name));
        EXPECT_EQ(pane[1].rfind(c.reason, 0), 0u) << pane[1];
        EXPECT_FALSE(session.firmware().loadError().empty()) << "zr80ctl keeps its own words";
    }
}

// A device that answers from its boot loader, with no update running, was
// left there by one: the log, the status tip and zr80ctl device say so.
TEST_F(FirmwareQuestions, ADeviceFoundInItsBootLoaderGetsTheHint) {
    for (const std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{0}}) {
        SCOPED_TRACE(mode == 0 ? "boot loader" : "application");
        answer.runMode = mode;
        bus.events = {{HidEvent::Kind::removal, "p"}, {HidEvent::Kind::arrival, "p"}};
        session.processDeviceEvents();
        ports.lines.clear();
        session.recognizePluggedDevice();
        const bool bootLoader = mode == 0;
        EXPECT_EQ(ports.has(kMsgDeviceInBootLoader, true), bootLoader) << ports.all();
        const StatusView v = session.statusView();
        const DeviceInfo d = session.deviceInfo();
        if (!bootLoader) {
            EXPECT_TRUE(v.deviceHint.empty());
            EXPECT_TRUE(d.hint.empty());
            continue;
        }
        ASSERT_FALSE(v.deviceHint.empty());
        EXPECT_EQ(v.deviceHint[0],
                  "Gerät im Bootloader – bitte das Firmware-Update erneut ausführen");
        ASSERT_FALSE(d.hint.empty());
        EXPECT_EQ(d.hint[0], kMsgDeviceInBootLoader);
    }
}

}  // namespace
}  // namespace zr80
