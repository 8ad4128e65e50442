/*
 * Runs requests to a HID device as synchronous exchanges. A request method sets the transfer
 * state, if it has one of its own, and passes a plain message to sendRequest, which seals and
 * writes it. getReport then reads until an answer passes checkUSBmessage, and the dispatch
 * callback handles that answer. A request sent from the callback is parked in pending_ and picked
 * up by the running loop. The flash requests leave the state alone, so beginFlashRead or
 * beginFlashWrite has to come before them.
 */
#include "device/link.h"

namespace zr80::device {

using namespace protocol;

Link::Link(THidDevice& hid, InfoLog& log) : hid_(hid), log_(log) {}

void Link::readSYS() {
    transferState_ = kStateSystemRead;
    sendRequest(readSysRequest());
}

void Link::switchBoot() {
    transferState_ = kStateSwitchBoot;
    firmwareUpdate_ = true;
    sendRequest(switchBootRequest());
}

void Link::readSYSForUpdate() {
    firmwareUpdate_ = true;
    readSYS();
}

void Link::switchApp() {
    transferState_ = kStateSwitchApp;
    firmwareUpdate_ = false;
    sendRequest(switchAppRequest());
}

void Link::readINPUT() {
    transferState_ = kStateInputRead;
    sendRequest(readInputRequest());
}

void Link::setOUTPUT(std::uint8_t kind, int channel, std::uint16_t value) {
    transferState_ = kStateOutputSet;
    sendRequest(setOutputRequest(kind, channel, value));
}

void Link::readFlashBlock(std::uint32_t address) {
    sendRequest(readFlashBlockRequest(address));
}

void Link::clearPage(std::uint32_t address) {
    sendRequest(clearPageRequest(address));
}

void Link::writeRow(std::uint32_t address, int part, const FlashBlock& values) {
    sendRequest(writeRowRequest(address, part, values));
}

void Link::write(const Report& report) {
    // A late answer to an earlier request must not pass for this one's.
    hid_.DrainInput();
    hid_.WriteReport(report.data(), report.size(), kTimeoutMs);
}

void Link::sendRequest(Message plain) {
    // The counter goes in before sealing, because the check value covers its byte.
    plain[kPosCounter] = messageCounter_;
    // Only one request can wait here: a second one sent from the same handler replaces the first.
    if (inExchange_) {
        // Sent from the handling of an answer: the running exchange sends it next.
        pending_ = plain;
        return;
    }
    {
        // The flags are reset however the exchange ends.
        struct ExchangeScope {
            Link& link;
            explicit ExchangeScope(Link& l) : link(l) { link.inExchange_ = true; }
            ~ExchangeScope() {
                link.inExchange_ = false;
                link.pending_.reset();
            }
            ExchangeScope(const ExchangeScope&) = delete;
            ExchangeScope& operator=(const ExchangeScope&) = delete;
        } scope(*this);

        Report report = toReport(sealRequest(plain));
        write(report);  // its errors reach the caller
        try {
            // Tested before each read, so the loop also ends when a handler has queued the switch
            // to the boot loader and it has just been written.
            while (transferState_ != kStateSwitchBoot) {
                const std::optional<Message> answer = getReport(report);
                if (!answer) break;
                if (dispatch_) dispatch_(*answer);
                if (!pending_) break;
                report = toReport(sealRequest(*pending_));
                pending_.reset();
                write(report);
            }
        } catch (const std::exception&) {
            // A time-out or a failure inside the exchange ends it without a word.
            transferState_ = kStateIdle;
        }
    }
    if (exchangeEnded_) exchangeEnded_();
}

std::optional<Message> Link::getReport(const Report& sent) {
    // With kMaxRepeats at 3, the request is written again after the first three invalid answers,
    // and the fourth ends the exchange.
    for (int repeats = 0;; ++repeats) {
        Report received{};
        hid_.ReadReport(received.data(), received.size(), kTimeoutMs);
        // Only requests are scrambled; the answer is checked just as it arrives.
        const Message answer = fromReport(received);
        if (checkUSBmessage(answer)) return answer;
        if (transferState_ == kStateIdle) return std::nullopt;
        if (repeats == kMaxRepeats) {
            // Repeating for ever would freeze the window.
            transferState_ = kStateIdle;
            log_.info(kMsgNoValidAnswer, true);
            return std::nullopt;
        }
        write(sent);
    }
}

bool Link::checkUSBmessage(const Message& answer) {
    bool valid = answer[kPosCounter] == messageCounter_ && hasValidCheckValue(answer);
    if (valid) {
        // The counter has eight bits, so 255 is followed by 0.
        ++messageCounter_;
        if (answer[kAnsCommand] == kCmdReadSys && header_)
            header_->minimumPcVersion(answer[kAnsMinPcHigh], answer[kAnsMinPcLow]);
    }
    // The listener can turn a valid answer into an invalid one, but never the reverse.
    if (header_ && !header_->decodeHeader(answer)) valid = false;
    if (valid && header_) header_->answerAccepted();
    return valid;
}

}  // namespace zr80::device
