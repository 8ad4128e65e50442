#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/ports.h"
#include "device/link.h"
#include "hid/thid_device.h"

namespace zr80::device {

// What the status bar and the transfer buttons show; the window paints it.
struct StatusPanels {
    enum class Colour { neutral, warning };
    enum class Text { plain, connected, disconnected };  // black, green bold, red

    std::string usbCaption = "- no USB -";
    Colour usbColour = Colour::neutral;
    Text usbText = Text::plain;
    bool readEnabled = false;    // "read"
    bool writeEnabled = false;   // "write"
    bool updateEnabled = false;  // "start update firmware"
    // Why "start update firmware" stays disabled although a file is loaded
    // and a device is connected; empty otherwise.
    std::string updateBlockedReason;
};

// Told when the status panels changed.
class ConnectionListener {
  public:
    virtual ~ConnectionListener() = default;
    virtual void connectionStatusChanged() = 0;
};

// The tool's device on the USB port: finds and opens it, follows arrivals
// and removals, decodes the header of every answer (kind, run mode,
// versions) and keeps the status bar and the transfer buttons in step.
class Connection : public AnswerHeaderListener {
  public:
    Connection(HidBus& bus, InfoLog& log);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    THidDevice& hid() { return hid_; }
    Link& link() { return link_; }

    // The one search 2 s after start-up: finds, opens and asks the device
    // for its system data. True when a device was opened.
    bool USBenumerate();
    // The matched path (empty if none); opens it when found.
    std::string searchDevice();
    void deviceArrived(const std::string& path);
    void deviceRemoved(const std::string& path);
    // Takes the bus's arrivals and removals and acts on them. An arrival
    // while an exchange runs waits for its end.
    void processHidEvents();

    // Told first when an exchange has ended, however it ended.
    void setExchangeEndedHook(std::function<void()> hook) { exchangeEndedHook_ = std::move(hook); }
    // Told the version of the device's application (high * 256 + low) when
    // an answer from the application names it, before the status is shown.
    void setApplicationVersionHook(std::function<void(int version)> hook) {
        applicationVersionHook_ = std::move(hook);
    }

    // The end of an exchange: back to idle, the status bar refreshed.
    void USBready();

    // Fills the status panels from the connection and the loaded firmware file.
    void showStatus();
    const StatusPanels& panels() const { return panels_; }
    // The lines of the version hint; none while the versions fit.
    std::vector<std::string> versionHint() const;
    bool versionsOk() const { return versionsOk_; }

    // A firmware file for devices of kind `deviceCode` is loaded: the update
    // button may be offered while such a device is connected.
    void setFirmwareFileLoaded(bool loaded, int deviceCode = 0) {
        firmwareFileLoaded_ = loaded;
        firmwareFileKind_ = deviceCode;
    }

    // AnswerHeaderListener
    void minimumPcVersion(std::uint8_t high, std::uint8_t low) override;
    bool decodeHeader(const Message& answer) override;
    void answerAccepted() override { answered_ = true; }

    // The open device has given a valid answer since it was opened: its
    // kind and run mode are known, not left over from another device.
    bool deviceAnswered() const { return usbOpen_ && answered_; }
    // Why the configuration of the open device may not be read (write
    // false) or written (write true) now; empty when it may. A device that
    // is not open is no reason here: the transfer says so itself.
    std::string configurationRefusal(bool write) const;
    // The device held by another program, as the last search or arrival
    // found it; empty when not.
    const std::string& busyMessage() const { return busyMessage_; }
    // Why a ZR80 the last search found could not be opened, in the bus's
    // words (they name the path); empty when none failed.
    const std::string& openError() const { return openError_; }

    void addListener(ConnectionListener* l);
    void removeListener(ConnectionListener* l);

    bool usbOpen() const { return usbOpen_; }
    // The path of the open (or last matched) device; empty when none.
    const std::string& usbDevicePath() const { return usbDevicePath_; }
    // The device as the status bar names it ("ZR80 ver: 00.30").
    const std::string& USBname() const { return USBname_; }
    // The run mode of the last answer (boot loader or application).
    int usbBootFlag() const { return usbBootFlag_; }
    int deviceKind() const { return deviceKind_; }
    // The oldest PC version the device's firmware works with.
    std::uint8_t minPCH() const { return minPCH_; }
    std::uint8_t minPCL() const { return minPCL_; }
    // The application's firmware version, as its last answer named it.
    std::uint8_t firmErkanntH() const { return firmErkanntH_; }
    std::uint8_t firmErkanntL() const { return firmErkanntL_; }
    // The header of the last answer, as it came.
    const Message& lastHeader() const { return lastHeader_; }
    // Search, arrival and removal, for diagnosis; no window shows it.
    const std::vector<std::string>& hidTrace() const { return hidTrace_; }

  private:
    // Opens the path and compares its IDs; true for a ZR80.
    bool probe(const std::string& path);
    void openMatched();
    // The device's node may not be opened: says so once, naming the rule.
    void reportNoAccess(const std::string& path, const std::string& error);
    // True when `e` says another program holds the device; logs it.
    bool noteBusy(const std::exception& e);
    void notify();
    void exchangeEnded();

    THidDevice hid_;
    Link link_;
    bool usbOpen_ = false;
    std::string usbDevicePath_;
    std::string USBname_;
    int usbBootFlag_ = 0;
    int deviceKind_ = 0;
    std::uint8_t minPCH_ = 0, minPCL_ = 0;
    std::uint8_t firmErkanntH_ = 0, firmErkanntL_ = 0;
    Message lastHeader_{};
    std::vector<std::string> hidTrace_;
    InfoLog& log_;
    StatusPanels panels_;
    bool versionsOk_ = false;
    bool firmwareFileLoaded_ = false;
    int firmwareFileKind_ = 0;
    bool noAccessReported_ = false;
    bool answered_ = false;
    std::string busyMessage_;
    std::string openError_;
    std::vector<std::string> deferredArrivals_;
    std::vector<ConnectionListener*> listeners_;
    std::function<void()> exchangeEndedHook_;
    std::function<void(int version)> applicationVersionHook_;
};

// Two version bytes as the status bar shows them: "00.30".
std::string versionText(int high, int low);

// Only base and buzzer devices hold a configuration; the extension device
// takes firmware updates alone.
constexpr bool kindHoldsConfiguration(int kind) {
    return kind == protocol::kKindBase || kind == protocol::kKindBuzzer;
}

// The kind text of USBname for a device kind and run mode.
std::string kindText(int kind, bool bootloader);

}  // namespace zr80::device
