/*
 * Exercises the emulated USB bus through its HID handles, with paths, 65-byte reports, arrival and
 * removal events, and faults made on purpose. A test sends a request through a handle and reads
 * the answer from the same handle; the bus counts requests over all handles, and numbered faults
 * go by that count. A restart or an unplugging makes the old path and its handles useless, and the
 * device returns under the next number, so it has to be opened again. Events wait in a queue until
 * takeEvents fetches them, so each check sees what has happened since the last fetch.
 */
#include "sim/emulated_bus.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "support/sim_requests.h"

namespace zr80::sim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::makeRequest;
using testing::msg;
using testing::msg16;
using testing::RequestFields;
using testing::sumOfMessage;

// Events are compared as a whole, so an expected one must match in both kind and path.
HidEvent arrival(const std::string& path) {
    return {HidEvent::Kind::arrival, path};
}
HidEvent removal(const std::string& path) {
    return {HidEvent::Kind::removal, path};
}

// The errno of the std::system_error that f throws; 0 when it throws none.
template <typename F>
int errorOf(F&& f) {
    // Only std::system_error is caught; another exception goes on to the test framework and fails
    // the test there.
    try {
        f();
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    // No errno constant is 0, so a call that succeeds cannot be taken for one of the expected
    // errors.
    return 0;
}

// The checks that use this are lower bounds only, because a busy machine can make a wait longer
// but not shorter.
long msSince(Clock::time_point t) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

class Bus : public ::testing::Test {
  protected:
    // Without a delay the arrival follows the removal at once, so tests need not wait; those about
    // the delay set their own.
    Bus() { bus.setRestartDelayMs(0); }

    // Asks for the present path each time, since its number changes with each return of the
    // device.
    std::unique_ptr<HidHandle> openZr80() { return bus.open(bus.zr80Path(), true, true); }
    static void send(HidHandle& h, const RequestFields& fields) {
        const Report r = makeRequest(fields);
        // A report is one byte of report id and 64 bytes of message, and it is taken as a whole or
        // not at all.
        EXPECT_EQ(h.write(r.data(), r.size(), 100), 65u);
    }
    // An empty result means that the time limit ran out; a device that has gone makes the read
    // throw instead.
    static std::optional<Report> receive(HidHandle& h, int timeoutMs = 100) {
        Report r{};
        const std::size_t n = h.read(r.data(), r.size(), timeoutMs);
        if (n == 0) return std::nullopt;
        EXPECT_EQ(n, 65u);
        return r;
    }
    static std::optional<Report> exchange(HidHandle& h, const RequestFields& fields,
                                          int timeoutMs = 100) {
        send(h, fields);
        return receive(h, timeoutMs);
    }

    EmulatedBus bus;
};

TEST_F(Bus, ShowsTheZr80WithItsIdentityAndOpensOnlyPresentPaths) {
    EXPECT_EQ(bus.enumerateDevicePaths(), std::vector<std::string>{"sim:zr80#1"});
    const auto seen = bus.attributesWithoutOpening("sim:zr80#1");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->vendorId, 0x04D8);
    EXPECT_EQ(seen->productId, 0xEE85);

    auto h = openZr80();
    EXPECT_EQ(h->attributes().vendorId, 0x04D8);
    EXPECT_EQ(h->attributes().productId, 0xEE85);
    EXPECT_EQ(h->caps().inputReportLength, 65);
    EXPECT_EQ(h->caps().outputReportLength, 65);
    EXPECT_FALSE(h->productString().empty());

    // The handle opened before this change shows the new id too: attributes come from the device
    // at each call and are not kept from the opening.
    bus.device().settings().vendorId = 0x44D8;
    EXPECT_EQ(h->attributes().vendorId, 0x44D8);
    EXPECT_EQ(bus.attributesWithoutOpening("sim:zr80#1")->vendorId, 0x44D8);

    EXPECT_EQ(errorOf([&] { bus.open("sim:zr80#2", true, true); }), ENOENT);
    EXPECT_EQ(errorOf([&] { bus.open("", true, true); }), ENOENT);
    EXPECT_FALSE(bus.attributesWithoutOpening("sim:zr80#2"));
}

TEST_F(Bus, TakesOnlyWholeReportsWithReportIdZeroAndHonoursAccess) {
    auto h = openZr80();
    Report r = makeRequest({.command = 1});
    // 64 bytes would be the message without its leading report id.
    EXPECT_EQ(errorOf([&] { h->write(r.data(), 64, 100); }), EINVAL);
    r[0] = 2;
    EXPECT_EQ(errorOf([&] { h->write(r.data(), r.size(), 100); }), EINVAL);
    // Reports refused for their form do not count as requests, so they do not shift the numbers
    // that faults go by.
    EXPECT_EQ(bus.requestCount(), 0u);

    auto readOnly = bus.open(bus.zr80Path(), true, false);
    // The report still has the wrong id 2, yet the error is EBADF and not EINVAL: the access of
    // the handle is checked before the report.
    EXPECT_EQ(errorOf([&] { readOnly->write(r.data(), r.size(), 100); }), EBADF);
    auto writeOnly = bus.open(bus.zr80Path(), false, true);
    EXPECT_EQ(errorOf([&] { writeOnly->read(r.data(), r.size(), 0); }), EBADF);
}

TEST_F(Bus, AnswersThroughTheWritingHandleAndCountsRequestsOverAllOpens) {
    {
        // This handle closes at the end of the block, but its one request still counts in the
        // total below.
        auto h = openZr80();
        const auto a = exchange(*h, {.command = 1, .counter = 5});
        ASSERT_TRUE(a);
        EXPECT_EQ(msg(*a, 3), 5);
        // The first 16 bits of an answer hold its check value, which must equal the sum over the
        // rest of the message.
        EXPECT_EQ(msg16(*a, 0), sumOfMessage(*a));
    }
    auto h = openZr80();
    auto other = openZr80();
    send(*h, {.command = 20, .counter = 6});
    // A limit of 0 only looks into the queue. If answers were shared, this handle would take the
    // one meant for h.
    EXPECT_FALSE(receive(*other, 0)) << "an answer goes to the handle that asked";
    const auto a = receive(*h);
    ASSERT_TRUE(a);
    EXPECT_EQ(msg(*a, 6), 20);

    Report damaged = makeRequest({.command = 1, .counter = 7});
    // Byte 0 is the report id, so this flips a bit in the check value and leaves the rest of the
    // request intact.
    damaged[1] ^= 1;
    ASSERT_EQ(h->write(damaged.data(), damaged.size(), 100), 65u);
    const auto start = Clock::now();
    EXPECT_FALSE(receive(*h, 30)) << "a damaged request is not answered";
    EXPECT_GE(msSince(start), 30) << "the read waits its time limit";
    // One request through the closed handle, one answered and one damaged: a request counts even
    // when it gets no answer.
    EXPECT_EQ(bus.requestCount(), 3u);
}

TEST_F(Bus, BothSwitchRequestsRestartTheDeviceUnderANewPath) {
    struct Case {
        std::uint8_t command;
        RunMode from;
        RunMode into;
        bool answered;
    };
    // Going to the boot loader gives no answer, while the way back is answered first, with the
    // mode the device is still in.
    const Case cases[] = {
        {8, RunMode::application, RunMode::bootloader, false},
        {9, RunMode::bootloader, RunMode::application, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.command));
        // A new bus for each case, so that the paths start at number 1 again.
        EmulatedBus b;
        b.setRestartDelayMs(0);
        b.device().settings().mode = c.from;
        auto h = b.open("sim:zr80#1", true, true);
        send(*h, {.command = c.command, .counter = 1});
        if (c.answered) {
            const auto a = receive(*h);
            ASSERT_TRUE(a) << "its answer was out before the device left";
            EXPECT_EQ(msg(*a, 11), static_cast<int>(c.from));
        }
        EXPECT_TRUE(b.waitForEvents(0));
        // Both events are already queued because the delay is 0, and the removal must come first.
        EXPECT_EQ(b.takeEvents(),
                  (std::vector<HidEvent>{removal("sim:zr80#1"), arrival("sim:zr80#2")}));
        EXPECT_FALSE(b.waitForEvents(0)) << "taken events leave the descriptor quiet";

        Report r = makeRequest({.command = 1, .counter = 2});
        // The old handle stays dead although the same device is back; its number is not used
        // again.
        EXPECT_EQ(errorOf([&] { h->write(r.data(), r.size(), 100); }), ENODEV);
        EXPECT_EQ(errorOf([&] { h->read(r.data(), r.size(), 100); }), ENODEV);
        EXPECT_EQ(errorOf([&] { b.open("sim:zr80#1", true, true); }), ENOENT);

        EXPECT_EQ(b.enumerateDevicePaths(), std::vector<std::string>{"sim:zr80#2"});
        EXPECT_EQ(b.zr80Path(), "sim:zr80#2");
        EXPECT_EQ(b.device().settings().mode, c.into);
        auto h2 = b.open("sim:zr80#2", true, true);
        const auto a = exchange(*h2, {.command = 1, .counter = 3});
        ASSERT_TRUE(a);
        EXPECT_EQ(msg(*a, 11), static_cast<int>(c.into));
        // The answer carries the version of the program that is running: 1.05 in the boot loader
        // gives 1 and 5, 0.30 in the application gives 0 and 30.
        EXPECT_EQ(msg(*a, 14), c.into == RunMode::bootloader ? 1 : 0);
        EXPECT_EQ(msg(*a, 15), c.into == RunMode::bootloader ? 5 : 30);
    }
}

TEST_F(Bus, TheArrivalFollowsAfterTheRestartDelayAndWakesAPoll) {
    bus.setRestartDelayMs(150);
    auto h = openZr80();
    const auto start = Clock::now();
    send(*h, {.command = 8, .counter = 1});
    ASSERT_TRUE(bus.waitForEvents(0)) << "the removal is there at once";
    EXPECT_EQ(bus.takeEvents(), std::vector<HidEvent>{removal("sim:zr80#1")});
    EXPECT_FALSE(bus.zr80Present());
    EXPECT_TRUE(bus.enumerateDevicePaths().empty());
    // While a return is pending, plugging in by hand is refused; otherwise the device would arrive
    // twice.
    EXPECT_FALSE(bus.plugZr80()) << "it is on its way back already";
    EXPECT_FALSE(bus.waitForEvents(0));

    // The limit is far above the delay of 150 ms, so the call has to return because of the arrival
    // and not because time ran out.
    ASSERT_TRUE(bus.waitForEvents(1000));
    EXPECT_GE(msSince(start), 150);
    EXPECT_EQ(bus.takeEvents(), std::vector<HidEvent>{arrival("sim:zr80#2")});
    EXPECT_TRUE(bus.zr80Present());
    EXPECT_TRUE(bus.takeEvents().empty());
}

TEST_F(Bus, WithLatencyTheSwitchBackRestartsOnceItsAnswerIsOut) {
    bus.device().settings().latencyMs = 100;
    bus.device().settings().mode = RunMode::bootloader;
    auto h = openZr80();
    const auto start = Clock::now();
    send(*h, {.command = 9, .counter = 1});
    // The request is accepted, but the device may not leave before its answer is due, 100 ms
    // later; otherwise the answer would be lost.
    EXPECT_TRUE(bus.zr80Present());
    EXPECT_FALSE(bus.waitForEvents(0));
    // The read starts after the send, so its own limit of 100 ms ends no earlier than the answer
    // is due.
    const auto a = receive(*h);
    ASSERT_TRUE(a);
    EXPECT_GE(msSince(start), 100);
    EXPECT_EQ(bus.takeEvents(),
              (std::vector<HidEvent>{removal("sim:zr80#1"), arrival("sim:zr80#2")}));
}

TEST_F(Bus, NoReturnKeepsTheDeviceAwayAfterTheSwitchToTheBootLoader) {
    bus.setFaults(parseSimFaults("noreturn").faults);
    auto h = openZr80();
    send(*h, {.command = 8, .counter = 1});
    EXPECT_EQ(bus.takeEvents(), std::vector<HidEvent>{removal("sim:zr80#1")});
    // With a delay of 0 the arrival would be there at once, so 40 ms of quiet shows that none is
    // planned.
    EXPECT_FALSE(bus.waitForEvents(40));
    EXPECT_FALSE(bus.zr80Present());

    // No return is pending under this fault, so plugging in works, once; the second call finds the
    // device present.
    EXPECT_TRUE(bus.plugZr80());
    EXPECT_FALSE(bus.plugZr80());
    EXPECT_EQ(bus.takeEvents(), std::vector<HidEvent>{arrival("sim:zr80#2")});
    EXPECT_EQ(bus.device().settings().mode, RunMode::bootloader);
}

TEST_F(Bus, AnswerFaultsHitTheNumberedRequests) {
    // What a caller can tell about an answer: as expected, missing, with a wrong check value, or
    // with a counter other than the one sent.
    enum Seen { ok, none, badCheck, badCounter };
    struct Case {
        const char* list;
        std::array<Seen, 3> expected;
    };
    // Requests are numbered from 1. A trailing plus extends a fault to the later requests too, so
    // "drop@2+" also loses the third answer.
    const Case cases[] = {
        {"drop@2", {ok, none, ok}},
        {"drop@2+", {ok, none, none}},
        {"badcheck@2", {ok, badCheck, ok}},
        {"badcheck@1+", {badCheck, badCheck, badCheck}},
        {"badcounter@3", {ok, ok, badCounter}},
        {"drop@1,badcounter@2", {none, badCounter, ok}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EmulatedBus b;
        const auto parsed = parseSimFaults(c.list);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        b.setFaults(parsed.faults);
        auto h = b.open(b.zr80Path(), true, true);
        for (std::size_t i = 0; i < 3; ++i) {
            // The counters are 10, 11 and 12, different from the request numbers, so the two
            // cannot be confused.
            const auto counter = static_cast<std::uint8_t>(10 + i);
            const auto a = exchange(*h, {.command = 1, .counter = counter}, 20);
            Seen seen = ok;
            // The check value is looked at before the counter, so an answer classed as badCounter
            // is otherwise well formed.
            if (!a)
                seen = none;
            else if (msg16(*a, 0) != sumOfMessage(*a))
                seen = badCheck;
            else if (msg(*a, 3) != counter)
                seen = badCounter;
            EXPECT_EQ(seen, c.expected[i]) << "request " << i + 1;
            if (seen == badCounter) {
                // The faulty counter is that of the request before: for "badcounter@3" the answer
                // to 12 carries 11, like an answer that comes too late.
                EXPECT_EQ(msg(*a, 3), counter - 1);
            }
            if (seen == badCheck) {
                EXPECT_EQ(msg(*a, 3), counter) << "only the check value is off";
            }
        }
    }
}

TEST_F(Bus, UnplugFaultPullsTheDeviceJustBeforeTheRequest) {
    for (const bool onward : {false, true}) {
        SCOPED_TRACE(onward ? "unplug@2+" : "unplug@2");
        EmulatedBus b;
        b.setFaults(parseSimFaults(onward ? "unplug@2+" : "unplug@2").faults);
        auto h = b.open("sim:zr80#1", true, true);
        ASSERT_TRUE(exchange(*h, {.command = 1, .counter = 1}));
        const Report r = makeRequest({.command = 1, .counter = 2});
        EXPECT_EQ(errorOf([&] { h->write(r.data(), r.size(), 100); }), ENODEV);
        // The request that met the fault counts although the device did not get it, so the next
        // one is number 3.
        EXPECT_EQ(b.requestCount(), 2u);
        EXPECT_EQ(b.takeEvents(), std::vector<HidEvent>{removal("sim:zr80#1")});
        EXPECT_FALSE(b.waitForEvents(30)) << "no arrival of its own";

        ASSERT_TRUE(b.plugZr80());
        EXPECT_EQ(b.takeEvents(), std::vector<HidEvent>{arrival("sim:zr80#2")});
        auto h2 = b.open("sim:zr80#2", true, true);
        const Report r3 = makeRequest({.command = 1, .counter = 3});
        // With the plus, request 3 meets the fault as well and pulls the device that has just come
        // back; without it the fault is used up.
        if (onward) {
            EXPECT_EQ(errorOf([&] { h2->write(r3.data(), r3.size(), 100); }), ENODEV);
        } else {
            ASSERT_EQ(h2->write(r3.data(), r3.size(), 100), 65u);
            EXPECT_TRUE(receive(*h2));
        }
    }
}

TEST_F(Bus, StuckBitsFaultLeavesTheUnitUnprogrammed) {
    bus.setFaults(parseSimFaults("stuckbits@0x12805").faults);
    auto h = openZr80();
    // 32 units of zero, beginning at 0x12800, so unit 5 is the one at the faulty address 0x12805.
    const auto payload = testing::packUnits(std::vector<std::uint16_t>(32, 0));
    ASSERT_TRUE(exchange(*h, {.command = 16, .address = 0x12800, .payload = payload}));
    const auto a = exchange(*h, {.command = 13, .address = 0x12800});
    ASSERT_TRUE(a);
    const auto units = testing::unpackUnits(*a);
    EXPECT_EQ(units[4], 0);
    // Still erased although zero was sent, and the request itself was answered: only reading back
    // reveals the fault. An odd address shows 8 bits, hence 0x00FF.
    EXPECT_EQ(units[5], 0x00FF);

    bus.setFaults({});
    ASSERT_TRUE(exchange(*h, {.command = 16, .address = 0x12800, .payload = payload}));
    // With the fault gone the same request programs the unit, so the fault blocks the programming
    // and does no lasting harm.
    EXPECT_EQ(bus.device().flashWord(0x12805), 0);
}

TEST_F(Bus, ALateAnswerStaysQueuedAndComesBeforeTheNextOne) {
    bus.device().settings().latencyMs = 100;
    auto h = openZr80();
    const auto start = Clock::now();
    send(*h, {.command = 1, .counter = 1});
    // Giving up on a read does not cancel the answer; it stays queued and is what the next read
    // gets.
    EXPECT_FALSE(receive(*h, 10)) << "not yet";
    EXPECT_GE(msSince(start), 10);

    send(*h, {.command = 1, .counter = 2});
    // The answer to the first request comes out although the second was sent last, so a caller has
    // to compare the counter to match answers with requests.
    const auto stale = receive(*h);
    ASSERT_TRUE(stale);
    EXPECT_GE(msSince(start), 100);
    EXPECT_EQ(msg(*stale, 3), 1);
    const auto fresh = receive(*h);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(msg(*fresh, 3), 2);
}

TEST_F(Bus, OtherInterfacesComeAndGoWithTheirOwnIdentity) {
    const std::string mouse = bus.plugInterface({});
    // The other interfaces have a numbering of their own, shared by all their names: the mouse
    // gets 1 beside sim:zr80#1, and the keyboard after it gets 2.
    EXPECT_EQ(mouse, "sim:mouse#1");
    EXPECT_EQ(bus.takeEvents(), std::vector<HidEvent>{arrival(mouse)});
    EXPECT_EQ(bus.enumerateDevicePaths(), (std::vector<std::string>{"sim:zr80#1", mouse}));
    EXPECT_EQ(bus.attributesWithoutOpening(mouse)->productId, 0x5678);

    auto h = bus.open(mouse, true, true);
    EXPECT_EQ(h->attributes().vendorId, 0x1234);
    EXPECT_EQ(h->caps().outputReportLength, 0);
    Report r = makeRequest({.command = 1});
    // The interface has no output reports, so a report that the ZR80 would accept is refused here.
    EXPECT_EQ(errorOf([&] { h->write(r.data(), r.size(), 100); }), EINVAL);
    EXPECT_EQ(h->read(r.data(), r.size(), 5), 0u);

    OtherInterface keyboard;
    keyboard.name = "keyboard";
    // Visible in the list but not to be opened, which gives EACCES, unlike the ENOENT of a path
    // that is not there.
    keyboard.openable = false;
    const std::string kb = bus.plugInterface(keyboard);
    EXPECT_EQ(kb, "sim:keyboard#2");
    EXPECT_EQ(errorOf([&] { bus.open(kb, true, true); }), EACCES);

    EXPECT_TRUE(bus.unplugInterface(mouse));
    EXPECT_FALSE(bus.unplugInterface(mouse));
    // The ZR80 cannot be removed this way; unplugZr80 does that.
    EXPECT_FALSE(bus.unplugInterface("sim:zr80#1"));
    EXPECT_EQ(bus.takeEvents(), (std::vector<HidEvent>{arrival(kb), removal(mouse)}));
    EXPECT_EQ(errorOf([&] { h->read(r.data(), r.size(), 5); }), ENODEV);
    EXPECT_EQ(errorOf([&] { bus.open(mouse, true, true); }), ENOENT);
    EXPECT_TRUE(bus.zr80Present());
}

TEST_F(Bus, UnpluggingLosesAnswersNotYetSent) {
    bus.device().settings().latencyMs = 20;
    auto h = openZr80();
    send(*h, {.command = 1, .counter = 1});
    bus.unplugZr80();
    Report r{};
    // The read fails because the device is gone; it does not return 0 as it would after an
    // ordinary time limit.
    EXPECT_EQ(errorOf([&] { h->read(r.data(), r.size(), 50); }), ENODEV);
    EXPECT_EQ(bus.takeEvents(), std::vector<HidEvent>{removal("sim:zr80#1")});
}

TEST(EmulatedBusLifetime, HandlesThatOutliveTheBusFail) {
    // Declared outside the block so that it lives longer than the bus that made it.
    std::unique_ptr<HidHandle> h;
    {
        EmulatedBus bus;
        h = bus.open("sim:zr80#1", true, true);
    }
    const Report r = makeRequest({.command = 1});
    // The handle has to notice that its bus is gone and report it like a device that was pulled.
    EXPECT_EQ(errorOf([&] { h->write(r.data(), r.size(), 100); }), ENODEV);
}

}  // namespace
}  // namespace zr80::sim
