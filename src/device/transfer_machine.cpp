/*
 * Steps through a flash read, or through erase, write and verify, one request at a time. begin
 * returns the first request; each call of answer settles the request before it, then either moves
 * the address on within the step or starts the next step. remaining_ counts the answers still due
 * in the current step. Data to write comes from writeImage_ and data read goes to readMirror_;
 * once the sequence has ended, verify compares the two.
 */
#include "device/transfer_machine.h"

#include <stdexcept>

namespace zr80::device {

using namespace protocol;

std::uint16_t erasedValue(std::uint32_t address) {
    return address % 2 == 0 ? kErasedEven : kErasedOdd;
}

// The code indexes both buffers up to kFlashSize, so whoever fills writeImage() must keep its
// size.
FlashMachine::FlashMachine() : readMirror_(kFlashSize), writeImage_(kFlashSize) {
    clearBuffers();
}

void FlashMachine::clearBuffers() {
    for (std::uint32_t a = 0; a < kFlashSize; ++a)
        readMirror_[a] = writeImage_[a] = erasedValue(a);
}

bool eraseStaysInArea(std::uint32_t start, std::uint32_t length, FlashMachine::Area area) {
    // An empty range has no last address, so it is refused before start + length - 1 is formed.
    if (length == 0 || start >= kFlashSize) return false;
    // The range is widened to whole pages, as the erase will do. If a page had 1024 addresses,
    // start 1500 and length 100 would give first 1024 and last 2047.
    const std::uint32_t first = start / kErasePage * kErasePage;
    const std::uint32_t last = (start + length - 1) / kErasePage * kErasePage + kErasePage - 1;
    const auto within = [&](std::uint32_t from, std::uint32_t to) {
        return first >= from && last <= to;
    };
    const auto touches = [&](std::uint32_t from, std::uint32_t to) {
        return first <= to && last >= from;
    };
    const std::uint32_t calEnd = kCalibrationPage + kErasePage - 1;
    const std::uint32_t cfgEnd = kConfigurationArea + kConfigurationLength - 1;
    switch (area) {
        case FlashMachine::Area::configuration:
            return within(kConfigurationArea, cfgEnd);
        case FlashMachine::Area::calibration:
            return within(kCalibrationPage, calEnd);
        case FlashMachine::Area::firmware:
            // Firmware is judged by what it must miss, so a single shared address is enough to
            // refuse it. The second range runs without a gap from the calibration page to the end
            // of the configuration area.
            return !touches(0, kBootloaderEnd) && !touches(kCalibrationPage, cfgEnd);
    }
    return false;
}

namespace {

// The erase covers whole pages; the writes start at the row that holds the
// plan's start and end where its range does, in whole rows.
std::uint32_t firstErasePage(const FlashMachine::Plan& plan) {
    return plan.start / kErasePage * kErasePage;
}

// Counts the first and the last page, hence the + 1. The length must not be zero: requestCounts
// tests for that, and begin refuses such a program plan.
int erasePages(const FlashMachine::Plan& plan) {
    const std::uint32_t last = (plan.start + plan.length - 1) / kErasePage * kErasePage;
    return static_cast<int>((last - firstErasePage(plan)) / kErasePage + 1);
}

std::uint32_t firstWriteRow(const FlashMachine::Plan& plan) {
    return plan.start / kWriteRow * kWriteRow;
}

int writeParts(const FlashMachine::Plan& plan) {
    // The addresses between the row's start and the plan's start are written too, so they count.
    // With rows of 128 and parts of 32, start 130 and length 100 would give 102, rounded up to
    // 128, which is 4 parts.
    std::uint32_t length = plan.length + (plan.start - firstWriteRow(plan));
    if (length % kWriteRow != 0) length += kWriteRow - length % kWriteRow;
    return static_cast<int>(length / kRowPart);
}

}  // namespace

FlashMachine::RequestCounts FlashMachine::requestCounts(const Plan& plan) {
    RequestCounts c;
    c.read = plan.readRequests;
    if (plan.program && plan.length > 0) {
        c.erase = erasePages(plan);
        c.write = writeParts(plan);
    }
    return c;
}

FlashStep FlashMachine::begin(const Plan& plan) {
    // Checked before any member changes, so a refused plan leaves the current state as it was.
    if (plan.program && !eraseStaysInArea(plan.start, plan.length, plan.area))
        throw std::invalid_argument("flash range outside the area it may erase");
    plan_ = plan;
    running_ = true;
    if (!plan_.program) {
        // Whatever ran before, this is a read.
        step_ = Step::read;
        // readRequests is used as given, so its count must also cover the address added in front
        // of an odd start.
        std::uint32_t address = plan_.start;
        // A range starting at an odd address is read from the even one before it.
        if (address % 2 != 0) --address;
        return startRead(address, plan_.readRequests, plan_.readProgress);
    }
    FlashStep s;
    if (!plan_.eraseLine.empty()) s.lines.push_back(plan_.eraseLine);
    FlashStep e = startErase();
    s.startProgress = e.startProgress;
    s.request = e.request;
    return s;
}

FlashStep FlashMachine::startRead(std::uint32_t address, int requests, bool progress) {
    currentAddress_ = address;
    remaining_ = requests;
    FlashStep s;
    if (progress) s.startProgress = remaining_;
    s.request = readRequest();
    return s;
}

FlashStep FlashMachine::startErase() {
    step_ = Step::erase;
    remaining_ = erasePages(plan_);
    currentAddress_ = firstErasePage(plan_);
    FlashStep s;
    s.startProgress = remaining_;
    s.request = FlashRequest{FlashRequest::Kind::clearPage, currentAddress_, 0, {}};
    return s;
}

FlashStep FlashMachine::startWrite() {
    step_ = Step::write;
    currentAddress_ = firstWriteRow(plan_);
    remaining_ = writeParts(plan_);
    rowPart_ = 0;
    FlashStep s;
    if (!plan_.writeLine.empty()) s.lines.push_back(plan_.writeLine);
    s.startProgress = remaining_;
    s.request = writeRequest();
    return s;
}

FlashRequest FlashMachine::readRequest() const {
    return {FlashRequest::Kind::readFlashBlock, currentAddress_, 0, {}};
}

FlashRequest FlashMachine::writeRequest() const {
    FlashRequest r{FlashRequest::Kind::writeRow, currentAddress_, rowPart_, {}};
    for (std::uint32_t i = 0; i < kRowPart; ++i) {
        const std::uint32_t a = currentAddress_ + i;
        // Whole rows may reach past the end of the flash; those places are filled with the erased
        // value instead of being read from the image.
        r.values[i] = a < kFlashSize ? writeImage_[a] : erasedValue(a);
    }
    return r;
}

void FlashMachine::storeBlock(const Message& answer) {
    const FlashBlock block = unpackFlash(answer);
    for (std::uint32_t i = 0; i < kReadBlock; ++i)
        if (currentAddress_ + i < kFlashSize) readMirror_[currentAddress_ + i] = block[i];
}

FlashStep FlashMachine::answer(const Message& answer) {
    FlashStep s;
    if (!running_) return s;
    // The block belongs to the address just requested, so it is stored before currentAddress_
    // moves on.
    if (step_ == Step::read || step_ == Step::verify) storeBlock(answer);
    --remaining_;
    if (remaining_ > 0) {
        switch (step_) {
            case Step::erase:
                currentAddress_ += kErasePage;
                s.request = FlashRequest{FlashRequest::Kind::clearPage, currentAddress_, 0, {}};
                break;
            case Step::write:
                currentAddress_ += kRowPart;
                // Parts run 0, 1, 2, 3 and start again at 0. This matches the rows because
                // startWrite begins with part 0 at the start of a row.
                rowPart_ = (rowPart_ + 1) % 4;
                s.request = writeRequest();
                break;
            case Step::verify:
            case Step::read:
                currentAddress_ += kReadBlock;
                s.request = readRequest();
                break;
        }
        return s;
    }
    switch (step_) {
        case Step::erase:
            return startWrite();
        case Step::write: {
            // startRead does not set the step, and without this line the verifying answers would
            // be taken for write answers and not stored.
            step_ = Step::verify;
            FlashStep v = startRead(plan_.start, plan_.readRequests, plan_.readProgress);
            if (!plan_.verifyLine.empty()) v.lines.push_back(plan_.verifyLine);
            return v;
        }
        case Step::verify:
        case Step::read:
            // The step returned here carries no request, which tells the runner that the sequence
            // is done. The comparison is left to the caller, through verify.
            running_ = false;
            return s;
    }
    return s;
}

VerifyResult FlashMachine::verify() const {
    VerifyResult r;
    // If compareFrom lies above compareTo, nothing is compared and the result is ok.
    for (std::uint32_t a = plan_.compareFrom; a <= plan_.compareTo && a < kFlashSize; ++a) {
        if (readMirror_[a] == writeImage_[a]) continue;
        // Only the first difference fills in the details; later ones just raise the count.
        // Differences at 10 and 12 give firstAddress 10 and differing 2.
        if (r.differing++ == 0) {
            r.firstAddress = a;
            r.expected = writeImage_[a];
            r.read = readMirror_[a];
        }
    }
    return r;
}

}  // namespace zr80::device
