// The HID device's checks and their fixed messages.
#include "hid/thid_device.h"

#include <gtest/gtest.h>

#include "support/fake_bus.h"

namespace zr80 {
namespace {

using testing_support::FakeBus;
using testing_support::FakeInterface;

// Runs THidDevice over a scripted FakeBus and compares what each call returns or throws with fixed
// values. A test first adds named interfaces to the bus, then builds the device on it, opens one
// path and makes its calls. failure() turns the outcome of a call into a string that a table row
// can hold: the text of an EHidError, the code's message behind "system: " for a
// std::system_error, or an empty string when nothing is thrown.
std::string failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const EHidError& e) {
        return e.what();
    } catch (const std::system_error& e) {
        return std::string("system: ") + e.code().message();
    }
    return "";
}

TEST(THidDevice, ReadAndWriteCheckBeforeAnyIo) {
    struct Case {
        const char* name;
        HidCaps caps;
        std::size_t size;
        bool open;
        const char* read;
        const char* write;
    };
    // Each row lets one check fail while the others would pass. With 65-byte reports, a 64-byte
    // buffer is refused for its size; a 70-byte buffer passes that check, but the 65 bytes that
    // then move do not match it.
    const Case cases[] = {
        {"closed", {65, 65, 0, 0, 0}, 65, false, kHidInactive, kHidInactive},
        {"no reports", {0, 0, 0, 0, 0}, 65, true, kHidReadNotSupported, kHidWriteNotSupported},
        {"buffer too small", {65, 65, 0, 0, 0}, 64, true, kHidReadSize, kHidWriteSize},
        {"nothing comes, nothing is taken",
         {65, 65, 0, 0, 0},
         65,
         true,
         kHidReadTimeout,
         kHidWriteTimeout},
        {"other length moved", {65, 65, 0, 0, 0}, 70, true, kHidReadDataSize, kHidWriteDataSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBus bus;
        FakeInterface i = testing_support::zr80Interface();
        i.caps = c.caps;
        bus.add("p", i);
        // The bus is set up by the row's name, so a renamed row needs the same change here and in
        // the next condition.
        bus.writeTimesOut = std::string(c.name) == "nothing comes, nothing is taken";
        // A waiting report makes the read end with 65 bytes instead of timing out.
        if (std::string(c.name) == "other length moved") bus.pending.push_back(device::Report{});
        THidDevice dev(bus);
        if (c.open) dev.Open("p", true, true);
        std::vector<std::uint8_t> buf(c.size);
        EXPECT_EQ(failure([&] { dev.ReadReport(buf.data(), buf.size(), 100); }), c.read);
        EXPECT_EQ(failure([&] { dev.WriteReport(buf.data(), buf.size(), 100); }), c.write);
        if (c.open) {
            EXPECT_TRUE(dev.Active()) << "a failed transfer leaves the device open";
        }
    }
}

TEST(THidDevice, OpenCloseAndAttributes) {
    FakeBus bus;
    bus.add("zr80", testing_support::zr80Interface(protocol::kVendorIdB));
    FakeInterface broken = testing_support::zr80Interface();
    broken.attributesFail = true;
    bus.add("broken", broken);
    FakeInterface locked;
    locked.openErrno = EACCES;
    bus.add("locked", locked);
    THidDevice dev(bus);
    EXPECT_EQ(dev.EnumerateDevicePaths(), (std::vector<std::string>{"zr80", "broken", "locked"}));
    EXPECT_EQ(failure([&] { dev.GetAttributes(); }), kHidInactive);

    dev.Open("zr80", true, true);
    EXPECT_EQ(dev.DevicePath(), "zr80");
    EXPECT_EQ(dev.VendorId(), 0x44D8);
    EXPECT_EQ(dev.ProductId(), 0xEE85);
    EXPECT_EQ(dev.InputReportLength(), 65);

    // Opening succeeds although the attributes cannot be read; the error comes only when they are
    // asked for.
    dev.Open("broken", true, true);
    EXPECT_EQ(dev.DevicePath(), "broken") << "opening another path closes the first";
    EXPECT_EQ(failure([&] { dev.GetAttributes(); }), kHidNoAttributes);

    // A refused open throws the system's error, not an EHidError, hence the prefix. The device
    // does not fall back to "broken", which was open before: it ends inactive with an empty path.
    EXPECT_EQ(failure([&] { dev.Open("locked", true, true); }),
              "system: " + std::make_error_code(std::errc::permission_denied).message());
    EXPECT_FALSE(dev.Active());
    EXPECT_EQ(dev.DevicePath(), "");
    dev.Close();
    dev.Close();  // safe on a closed device
}

TEST(THidDevice, DrainDropsWhatIsWaitingAndTracesIt) {
    FakeBus bus;
    bus.add("p", testing_support::zr80Interface());
    THidDevice dev(bus);
    std::vector<char> seen;
    // The trace is set before the open and must survive it. It gets '<' for a report that came in
    // and '>' for one that went out.
    dev.setTrace([&](char d, const std::uint8_t*, std::size_t n) {
        EXPECT_EQ(n, 65u);
        seen.push_back(d);
    });
    dev.Open("p", true, true);
    bus.pending.assign(2, device::Report{});
    EXPECT_EQ(dev.DrainInput(), 2);
    // The second drain finds nothing, returns 0 and adds no trace entry, so two '<' are expected
    // and not three.
    EXPECT_EQ(dev.DrainInput(), 0);
    std::uint8_t buf[65] = {};
    dev.WriteReport(buf, 65, 100);
    EXPECT_EQ(seen, (std::vector<char>{'<', '<', '>'}));
}

}  // namespace
}  // namespace zr80
