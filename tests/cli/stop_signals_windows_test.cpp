// Ctrl+C and Ctrl+Break on Windows reach zr80ctl as console control events,
// which StopSignals counts as SIGINT and SIGTERM (exit 130 and 143), as the
// transfers expect. The events go straight to its handler here: raised with
// GenerateConsoleCtrlEvent under wine they reach the whole process group,
// the test runner and wine's own server included.
#include "cli/stop_signals.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>

namespace zr80::cli {
namespace {

TEST(StopSignalsWindows, ConsoleEventsAreCountedNotObeyed) {
    const struct {
        DWORD event;
        int signal;
        int exitCode;
        const char* name;
    } cases[] = {
        {CTRL_C_EVENT, SIGINT, 130, "SIGINT"},
        {CTRL_BREAK_EVENT, SIGTERM, 143, "SIGTERM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StopSignals signals;
        EXPECT_EQ(signals.count(), 0);
        EXPECT_EQ(signals.exitCode(), 0);
        EXPECT_TRUE(StopSignals::takeConsoleEvent(c.event)) << "taken, so Windows does not end us";
        EXPECT_EQ(signals.signal(), c.signal);
        EXPECT_EQ(signals.exitCode(), c.exitCode);
        EXPECT_STREQ(signals.name(), c.name);
        EXPECT_TRUE(StopSignals::takeConsoleEvent(c.event));
        EXPECT_EQ(signals.count(), 2) << "a second press is counted too";
    }
    EXPECT_FALSE(StopSignals::takeConsoleEvent(0xFFFF)) << "an event it does not know is left";
}

}  // namespace
}  // namespace zr80::cli
