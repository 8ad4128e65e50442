// The Windows bus as far as it goes without a HID device (wine has none):
// listing, failing opens, events, and THidDevice's checks over the bus's
// handle, with a pipe in place of the interface.
#include "hid/windows/win_hid_bus.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hid/thid_device.h"
#include "hid/windows/overlapped_io.h"
#include "hid/windows/win_hid_handle.h"
#include "hid/windows/win_text.h"
#include "win_fixtures.h"

namespace zr80 {
namespace {

using testing_support::openAsAnotherProgram;
using testing_support::Pipe;
using testing_support::TempFile;
using Clock = std::chrono::steady_clock;

// A listed path must already be its own normalised form, so that it can be compared character by
// character with another normalised path. On a machine that lists nothing the loop checks nothing,
// and only the findings below are tested.
TEST(WinHidBus, ListsPathsInOneSpelling) {
    WinHidBus bus;
    const std::vector<std::string> paths = bus.enumerateDevicePaths();
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(path.rfind("\\\\?\\", 0), 0u);
        EXPECT_EQ(win::toUtf8(win::normalisedPath(win::toWide(path))), path);
    }
    // Whatever the machine has, the check says something of the USB first.
    const auto findings = bus.platformFindings();
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings.front().check, connection_check::kUsb);
}

// On the interfaces the machine has (wine: its own mouse and keyboard):
// identity without opening, the same once open, a read nothing answers times
// out. (Wine's HID class lets every opener in whatever the share mode; the
// share mode is shown on a file, in device_file_test.cpp.)
TEST(WinHidBus, InterfacesOfTheMachine) {
    WinHidBus bus;
    // Counts the interfaces that got past open, so that the test ends as skipped, not passed, when
    // none did.
    int opened = 0;
    for (const std::string& path : bus.enumerateDevicePaths()) {
        SCOPED_TRACE(path);
        const auto known = bus.attributesWithoutOpening(path);
        ASSERT_TRUE(known) << "every HID interface tells its identity without opening";
        std::unique_ptr<HidHandle> handle;
        try {
            handle = bus.open(path, true, true);
        } catch (const std::system_error&) {
            continue;  // held by the system (keyboards, mice on Windows)
        }
        ++opened;
        const HidAttributes a = handle->attributes();
        EXPECT_EQ(a.vendorId, known->vendorId);
        EXPECT_EQ(a.productId, known->productId);
        const HidCaps caps = handle->caps();
        EXPECT_NE(caps.usagePage, 0);
        // One UTF-16 unit becomes at most three bytes of UTF-8, and a surrogate pair four bytes
        // for two units, so 126 units give at most 378 bytes.
        EXPECT_LE(handle->productString().size(), 126u * 3);

        EXPECT_TRUE(win::DeviceFile::heldHere(win::toWide(path)));
        // The second handle is a temporary and closes at the end of this statement. From here on
        // only the first one keeps the path held, and it must still be able to read.
        EXPECT_NO_THROW(bus.open(path, true, true)) << "a second handle of this program";

        if (caps.inputReportLength > 0) {
            std::vector<std::uint8_t> buf(caps.inputReportLength);
            const auto start = Clock::now();
            const std::size_t got = handle->read(buf.data(), buf.size(), 100);
            // Nobody moves wine's mouse; a real one may send a report.
            if (got == 0) {
                // Ten milliseconds below the limit leave room for timer granularity.
                EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(90));
            } else {
                EXPECT_EQ(got, caps.inputReportLength);
            }
        }
        // Closed by hand, since the handle would otherwise live to the end of the loop body and
        // still hold the path at the next check.
        handle.reset();
        EXPECT_FALSE(win::DeviceFile::heldHere(win::toWide(path))) << "released when closed";
    }
    if (opened == 0) GTEST_SKIP() << "no HID interface of this machine could be opened";
}

TEST(WinHidBus, OpenOfAPathThatIsNotThereFailsWithTheSystemsText) {
    WinHidBus bus;
    const std::string path =
        "\\\\?\\hid#vid_04d8&pid_ee85#0&0&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    EXPECT_FALSE(bus.attributesWithoutOpening(path));
    // The busy handler comes first, because a handler for std::system_error in front of it would
    // also take any type derived from that.
    try {
        bus.open(path, true, true);
        FAIL() << "opened a path that is not there";
    } catch (const HidDeviceBusy&) {
        FAIL() << "a missing path is not a busy device";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory) << e.code().value();
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open HID device " + path + ": " + e.code().message());
    }
}

// The file exists and can be opened as a file, so this goes past the missing-path failure: the bus
// has to refuse it and also let go of whatever it opened on the way.
TEST(WinHidBus, AFileThatIsNoHidInterfaceIsNotKeptOpen) {
    TempFile file;
    WinHidBus bus;
    EXPECT_FALSE(bus.attributesWithoutOpening(file.utf8()));
    EXPECT_THROW(bus.open(file.utf8(), true, true), std::system_error);
    // Nothing of this program holds it any more.
    EXPECT_EQ(openAsAnotherProgram(file.wide(), GENERIC_READ | GENERIC_WRITE, 0), 0u);

    THidDevice device(bus);
    EXPECT_THROW(device.Open(file.utf8(), true, true), std::system_error);
    EXPECT_FALSE(device.Active());
    EXPECT_EQ(device.DevicePath(), "");
}

TEST(WinHidBus, EventsOrTheReasonThereAreNone) {
    WinHidBus bus;
    EXPECT_EQ(bus.reportsEvents(), bus.notificationError().empty()) << bus.notificationError();
    EXPECT_TRUE(bus.takeEvents().empty());

    // Waits its time when nothing comes; ends at once when interrupted.
    auto start = Clock::now();
    EXPECT_FALSE(bus.waitForEvents(100));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(90));

    // An interrupted wait returns false just as one that runs out does, so only the clock tells
    // them apart: it has to end within 5 seconds, well short of its limit of 10. The pause in the
    // thread gives the wait time to begin.
    start = Clock::now();
    std::thread other([&bus] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bus.interruptEventWait();
    });
    EXPECT_FALSE(bus.waitForEvents(10000));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    // The checks above are EXPECTs, which do not leave the test, so the join is reached;
    // destroying a joinable std::thread would end the program.
    other.join();
}

// A bus whose one interface is the client end of a pipe, with the handle
// WinHidBus makes; the test plays the device at the server end.
class PipeBus final : public HidBus {
  public:
    // Keeps a reference to the pipe, so the pipe must outlive the bus; the tests declare it first.
    PipeBus(Pipe& pipe, win::HidInterfaceFacts facts) : pipe_(pipe), facts_(std::move(facts)) {}
    std::vector<std::string> enumerateDevicePaths() override { return {facts_.path}; }
    std::optional<HidAttributes> attributesWithoutOpening(const std::string&) override {
        return facts_.attributes;
    }
    std::unique_ptr<HidHandle> open(const std::string& path, bool read, bool write) override {
        // The path goes only into the error text; what is opened is the pipe. It has a single
        // instance, so a second open while the first client is connected fails, and the tests open
        // once per Pipe.
        auto file = win::DeviceFile::open(pipe_.name(), read, write, "Cannot open " + path);
        win::HidInterfaceFacts facts = facts_;
        facts.read = read;
        facts.write = write;
        return win::makeHidHandle(std::move(file), facts);
    }
    std::vector<HidEvent> takeEvents() override { return {}; }
    std::vector<ConnectionFinding> platformFindings() override { return {}; }

  private:
    Pipe& pipe_;
    win::HidInterfaceFacts facts_;
};

win::HidInterfaceFacts zr80Facts() {
    win::HidInterfaceFacts facts;
    facts.path = "pipe";
    facts.attributes = HidAttributes{0x04D8, 0xEE85, 0x0100};
    facts.caps = HidCaps{65, 65, 0, 1, 0xFF00};
    facts.product = "ZR80";
    return facts;
}

// Turns an exception into its text so that a table can state the outcome. A system error gets a
// prefix, so it cannot pass for one of the device's own messages; an empty result means nothing
// was thrown.
std::string failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const EHidError& e) {
        return e.what();
    } catch (const std::system_error& e) {
        return std::string("system: ") + e.what();
    }
    return "";
}

TEST(WinHidHandle, MovesWholeReportsReportIdFirst) {
    Pipe pipe;
    PipeBus bus(pipe, zr80Facts());
    THidDevice device(bus);
    device.Open("pipe", true, true);
    EXPECT_EQ(device.VendorId(), 0x04D8);
    EXPECT_EQ(device.ProductId(), 0xEE85);
    EXPECT_EQ(device.ProductString(), "ZR80");
    EXPECT_EQ(device.InputReportLength(), 65);

    std::vector<std::uint8_t> report(65);
    for (std::size_t i = 0; i < report.size(); ++i)
        report[i] = static_cast<std::uint8_t>(i);
    device.WriteReport(report.data(), report.size(), 100);
    win::OverlappedIo deviceSide;
    // Larger than a report, so that surplus bytes would show in the count; 65 from a message pipe
    // means one whole report.
    std::vector<std::uint8_t> got(128);
    ASSERT_EQ(deviceSide.read(pipe.server(), got.data(), got.size(), 1000, "device"), 65u);
    got.resize(65);
    EXPECT_EQ(got, report);

    std::vector<std::uint8_t> answer(65, 0x5A);
    answer[0] = 0;
    ASSERT_EQ(deviceSide.write(pipe.server(), answer.data(), answer.size(), 1000, "device"), 65u);
    std::vector<std::uint8_t> in(65);
    device.ReadReport(in.data(), in.size(), 100);
    EXPECT_EQ(in, answer);
}

TEST(WinHidHandle, TheDevicesChecksAndTheirTexts) {
    struct Case {
        const char* name;
        std::optional<HidCaps> caps;
        bool attributes;
        std::size_t size;
        const char* open;  // the text of Open's failure, empty when it opens
        const char* read;
        const char* write;
    };
    // In the first case the write succeeds although nobody reads the server end, since 65 bytes
    // fit in the pipe's buffer, while the read runs into its limit. A buffer of 64 is one byte
    // short of the report. Without capabilities Open itself fails, so the later calls find an
    // inactive device.
    const Case cases[] = {
        {"no answer", HidCaps{65, 65, 0, 0, 0}, true, 65, "", kHidReadTimeout, ""},
        {"buffer too small", HidCaps{65, 65, 0, 0, 0}, true, 64, "", kHidReadSize, kHidWriteSize},
        {"no reports", HidCaps{0, 0, 0, 0, 0}, true, 65, "", kHidReadNotSupported,
         kHidWriteNotSupported},
        {"no capabilities", std::nullopt, true, 65, kHidNoCaps, kHidInactive, kHidInactive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe pipe;
        win::HidInterfaceFacts facts = zr80Facts();
        facts.caps = c.caps;
        PipeBus bus(pipe, facts);
        THidDevice device(bus);
        EXPECT_EQ(failure([&] { device.Open("pipe", true, true); }), c.open);
        EXPECT_EQ(device.Active(), std::string(c.open).empty());
        std::vector<std::uint8_t> buf(c.size);
        const auto start = Clock::now();
        EXPECT_EQ(failure([&] { device.ReadReport(buf.data(), buf.size(), 100); }), c.read);
        if (std::string(c.read) == kHidReadTimeout) {
            EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(90));
        }
        EXPECT_EQ(failure([&] { device.WriteReport(buf.data(), buf.size(), 100); }), c.write);
    }

    Pipe pipe;
    win::HidInterfaceFacts facts = zr80Facts();
    facts.attributes.reset();
    PipeBus bus(pipe, facts);
    THidDevice device(bus);
    // Before Open the inactive state is what gets reported, even though the attributes are missing
    // as well. Missing attributes do not stop Open; they show only when asked for.
    EXPECT_EQ(failure([&] { device.GetAttributes(); }), kHidInactive);
    EXPECT_EQ(failure([&] { device.ProductString(); }), kHidInactive);
    device.Open("pipe", true, true);
    EXPECT_EQ(failure([&] { device.GetAttributes(); }), kHidNoAttributes);
}

TEST(WinHidHandle, RefusesTheDirectionItWasNotOpenedFor) {
    Pipe pipe;
    PipeBus bus(pipe, zr80Facts());
    const auto reader = bus.open("pipe", true, false);
    std::uint8_t buf[65] = {};
    try {
        reader->write(buf, sizeof buf, 100);
        FAIL() << "wrote through a handle opened for reading";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), win::windowsError(ERROR_ACCESS_DENIED));
        EXPECT_NE(std::string(e.what()).find("not open for writing"), std::string::npos);
    }
    // Nothing arrived at the device.
    win::OverlappedIo deviceSide;
    // A limit of 0 takes only what is already waiting, so a report that had slipped through would
    // be read here and counted.
    EXPECT_EQ(deviceSide.read(pipe.server(), buf, sizeof buf, 0, "device"), 0u);
}

}  // namespace
}  // namespace zr80
