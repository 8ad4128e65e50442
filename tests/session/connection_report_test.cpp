// "Verbindung prüfen" as the session puts it together: the platform's
// findings first, then whether the device opens, is held and answers.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "session/session.h"
#include "support/fake_bus.h"
#include "support/recording_ports.h"

namespace zr80 {
namespace {

using testing_support::answerTo;
using testing_support::FakeBus;
using Status = ConnectionFinding::Status;

// The bus answers through the fixture's answer field, read anew at each message, so a test can
// change a version after construction and the next reply carries it. The responder is set before
// startUp and the first search.
class ConnectionReportTest : public ::testing::Test {
  protected:
    ConnectionReportTest() {
        bus.responder = [this](const device::Message& r) {
            return std::vector<device::Report>{answerTo(r, answer)};
        };
        session.startUp();
    }

    // Turns the findings into "check=status" texts in their order, so one comparison covers which
    // checks ran, how they ended and in what sequence.
    std::vector<std::string> checks(const ConnectionReport& r) const {
        std::vector<std::string> out;
        for (const ConnectionFinding& f : r.findings)
            out.push_back(f.check + "=" + statusName(f.status));
        return out;
    }

    // Members are destroyed in reverse order, so the session goes first, while the bus and ports
    // it was constructed with still exist. The one ports object serves as all three of the
    // session's ports.
    FakeBus bus;
    testing_support::AnswerSpec answer;
    testing_support::RecordingPorts ports;
    Session session{ports, ports, ports, &bus};
};

TEST_F(ConnectionReportTest, AnAnsweringDeviceIsNamedWithKindModeAndVersions) {
    bus.findings = {{"usb", Status::ok, "ZR80 am USB gefunden.", std::nullopt}};
    bus.add("p", testing_support::zr80Interface());
    const ConnectionReport r = session.checkConnection();
    EXPECT_TRUE(r.answered);
    EXPECT_EQ(checks(r), (std::vector<std::string>{"usb=ok", "open=ok", "busy=ok", "answer=ok"}));
    EXPECT_EQ(r.findings.back().text,
              "Das Gerät antwortet: ZR80 ver: 00.30, Geräteart 1, Anwendung mit Firmware 00.30, "
              "verlangt mindestens PC-Version 00.24.");
    // The status is padded to 9 columns and the check to 11, so the text starts at column 20. A
    // remedy goes on its own line, indented by the same 20 blanks.
    EXPECT_EQ(formatConnectionReport(r).substr(0, 20), "ok       usb        ");
    EXPECT_NE(formatConnectionReport(r).find("Das ZR80 ist verbunden und antwortet."),
              std::string::npos);

    // Asked again while it is open: no second search, the same verdict.
    const std::size_t opened = bus.opened.size();
    EXPECT_TRUE(session.checkConnection().answered);
    EXPECT_EQ(bus.opened.size(), opened);
}

// Firmware 00.29 replies, so answered stays true, but the versions do not fit and the last finding
// becomes a problem. Code that wants a usable device has to look at the status as well.
TEST_F(ConnectionReportTest, VersionsThatDoNotFitAreAProblemWithTheHintAsRemedy) {
    answer.versionLow = 29;
    bus.add("p", testing_support::zr80Interface());
    const ConnectionReport r = session.checkConnection();
    EXPECT_TRUE(r.answered);
    const ConnectionFinding& last = r.findings.back();
    EXPECT_EQ(last.check, "answer");
    EXPECT_EQ(last.status, Status::problem);
    ASSERT_TRUE(last.fix);
    EXPECT_NE(last.fix->find("veraltet"), std::string::npos) << *last.fix;
}

// The report stops at the first obstacle and still closes with an answer finding. A device held by
// someone else gets busy without an open finding before it; one that fails to open gets open and
// no busy.
TEST_F(ConnectionReportTest, ADeviceThatCannotBeUsedSaysWhyAndWhatToDo) {
    struct Case {
        const char* name;
        testing_support::FakeInterface device;
        std::vector<ConnectionFinding> platform;
        std::vector<std::string> checks;
        std::string text;  // of the first finding of the session's own
        std::string fix;
    };
    testing_support::FakeInterface held = testing_support::zr80Interface();
    // The process number of the holder, which the report repeats as "PID 4242".
    held.heldBy = 4242;
    testing_support::FakeInterface locked = testing_support::zr80Interface();
    // The error number supplies the system's own wording, "Permission denied", in the text of the
    // open finding.
    locked.openErrno = EACCES;
    // The open finding takes over this remedy, since the platform knows better than the session
    // how access is granted. That is why the second case expects "die Regel" as its fix.
    const ConnectionFinding access{"access", Status::problem, "darf nicht", "die Regel"};
    const ConnectionFinding usbOk{"usb", Status::ok, "da", std::nullopt};
    const Case cases[] = {
        {"held by another program",
         held,
         {usbOk},
         {"usb=ok", "busy=problem", "answer=problem"},
         "Das Gerät wird bereits von einem anderen Programm benutzt (PID 4242).",
         "Das andere Programm (ein zweites zr80-config oder ein laufendes zr80ctl) beenden und "
         "erneut prüfen."},
        {"may not be opened",
         locked,
         {usbOk, access},
         {"usb=ok", "access=problem", "open=problem", "answer=problem"},
         "Das ZR80 ließ sich nicht öffnen: p: Permission denied.",
         "die Regel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own bus, ports and session, so a device opened or a finding set in one
        // does not reach the next.
        FakeBus b;
        b.add("p", c.device);
        b.findings = c.platform;
        testing_support::RecordingPorts p;
        Session s{p, p, p, &b};
        s.startUp();
        const ConnectionReport r = s.checkConnection();
        EXPECT_FALSE(r.answered);
        EXPECT_EQ(checks(r), c.checks);
        // The platform's findings come first, so the index of the session's first own finding
        // equals their number: 1 in the first case, 2 in the second.
        const ConnectionFinding& own = r.findings[c.platform.size()];
        EXPECT_EQ(own.text, c.text);
        EXPECT_EQ(own.fix.value_or(""), c.fix);
    }
}

// A usb problem already says that no device is there, so the session leaves out its open finding
// and adds just the answer. Without platform findings the open finding has to carry that message,
// or the report would give no reason.
TEST_F(ConnectionReportTest, NoDeviceLeavesThePlatformToSaySoOnce) {
    bus.findings = {{"usb", Status::problem, "Kein ZR80 am USB gefunden.", "anschließen"}};
    ConnectionReport r = session.checkConnection();
    EXPECT_EQ(checks(r), (std::vector<std::string>{"usb=problem", "answer=problem"}));
    EXPECT_NE(formatConnectionReport(r).find("                    fix: anschließen\n"),
              std::string::npos);

    // A platform that cannot tell (the emulated bus without a device would
    // say so; this one says nothing): the search itself says it found none.
    bus.findings.clear();
    r = session.checkConnection();
    EXPECT_EQ(checks(r), (std::vector<std::string>{"open=problem", "answer=problem"}));
    EXPECT_EQ(r.findings[0].text, "Kein ZR80 unter den HID-Geräten gefunden.");
}

}  // namespace
}  // namespace zr80
