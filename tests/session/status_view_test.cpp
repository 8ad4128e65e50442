// The status bar as the session composes it: the file panel from the
// configuration's file, the device panel from the connection, and the hints.
#include <gtest/gtest.h>

#include "session/session.h"
#include "support/fake_bus.h"
#include "support/recording_ports.h"

namespace zr80 {
namespace {

using testing_support::answerTo;
using testing_support::FakeBus;
using Colour = device::StatusPanels::Colour;

// The responder reads `answer` anew for every request, so a test can change the firmware version
// between two connections of the same fake device.
class StatusViewTest : public ::testing::Test {
  protected:
    StatusViewTest() {
        bus.responder = [this](const device::Message& r) {
            return std::vector<device::Report>{answerTo(r, answer)};
        };
        session.startUp();
    }

    // The session is declared last because it is given the bus and the ports: they are constructed
    // before it and destroyed after it.
    FakeBus bus;
    testing_support::AnswerSpec answer;
    testing_support::RecordingPorts ports;
    Session session{ports, ports, ports, &bus};
};

TEST_F(StatusViewTest, TheFilePanelWarnsOnlyWhileADeviceIsConnected) {
    session.files.setFileCompatible(false);
    session.files.setFileName("alt.hth");
    // No device is on the bus yet. The hint about the unsuitable file is already there, but the
    // colour stays neutral until findDevice succeeds below.
    StatusView v = session.statusView();
    EXPECT_EQ(v.fileCaption, "Datei: alt.hth");
    EXPECT_EQ(v.fileColour, Colour::neutral);
    EXPECT_EQ(v.fileHint.at(0),
              "Das geladene Konfigurationsfile passt nicht zu dieser Softwareversion!");
    bus.add("p", testing_support::zr80Interface());
    ASSERT_TRUE(session.findDevice());
    EXPECT_EQ(session.statusView().fileColour, Colour::warning);

    session.files.setFileCompatible(true);
    v = session.statusView();
    EXPECT_EQ(v.fileColour, Colour::neutral);
    EXPECT_TRUE(v.fileHint.empty());
}

TEST_F(StatusViewTest, TheDeviceHintIsThereOnlyWhenTheVersionsDoNotFit) {
    bus.add("p", testing_support::zr80Interface());
    ASSERT_TRUE(session.findDevice());
    StatusView v = session.statusView();
    EXPECT_EQ(v.device.usbCaption, "connected:  ZR80 ver: 00.30");
    EXPECT_TRUE(v.deviceHint.empty());

    answer.versionLow = 29;  // older than the tool accepts
    // Removal followed by arrival on the same path makes the session connect again, and this time
    // it gets version 29 instead of 30.
    bus.events.push_back({HidEvent::Kind::removal, "p"});
    bus.events.push_back({HidEvent::Kind::arrival, "p"});
    session.processDeviceEvents();
    // The view is a snapshot held by value, so it has to be fetched again after the events.
    v = session.statusView();
    EXPECT_EQ(v.device.usbColour, Colour::warning);
    ASSERT_FALSE(v.deviceHint.empty());
    EXPECT_EQ(v.deviceHint[0], "Die Firmware des angeschlossenen Gerätes ist offenbar veraltet!");
}

}  // namespace
}  // namespace zr80
