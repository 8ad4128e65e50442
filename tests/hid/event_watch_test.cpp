/*
 * Tests two parts that work together: EventWait, a wait that comes due at a set time or is ended
 * by another thread, and HidEventWatch, which waits on a bus and calls a function for waiting
 * events. SignallingBus joins them by passing the bus's wait and interrupt calls to an EventWait
 * that the test sets by hand. A setNow() thus travels through the bus to the watch's callback,
 * whose counter is atomic because the test's thread reads it meanwhile. After a call the watch
 * stays silent until taken().
 */
#include "hid/event_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "hid/event_wait.h"
#include "hid/null_bus.h"

namespace zr80 {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(EventWait, ComesDueAtItsTimeAndIsInterruptedFromAnotherThread) {
    EventWait wait;
    EXPECT_FALSE(wait.wait(0)) << "nothing due";
    wait.setNow();
    EXPECT_TRUE(wait.wait(0));
    EXPECT_TRUE(wait.wait(0)) << "stays due until the bus says otherwise";

    wait.setDue(Clock::now() + milliseconds(30));
    EXPECT_FALSE(wait.wait(0));
    // The time-out of 5000 ms lies far beyond the due time, so true means that the event came due.
    // This start is taken slightly after setDue(), hence a lower bound of 20 ms and not 30.
    const auto start = Clock::now();
    EXPECT_TRUE(wait.wait(5000));
    EXPECT_GE(Clock::now() - start, milliseconds(20));

    wait.setNone();
    std::thread other([&] {
        std::this_thread::sleep_for(milliseconds(30));
        wait.interrupt();
    });
    const auto waited = Clock::now();
    EXPECT_FALSE(wait.wait(10'000));
    other.join();
    EXPECT_LT(Clock::now() - waited, std::chrono::seconds(5));

    wait.interrupt();
    EXPECT_FALSE(wait.wait(10'000)) << "an interrupt with nobody waiting ends the next wait";
    wait.setNow();
    EXPECT_TRUE(wait.wait(0)) << "and only that one";
}

// A bus whose events the test makes wait, with the watch's calls counted.
class SignallingBus : public NullHidBus {
  public:
    bool waitForEvents(int timeoutMs) override { return wait.wait(timeoutMs); }
    void interruptEventWait() override { wait.interrupt(); }
    bool reportsEvents() const override { return true; }
    EventWait wait;
};

// Polls every millisecond and gives up after 10 s, so a wake that never comes fails the test
// instead of hanging it.
bool eventually(const std::function<bool()>& condition) {
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (Clock::now() > giveUp) return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

TEST(HidEventWatch, WakesOnceForWaitingEventsUntilTheyAreTaken) {
    SignallingBus bus;
    std::atomic<int> wakes{0};
    HidEventWatch watch(bus, [&] { ++wakes; });
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(wakes, 0) << "no events, no call";

    bus.wait.setNow();
    ASSERT_TRUE(eventually([&] { return wakes == 1; }));
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(wakes, 1) << "not again before the events were taken";

    // setNone() comes before taken(): with the old events still due, the watch could call again
    // for them and reach 2 too early.
    bus.wait.setNone();  // the owner took them
    watch.taken();
    bus.wait.setNow();  // and new ones came
    ASSERT_TRUE(eventually([&] { return wakes == 2; }));
}

TEST(HidEventWatch, EndsAtOnceWhileTheBusWaits) {
    SignallingBus bus;
    const auto start = Clock::now();
    {
        HidEventWatch watch(bus, [] {});
        std::this_thread::sleep_for(milliseconds(20));
    }
    EXPECT_LT(Clock::now() - start, milliseconds(900)) << "the bus's wait was interrupted";
}

}  // namespace
}  // namespace zr80
