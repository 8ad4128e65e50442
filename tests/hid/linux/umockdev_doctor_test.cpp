// "zr80ctl doctor" on the machine's real HID path, against a ZR80 that
// umockdev puts into /sys and /dev, in each state a technician meets: none
// plugged in, plugged in but not to be opened, held by another program, and
// answering.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "hid/hid_bus.h"
#include "support/lock_holder.h"
#include "support/umockdev_zr80.h"

namespace zr80 {
namespace {

struct Doctor {
    int rc;
    std::string out;
};

Doctor doctor(const std::vector<std::string>& options) {
    std::vector<std::string> args{"doctor"};
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream out, err;
    const int rc = cli::runCli(args, out, err);
    return {rc, out.str()};
}

std::string finding(const char* check, const char* status) {
    return std::string("{\"check\":\"") + check + "\",\"status\":\"" + status + "\"";
}

class UmockdevDoctorTest : public ::testing::Test {
  protected:
    testing_support::UmockdevZr80 zr80;
};

TEST_F(UmockdevDoctorTest, NothingPluggedInIsSaidFirstAndNothingAnswers) {
    zr80.plugForeignDevice();
    const Doctor d = doctor({"--json"});
    EXPECT_EQ(d.rc, 1);
    EXPECT_EQ(d.out.rfind("{\"answered\":false,\"findings\":[\n  " + finding("usb", "problem"), 0),
              0u)
        << d.out;
    EXPECT_NE(d.out.find(finding("answer", "problem")), std::string::npos) << d.out;
    EXPECT_EQ(d.out.find(finding("open", "")), std::string::npos) << d.out;
}

TEST_F(UmockdevDoctorTest, ANodeThatMayNotBeOpenedIsNamedWithItsRemedy) {
    // The refusal is the open's own. The access finding asks the kernel's
    // access(), which judges root by its permitted capabilities, of which
    // the fixture drops only the effective ones: it says root may. A user's
    // verdict from mode, owner and ACL is tested over a machine of folders.
    zr80.refuseAccess(true);
    const std::string node = zr80.plug();
    const Doctor d = doctor({"--json"});
    zr80.refuseAccess(false);
    EXPECT_EQ(d.rc, 1);
    for (const auto& [check, status] : std::vector<std::pair<const char*, const char*>>{
             {"usb", "ok"}, {"node", "ok"}, {"open", "problem"}, {"answer", "problem"}})
        EXPECT_NE(d.out.find(finding(check, status)), std::string::npos)
            << check << " " << status << "\n"
            << d.out;
    EXPECT_NE(d.out.find(finding("open", "problem") +
                         ",\"text\":\"Das ZR80 ließ sich nicht öffnen: Cannot open HID device " +
                         node + ": Permission denied.\",\"fix\":\""),
              std::string::npos)
        << d.out;
}

TEST_F(UmockdevDoctorTest, ADeviceHeldByAnotherProgramNamesItsPid) {
    const std::string node = zr80.plug();
    testing_support::LockHolder other(node);
    ASSERT_TRUE(other.holding());
    const Doctor d = doctor({"--json"});
    EXPECT_EQ(d.rc, 1);
    EXPECT_NE(d.out.find(finding("access", "ok")), std::string::npos) << d.out;
    EXPECT_NE(d.out.find(finding("busy", "problem") + ",\"text\":\"" + deviceBusyText(other.pid())),
              std::string::npos)
        << d.out;
    EXPECT_EQ(zr80.requestCount(), 0u) << "nothing is sent to a device another program holds";
}

TEST_F(UmockdevDoctorTest, AnAnsweringDeviceIsReportedInTextAndJson) {
    const std::string node = zr80.plug();
    const Doctor json = doctor({"--json"});
    EXPECT_EQ(json.rc, 0) << json.out;
    EXPECT_EQ(json.out.rfind("{\"answered\":true,", 0), 0u) << json.out;
    EXPECT_NE(json.out.find("\"text\":\"Geräteknoten " + node + ".\""), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find(finding("answer", "ok") +
                            ",\"text\":\"Das Gerät antwortet: ZR80 ver: 00.30, Geräteart 1"),
              std::string::npos)
        << json.out;

    const Doctor text = doctor({});
    EXPECT_EQ(text.rc, 0);
    EXPECT_NE(text.out.find("ok       open       Das ZR80 " + node + " ließ sich öffnen.\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\nDas ZR80 ist verbunden und antwortet.\n"), std::string::npos);
}

}  // namespace
}  // namespace zr80
