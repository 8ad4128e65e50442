// Reads and writes with a time limit, on a pipe in place of a HID interface:
// a transfer that runs out of time is cancelled before the call returns.
#include "hid/windows/overlapped_io.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hid/windows/win_text.h"
#include "win_fixtures.h"

namespace zr80::win {
namespace {

using testing_support::Pipe;
using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(OverlappedIo, ReadWithNothingComingTimesOutAndIsCancelled) {
    Pipe pipe;
    HANDLE client = pipe.client();
    OverlappedIo io;

    std::vector<std::uint8_t> first(65, 0xAA);
    const auto start = Clock::now();
    EXPECT_EQ(io.read(pipe.server(), first.data(), first.size(), 100, "read"), 0u);
    const long long took = msSince(start);
    EXPECT_GE(took, 90);
    EXPECT_LT(took, 2000);

    // What comes later goes to the next read, not into the first buffer.
    const std::string message = "answer";
    OverlappedIo clientIo;
    EXPECT_EQ(clientIo.write(client, message.data(), message.size(), 1000, "write"),
              message.size());
    std::vector<std::uint8_t> second(65, 0);
    ASSERT_EQ(io.read(pipe.server(), second.data(), second.size(), 1000, "read"), message.size());
    EXPECT_EQ(std::string(second.begin(), second.begin() + 6), message);
    EXPECT_EQ(first, std::vector<std::uint8_t>(65, 0xAA));
}

TEST(OverlappedIo, ZeroTimeLimitTakesOnlyWhatIsWaiting) {
    Pipe pipe;
    HANDLE client = pipe.client();
    OverlappedIo io;
    std::uint8_t buf[16] = {};
    const auto start = Clock::now();
    EXPECT_EQ(io.read(pipe.server(), buf, sizeof buf, 0, "read"), 0u);
    EXPECT_LT(msSince(start), 1000);

    OverlappedIo clientIo;
    const std::uint8_t report[3] = {0, 1, 2};
    ASSERT_EQ(clientIo.write(client, report, sizeof report, 1000, "write"), 3u);
    // Waiting already: taken at once, however short the limit.
    EXPECT_EQ(io.read(pipe.server(), buf, sizeof buf, 0, "read"), 3u);
    EXPECT_EQ(buf[2], 2);
    EXPECT_EQ(io.read(pipe.server(), buf, sizeof buf, 0, "read"), 0u);
}

TEST(OverlappedIo, WriteNobodyTakesTimesOut) {
    // A pipe whose buffer is full takes nothing more until its reader reads,
    // as a device that does not take its output report.
    Pipe pipe(64);
    pipe.client();
    OverlappedIo io;
    const std::vector<std::uint8_t> big(256 * 1024, 0x55);
    const auto start = Clock::now();
    EXPECT_EQ(io.write(pipe.server(), big.data(), big.size(), 100, "write"), 0u);
    const long long took = msSince(start);
    EXPECT_GE(took, 90);
    EXPECT_LT(took, 2000);
}

TEST(OverlappedIo, FailuresCarryTheSystemsText) {
    Pipe pipe;
    pipe.client();
    pipe.closeClient();
    OverlappedIo io;
    std::uint8_t buf[65] = {};
    try {
        io.read(pipe.server(), buf, sizeof buf, 100, "Cannot read from HID device P");
        FAIL() << "a read from a pipe without its other end succeeded";
    } catch (const std::system_error& e) {
        // The end has gone: broken, or not connected any more.
        EXPECT_TRUE(e.code() == windowsError(ERROR_BROKEN_PIPE) ||
                    e.code() == windowsError(ERROR_PIPE_NOT_CONNECTED))
            << e.code().value();
        EXPECT_EQ(std::string(e.what()), "Cannot read from HID device P: " + e.code().message());
    }
    try {
        io.write(INVALID_HANDLE_VALUE, buf, sizeof buf, 100, "Cannot write");
        FAIL() << "a write to no handle succeeded";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), windowsError(ERROR_INVALID_HANDLE));
    }
}

}  // namespace
}  // namespace zr80::win
