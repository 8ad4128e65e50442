// Warnings of the emulated device that come up while it is in use reach the
// place the caller names, or standard error as zr80ctl prints its own.

#include <errno.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "setup/device_options.h"
#include "support/sim_requests.h"
#include "support/temp_dir.h"

namespace zr80::setup {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class LateWarning : public ::testing::Test {
  protected:
    // Runs one flash request that cannot be stored (a folder where flash.bin
    // should be) on the emulated bus the set-up makes.
    void failAStore(LateWarnings later) {
        DeviceOptions options;
        options.simulate = true;
        options.simState = dir;
        std::vector<std::string> warnings;
        DeviceSetup s = makeDeviceSetup(options, warnings, std::move(later));
        ASSERT_TRUE(s.bus);
        fs::create_directories(fs::path(dir) / "flash.bin");
        const auto paths = s.bus->enumerateDevicePaths();
        ASSERT_EQ(paths.size(), 1u);
        auto h = s.bus->open(paths.front(), true, true);
        const auto request = sim::testing::makeRequest({.command = 14, .address = 0x12800});
        ASSERT_EQ(h->write(request.data(), request.size(), 100), 65u);
        std::array<std::uint8_t, 65> answer{};
        EXPECT_EQ(h->read(answer.data(), answer.size(), 50), 0u);
        EXPECT_EQ(warnings, std::vector<std::string>{"no stored device in " + dir +
                                                     " yet: default settings, erased flash"})
            << "the set-up's own notes come as before";
    }

    testing_support::TempDir temp;
    const std::string dir = temp.file("state");
};

TEST_F(LateWarning, GoesToTheCallersSink) {
    std::vector<std::string> told;
    failAStore([&](const std::string& w) { told.push_back(w); });
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(contains(told[0], "flash.bin")) << told[0];
}

TEST_F(LateWarning, WithoutASinkGoesToStandardErrorAfterTheProgramsName) {
    ::testing::internal::CaptureStderr();
    failAStore({});
    const std::string printed = ::testing::internal::GetCapturedStderr();
#ifdef _WIN32
    const std::string program = "test_setup";  // test_setup.exe without its suffix
#else
    const std::string program = program_invocation_short_name;
#endif
    EXPECT_EQ(printed.rfind(program + ": ", 0), 0u) << printed;
    EXPECT_TRUE(contains(printed, "flash.bin")) << printed;
    EXPECT_EQ(printed.back(), '\n');
}

}  // namespace
}  // namespace zr80::setup
