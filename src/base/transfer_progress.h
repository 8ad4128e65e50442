#pragma once

// How far a long transfer has come and how long it will still take: the
// phase it is in, the share of its requests answered and, once a few have
// been, the time left at the pace so far. Both faces show the same text: the
// transfer window above its bar, zr80ctl in its progress line.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zr80 {

enum class TransferPhase { awaitBootloader, erase, write, verify, read, switchBack };

// "Löschen", "Schreiben", "Prüfen", "Lesen", "Umschalten"; the wait for the
// boot loader as the transfer window's line names it.
const char* transferPhaseName(TransferPhase phase);

struct TransferFigures {
    TransferPhase phase = TransferPhase::read;
    // Of the whole sequence, 0 to 100 (100 only once every request has been
    // answered); none for a wait that counts no requests.
    std::optional<int> percent;
    // At the pace so far; none until a few requests have been answered.
    std::optional<std::int64_t> secondsLeft;
    bool operator==(const TransferFigures&) const = default;
};

// "Schreiben – 42 % – noch etwa 12 s"; "Lesen – 3 % – Restzeit: –" before
// there is an estimate; "Prüfen – 100 %" at the end; a wait by its name alone.
std::string transferFiguresText(const TransferFigures& figures);

// The monotonic clock; tests pass their own.
using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// Requests answered before the time left is estimated: the first ones carry
// the start-up of an exchange and say little about the pace.
inline constexpr int kRequestsBeforeEstimate = 5;

// The figures of the running sequence, counted request by request.
class TransferProgress {
  public:
    explicit TransferProgress(SteadyNow now = [] { return std::chrono::steady_clock::now(); });

    // A sequence of `requests` request/answer pairs begins in `phase`; its
    // time counts from here.
    void start(TransferPhase phase, int requests);
    // A wait that counts no requests (the boot loader's): its phase alone.
    void wait(TransferPhase phase);
    void setPhase(TransferPhase phase);
    // One request has been answered; answers beyond the count change nothing.
    void requestDone();

    TransferFigures figures() const;
    int done() const { return done_; }
    int total() const { return total_; }

  private:
    SteadyNow now_;
    TransferPhase phase_ = TransferPhase::read;
    bool counting_ = false;
    int total_ = 0;
    int done_ = 0;
    std::chrono::steady_clock::time_point started_{};
    std::chrono::steady_clock::time_point lastDone_{};
};

}  // namespace zr80
