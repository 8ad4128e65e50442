// The connection: search, arrival and removal, header decoding, the status
// panels, button availability and the version hint.
#include "device/connection.h"

#include <gtest/gtest.h>

#include "support/fake_bus.h"
#include "support/recording_ports.h"

namespace zr80::device {
namespace {

using namespace protocol;
using testing_support::AnswerSpec;
using testing_support::answerTo;
using testing_support::FakeBus;
using testing_support::FakeInterface;
using testing_support::RecordingLog;
using Colour = StatusPanels::Colour;
using Text = StatusPanels::Text;

// The bus answers every request with one report built from answerSpec as it stands at that moment.
// A test therefore turns the device into another one by changing the spec between two exchanges,
// without touching the bus.
class ConnectionTest : public ::testing::Test {
  protected:
    ConnectionTest() {
        // The lambda runs only when a request goes out, so it may use answerSpec, which is
        // declared after the bus: by then all members are built.
        bus.responder = [this](const Message& r) {
            return std::vector<Report>{answerTo(r, answerSpec)};
        };
    }
    FakeInterface other(std::uint16_t vendor, std::uint16_t product) {
        FakeInterface i;
        i.attributes = {vendor, product, 1};
        return i;
    }

    // The bus and the log stand before the connection because it is built from both. Members are
    // destroyed in reverse order, so the connection goes first, while the two still exist.
    FakeBus bus;
    RecordingLog log;
    AnswerSpec answerSpec;
    Connection connection{bus, log};
};

TEST_F(ConnectionTest, NoDeviceAtStart) {
    bus.add("/dev/hidraw0", other(0x046D, 0xC077));
    EXPECT_FALSE(connection.USBenumerate());
    // The trace holds the search line alone: an interface with foreign IDs leaves no "Product ID"
    // line behind.
    EXPECT_EQ(connection.hidTrace(), (std::vector<std::string>{"search my device..."}));
    const StatusPanels& p = connection.panels();
    EXPECT_EQ(p.usbCaption, " no device connected");
    EXPECT_EQ(p.usbText, Text::disconnected);
    // The three flags are joined so that a single enabled button is enough to fail the check.
    EXPECT_FALSE(p.readEnabled || p.writeEnabled || p.updateEnabled);
    EXPECT_TRUE(bus.requests.empty());
}

// Two interfaces match, hidraw1 and hidraw3, and the later one must win. The other two are there
// to be passed over, one because it cannot be opened and one because only its vendor ID fits.
TEST_F(ConnectionTest, SearchOpensTheLastMatchSkippingWhatCannotBeOpened) {
    FakeInterface keyboard = other(0x046D, 0xC31C);
    keyboard.openErrno = EACCES;
    bus.add("/dev/hidraw0", keyboard);
    bus.add("/dev/hidraw1", testing_support::zr80Interface());
    bus.add("/dev/hidraw2", other(0x04D8, 0x000A));  // same maker, other product
    bus.add("/dev/hidraw3", testing_support::zr80Interface(kVendorIdB));
    EXPECT_TRUE(connection.USBenumerate());
    EXPECT_EQ(connection.usbDevicePath(), "/dev/hidraw3");
    EXPECT_EQ(connection.hid().DevicePath(), "/dev/hidraw3");
    // Each of the two matches leaves its own "Product ID" line, but the report length appears
    // once. 65 is the 64 bytes of a message plus the report ID in front.
    EXPECT_EQ(connection.hidTrace(),
              (std::vector<std::string>{"search my device...", "Product ID: EE85",
                                        "Product ID: EE85", "myOutputReportLength= 65"}));
    // Only the device finally chosen is asked for its data; a request to each match would give two
    // here.
    ASSERT_EQ(bus.requests.size(), 1u);
    EXPECT_EQ(bus.requests[0][kPosCommand], kCmdReadSys);
    EXPECT_EQ(connection.panels().usbCaption, "connected:  ZR80 ver: 00.30");
    EXPECT_TRUE(log.lines.empty()) << "a keyboard that refuses is no news";
}

// Both calls run into the same refusal, and the second must not log it again. A search may be
// repeated often, so the log would otherwise fill with the same line.
TEST_F(ConnectionTest, AZr80ThatMayNotBeOpenedIsReportedOnce) {
    FakeInterface locked = testing_support::zr80Interface();
    locked.openErrno = EACCES;
    bus.add("/dev/hidraw5", locked);
    connection.USBenumerate();
    connection.searchDevice();
    ASSERT_EQ(log.lines.size(), 1u);
    // The text has to name the rules file as well as the device path, so that the user learns what
    // to install and for which device.
    EXPECT_NE(log.lines[0].text.find("70-zr80.rules"), std::string::npos) << log.lines[0].text;
    EXPECT_NE(log.lines[0].text.find("/dev/hidraw5"), std::string::npos);
    EXPECT_FALSE(connection.usbOpen());
}

TEST_F(ConnectionTest, ArrivalAndRemoval) {
    bus.add("/dev/hidraw1", testing_support::zr80Interface());
    bus.add("/dev/hidraw7", other(0x046D, 0xC077));
    connection.USBenumerate();
    ASSERT_TRUE(connection.usbOpen());

    // A mouse goes: the ZR80 stays connected.
    bus.events.push_back({HidEvent::Kind::removal, "/dev/hidraw7"});
    // Events wait in the bus's queue until this call takes them, so each step of the test queues
    // an event first and then looks at the result.
    connection.processHidEvents();
    EXPECT_TRUE(connection.usbOpen());
    EXPECT_EQ(connection.panels().usbText, Text::connected);

    // A mouse comes: the device is opened again and asked for its data.
    const std::size_t before = bus.requests.size();
    // The path belongs to the mouse, yet the arrival still leads to a new opening of the ZR80. The
    // test counts requests because the path and the panels would look the same either way.
    bus.events.push_back({HidEvent::Kind::arrival, "/dev/hidraw7"});
    connection.processHidEvents();
    EXPECT_EQ(bus.requests.size(), before + 1);

    // The ZR80 goes.
    bus.events.push_back({HidEvent::Kind::removal, "/dev/hidraw1"});
    // The test only queues the event and does not take hidraw1 off the bus itself. The removal
    // event naming the open path is what has to close the connection and clear name and panels.
    connection.processHidEvents();
    EXPECT_FALSE(connection.usbOpen());
    EXPECT_EQ(connection.USBname(), "");
    EXPECT_EQ(connection.panels().usbCaption, " no device connected");
    EXPECT_FALSE(connection.panels().readEnabled);

    // And comes back under a new path.
    bus.add("/dev/hidraw9", testing_support::zr80Interface());
    bus.events.push_back({HidEvent::Kind::arrival, "/dev/hidraw9"});
    connection.processHidEvents();
    EXPECT_TRUE(connection.usbOpen());
    EXPECT_EQ(connection.usbDevicePath(), "/dev/hidraw9");
    EXPECT_EQ(connection.panels().usbCaption, "connected:  ZR80 ver: 00.30");
    // An opening caused by an arrival adds this line at the end of the trace. After a plain
    // USBenumerate the trace ends with the report length instead.
    EXPECT_EQ(connection.hidTrace().back(), "USB geöffnet");
}

TEST_F(ConnectionTest, AnArrivalDuringAnExchangeWaitsForItsEnd) {
    bus.add("/dev/hidraw1", testing_support::zr80Interface());
    connection.USBenumerate();
    std::vector<std::string> openedDuring;
    bool arrived = false;
    // This handler takes the place of the one in use so far, so it has to call endTransfer itself
    // to finish the exchange.
    connection.link().setDispatch([&](const Message&) {
        // std::exchange returns the old value, so the arrival is reported in the first dispatch
        // only. Any later answer that reaches this handler just ends its transfer.
        if (!std::exchange(arrived, true)) {
            connection.deviceArrived("/dev/hidraw1");
            // The list is copied right after deviceArrived returns, while the exchange is still
            // running. Looking at bus.opened after readSYS would not show when the opening took
            // place.
            openedDuring = bus.opened;
        }
        connection.link().endTransfer();
    });
    // The count is taken after USBenumerate, which has already opened the device, so only openings
    // caused by the arrival are measured.
    const std::size_t opens = bus.opened.size();
    connection.link().readSYS();
    EXPECT_EQ(openedDuring.size(), opens) << "not re-opened under the running exchange";
    EXPECT_EQ(bus.opened.size(), opens + 2) << "but right after it (probe, then open)";
}

TEST_F(ConnectionTest, StatusRowsByKindModeAndVersions) {
    struct Case {
        const char* name;
        // The numbers are, in order, run mode, device kind, firmware version high and low, and the
        // lowest PC version the device accepts, high and low. {1, 11, 1, 2, 0, 24} is thus a
        // buzzer with firmware 01.02 that asks for PC version 00.24.
        AnswerSpec answer;
        bool firmwareFile;
        std::string caption;
        Colour usbColour;
        bool readWrite;
        bool update;
        // Empty means that both versions fit; the loop also derives the expected versionsOk from
        // it.
        std::string hintFirstLine;
    };
    const std::string pcOld = "Diese Konfigurationssoftware ist offenbar veraltet!";
    const std::string fwOld = "Die Firmware des angeschlossenen Gerätes ist offenbar veraltet!";
    // The rows mark the limits: a demanded PC version of 00.24 fits and 00.25 does not, firmware
    // 00.30 fits and 00.29 does not. A demand of 00.00 counts as old firmware even at 00.30. The
    // buzzer's 01.02 passes although its low byte is below 30, because the high byte weighs more.
    // Kinds 2 and 7 can only be updated, not read or written.
    const Case cases[] = {
        {"base, fitting",
         {1, 1, 0, 30, 0, 24},
         false,
         "ZR80 ver: 00.30",
         Colour::neutral,
         true,
         false,
         ""},
        {"device wants a newer tool",
         {1, 1, 0, 30, 0, 25},
         false,
         "ZR80 ver: 00.30",
         Colour::warning,
         true,
         false,
         pcOld},
        {"firmware 0.29",
         {1, 1, 0, 29, 0, 24},
         false,
         "ZR80 ver: 00.29",
         Colour::warning,
         true,
         false,
         fwOld},
        {"no minimum reported",
         {1, 1, 0, 30, 0, 0},
         false,
         "ZR80 ver: 00.30",
         Colour::warning,
         true,
         false,
         fwOld},
        {"extension device",
         {1, 2, 0, 31, 0, 24},
         true,
         "ZR80x4in4out ver: 00.31",
         Colour::neutral,
         false,
         true,
         ""},
        {"buzzer",
         {1, 11, 1, 2, 0, 24},
         false,
         "ZR80 buzzer ver: 01.02",
         Colour::neutral,
         true,
         false,
         ""},
        {"unknown kind",
         {1, 7, 0, 30, 0, 24},
         true,
         "unknown device 00.30",
         Colour::neutral,
         false,
         true,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own bus and connection, so no name, version or panel state is carried
        // over from the row before.
        FakeBus b;
        b.add("p", testing_support::zr80Interface());
        b.responder = [&](const Message& r) { return std::vector<Report>{answerTo(r, c.answer)}; };
        Connection conn(b, log);
        std::vector<int> versionsTold;
        // The hook must be in place before USBenumerate, since the version is read in the exchange
        // that call starts.
        conn.setApplicationVersionHook([&](int version) { versionsTold.push_back(version); });
        // A file for the device's own kind: another kind keeps the button off.
        conn.setFirmwareFileLoaded(c.firmwareFile, c.answer.kind);
        conn.USBenumerate();
        conn.showStatus();
        const StatusPanels& p = conn.panels();
        EXPECT_EQ(p.usbCaption, "connected:  " + c.caption);
        EXPECT_EQ(p.usbText, Text::connected);
        EXPECT_EQ(p.usbColour, c.usbColour);
        EXPECT_EQ(p.readEnabled, c.readWrite);
        EXPECT_EQ(p.writeEnabled, c.readWrite);
        EXPECT_EQ(p.updateEnabled, c.update);
        const auto hint = conn.versionHint();
        // The check for empty comes first because hint[0] must not be read when there is no hint.
        EXPECT_EQ(hint.empty() ? "" : hint[0], c.hintFirstLine);
        EXPECT_EQ(conn.versionsOk(), c.hintFirstLine.empty());
        // Exactly one call is expected, even though showStatus ran again. The version is passed as
        // one number: 01.02 becomes 1 * 256 + 2 = 258, and 00.30 becomes 30.
        EXPECT_EQ(versionsTold, std::vector<int>{c.answer.versionHigh * 256 + c.answer.versionLow});
    }
}

TEST_F(ConnectionTest, HintTextsNameTheVersions) {
    bus.add("p", testing_support::zr80Interface());
    answerSpec.minPcLow = 25;
    connection.USBenumerate();
    EXPECT_EQ(connection.versionHint(),
              (std::vector<std::string>{
                  "Diese Konfigurationssoftware ist offenbar veraltet!",
                  "Für dieses Gerät ist eine PC-Version mit der Mindest-Versionsnummer: 00.25 "
                  "erforderlich!",
                  "Bitte laden Sie zunächst die passende PC-Software herunter!"}));
    // The reset brings back the default answer, whose minimum PC version fits, so that the old
    // firmware is the only cause left for a hint.
    answerSpec = {};
    answerSpec.versionLow = 29;
    // Going and coming back makes the connection take the version afresh. A mere readSYS in the
    // same run mode would keep the old one, as the next test shows.
    bus.events.push_back({HidEvent::Kind::removal, "p"});
    bus.events.push_back({HidEvent::Kind::arrival, "p"});
    connection.processHidEvents();
    EXPECT_EQ(
        connection.versionHint(),
        (std::vector<std::string>{"Die Firmware des angeschlossenen Gerätes ist offenbar veraltet!",
                                  "Für diese Konfigurationssoftware ist eine Firmware mit der "
                                  "Mindest-Versionsnummer: 00.30 erforderlich!",
                                  "Bitte führen Sie zuerst ein Firmware-Update durch!"}));
}

TEST_F(ConnectionTest, ModeChangesRefreshTheStatusVersionAloneDoesNot) {
    bus.add("p", testing_support::zr80Interface());
    connection.USBenumerate();
    EXPECT_EQ(connection.USBname(), "ZR80 ver: 00.30");

    // Same mode, newer version: not shown.
    answerSpec.versionLow = 31;
    connection.link().readSYS();
    EXPECT_EQ(connection.USBname(), "ZR80 ver: 00.30");

    // Boot loader: its version, the firmware version kept.
    answerSpec = {0, 11, 1, 5, 0, 24};
    // The leading 0 in the spec is the boot loader's run mode. This change of mode, not the new
    // version number, is what makes the name and the caption follow.
    connection.link().readSYS();
    EXPECT_EQ(connection.USBname(), "ZR80 buzzer bootloader ver: 01.05");
    // The values stay at 00.30 from the first contact: neither the 31 that was passed over nor the
    // boot loader's 01.05 may replace them.
    EXPECT_EQ(connection.firmErkanntH(), 0);
    EXPECT_EQ(connection.firmErkanntL(), 30);
    EXPECT_EQ(connection.panels().usbCaption, "connected:  ZR80 buzzer bootloader ver: 01.05");
}

}  // namespace
TEST(ConnectionUpdateButton, AFileForAnotherKindKeepsItOffAndSaysWhy) {
    FakeBus b;
    b.add("p", testing_support::zr80Interface());
    b.responder = [](const Message& r) { return std::vector<Report>{answerTo(r, {})}; };
    RecordingLog quiet;
    Connection conn(b, quiet);
    // The file's kind is set before any device is known, so the comparison with the device's kind
    // 1 has to happen when the device is found.
    conn.setFirmwareFileLoaded(true, 2);
    ASSERT_TRUE(conn.USBenumerate());
    EXPECT_FALSE(conn.panels().updateEnabled);
    EXPECT_EQ(conn.panels().updateBlockedReason,
              "Die geladene Firmware-Datei ist für Geräteart 2, das angeschlossene Gerät ist "
              "Geräteart 1 (ZR80 ver: 00.30)");
    conn.setFirmwareFileLoaded(true, 1);
    // The panels are worked out again with the new file kind. The reason has to vanish together
    // with the block, or an enabled button would still show an explanation.
    conn.showStatus();
    EXPECT_TRUE(conn.panels().updateEnabled);
    EXPECT_TRUE(conn.panels().updateBlockedReason.empty());
}

}  // namespace zr80::device
