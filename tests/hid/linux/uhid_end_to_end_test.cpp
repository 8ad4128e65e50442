// The whole bus against a virtual ZR80 made through uhid: the kernel sees a
// HID interface with the tool's USB identity, and the test plays the
// device's side. Needs /dev/uhid and the right to use it (root); skipped
// where either is missing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "device/protocol.h"
#include "hid/linux/hidapi_bus.h"
#include "support/lock_holder.h"

namespace zr80 {
namespace {

// Vendor-defined, 64 bytes in and 64 out, no report IDs.
constexpr std::uint8_t kDescriptor[] = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x19, 0x01, 0x29, 0x40, 0x15, 0x00, 0x26, 0xFF,
    0x00, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x19, 0x01, 0x29, 0x40, 0x91, 0x02, 0xC0,
};
constexpr char kName[] = "ZR80 virtual test device";
constexpr std::uint16_t kVirtualVendorId = protocol::kVendorIdB;

using Clock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative time-out as a wait without end. The cast drops
// fractions, so 0.9 ms left already counts as 0.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

class VirtualZr80 {
  public:
    VirtualZr80() {
        fd_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
        // Without access the object still exists, with created() false and the reason in why(), so
        // that the test can skip instead of failing.
        if (fd_ < 0) {
            why_ = std::string("/dev/uhid cannot be used: ") + std::strerror(errno);
            return;
        }
        uhid_event event{};
        event.type = UHID_CREATE2;
        // sizeof counts the terminating zero, so the name arrives complete. The event starts
        // zeroed, which leaves its other text fields empty.
        std::memcpy(event.u.create2.name, kName, sizeof kName);
        std::memcpy(event.u.create2.rd_data, kDescriptor, sizeof kDescriptor);
        event.u.create2.rd_size = static_cast<__u16>(sizeof kDescriptor);
        event.u.create2.bus = BUS_USB;
        event.u.create2.vendor = kVirtualVendorId;
        event.u.create2.product = protocol::kProductId;
        event.u.create2.version = 0x0124;
        // The reason is stored before close(), which may change errno. Setting fd_ to -1 then
        // makes created() false and turns the destructor's unplug() into a no-op.
        if (!send(event)) {
            why_ = std::string("uhid refuses to create a device: ") + std::strerror(errno);
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~VirtualZr80() { unplug(); }
    VirtualZr80(const VirtualZr80&) = delete;
    VirtualZr80& operator=(const VirtualZr80&) = delete;

    bool created() const { return fd_ >= 0; }
    const std::string& why() const { return why_; }

    // May be called more than once: the first call closes the descriptor and sets it to -1, and
    // later ones, such as the destructor's, return at once.
    void unplug() {
        if (fd_ < 0) return;
        uhid_event event{};
        event.type = UHID_DESTROY;
        send(event);
        ::close(fd_);
        fd_ = -1;
    }

    // The next output report the host sent, as the kernel hands it over.
    std::optional<std::vector<std::uint8_t>> nextOutput(int timeoutMs) {
        // The deadline is fixed once, so events that are skipped do not prolong the wait. The
        // kernel also reports on this descriptor that the device was started or opened; the loop
        // reads past those until an output report comes. A time-out and a failed read both give
        // nullopt.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, millisecondsLeft(deadline)) <= 0) return std::nullopt;
            uhid_event event{};
            if (::read(fd_, &event, sizeof event) <= 0) return std::nullopt;
            if (event.type == UHID_OUTPUT) {
                const std::size_t size = event.u.output.size;
                return std::vector<std::uint8_t>(event.u.output.data, event.u.output.data + size);
            }
        }
    }

    // `size` must fit the event's data array, as the bytes are copied straight into it. No report
    // ID goes in front, because the device's descriptor has none.
    bool sendInput(const std::uint8_t* data, std::size_t size) {
        uhid_event event{};
        event.type = UHID_INPUT2;
        event.u.input2.size = static_cast<__u16>(size);
        std::memcpy(event.u.input2.data, data, size);
        return send(event);
    }

  private:
    // The whole event is written at once, whatever its type, and anything but a full write counts
    // as failure.
    bool send(const uhid_event& event) {
        return ::write(fd_, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
    }

    int fd_ = -1;
    std::string why_;
};

// Takes events before it looks at the clock, so events already waiting are seen even with a
// time-out of 0. Whatever takeEvents() returned is used up: events that do not match, and those
// behind the match in the same batch, are dropped. An interrupted wait only leads to another
// round.
std::optional<std::string> awaitEvent(HidBus& bus, HidEvent::Kind kind,
                                      const std::function<bool(const std::string&)>& wanted,
                                      int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (const auto& event : bus.takeEvents())
            if (event.kind == kind && wanted(event.path)) return event.path;
        const int left = millisecondsLeft(deadline);
        if (left == 0) return std::nullopt;
        bus.waitForEvents(left);
    }
}

TEST(HidapiBusWithVirtualDevice, SeesArrivalTalksReportsAndSeesRemoval) {
    HidapiBus bus;
    ASSERT_TRUE(bus.reportsEvents());
    // The bus exists before the device so that its monitor hears the arrival; older events are
    // thrown away here.
    bus.takeEvents();

    VirtualZr80 device;
    if (!device.created()) GTEST_SKIP() << device.why();

    const auto path = awaitEvent(
        bus, HidEvent::Kind::arrival,
        [&](const std::string& p) {
            // Another HID device may arrive at the same moment, so the path is accepted only when
            // its IDs are known and match the virtual device.
            const auto a = bus.attributesWithoutOpening(p);
            return a && a->vendorId == kVirtualVendorId && a->productId == protocol::kProductId;
        },
        5000);
    ASSERT_TRUE(path.has_value()) << "no arrival announced for the virtual device";
    const auto paths = bus.enumerateDevicePaths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), *path), paths.end());

    {
        // Held by another program: refused, naming it, and nothing stays open.
        testing_support::LockHolder other(*path);
        ASSERT_TRUE(other.holding());
        try {
            bus.open(*path, true, true);
            ADD_FAILURE() << "opened a node another program holds";
        } catch (const HidDeviceBusy& e) {
            EXPECT_EQ(e.holderPid(), other.pid());
        }
    }

    auto handle = bus.open(*path, true, true);
    // The probe runs in another process while this one keeps the handle, so the holder it reports
    // must be this test's own pid.
    const testing_support::LockProbe seen = testing_support::probeFromAnotherProcess(*path);
    EXPECT_EQ(seen.outcome, testing_support::LockProbe::Outcome::busy)
        << "an open handle keeps other programs off the node";
    EXPECT_EQ(seen.holderPid, ::getpid());
    const HidAttributes attributes = handle->attributes();
    EXPECT_EQ(attributes.vendorId, kVirtualVendorId);
    EXPECT_EQ(attributes.productId, protocol::kProductId);
    const HidCaps caps = handle->caps();
    // The lengths include the byte for the report ID although the descriptor has no IDs: 64 bytes
    // of data give 65. With no feature reports the length is 0, not 1.
    EXPECT_EQ(caps.inputReportLength, protocol::kReportSize);
    EXPECT_EQ(caps.outputReportLength, protocol::kReportSize);
    EXPECT_EQ(caps.featureReportLength, 0);
    EXPECT_EQ(caps.usage, 0x0001);
    EXPECT_EQ(caps.usagePage, 0xFF00);
    EXPECT_EQ(handle->productString(), kName);

    std::array<std::uint8_t, protocol::kReportSize> in{};
    EXPECT_EQ(handle->read(in.data(), in.size(), 20), 0u) << "a time-out is a result";

    std::array<std::uint8_t, protocol::kReportSize> out{};
    // The values 3, 6, 9 up to 192 fit a byte and all differ, so a shifted or swapped byte shows.
    // out[0] stays 0 as the report ID.
    for (std::size_t i = 1; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(i * 3);
    ASSERT_EQ(handle->write(out.data(), out.size(), protocol::kTimeoutMs), out.size());

    // The device gets the message; whether the kernel passes the report ID 0
    // on to it is its own business.
    const auto received = device.nextOutput(1000);
    ASSERT_TRUE(received.has_value()) << "the virtual device got no output report";
    ASSERT_GE(received->size(), protocol::kMessageSize);
    // Counting 64 bytes back from the end gives the message in both forms: of 65 bytes it skips
    // the ID, of 64 it takes all.
    const std::vector<std::uint8_t> message(received->end() - protocol::kMessageSize,
                                            received->end());
    EXPECT_TRUE(std::equal(message.begin(), message.end(), out.begin() + 1));
    if (received->size() == protocol::kReportSize) {
        EXPECT_EQ((*received)[0], 0);
    }

    // The answer is the complement of the message, 3 becoming 252, so an echo of the sent bytes
    // cannot pass for it.
    std::vector<std::uint8_t> answer(message);
    for (auto& b : answer)
        b = static_cast<std::uint8_t>(~b);
    ASSERT_TRUE(device.sendInput(answer.data(), answer.size()));
    // With the buffer full of 0xAA, the 0 expected in in[0] must have been written by read() and
    // cannot be left from the initial zeros.
    in.fill(0xAA);
    ASSERT_EQ(handle->read(in.data(), in.size(), 1000), protocol::kReportSize);
    EXPECT_EQ(in[0], 0);
    EXPECT_TRUE(std::equal(answer.begin(), answer.end(), in.begin() + 1));

    // The handle is kept open across the removal. Afterwards read() has to throw, since a return
    // of 0 would look like an ordinary time-out.
    device.unplug();
    const auto removed = awaitEvent(
        bus, HidEvent::Kind::removal, [&](const std::string& p) { return p == *path; }, 5000);
    EXPECT_TRUE(removed.has_value()) << "no removal announced for " << *path;
    EXPECT_THROW(handle->write(out.data(), out.size(), protocol::kTimeoutMs), std::system_error);
    EXPECT_THROW(handle->read(in.data(), in.size(), protocol::kTimeoutMs), std::system_error);
}

}  // namespace
}  // namespace zr80
