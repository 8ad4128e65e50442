#pragma once

// One flash sequence as a state machine: it yields the next request, takes
// each answer and says when it is done. It owns its buffers (what was read,
// what is to be written) and knows nothing of the link, the window or the
// configuration: the service that runs it sends the requests and commits
// the result.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/message.h"

namespace zr80::device {

// Flash contents by address, 16-bit values (odd addresses carry 8 bits).
using FlashWords = std::vector<std::uint16_t>;

struct FlashRequest {
    enum class Kind { readFlashBlock, clearPage, writeRow };
    Kind kind = Kind::readFlashBlock;
    std::uint32_t address = 0;
    int part = 0;         // writeRow: 0..3
    FlashBlock values{};  // writeRow
    bool operator==(const FlashRequest&) const = default;
};

// What the runner does after a start or an answer, in this order: add the
// lines to the transfer window, restart the progress bar (and show the
// window), send the request. No request: the sequence is done.
struct FlashStep {
    std::vector<std::string> lines;
    std::optional<int> startProgress;
    std::optional<FlashRequest> request;
};

// The first address that read back other than it was written, and how many did.
struct VerifyResult {
    std::size_t differing = 0;
    std::uint32_t firstAddress = 0;
    std::uint16_t expected = 0;
    std::uint16_t read = 0;
    bool ok() const { return differing == 0; }
};

class FlashMachine {
  public:
    // The device's flashStep values; reading a range has no step of its own.
    enum class Step { erase = 0, write = 1, verify = 2, read = 3 };

    // What a program plan may erase: exactly the configuration area, exactly
    // the calibration page, or firmware, which never touches the boot loader,
    // the calibration page or the configuration area.
    enum class Area { configuration, calibration, firmware };

    // A range to read, or to erase, write and verify.
    struct Plan {
        Area area = Area::configuration;  // program plans
        bool program = false;             // erase, write, verify; else read
        std::uint32_t start = 0;          // of every step
        std::uint32_t length = 0;         // read: the range; program: erase and write
        int readRequests = 0;             // blocks of the read or the verification
        std::uint32_t compareFrom = 0;    // verification, both ends included
        std::uint32_t compareTo = 0;
        bool readProgress = true;  // the read (or verification) restarts the bar
        std::string eraseLine, writeLine, verifyLine;  // empty: none
    };

    // How many request/answer pairs each step of a plan takes.
    struct RequestCounts {
        int erase = 0;
        int write = 0;
        int read = 0;  // the read, or the verification
        int total() const { return erase + write + read; }
    };
    static RequestCounts requestCounts(const Plan& plan);

    FlashMachine();

    // Starts a sequence; writeImage() must hold what a program plan writes.
    // A program plan whose erase would reach beyond its area throws
    // std::invalid_argument and starts nothing.
    FlashStep begin(const Plan& plan);
    // A valid answer to the request of the last step.
    FlashStep answer(const Message& answer);

    bool running() const { return running_; }
    Step step() const { return step_; }
    std::uint32_t currentAddress() const { return currentAddress_; }
    int remainingRequests() const { return remaining_; }

    // Compares the read-back with writeImage over the plan's compare range.
    VerifyResult verify() const;

    const FlashWords& readMirror() const { return readMirror_; }
    FlashWords& writeImage() { return writeImage_; }
    const FlashWords& writeImage() const { return writeImage_; }
    // Both buffers back to erased flash.
    void clearBuffers();

  private:
    FlashStep startRead(std::uint32_t address, int requests, bool progress);
    FlashStep startErase();
    FlashStep startWrite();
    FlashRequest readRequest() const;
    FlashRequest writeRequest() const;
    void storeBlock(const Message& answer);

    Plan plan_;
    bool running_ = false;
    Step step_ = Step::read;
    std::uint32_t currentAddress_ = 0;
    int remaining_ = 0;
    int rowPart_ = 0;
    FlashWords readMirror_;
    FlashWords writeImage_;
};

// True when erasing [start, start + length) in whole pages stays within `area`.
bool eraseStaysInArea(std::uint32_t start, std::uint32_t length, FlashMachine::Area area);

// Flash as erased: all ones, odd addresses with their 8 bits.
std::uint16_t erasedValue(std::uint32_t address);

}  // namespace zr80::device
