// Arrivals and removals queued by the system's callback thread, waited for
// and taken by others.
#include "hid/windows/hid_notifications.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace zr80::win {
namespace {

using Clock = std::chrono::steady_clock;
using Kind = HidEvent::Kind;

// Passes events through a HidEventQueue: add() puts them in with the path in lower case, wait()
// tells within a time limit whether one is there, and take() hands over all of them and leaves the
// queue empty. Waits are ended from a second thread, by an event with true or by interrupt() with
// false. HidNotifications is built on such a queue and is either active without an error or
// inactive with a text naming the call.
TEST(HidEventQueue, QueuesInTheEnumerationsSpellingOldestFirst) {
    HidEventQueue queue;
    EXPECT_FALSE(queue.wait(0));
    queue.add(Kind::arrival, L"\\\\?\\HID#VID_04D8&PID_EE85#7&1A&0&0000#{4D1E55B2-F16F-11CF}");
    queue.add(Kind::removal, L"\\\\?\\hid#vid_046d&pid_c077#7&2b&0&0000#{4d1e55b2-f16f-11cf}");
    EXPECT_TRUE(queue.wait(0));
    EXPECT_TRUE(queue.wait(0)) << "looking takes nothing";
    const std::vector<HidEvent> expected = {
        {Kind::arrival, "\\\\?\\hid#vid_04d8&pid_ee85#7&1a&0&0000#{4d1e55b2-f16f-11cf}"},
        {Kind::removal, "\\\\?\\hid#vid_046d&pid_c077#7&2b&0&0000#{4d1e55b2-f16f-11cf}"},
    };
    EXPECT_EQ(queue.take(), expected);
    EXPECT_TRUE(queue.take().empty());
    EXPECT_FALSE(queue.wait(0));
}

TEST(HidEventQueue, AWaitInOneThreadEndsWithAnEventFromAnother) {
    HidEventQueue queue;
    const auto start = Clock::now();
    std::thread system([&queue] {
        // The pause gives the main thread time to be waiting already. Should it be late, it finds
        // the event queued and the result is the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        queue.add(Kind::arrival, L"P");
    });
    EXPECT_TRUE(queue.wait(10000));
    // The bound is half the 10-second limit, so a wait that noticed the event only when its time
    // ran out would fail here.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    // The thread uses the local queue by reference and must end before the queue is destroyed.
    system.join();
    EXPECT_EQ(queue.take(), (std::vector<HidEvent>{{Kind::arrival, "p"}}));
}

TEST(HidEventQueue, InterruptEndsAWaitWithFalse) {
    HidEventQueue queue;
    const auto start = Clock::now();
    std::thread other([&queue] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        queue.interrupt();
    });
    EXPECT_FALSE(queue.wait(10000));
    // A wait that times out returns false too, so only the elapsed time shows that the interrupt
    // ended it.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    other.join();
}

TEST(HidNotifications, RegistersOrSaysWhyNot) {
    HidEventQueue queue;
    // Declared after the queue, so it is destroyed before the queue it was given.
    const HidNotifications notifications(queue);
    if (notifications.active()) {
        EXPECT_EQ(notifications.error(), "");
    } else {
        // Under wine 8: cfgmgr32 has no such calls.
        EXPECT_NE(notifications.error().find("CM_Register_Notification"), std::string::npos)
            << notifications.error();
    }
}

}  // namespace
}  // namespace zr80::win
