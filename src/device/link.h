#pragma once

#include <functional>
#include <optional>

#include "base/ports.h"
#include "device/message.h"
#include "hid/thid_device.h"

namespace zr80::device {

// Which answer the link waits for.
enum TransferState : int {
    kStateIdle = 0,
    kStateSystemRead = 1,
    kStateSwitchBoot = 2,  // no answer is read
    kStateSwitchApp = 3,
    kStateFlashRead = 6,
    kStateFlash = 8,  // erase, write or verify
    kStateInputRead = 9,
    kStateOutputSet = 10,
};

// How often a request is sent again after answers that are not valid
// before the exchange is given up.
inline constexpr int kMaxRepeats = 3;
inline constexpr const char* kMsgNoValidAnswer =
    "!!! Keine gültige Antwort vom Gerät - Vorgang abgebrochen !!!";

// Told of every answer the link receives.
class AnswerHeaderListener {
  public:
    virtual ~AnswerHeaderListener() = default;
    // A valid system-read answer's minimum PC version.
    virtual void minimumPcVersion(std::uint8_t high, std::uint8_t low) = 0;
    // Any answer, valid or not: the device kind, run mode and version in
    // its header. False when the run mode known so far is neither boot
    // loader nor application: the answer then counts as not valid.
    virtual bool decodeHeader(const Message& answer) = 0;
    // An answer passed every check: the device is talking to us.
    virtual void answerAccepted() {}
};

// The request/answer protocol over one HID device: builds each request,
// seals it (check value, counter, scrambling), writes it, and receives,
// validates and dispatches its answer. An exchange is synchronous: a call
// returns when its answer, and every request that the answer's handling
// sent, are done. The requests of such a chain run in a loop, not nested.
class Link {
  public:
    Link(THidDevice& hid, InfoLog& log);
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    void setHeaderListener(AnswerHeaderListener* l) { header_ = l; }
    // Gets every valid answer, with transferState() telling what it answers;
    // a request it sends runs after it returns.
    using Dispatch = std::function<void(const Message& answer)>;
    void setDispatch(Dispatch d) { dispatch_ = std::move(d); }
    // Called when an exchange has ended, however it ended.
    void setExchangeEnded(std::function<void()> f) { exchangeEnded_ = std::move(f); }

    // The requests. An error of the first write of an exchange reaches the
    // caller; every later error ends the exchange quietly (back to idle).
    void readSYS();
    void switchBoot();
    void switchApp();
    void readINPUT();
    void setOUTPUT(std::uint8_t kind, int channel, std::uint16_t value);
    void readFlashBlock(std::uint32_t address);
    void clearPage(std::uint32_t address);
    void writeRow(std::uint32_t address, int part, const FlashBlock& values);

    // True while an exchange runs.
    bool busy() const { return inExchange_; }

    // Which answer the link waits for (a TransferState).
    int transferState() const { return transferState_; }
    // The block reads that follow read flash: their answers are flash reads.
    void beginFlashRead() { transferState_ = kStateFlashRead; }
    // The erases, writes and verifying reads that follow program flash.
    void beginFlashWrite() { transferState_ = kStateFlash; }
    // No answer is expected any more: the transfer has ended.
    void endTransfer() { transferState_ = kStateIdle; }

    // A firmware update is under way: the boot loader's answer to a system
    // read starts its erase. The switch to the boot loader begins it, the
    // switch back to the application ends it.
    bool firmwareUpdateUnderway() const { return firmwareUpdate_; }
    // A device already in its boot loader: its system read starts the
    // update as the switch's arrival would.
    void readSYSForUpdate();
    void endFirmwareUpdate() { firmwareUpdate_ = false; }

    // The last answer to an input read or output set, as the dispatch kept it.
    const Message& lastAnswer() const { return lastAnswer_; }
    void keepAnswer(const Message& answer) { lastAnswer_ = answer; }

    // The counter of the next request; it steps with every valid answer.
    std::uint8_t messageCounter() const { return messageCounter_; }

  private:
    void sendRequest(Message plain);
    // Receives the answer to `sent`, repeating it after answers that are
    // not valid; nothing when the exchange ends without a valid answer.
    std::optional<Message> getReport(const Report& sent);
    bool checkUSBmessage(const Message& answer);
    void write(const Report& report);

    THidDevice& hid_;
    InfoLog& log_;
    AnswerHeaderListener* header_ = nullptr;
    Dispatch dispatch_;
    std::function<void()> exchangeEnded_;
    bool inExchange_ = false;
    std::optional<Message> pending_;
    std::uint8_t messageCounter_ = 0;
    int transferState_ = kStateIdle;
    bool firmwareUpdate_ = false;
    Message lastAnswer_{};
};

}  // namespace zr80::device
