// The request/answer exchange: validation, repetition and its limit,
// time-outs, stale answers, the counter and the chain of requests.
#include "device/link.h"

#include <gtest/gtest.h>

#include "support/fake_bus.h"
#include "support/recording_ports.h"

namespace zr80::device {
namespace {

using namespace protocol;
using testing_support::answerTo;
using testing_support::FakeBus;
using testing_support::LogLine;
using testing_support::RecordingLog;

// Decodes nothing; counts what it is told.
struct Header : AnswerHeaderListener {
    int answers = 0;
    // Returned by decodeHeader; false makes the link treat an otherwise good answer as invalid.
    bool runModeKnown = true;
    // No byte can be -1, so this start value shows that no minimum version has been reported yet.
    std::pair<int, int> minPc{-1, -1};
    std::vector<int> kinds;
    void minimumPcVersion(std::uint8_t h, std::uint8_t l) override { minPc = {h, l}; }
    bool decodeHeader(const Message& a) override {
        ++answers;
        kinds.push_back(a[kAnsKind]);
        return runModeKnown;
    }
};

// The real device and link run on a fake bus. The constructor opens the device and hooks in the
// listener and the dispatch, but a test has to install the answers itself, mostly through
// answerWell.
class LinkTest : public ::testing::Test {
  protected:
    LinkTest() {
        bus.add("zr80", testing_support::zr80Interface());
        hid.Open("zr80", true, true);
        link.setHeaderListener(&header);
        link.setDispatch([this](const Message& a) {
            dispatched.push_back(a);
            // Only a system read is ended here. For the other requests the test has to decide how
            // the exchange goes on.
            if (link.transferState() == kStateSystemRead) link.endTransfer();
        });
    }
    // Answers every request well, except as `spoil` changes the n-th answer (from 1).
    void answerWell(std::function<std::vector<Report>(int n, const Message&)> spoil = {}) {
        // The function is captured by value because the responder outlives this call. The counter
        // n is not reset here, so a test that installs answers repeatedly must set it to 0 itself.
        bus.responder = [this, spoil](const Message& r) {
            ++n;
            if (spoil) return spoil(n, r);
            return std::vector<Report>{answerTo(r)};
        };
    }

    FakeBus bus;
    // Declaration order matters: the device needs the bus, and the link needs the device and the
    // log, so each is built after what it uses and destroyed before it.
    THidDevice hid{bus};
    RecordingLog log;
    Header header;
    Link link{hid, log};
    std::vector<Message> dispatched;
    int n = 0;
};

TEST_F(LinkTest, AValidAnswerIsCountedDecodedAndDispatched) {
    answerWell();
    // 255 valid exchanges bring the counter to its last value.
    for (int k = 0; k < 255; ++k)
        link.readSYS();
    ASSERT_EQ(link.messageCounter(), 255);
    bus.requests.clear();
    dispatched.clear();
    link.readSYS();
    ASSERT_EQ(bus.requests.size(), 1u);
    // A request carries the counter as it stood before the exchange; only the valid answer moves
    // it on. Starting from 0, 255 exchanges lead to 255, and this one takes it back to 0.
    EXPECT_EQ(bus.requests[0][kPosCounter], 255);
    EXPECT_EQ(bus.requests[0][kPosCommand], kCmdReadSys);
    EXPECT_EQ(link.messageCounter(), 0) << "255 wraps to 0";
    EXPECT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(header.minPc, (std::pair<int, int>{0, 24}));
    EXPECT_FALSE(link.busy());
}

TEST_F(LinkTest, AnswersThatAreNotValidAreRepeatedThreeTimesAtMost) {
    struct Case {
        const char* name;
        int badAnswers;
        std::function<Report(const Message&)> spoil;
        std::size_t requests;
        bool dispatched;
        bool logged;
    };
    // The answer is built from a copy of the request with the counter lowered by one, so the
    // request kept by the bus stays as it was. The cast turns 0 - 1 into 255.
    const auto wrongCounter = [](const Message& r) {
        Message m = r;
        m[kPosCounter] = static_cast<std::uint8_t>(r[kPosCounter] - 1);
        return answerTo(m);
    };
    const auto wrongCheck = [](const Message& r) {
        Report a = answerTo(r);
        // Index 0 of a report is the report ID, so index 2 is the low byte of the check value.
        // Flipping one bit puts the value off by one.
        a[2] ^= 0x01;
        return a;
    };
    // Four requests are the limit: the first and three repetitions. Three bad answers can
    // therefore still end well, while 100 is simply more than will ever be asked for.
    const Case cases[] = {
        {"counter one lower, then right", 1, wrongCounter, 2, true, false},
        {"check value wrong three times, then right", 3, wrongCheck, 4, true, false},
        {"never right", 100, wrongCheck, 4, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.requests.clear();
        dispatched.clear();
        log.lines.clear();
        // Without this the count would run on from the case before, and k <= badAnswers would no
        // longer select the first answers.
        n = 0;
        answerWell([&](int k, const Message& r) {
            return std::vector<Report>{k <= c.badAnswers ? c.spoil(r) : answerTo(r)};
        });
        link.readSYS();
        EXPECT_EQ(bus.requests.size(), c.requests);
        for (const Message& r : bus.requests)
            EXPECT_EQ(r, bus.requests[0]) << "the same bytes again";
        EXPECT_EQ(!dispatched.empty(), c.dispatched);
        EXPECT_EQ(link.transferState(), kStateIdle);
        // Giving up leaves one log line, not one for each failed attempt; a repetition that
        // succeeds leaves none.
        const std::vector<LogLine> expected =
            c.logged ? std::vector<LogLine>{{kMsgNoValidAnswer, true}} : std::vector<LogLine>{};
        EXPECT_EQ(log.lines, expected);
    }
}

TEST_F(LinkTest, AWrongCheckValueStillTellsTheDeviceKind) {
    answerWell([](int, const Message& r) {
        testing_support::AnswerSpec s;
        s.kind = 11;
        Report a = answerTo(r, s);
        // Index 1 is the high byte of the check value, so the answer is rejected while its kind
        // byte stays intact. The listener must see the header before the answer is thrown away.
        a[1] ^= 0xFF;
        return std::vector<Report>{a};
    });
    link.readSYS();
    ASSERT_FALSE(header.kinds.empty());
    EXPECT_EQ(header.kinds.back(), 11);
    EXPECT_TRUE(dispatched.empty());
}

TEST_F(LinkTest, AnUnknownRunModeMakesTheAnswerInvalid) {
    answerWell();
    header.runModeKnown = false;
    link.readSYS();
    EXPECT_TRUE(dispatched.empty());
    // The refusal by decodeHeader counts like a wrong check value: one request and three
    // repetitions.
    EXPECT_EQ(bus.requests.size(), 4u);
}

TEST_F(LinkTest, ATimeOutEndsTheExchangeQuietly) {
    // An empty list means that nothing arrives, which the link meets as a time-out.
    answerWell([](int, const Message&) { return std::vector<Report>{}; });
    link.readINPUT();
    EXPECT_EQ(link.transferState(), kStateIdle);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(link.busy());
}

TEST_F(LinkTest, ALateAnswerIsDrainedBeforeTheNextRequest) {
    // The first read gets nothing in time; its answer comes late, together
    // with the answer to the next request.
    std::vector<Report> late;
    answerWell([&](int k, const Message& r) {
        if (k == 1) {
            late.push_back(answerTo(r));
            return std::vector<Report>{};
        }
        return std::vector<Report>{answerTo(r)};
    });
    link.readSYS();
    // This also shows that a time-out is not repeated: a second request would have been answered
    // (k = 2) and dispatched here.
    EXPECT_TRUE(dispatched.empty());
    // The late answer is now waiting ahead of the one to come. If it were not drained, the next
    // read would get it first.
    bus.pending.insert(bus.pending.end(), late.begin(), late.end());
    link.readSYS();
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0][kPosCounter], bus.requests[1][kPosCounter]);
}

TEST_F(LinkTest, SwitchToBootLoaderReadsNoAnswer) {
    answerWell([](int, const Message&) { return std::vector<Report>{}; });
    link.switchBoot();
    EXPECT_EQ(bus.requests.size(), 1u);
    // The state stays set after the call, unlike after a time-out, because the exchange counts as
    // part of a firmware update still under way.
    EXPECT_EQ(link.transferState(), kStateSwitchBoot);
    EXPECT_TRUE(link.firmwareUpdateUnderway());
}

TEST_F(LinkTest, TheFirstWriteFailsToTheCallerLaterOnesEndTheExchange) {
    bus.writeTimesOut = true;
    EXPECT_THROW(link.readSYS(), EHidError);
    EXPECT_EQ(link.transferState(), kStateSystemRead) << "kept as the request set it";

    bus.writeTimesOut = false;
    answerWell([this](int k, const Message& r) {
        // The flag is set while the first request is being answered, so its answer still arrives
        // and the request sent from the dispatch is the one whose write fails.
        if (k == 1) bus.writeTimesOut = true;  // the next request will not go out
        return std::vector<Report>{answerTo(r)};
    });
    link.setDispatch([this](const Message&) { link.readSYS(); });
    // The state left over from the failed write does not block a new request. The later failure
    // has no caller waiting for it, so it ends the exchange and leaves the link idle.
    EXPECT_NO_THROW(link.readSYS());
    EXPECT_EQ(link.transferState(), kStateIdle);
}

TEST_F(LinkTest, RequestsSentFromTheDispatchRunInALoop) {
    // 3000 blocks in a row, each requested by the handling of the last.
    answerWell();
    int left = 3000;
    // Handling an answer by a direct call into the next exchange would nest 3000 levels deep. The
    // link must note the request and send it after the handler has returned, which keeps the stack
    // flat.
    link.setDispatch([&](const Message&) {
        if (--left > 0) link.readFlashBlock(0x12800);
    });
    link.beginFlashRead();
    link.readFlashBlock(0x12800);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(bus.requests.size(), 3000u);
    // The counter starts at 0, so the last request carries 2999 % 256 = 183 after eleven full
    // rounds.
    EXPECT_EQ(bus.requests.back()[kPosCounter], (3000 - 1) % 256);
}

}  // namespace
}  // namespace zr80::device
