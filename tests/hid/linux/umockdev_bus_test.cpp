// The Linux bus as it is (hidapi on hidraw, udev and its monitor, the device
// lock) against a ZR80 that umockdev puts into /sys and /dev, and the
// connection and transfers on top of it: what the tool does with a real
// device node, short of the kernel's own hidraw driver.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "device/connection.h"
#include "device/protocol.h"
#include "device/transfers.h"
#include "hid/linux/hidapi_bus.h"
#include "model/configuration.h"
#include "support/lock_holder.h"
#include "support/recording_ports.h"
#include "support/sim_requests.h"
#include "support/umockdev_zr80.h"

namespace zr80 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::UmockdevZr80;

bool contains(const std::vector<std::string>& paths, const std::string& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Gives the error of a failed open, or an empty code when it succeeds. The handle is not kept, so
// a successful open leaves the device closed again.
std::error_code openError(HidBus& bus, const std::string& path) {
    try {
        bus.open(path, true, true);
    } catch (const std::system_error& e) {
        return e.code();
    }
    return {};
}

// The events the bus announces within timeoutMs, until `enough` says so.
std::vector<HidEvent> eventsUntil(HidBus& bus, int timeoutMs,
                                  const std::function<bool(const std::vector<HidEvent>&)>& enough) {
    std::vector<HidEvent> seen;
    // A steady clock, so that setting the system time neither shortens nor stretches the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!enough(seen) && Clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The deadline can pass between the loop's test and this line, so the rest is held at zero
        // to keep a negative time-out from being passed on. The result is ignored because
        // takeEvents() is asked in either case.
        bus.waitForEvents(static_cast<int>(std::max<long>(left.count(), 0)));
        for (auto& e : bus.takeEvents())
            seen.push_back(std::move(e));
    }
    // After a time-out this is simply what came until then; the caller has to check for the event
    // it wanted.
    return seen;
}

bool hasEvent(const std::vector<HidEvent>& events, HidEvent::Kind kind, const std::string& path) {
    return std::find(events.begin(), events.end(), HidEvent{kind, path}) != events.end();
}

// The bus comes after the testbed: its udev monitor must listen to it.
class UmockdevBusTest : public ::testing::Test {
  protected:
    // Members are destroyed in reverse order, so the bus goes before the testbed it listens to.
    UmockdevZr80 zr80;
    HidapiBus bus;
};

// ------------------------------------------------------------------ the bus --

TEST_F(UmockdevBusTest, EnumerationListsTheZr80AndAForeignDeviceKnownUnopened) {
    const std::string mouse = zr80.plugForeignDevice();
    const std::string path = zr80.plug();
    const auto paths = bus.enumerateDevicePaths();
    EXPECT_TRUE(contains(paths, path)) << path;
    EXPECT_TRUE(contains(paths, mouse)) << mouse;

    // Vendor, product and version must be known without an open, so a foreign device can be passed
    // over without touching it.
    const auto known = bus.attributesWithoutOpening(path);
    ASSERT_TRUE(known.has_value());
    EXPECT_EQ(known->vendorId, protocol::kVendorIdA);
    EXPECT_EQ(known->productId, protocol::kProductId);
    // 0x001E is 30 in the low byte and 0 in the high byte, hence 0.30.
    EXPECT_EQ(known->versionNumber, 0x001E) << "bcdDevice of firmware 0.30";
    const auto other = bus.attributesWithoutOpening(mouse);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->vendorId, 0x1234);
    EXPECT_EQ(other->productId, 0x5678);
}

// The ZR80's lengths are also those assumed without a descriptor; the
// mouse's show that the descriptor in sysfs is the one read.
TEST_F(UmockdevBusTest, ReportLengthsComeFromTheDescriptorInSysfs) {
    struct Case {
        std::string path;
        HidCaps caps;
    };
    // Both devices are plugged in while the array is built, so both nodes exist before the first
    // one is opened.
    const Case cases[] = {
        {zr80.plug(), {protocol::kReportSize, protocol::kReportSize, 0, 0x0001, 0xFF00}},
        {zr80.plugForeignDevice(), {4, 0, 0, 0x0002, 0x0001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The handle is a temporary and closes at the end of this statement; the lengths are
        // copied out first.
        const HidCaps caps = bus.open(c.path, true, true)->caps();
        EXPECT_EQ(caps.inputReportLength, c.caps.inputReportLength);
        EXPECT_EQ(caps.outputReportLength, c.caps.outputReportLength);
        EXPECT_EQ(caps.featureReportLength, c.caps.featureReportLength);
        EXPECT_EQ(caps.usage, c.caps.usage);
        EXPECT_EQ(caps.usagePage, c.caps.usagePage);
    }
}

TEST_F(UmockdevBusTest, ReportsGoOutAndComeBackWithReportIdZero) {
    auto handle = bus.open(zr80.plug(), true, true);
    const HidAttributes attributes = handle->attributes();
    EXPECT_EQ(attributes.vendorId, protocol::kVendorIdA);
    EXPECT_EQ(attributes.productId, protocol::kProductId);

    std::array<std::uint8_t, protocol::kReportSize> in{};
    // Taken right before the read, so that the time measured is the read's own. The limit is 60
    // ms, and 50 ms are demanded below to leave room for rounding.
    const auto before = Clock::now();
    EXPECT_EQ(handle->read(in.data(), in.size(), 60), 0u) << "nothing waits: a time-out";
    EXPECT_GE(Clock::now() - before, 50ms) << "poll() waited for the time limit";

    // The report is written as a whole, with the ID byte in front. The simulated device takes it
    // as a request and puts one answer in the queue.
    const sim::Report request = sim::testing::makeRequest({});
    ASSERT_EQ(handle->write(request.data(), request.size(), protocol::kTimeoutMs),
              protocol::kReportSize);
    const auto sent = zr80.lastOutputReport();
    EXPECT_EQ(sent, std::vector<std::uint8_t>(request.begin(), request.end()))
        << "65 bytes, report ID 0 first";

    // Filled with a value other than zero, so that the 0 expected at in[0] must have been put
    // there by the read and not be left from the initialisation.
    in.fill(0xAA);
    ASSERT_EQ(handle->read(in.data(), in.size(), protocol::kTimeoutMs), protocol::kReportSize);
    EXPECT_EQ(in[0], 0) << "the layer puts report ID 0 in front";
    sim::Report answer{};
    std::copy(in.begin(), in.end(), answer.begin());
    // The first word of the message holds its checksum. An answer that was cut or shifted by a
    // byte would not match its own sum.
    EXPECT_EQ(sim::testing::msg16(answer, 0), sim::testing::sumOfMessage(answer))
        << "the device's answer arrives whole";
    // With a time limit of zero the read returns at once, and 0 bytes means that the queue is
    // empty.
    EXPECT_EQ(handle->read(in.data(), in.size(), 0), 0u) << "one answer, one report";
}

TEST_F(UmockdevBusTest, ReportsTheNodeRefusesFailWithTheSystemsError) {
    auto handle = bus.open(zr80.plug(), true, true);
    sim::Report report = sim::testing::makeRequest({});
    report[0] = 1;  // a numbered report the device does not have
    try {
        // The write has to throw. ADD_FAILURE does not leave the test, so the request count below
        // is checked even if the report was accepted.
        handle->write(report.data(), report.size(), protocol::kTimeoutMs);
        ADD_FAILURE() << "a report with ID 1 was taken";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::invalid_argument) << e.what();
    }
    // The refusal comes before the device: the simulation has counted no request.
    EXPECT_EQ(zr80.requestCount(), 0u);
}

// What a program other than hidapi asks of a hidraw node, answered as the
// kernel answers it.
TEST_F(UmockdevBusTest, TheNodeAnswersTheHidrawIoctls) {
    const std::string path = zr80.plug();
    // Opened directly, without the bus, so the answers are those of the node itself and not of
    // hidapi.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    int size = 0;
    EXPECT_EQ(::ioctl(fd, HIDIOCGRDESCSIZE, &size), 0);
    EXPECT_EQ(size, 29);
    hidraw_report_descriptor descriptor{};
    // The size is an input here and tells how many bytes of the descriptor are wanted.
    descriptor.size = 7;
    EXPECT_EQ(::ioctl(fd, HIDIOCGRDESC, &descriptor), 0);
    // Eight bytes are compared although seven were asked for. The eighth is still 0 from the
    // initialisation, which shows that nothing was copied beyond the requested size.
    EXPECT_EQ(std::vector<std::uint8_t>(descriptor.value, descriptor.value + 8),
              (std::vector<std::uint8_t>{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x00}))
        << "as much as asked for";
    hidraw_devinfo info{};
    EXPECT_EQ(::ioctl(fd, HIDIOCGRAWINFO, &info), 0);
    EXPECT_EQ(info.bustype, 3u);  // USB
    // The kernel declares vendor and product as signed 16-bit numbers. Without the cast a product
    // ID such as 0xEE85 would be compared as -4475.
    EXPECT_EQ(static_cast<std::uint16_t>(info.vendor), protocol::kVendorIdA);
    EXPECT_EQ(static_cast<std::uint16_t>(info.product), protocol::kProductId);
    char name[64] = {};
    EXPECT_EQ(::ioctl(fd, HIDIOCGRAWNAME(sizeof name), name), -1);
    EXPECT_EQ(errno, EINVAL) << "other requests are refused";
    ::close(fd);
}

TEST_F(UmockdevBusTest, TheMonitorAnnouncesArrivalAndRemovalWithTheNodePath) {
    // Discards what is already waiting, so that the events below belong to this plug and unplug.
    bus.takeEvents();
    const std::string path = zr80.plug();
    auto events = eventsUntil(
        bus, 2000, [&](const auto& seen) { return hasEvent(seen, HidEvent::Kind::arrival, path); });
    EXPECT_TRUE(hasEvent(events, HidEvent::Kind::arrival, path));

    // Opened before the device goes, so that the end of the test has a handle whose node no longer
    // exists.
    auto handle = bus.open(path, true, true);
    zr80.unplug();
    events = eventsUntil(
        bus, 2000, [&](const auto& seen) { return hasEvent(seen, HidEvent::Kind::removal, path); });
    EXPECT_TRUE(hasEvent(events, HidEvent::Kind::removal, path));
    struct stat status {};
    EXPECT_NE(::stat(path.c_str(), &status), 0) << "the node is gone";
    EXPECT_EQ(openError(bus, path), std::errc::no_such_file_or_directory);

    std::array<std::uint8_t, protocol::kReportSize> report{};
    // A vanished device has to throw on write and read alike. A read that returned 0 could not be
    // told from a time-out.
    EXPECT_THROW(handle->write(report.data(), report.size(), protocol::kTimeoutMs),
                 std::system_error);
    EXPECT_THROW(handle->read(report.data(), report.size(), protocol::kTimeoutMs),
                 std::system_error);
}

// --------------------------------------------------------- exclusive use --

TEST_F(UmockdevBusTest, AnOpenHandleKeepsAnotherProgramOffTheNode) {
    const std::string path = zr80.plug();
    {
        // Holds the lock for this block only. Once it is left, the same path must open normally.
        testing_support::LockHolder other(path);
        ASSERT_TRUE(other.holding());
        try {
            bus.open(path, true, true);
            ADD_FAILURE() << "opened a node another program holds";
        } catch (const HidDeviceBusy& e) {
            // The exception carries the holder's process id, and its text is the one
            // deviceBusyText() builds from that id.
            EXPECT_EQ(e.holderPid(), other.pid());
            EXPECT_EQ(std::string(e.what()), deviceBusyText(other.pid()));
        }
    }
    auto handle = bus.open(path, true, true);
    // Now the other way round: while our handle is open, another process finds the node busy and
    // sees our process id as the holder.
    const testing_support::LockProbe seen = testing_support::probeFromAnotherProcess(path);
    EXPECT_EQ(seen.outcome, testing_support::LockProbe::Outcome::busy);
    EXPECT_EQ(seen.holderPid, ::getpid());
    // Closing the handle gives up the lock, without the bus itself having to go.
    handle.reset();
    EXPECT_EQ(testing_support::probeFromAnotherProcess(path).outcome,
              testing_support::LockProbe::Outcome::acquired)
        << "closed, the node is free again";
}

// -------------------------------------------------- connection and transfers --

std::vector<std::uint16_t> firmwareWords(std::uint32_t bottom, std::uint32_t top) {
    // The index is the flash address itself, so the vector covers the whole flash and the words
    // outside bottom to top stay 0.
    std::vector<std::uint16_t> words(protocol::kFlashSize, 0);
    // The top address is included. Words at odd addresses get a low byte only, as the upper byte
    // is not kept there: 0x0400 gives 1024 * 5 + 1 = 0x1401, while 0x0401 gives 1025 * 7 = 0x1C07,
    // cut to 0x07.
    for (std::uint32_t a = bottom; a <= top; ++a)
        words[a] = static_cast<std::uint16_t>(a % 2 ? (a * 7) & 0xFF : a * 5 + 1);
    return words;
}

// Adds the connection and the transfers to the real bus, with a log and dialogs that record and a
// clock that stands still. The tests change the simulated device, let settle() hand the bus's
// events to the connection, and then compare what the connection reports with what the device
// holds.
class UmockdevDeviceTest : public UmockdevBusTest {
  protected:
    UmockdevDeviceTest() {
        cfg.newSystemDefaults();
        cfg.buildSystemTree();
        clock.set({3, 4, 2024}, {10, 0, 0});
    }
    // Takes the bus's events as the window's loop would, until the device has
    // settled and nothing more comes.
    void settle() {
        EXPECT_TRUE(zr80.waitUntilSettled(5000));
        const auto giveUp = Clock::now() + 5s;
        // Events are handled once before the first wait, so those already queued are not missed.
        // The loop ends when 100 ms pass without a new one, or after five seconds if they never
        // stop.
        do {
            try {
                // A node can vanish while its event is being handled. An exception from that is
                // dropped, so that the loop can go on to the events that follow.
                connection.processHidEvents();
            } catch (const std::exception&) {
            }
        } while (bus.waitForEvents(100) && Clock::now() < giveUp);
    }

    Configuration cfg;
    testing_support::RecordingLog log;
    testing_support::RecordingDialogs dialogs;
    testing_support::FixedClock clock;
    // Connection and transfers are built from references to the members above them, so they have
    // to stay last and in this order. The bus comes from the base class and exists by then.
    device::Connection connection{bus, log};
    device::Transfers transfers{connection, cfg, log, dialogs, clock};
};

TEST_F(UmockdevDeviceTest, TheSearchOpensTheZr80AndPassesTheForeignDevice) {
    zr80.plugForeignDevice();
    const std::string path = zr80.plug();
    ASSERT_TRUE(connection.USBenumerate()) << log.all();
    EXPECT_EQ(connection.usbDevicePath(), path);
    EXPECT_TRUE(connection.deviceAnswered());
    EXPECT_EQ(connection.panels().usbCaption, "connected:  ZR80 ver: 00.30");
    // Passing over the foreign device is no error and must leave no message.
    EXPECT_TRUE(log.lines.empty()) << log.all();
}

TEST_F(UmockdevDeviceTest, AConfigurationWriteIsVerifiedAndTheDeviceComesBack) {
    const std::string first = zr80.plug();
    ASSERT_TRUE(connection.USBenumerate());
    cfg.ix_usb = 1;
    // A mark that the defaults are not relied on to contain. It sits at an even offset, where all
    // 16 bits are kept, and is looked for below at the flash address 0x12800 + 2000.
    cfg.cfgImage[static_cast<std::size_t>(deviceBase(1) + 2000)] = 0x1234;
    ASSERT_EQ(transfers.writeConfiguration(), device::TransferResult::success) << log.all();
    EXPECT_TRUE(log.has("Gerät wurde mit den Daten für \"Slave1\" beschrieben", true));

    // The switch back to the application restarts the device: a new node.
    settle();
    // One node from plugging in and one from the restart. The connection must have moved to the
    // second, as the first path is no longer the device's.
    ASSERT_EQ(zr80.nodePaths().size(), 2u);
    EXPECT_NE(zr80.nodePath(), first);
    EXPECT_EQ(connection.usbDevicePath(), zr80.nodePath());
    EXPECT_TRUE(connection.deviceAnswered());
    EXPECT_EQ(zr80.device().flashWord(0x12800 + 2000), 0x1234);
    for (std::uint32_t j = 0; j < 2048; ++j) {
        // At odd addresses the flash holds the low byte only, so the upper byte of the image is
        // masked away before comparing: 0xABCD would be expected as 0x00CD.
        const auto want = static_cast<std::uint16_t>(cfg.cfgImage[j] & (j % 2 ? 0xFF : 0xFFFF));
        ASSERT_EQ(zr80.device().flashWord(0x12800 + j), want) << j;
    }
}

TEST_F(UmockdevDeviceTest, AFirmwareUpdateRunsThroughTheBootLoadersNodeAndBack) {
    zr80.plug();
    ASSERT_TRUE(connection.USBenumerate());
    device::FirmwareToWrite f;
    // Both ends are included, so 0x0400 to 0x07FF are 1024 words.
    f.imageBottom = 0x0400;
    f.imageTop = 0x07FF;
    f.words = firmwareWords(f.imageBottom, f.imageTop);
    f.hhxDeviceCode = protocol::kKindBase;

    // The five seconds are the time limit handed to the update, which spans two restarts: into the
    // boot loader and back to the application.
    EXPECT_EQ(device::runFirmwareUpdate(transfers, connection, f, 5s),
              device::TransferResult::success)
        << log.all();
    EXPECT_TRUE(log.has(device::kMsgFirmwareDone, true));
    EXPECT_TRUE(log.has("Das Gerät arbeitet wieder mit seiner Anwendung: ZR80 ver: ", true));
    settle();
    const auto paths = zr80.nodePaths();
    ASSERT_EQ(paths.size(), 3u) << "application, boot loader, application";
    // The last node is the one of the restarted application; staying on the boot loader's path
    // would leave the connection on a dead node.
    EXPECT_EQ(connection.usbDevicePath(), paths.back());
    EXPECT_EQ(zr80.device().settings().mode, sim::RunMode::application);
    EXPECT_EQ(connection.usbBootFlag(), protocol::kRunModeApplication);
    // Compares the flash with the words handed over, the top address included. ASSERT stops at the
    // first difference instead of reporting up to 1024 of them.
    for (std::uint32_t a = f.imageBottom; a <= f.imageTop; ++a)
        ASSERT_EQ(zr80.device().flashWord(a), f.words[a]) << a;
}

TEST_F(UmockdevDeviceTest, TheConnectionFollowsTheDeviceIntoItsBootLoadersNodeAndBack) {
    const std::string application = zr80.plug();
    ASSERT_TRUE(connection.USBenumerate());
    // The device restarts by itself here, without a transfer that asked for it. The connection can
    // learn of it only from the removal and arrival events that settle() passes on.
    zr80.restart(sim::RunMode::bootloader);
    settle();
    const std::string bootloader = zr80.nodePath();
    EXPECT_NE(bootloader, application);
    EXPECT_EQ(connection.usbDevicePath(), bootloader);
    EXPECT_TRUE(connection.deviceAnswered());
    EXPECT_EQ(connection.usbBootFlag(), protocol::kRunModeBootloader);
    // Caption and version are those of the boot loader, so the connection has asked the device
    // again after reopening it and does not show the old answer.
    EXPECT_EQ(connection.panels().usbCaption, "connected:  ZR80 bootloader ver: 01.05");

    zr80.restart(sim::RunMode::application);
    settle();
    EXPECT_EQ(zr80.nodePaths().size(), 3u);
    EXPECT_EQ(connection.usbDevicePath(), zr80.nodePath());
    EXPECT_EQ(connection.panels().usbCaption, "connected:  ZR80 ver: 00.30");
}

TEST_F(UmockdevDeviceTest, UnpluggedMidWriteTheWriteStopsAndPluggingInReconnects) {
    zr80.plug();
    ASSERT_TRUE(connection.USBenumerate());
    cfg.ix_usb = 1;
    // Set before the write starts; the device then disappears in the middle of it, between two
    // requests that belong together.
    zr80.unplugAtRequest(39);  // the 38th row written
    // A lost device ends the write as stopped. The log must name the flash address reached and
    // must not contain the success message.
    EXPECT_EQ(transfers.writeConfiguration(), device::TransferResult::stopped);
    EXPECT_TRUE(
        log.has("!!! Abbruch \"Geraet beschreiben\": keine gültige Antwort vom Gerät "
                "beim Schreiben, Flash-Adresse 0x12C80 !!! Die Daten im Gerät sind unvollständig. "
                "Bitte USB-Verbindung prüfen und den Vorgang wiederholen.",
                true))
        << log.all();
    EXPECT_FALSE(log.has("Gerät wurde mit den Daten"));
    // The transfer has to be marked as finished after the abort too, or the object would still
    // count as busy.
    EXPECT_FALSE(transfers.running());
    settle();
    // The write has ended, but it is the removal event handled in settle() that closes the
    // connection and changes the caption.
    EXPECT_FALSE(connection.usbOpen());
    EXPECT_EQ(connection.panels().usbCaption, " no device connected");

    // USBenumerate() is not called again: the arrival event alone has to bring the connection
    // back, on the new path.
    const std::string again = zr80.plug();
    settle();
    EXPECT_TRUE(connection.usbOpen());
    EXPECT_EQ(connection.usbDevicePath(), again);
    EXPECT_TRUE(connection.deviceAnswered());
}

TEST_F(UmockdevDeviceTest, ANodeThatMayNotBeOpenedNamesTheUdevRuleOnce) {
    // Set before plugging in, so the node is refused from its first moment on.
    zr80.refuseAccess(true);
    const std::string path = zr80.plug();
    // The bus reports the system's own error, and the connection turns it into the advice about
    // the udev rule.
    EXPECT_EQ(openError(bus, path), std::errc::permission_denied);
    EXPECT_FALSE(connection.USBenumerate());
    const std::string line = "!!! Ein ZR80 ist angeschlossen (" + path +
                             "), darf aber nicht geöffnet werden (Cannot open HID device " + path +
                             ": Permission denied). Bitte die udev-Regel "
                             "packaging/70-zr80.rules nach /etc/udev/rules.d/ kopieren, "
                             "\"udevadm control --reload\" ausführen und das Gerät neu einstecken.";
    // The whole log is compared, so a second message next to this one would fail the test as well.
    EXPECT_EQ(log.texts(), std::vector<std::string>{line});
    EXPECT_FALSE(connection.usbOpen());
    // Its arrival again, under the same refusal: said once only.
    connection.deviceArrived(path);
    EXPECT_EQ(log.lines.size(), 1u);

    // With access granted, the same node opens on the next search without being plugged in again.
    zr80.refuseAccess(false);
    EXPECT_TRUE(connection.USBenumerate());
    EXPECT_EQ(connection.usbDevicePath(), path);
}

TEST_F(UmockdevDeviceTest, ADeviceHeldByAnotherProgramIsNamedAndNothingIsSent) {
    const std::string path = zr80.plug();
    // The lock is taken before the search, so the connection meets a node that is already held.
    testing_support::LockHolder other(path);
    ASSERT_TRUE(other.holding());
    EXPECT_FALSE(connection.USBenumerate());
    EXPECT_TRUE(log.has("!!! " + deviceBusyText(other.pid()) + " !!!", true)) << log.all();
    EXPECT_EQ(connection.busyMessage(), deviceBusyText(other.pid()));
    // A busy device must not be disturbed: not even the request that asks for its version may have
    // reached it.
    EXPECT_EQ(zr80.requestCount(), 0u);

    // Once the other program lets go, a new search succeeds and has to clear the busy message,
    // which would otherwise keep naming a holder that is gone.
    other.release();
    EXPECT_TRUE(connection.USBenumerate());
    EXPECT_TRUE(connection.busyMessage().empty());
}

}  // namespace
}  // namespace zr80
