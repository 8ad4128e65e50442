// The figures of a running transfer on a clock the test moves: phase,
// percent of the whole sequence and the time left at the pace so far, and
// the line both faces show.
#include "base/transfer_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zr80 {
namespace {

using namespace std::chrono_literals;

// A steady clock that stands still until the test moves it.
struct FakeSteadyClock {
    std::chrono::steady_clock::time_point now{};
    SteadyNow function() {
        return [this] { return now; };
    }
};

TEST(TransferFiguresText, SaysPhasePercentAndTimeLeft) {
    using P = TransferPhase;
    struct Case {
        TransferFigures figures;
        const char* text;
    };
    const Case cases[] = {
        {{P::write, 42, 12}, "Schreiben – 42 % – noch etwa 12 s"},
        {{P::erase, 0, std::nullopt}, "Löschen – 0 % – Restzeit: –"},
        {{P::verify, 99, 1}, "Prüfen – 99 % – noch etwa 1 s"},
        {{P::read, 3, 59}, "Lesen – 3 % – noch etwa 59 s"},
        {{P::read, 3, 60}, "Lesen – 3 % – noch etwa 1 min"},
        {{P::write, 10, 125}, "Schreiben – 10 % – noch etwa 2 min 5 s"},
        {{P::switchBack, 99, std::nullopt}, "Umschalten – 99 % – Restzeit: –"},
        // At the end there is nothing left to tell.
        {{P::verify, 100, 0}, "Prüfen – 100 %"},
        {{P::switchBack, 100, 0}, "Umschalten – 100 %"},
        // A wait counts no requests: its name alone.
        {{P::awaitBootloader, std::nullopt, std::nullopt}, "Warte auf Bootloader..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transferFiguresText(c.figures), c.text);
}

// A write of 2 pages, 4 row parts and 4 blocks read back, at 1 s a
// request (3 s for the erases), counted as the transfer sequence counts.
TEST(TransferProgress, FollowsTheSequenceToItsEnd) {
    FakeSteadyClock clock;
    TransferProgress p(clock.function());
    const std::vector<TransferPhase> phases{
        TransferPhase::erase,  TransferPhase::erase, TransferPhase::write,  TransferPhase::write,
        TransferPhase::write,  TransferPhase::write, TransferPhase::verify, TransferPhase::verify,
        TransferPhase::verify, TransferPhase::verify};
    p.start(TransferPhase::erase, static_cast<int>(phases.size()));
    std::vector<TransferFigures> shown{p.figures()};
    for (std::size_t k = 0; k < phases.size(); ++k) {
        clock.now += phases[k] == TransferPhase::erase ? 3s : 1s;
        p.requestDone();
        if (k + 1 < phases.size()) p.setPhase(phases[k + 1]);
        shown.push_back(p.figures());
    }

    EXPECT_EQ(shown.front(), (TransferFigures{TransferPhase::erase, 0, std::nullopt}));
    for (std::size_t k = 1; k < shown.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(shown[k].percent);
        EXPECT_GE(*shown[k].percent, *shown[k - 1].percent) << "never goes back";
        EXPECT_EQ(shown[k].phase, k < phases.size() ? phases[k] : TransferPhase::verify);
        // Said only once a few requests have been answered.
        EXPECT_EQ(shown[k].secondsLeft.has_value(), static_cast<int>(k) >= kRequestsBeforeEstimate);
    }
    // 5 of 10 answered in 9 s: the other 5 at that pace.
    EXPECT_EQ(shown[5], (TransferFigures{TransferPhase::write, 50, 9}));
    // 8 of 10 in 12 s: 1.5 s each, 3 s left.
    EXPECT_EQ(shown[8], (TransferFigures{TransferPhase::verify, 80, 3}));
    EXPECT_EQ(shown.back(), (TransferFigures{TransferPhase::verify, 100, 0}));
}

TEST(TransferProgress, RoundsHalvesToEvenAndKeeps100ForTheEnd) {
    struct Case {
        int total, done;
        int percent;
    };
    const Case cases[] = {
        {8, 1, 12},      // 12.5
        {8, 3, 38},      // 37.5
        {200, 199, 99},  // 99.5 would round to 100 with a request still out
        {3, 2, 67},     {3, 3, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
        FakeSteadyClock clock;
        TransferProgress p(clock.function());
        p.start(TransferPhase::read, c.total);
        for (int k = 0; k < c.done; ++k)
            p.requestDone();
        EXPECT_EQ(p.figures().percent, c.percent);
    }
}

TEST(TransferProgress, EstimatesRoundHalfToEvenAndNeverSayNothingIsLeftEarly) {
    struct Case {
        std::chrono::milliseconds perRequest;
        int total;
        std::int64_t secondsLeft;
    };
    const Case cases[] = {
        {500ms, 10, 2},  // 5 left at 0.5 s: 2.5 s
        {700ms, 10, 4},  // 3.5 s
        {100ms, 6, 1},   // 0.1 s left: still something to come
        {0ms, 10, 1},    // a pace too fast to measure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perRequest.count());
        FakeSteadyClock clock;
        TransferProgress p(clock.function());
        p.start(TransferPhase::read, c.total);
        for (int k = 0; k < kRequestsBeforeEstimate; ++k) {
            clock.now += c.perRequest;
            p.requestDone();
        }
        EXPECT_EQ(p.figures().secondsLeft, c.secondsLeft);
    }
}

TEST(TransferProgress, TimeCountsFromTheStartOfEachSequence) {
    FakeSteadyClock clock;
    TransferProgress p(clock.function());
    p.start(TransferPhase::read, 10);
    clock.now += 1h;  // the operator answered a question before the next sequence
    p.start(TransferPhase::erase, 10);
    for (int k = 0; k < 5; ++k) {
        clock.now += 1s;
        p.requestDone();
    }
    EXPECT_EQ(p.figures(), (TransferFigures{TransferPhase::erase, 50, 5}));
}

TEST(TransferProgress, AWaitShowsItsPhaseAloneAndCountsNothing) {
    FakeSteadyClock clock;
    TransferProgress p(clock.function());
    p.wait(TransferPhase::awaitBootloader);
    p.requestDone();
    EXPECT_EQ(p.figures(),
              (TransferFigures{TransferPhase::awaitBootloader, std::nullopt, std::nullopt}));
    EXPECT_EQ(p.done(), 0);
}

TEST(TransferProgress, AnswersBeyondTheCountChangeNothing) {
    FakeSteadyClock clock;
    TransferProgress p(clock.function());
    p.start(TransferPhase::read, 2);
    for (int k = 0; k < 4; ++k)
        p.requestDone();
    EXPECT_EQ(p.done(), 2);
    EXPECT_EQ(p.figures().percent, 100);

    // A sequence of nothing is done at once, without dividing by zero.
    p.start(TransferPhase::read, 0);
    EXPECT_EQ(p.figures(), (TransferFigures{TransferPhase::read, 100, 0}));
}

}  // namespace
}  // namespace zr80
