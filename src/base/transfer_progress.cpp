/*
 * Turns a count of answered requests into a percentage and a time left, and these into one line of
 * German text. start() or wait() decides whether requests count at all, requestDone() moves the
 * count and the time stamp on, and figures() works everything out afresh from them. As figures()
 * uses the stamp of the last answer and not the clock, its result stays the same between two
 * answers.
 */
#include "base/transfer_progress.h"

#include <algorithm>

#include "base/rounding.h"

namespace zr80 {

const char* transferPhaseName(TransferPhase phase) {
    switch (phase) {
        case TransferPhase::awaitBootloader:
            return "Warte auf Bootloader...";
        case TransferPhase::erase:
            return "Löschen";
        case TransferPhase::write:
            return "Schreiben";
        case TransferPhase::verify:
            return "Prüfen";
        case TransferPhase::read:
            // Leaves the switch for the return below it, which also names a value outside the
            // enumeration.
            break;
        case TransferPhase::switchBack:
            return "Umschalten";
    }
    return "Lesen";
}

namespace {

std::string durationText(std::int64_t seconds) {
    if (seconds < 60) return std::to_string(seconds) + " s";
    const std::int64_t minutes = seconds / 60;
    const std::int64_t rest = seconds % 60;
    // A zero rest is dropped: 125 gives "2 min 5 s", 120 just "2 min".
    return std::to_string(minutes) + " min" + (rest ? " " + std::to_string(rest) + " s" : "");
}

}  // namespace

std::string transferFiguresText(const TransferFigures& f) {
    std::string text = transferPhaseName(f.phase);
    if (!f.percent) return text;
    text += " – " + std::to_string(*f.percent) + " %";
    if (*f.percent >= 100) return text;
    return text + " – " +
           (f.secondsLeft ? "noch etwa " + durationText(*f.secondsLeft) : "Restzeit: –");
}

TransferProgress::TransferProgress(SteadyNow now) : now_(std::move(now)) {}

void TransferProgress::start(TransferPhase phase, int requests) {
    phase_ = phase;
    counting_ = true;
    total_ = std::max(0, requests);
    done_ = 0;
    started_ = lastDone_ = now_();
}

void TransferProgress::wait(TransferPhase phase) {
    phase_ = phase;
    counting_ = false;
    total_ = done_ = 0;
}

void TransferProgress::setPhase(TransferPhase phase) {
    phase_ = phase;
}

void TransferProgress::requestDone() {
    // Keeps done_ from passing total_, so the requests left never turn negative.
    if (!counting_ || done_ >= total_) return;
    ++done_;
    lastDone_ = now_();
}

TransferFigures TransferProgress::figures() const {
    TransferFigures f;
    f.phase = phase_;
    if (!counting_) return f;
    // Also true for a sequence of 0 requests, which thereby never reaches the division by total_
    // below.
    if (done_ >= total_) {
        f.percent = 100;
        f.secondsLeft = 0;
        return f;
    }
    // Rounded, the last requests would already read 100 %: that is kept for
    // the end.
    f.percent = static_cast<int>(
        std::min<std::int64_t>(99, roundHalfEven(100.0 * done_ / static_cast<double>(total_))));
    if (done_ < kRequestsBeforeEstimate) return f;
    const double spentMs = std::chrono::duration<double, std::milli>(lastDone_ - started_).count();
    // 10 of 40 requests in 2000 ms make 200 ms each; the 30 to come take 6000 ms, shown as 6 s.
    const double leftMs = spentMs / done_ * (total_ - done_);
    // Something is still to come: never "0 s" before the end.
    f.secondsLeft = std::max<std::int64_t>(1, roundHalfEven(leftMs / 1000.0));
    return f;
}

}  // namespace zr80
