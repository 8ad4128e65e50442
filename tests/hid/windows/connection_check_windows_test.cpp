// What the connection check says on Windows, from what the bus found.
#include "hid/windows/connection_check_windows.h"

#include <gtest/gtest.h>

namespace zr80 {
namespace {

using Status = ConnectionFinding::Status;
using Result = OpenTrial::Result;
namespace check = connection_check;

// Feeds windowsConnectionFindings a made-up device list, an optional listing error and a stub in
// place of the trial open, then checks the findings it returns, so no real device is needed.
// Findings come in the order usb, node, access, and the list ends after usb when listing failed or
// found nothing. The stub records the paths it is called with, which shows whether a trial took
// place and on which device.
const std::string kPath = "\\\\?\\hid#vid_04d8&pid_ee85#7&1a&0&0000#{4d1e55b2-f16f-11cf}";

TEST(WindowsConnectionFindings, FromWhatWasFound) {
    struct Case {
        const char* name;
        std::vector<WindowsZr80> found;
        std::optional<std::string> listError;
        // What the stub answers. In the first two rows it is mere filler, since no device is there
        // to be tried.
        OpenTrial trial;
        std::vector<std::pair<std::string, Status>> expected;  // check and status, in order
        const char* lastText;                                  // part of the last finding
    };
    const WindowsZr80 a{kPath, {0x04D8, 0xEE85, 0x0100}};
    const WindowsZr80 b{"\\\\?\\hid#other", {0x44D8, 0xEE85, 0x0100}};
    // A failed listing gives unknown, because it does not tell whether a ZR80 is plugged in; an
    // empty list without an error is a problem. A device held by this program counts as ok, one
    // held elsewhere as a problem. In the last row the trial's own error text has to reappear in
    // the finding.
    const Case cases[] = {
        {"listing fails",
         {},
         "Cannot list the HID devices: Access denied",
         OpenTrial{Result::fails, ""},
         {{check::kUsb, Status::unknown}},
         "Access denied"},
        {"none",
         {},
         std::nullopt,
         OpenTrial{Result::fails, ""},
         {{check::kUsb, Status::problem}},
         "Kein ZR80"},
        {"opens",
         {a},
         std::nullopt,
         {Result::opens, ""},
         {{check::kUsb, Status::ok}, {check::kNode, Status::ok}, {check::kAccess, Status::ok}},
         "lässt sich zum Lesen und Schreiben öffnen"},
        {"held here",
         {a},
         std::nullopt,
         {Result::heldHere, ""},
         {{check::kUsb, Status::ok}, {check::kNode, Status::ok}, {check::kAccess, Status::ok}},
         "Dieses Programm"},
        {"held elsewhere",
         {a},
         std::nullopt,
         {Result::heldElsewhere, ""},
         {{check::kUsb, Status::ok}, {check::kNode, Status::ok}, {check::kAccess, Status::problem}},
         "Ein anderes Programm"},
        {"fails",
         {a, b},
         std::nullopt,
         {Result::fails, "Zugriff verweigert"},
         {{check::kUsb, Status::ok}, {check::kNode, Status::ok}, {check::kAccess, Status::problem}},
         "Zugriff verweigert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> tried;
        const auto findings =
            windowsConnectionFindings(c.found, c.listError, [&](const std::string& path) {
                tried.push_back(path);
                return c.trial;
            });
        // This has to stop the test on a mismatch, because the loop below indexes both lists with
        // the same i and back() needs at least one finding.
        ASSERT_EQ(findings.size(), c.expected.size());
        for (std::size_t i = 0; i < findings.size(); ++i) {
            EXPECT_EQ(findings[i].check, c.expected[i].first);
            EXPECT_EQ(findings[i].status, c.expected[i].second);
            // A problem comes with its remedy.
            if (findings[i].status != Status::ok) {
                // The condition covers unknown as well, so a failed listing must also carry a fix.
                // Whether an ok finding has one is not checked.
                EXPECT_TRUE(findings[i].fix.has_value());
            }
        }
        EXPECT_NE(findings.back().text.find(c.lastText), std::string::npos) << findings.back().text;
        // Only the first ZR80 is tried, and only when there is one.
        EXPECT_EQ(tried, c.found.empty() ? std::vector<std::string>{}
                                         : std::vector<std::string>{c.found.front().path});
    }
}

TEST(WindowsConnectionFindings, NamesTheDeviceAndTheOthers) {
    const auto findings = windowsConnectionFindings(
        {{kPath, {0x04D8, 0xEE85, 1}}, {"\\\\?\\hid#b", {0x44D8, 0xEE85, 1}}}, std::nullopt,
        [](const std::string&) {
            return OpenTrial{Result::opens, ""};
        });
    // The first two findings are indexed below, so fewer must end the test here.
    ASSERT_GE(findings.size(), 2u);
    // The first device is named by vendor and product as four hex digits each, 0x04D8 becoming
    // 04D8. The count covers only the others: two found, one named, leaves 1.
    EXPECT_EQ(findings[0].text,
              "ZR80 am USB gefunden: 04D8:EE85; 1 weitere(s) ZR80 angeschlossen.");
    EXPECT_EQ(findings[1].text, "Gerätepfad " + kPath + ".");
}

}  // namespace
}  // namespace zr80
