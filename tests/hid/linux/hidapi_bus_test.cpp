// The bus on this machine, device or not: enumeration, the udev monitor and
// the refusals of open().

#include "hid/linux/hidapi_bus.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "hid/linux/udev_monitor.h"
#include "support/temp_dir.h"

namespace zr80 {
namespace {

TEST(HidapiBus, EnumeratesHidrawNodesWhoseIdentityIsKnownUnopened) {
    HidapiBus bus;
    const auto paths = bus.enumerateDevicePaths();
    // On a machine without hidraw nodes the list is empty and the loop checks nothing, so the test
    // also passes there.
    for (const auto& path : paths) {
        EXPECT_EQ(path.rfind("/dev/hidraw", 0), 0u) << path;
        EXPECT_TRUE(bus.attributesWithoutOpening(path).has_value()) << path;
    }
}

TEST(HidapiBus, MonitorReportsNoEventsWhenNothingHappens) {
    HidapiBus bus;
    ASSERT_TRUE(bus.reportsEvents());
    EXPECT_TRUE(bus.takeEvents().empty());
    EXPECT_FALSE(bus.waitForEvents(0));
}

TEST(HidapiBus, AWaitEndsAtOnceWhenInterruptedFromAnotherThread) {
    HidapiBus bus;
    const auto start = std::chrono::steady_clock::now();
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bus.interruptEventWait();
    });
    // A time-out would give false as well, so the elapsed time has to tell the two apart: the
    // interrupt comes after about 50 ms, the time-out only after 10 s, and the limit of 5 s lies
    // between them.
    EXPECT_FALSE(bus.waitForEvents(10'000));
    other.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(HidapiBus, SeveralBusesLiveSideBySide) {
    auto first = std::make_unique<HidapiBus>();
    HidapiBus second;
    // The first bus goes while the second is in use, so whatever the two share must outlive either
    // one alone.
    first.reset();
    EXPECT_NO_THROW(second.enumerateDevicePaths());
    EXPECT_TRUE(second.takeEvents().empty());
}

// Returns the code of the failure, or an empty code when open() succeeds, which then matches none
// of the expected errors. `what` is written only on failure. A handle that did open is dropped at
// once, and exceptions other than system_error pass through.
std::error_code openError(HidapiBus& bus, const std::string& path, std::string* what = nullptr) {
    try {
        bus.open(path, true, true);
    } catch (const std::system_error& e) {
        if (what != nullptr) *what = e.what();
        return e.code();
    }
    return {};
}

TEST(HidapiBusOpen, MissingPathFailsWithEnoentNamingThePath) {
    HidapiBus bus;
    const std::string path = "/dev/hidraw-that-is-not-there";
    std::string what;
    EXPECT_EQ(openError(bus, path, &what), std::errc::no_such_file_or_directory);
    EXPECT_NE(what.find(path), std::string::npos) << what;
    EXPECT_FALSE(bus.attributesWithoutOpening(path).has_value());
}

// Nodes that open but are no hidraw node must be refused before hidapi sees
// them: it crashes on those.
TEST(HidapiBusOpen, PathsThatAreNoHidrawNodeFailWithEnodev) {
    testing_support::TempDir dir;
    const std::string file = dir.file("report");
    std::ofstream(file) << "not a device";

    HidapiBus bus;
    // The four cover character devices that are not hidraw, a folder and an ordinary file. Opening
    // a folder for writing would give EISDIR from the system, yet ENODEV is expected here too.
    for (const std::string& path :
         {std::string("/dev/null"), std::string("/dev/zero"), dir.path().string(), file}) {
        std::string what;
        EXPECT_EQ(openError(bus, path, &what), std::errc::no_such_device) << path;
        EXPECT_NE(what.find(path), std::string::npos) << what;
        EXPECT_FALSE(bus.attributesWithoutOpening(path).has_value()) << path;
    }
}

struct UeventCase {
    const char* action;
    const char* devnode;
    const char* sysname;
    std::optional<HidEvent> expected;
};

TEST(HidEventFromUevent, MapsAddAndRemoveToTheNodePath) {
    using K = HidEvent::Kind;
    // The node path from udev is used when there is one. If it is null or empty, the path is built
    // from the system name: "hidraw7" becomes "/dev/hidraw7". Without either name there is no
    // event, and neither is there for an action other than add and remove or for a missing one.
    const UeventCase cases[] = {
        {"add", "/dev/hidraw3", "hidraw3", HidEvent{K::arrival, "/dev/hidraw3"}},
        {"remove", "/dev/hidraw3", "hidraw3", HidEvent{K::removal, "/dev/hidraw3"}},
        {"remove", nullptr, "hidraw7", HidEvent{K::removal, "/dev/hidraw7"}},
        {"add", "", "hidraw2", HidEvent{K::arrival, "/dev/hidraw2"}},
        {"change", "/dev/hidraw3", "hidraw3", std::nullopt},
        {"bind", "/dev/hidraw3", "hidraw3", std::nullopt},
        {nullptr, "/dev/hidraw3", "hidraw3", std::nullopt},
        {"add", nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        // The pointers are replaced before printing, because streaming a null C string is
        // undefined.
        EXPECT_EQ(hidEventFromUevent(c.action, c.devnode, c.sysname), c.expected)
            << (c.action ? c.action : "(no action)") << " " << (c.devnode ? c.devnode : "(none)");
    }
}

}  // namespace
}  // namespace zr80
