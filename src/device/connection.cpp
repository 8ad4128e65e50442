/*
 * Finds a ZR80 on the HID bus, keeps it open and turns its answer headers into status panels,
 * version hints and refusal texts. Search and arrival take the same path: probe records a matching
 * path, openMatched opens it for good, and readSYS asks for the system data. The link then reports
 * back through decodeHeader, the dispatch handler and exchangeEnded. What may be read or written
 * follows from the shared state usbOpen_, answered_, deviceKind_ and usbBootFlag_. Arrivals during
 * a running exchange are queued and replayed once it has ended.
 */
#include "device/connection.h"

#include "base/version.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace zr80::device {

using namespace protocol;

namespace {

// A precision of 2 pads with zeros without cutting: 3 gives "03", 123 stays "123".
std::string twoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2d", v);
    return buf;
}

}  // namespace

std::string versionText(int high, int low) {
    return twoDigits(high) + "." + twoDigits(low);
}

// The texts end in a blank because decodeHeader appends the version directly, as in "ZR80 ver: " +
// "00.30". An unknown kind reads the same in both run modes.
std::string kindText(int kind, bool bootloader) {
    switch (kind) {
        case kKindBase:
            return bootloader ? "ZR80 bootloader ver: " : "ZR80 ver: ";
        case kKindExtension:
            return bootloader ? "ZR80x4in4out bootloader ver: " : "ZR80x4in4out ver: ";
        case kKindBuzzer:
            return bootloader ? "ZR80 buzzer bootloader ver: " : "ZR80 buzzer ver: ";
        default:
            return "unknown device ";
    }
}

Connection::Connection(HidBus& bus, InfoLog& log) : hid_(bus), link_(hid_, log), log_(log) {
    // The link keeps `this`, here and in the two lambdas, so the Connection must stay at its
    // address for as long as the link can call back.
    link_.setHeaderListener(this);
    link_.setExchangeEnded([this] { exchangeEnded(); });
    // Until the transfer sequences take over: a system read ends the
    // exchange, the switch back to the application asks for the system data,
    // input and output answers are kept.
    link_.setDispatch([this](const Message& answer) {
        switch (link_.transferState()) {
            case kStateSwitchApp:
                // Leaves without USBready: readSYS has just started the next request, and ending
                // the transfer here would cut the sequence short.
                link_.readSYS();
                return;
            case kStateInputRead:
            case kStateOutputSet:
                link_.keepAnswer(answer);
                break;
            default:
                break;
        }
        USBready();
    });
}

void Connection::USBready() {
    link_.endTransfer();
    showStatus();
}

// ------------------------------------------------------------------ search --

bool Connection::probe(const std::string& path) {
    // Opened just long enough to read the IDs and closed again even on a match; openMatched does
    // the lasting open. If Open throws, the Close below is not reached, which is why the callers
    // close in their catch blocks.
    hid_.Open(path, true, true);
    const HidAttributes a = hid_.GetAttributes();
    const bool match = isZr80(a.vendorId, a.productId);
    if (match) {
        char id[8];
        std::snprintf(id, sizeof id, "%04X", a.productId);
        hidTrace_.push_back(std::string("Product ID: ") + id);
        // A later match overwrites an earlier one, so a search that finds two devices ends with
        // the one enumerated last.
        usbDevicePath_ = path;
    }
    hid_.Close();
    return match;
}

void Connection::reportNoAccess(const std::string& path, const std::string& error) {
    // The IDs have to come from the bus, as the device could not be opened. Without this check a
    // refused keyboard or mouse would be reported as a ZR80.
    const auto known = hid_.bus().attributesWithoutOpening(path);
    if (!known || !isZr80(known->vendorId, known->productId)) return;
    // Stored before the once-only test, so openError() follows each search although the log line
    // appears a single time per Connection.
    openError_ = error;
    if (noAccessReported_) return;
    noAccessReported_ = true;
    log_.info("!!! Ein ZR80 ist angeschlossen (" + path + "), darf aber nicht geöffnet werden (" +
                  error +
                  "). Bitte die udev-Regel packaging/70-zr80.rules nach /etc/udev/rules.d/ "
                  "kopieren, \"udevadm control --reload\" ausführen und das Gerät neu einstecken.",
              true);
}

std::string Connection::searchDevice() {
    usbDevicePath_.clear();
    openError_.clear();
    hidTrace_.push_back("search my device...");
    // The try sits inside the loop so that one interface refusing to open does not end the search
    // for the rest.
    for (const std::string& path : hid_.EnumerateDevicePaths()) {
        try {
            probe(path);
        } catch (const std::exception& e) {
            // Many HID interfaces of the machine refuse to be opened.
            hid_.Close();
            if (!noteBusy(e)) reportNoAccess(path, e.what());
        }
    }
    if (!usbDevicePath_.empty()) {
        openMatched();
        hidTrace_.push_back("myOutputReportLength= " + std::to_string(hid_.OutputReportLength()));
    }
    // Also empty when a device matched but proved busy, because openMatched then clears the path.
    return usbDevicePath_;
}

void Connection::openMatched() {
    // Kind and run mode may still stem from the device before; until a new answer is accepted,
    // configurationRefusal turns down both reading and writing.
    answered_ = false;
    try {
        hid_.Open(usbDevicePath_, true, true);
    } catch (const std::exception& e) {
        // Busy is handled here as a normal outcome and the path is dropped; other errors go on to
        // the caller.
        if (!noteBusy(e)) throw;
        usbDevicePath_.clear();
        showStatus();
        return;
    }
    // Forgetting the message lets noteBusy log the same text again if the device is taken by
    // another program later.
    busyMessage_.clear();
    usbOpen_ = true;
}

bool Connection::noteBusy(const std::exception& e) {
    // Returns false for exceptions that carry no system error code, leaving the caller to treat
    // them as an access problem or pass them on.
    const auto* error = dynamic_cast<const std::system_error*>(&e);
    if (!error || error->code() != std::errc::device_or_resource_busy) return false;
    // Another program talks to the device: the requests of both would
    // interleave and each would take the other's answers. Said once.
    hidTrace_.push_back(std::string("busy: ") + error->what());
    if (busyMessage_ != error->what()) {
        busyMessage_ = error->what();
        log_.info("!!! " + busyMessage_ + " !!!", true);
    }
    return true;
}

// The order of the tests matters: deviceKind_ and usbBootFlag_ mean something only once the device
// has answered, so that is asked first. A buzzer in its bootloader, for example, passes with write
// false and is refused with write true.
std::string Connection::configurationRefusal(bool write) const {
    if (!usbOpen_) return {};
    if (!answered_)
        return "!!! Das Gerät hat auf die Systemabfrage nicht geantwortet - Art und Zustand sind "
               "unbekannt, es wird nichts gelesen oder geschrieben. Bitte USB-Verbindung prüfen "
               "und das Gerät neu einstecken !!!";
    if (!kindHoldsConfiguration(deviceKind_))
        return "!!! Das angeschlossene Gerät (" + USBname_ + ", Geräteart " +
               std::to_string(deviceKind_) +
               ") enthält keine Konfiguration - Lesen und Schreiben sind nur bei ZR80- und "
               "ZR80-buzzer-Geräten möglich !!!";
    if (write && usbBootFlag_ == kRunModeBootloader)
        return "!!! Das Gerät ist im Bootloader (ein Firmware-Update wurde nicht beendet) - "
               "Schreiben nicht möglich: die Anwendung würde danach unvollständig gestartet. "
               "Bitte zuerst das Firmware-Update mit \"start update firmware\" zu Ende führen; "
               "Lesen ist möglich !!!";
    return {};
}

bool Connection::USBenumerate() {
    searchDevice();
    if (!usbOpen_) {
        showStatus();
        return false;
    }
    // The result says that the device was opened, not that it replied; deviceAnswered() tells the
    // latter.
    link_.readSYS();
    return true;
}

void Connection::deviceArrived(const std::string& path) {
    if (link_.busy()) {
        // Re-opening the device under a running exchange would cut it off.
        deferredArrivals_.push_back(path);
        return;
    }
    hidTrace_.push_back("Device arrival: " + path);
    try {
        probe(path);
    } catch (const std::exception& e) {
        hid_.Close();
        hidTrace_.push_back(std::string("Exception: ") + e.what());
        if (!noteBusy(e)) reportNoAccess(path, e.what());
    }
    if (usbDevicePath_.empty()) return;
    openMatched();
    if (!usbOpen_) return;
    hidTrace_.push_back("USB geöffnet");
    link_.readSYS();
}

void Connection::deviceRemoved(const std::string& path) {
    hidTrace_.push_back("Device removed: " + path);
    // Only our device's removal disconnects it: a mouse may come and go.
    if (path != usbDevicePath_) return;
    usbDevicePath_.clear();
    usbOpen_ = false;
    answered_ = false;
    // An empty name makes decodeHeader build name and version anew for the next device, even if
    // that one answers in the same run mode.
    USBname_.clear();
    deferredArrivals_.clear();
    showStatus();
}

void Connection::processHidEvents() {
    // The events have already been taken from the bus, so stopping at a failure would lose those
    // behind it. All are handled first, then the first exception is passed on.
    std::exception_ptr first;
    for (const HidEvent& e : hid_.bus().takeEvents()) {
        try {
            if (e.kind == HidEvent::Kind::arrival)
                deviceArrived(e.path);
            else
                deviceRemoved(e.path);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

void Connection::exchangeEnded() {
    if (exchangeEndedHook_) exchangeEndedHook_();
    if (deferredArrivals_.empty()) return;
    // The list is moved out before the loop because deviceArrived may append to deferredArrivals_
    // again. With two paths waiting, the first sends readSYS; if that leaves the link busy, the
    // second is queued once more until that exchange ends.
    const std::vector<std::string> paths = std::move(deferredArrivals_);
    deferredArrivals_.clear();
    for (const std::string& p : paths)
        deviceArrived(p);
}

// ------------------------------------------------------- answer headers --

void Connection::minimumPcVersion(std::uint8_t high, std::uint8_t low) {
    minPCH_ = high;
    minPCL_ = low;
}

bool Connection::decodeHeader(const Message& answer) {
    lastHeader_ = answer;
    deviceKind_ = answer[kAnsKind];
    if (usbBootFlag_ != kRunModeBootloader && usbBootFlag_ != kRunModeApplication) return false;
    // Same run mode and a known name: nothing to rebuild, so repeated answers do not refresh the
    // status bar. A switch between bootloader and application gets past this line.
    if (answer[kAnsRunMode] == usbBootFlag_ && !USBname_.empty()) return true;
    usbBootFlag_ = answer[kAnsRunMode];
    const int high = answer[kAnsVersionHigh];
    const int low = answer[kAnsVersionLow];
    if (usbBootFlag_ == kRunModeBootloader) {
        USBname_ = kindText(deviceKind_, true) + versionText(high, low);
    } else {
        USBname_ = kindText(deviceKind_, false) + versionText(high, low);
        // Set for the application alone, so a bootloader's version never replaces the firmware
        // version that showStatus compares with kFirmMin.
        firmErkanntH_ = static_cast<std::uint8_t>(high);
        firmErkanntL_ = static_cast<std::uint8_t>(low);
        if (applicationVersionHook_) applicationVersionHook_(high * 256 + low);
    }
    showStatus();
    return true;
}

// ------------------------------------------------------------ status bar --

void Connection::showStatus() {
    // Stays true without a device, so a missing connection does not count as a version conflict.
    versionsOk_ = true;
    StatusPanels& p = panels_;
    if (usbOpen_) {
        p.usbCaption = "connected:  " + USBname_;
        if (hid_.bus().emulated()) p.usbCaption += " (emuliert)";
        p.usbText = StatusPanels::Text::connected;
        p.readEnabled = p.writeEnabled = true;
        p.updateEnabled = firmwareFileLoaded_;
        p.updateBlockedReason.clear();
        // A device of another kind would refuse the file at the start anyway.
        if (firmwareFileLoaded_ && deviceKind_ != firmwareFileKind_) {
            p.updateEnabled = false;
            p.updateBlockedReason = "Die geladene Firmware-Datei ist für Geräteart " +
                                    std::to_string(firmwareFileKind_) +
                                    ", das angeschlossene Gerät ist Geräteart " +
                                    std::to_string(deviceKind_) + " (" + USBname_ + ")";
        }
        // High and low byte form one comparable number: 1 and 5 give 261, which ranks above 0 and
        // 30 (30).
        const int minPC = minPCH_ * 256 + minPCL_;
        const int firmwareVersion = firmErkanntH_ * 256 + firmErkanntL_;
        // A minimum of 0 means no PC version has been named so far and counts as a misfit, like a
        // tool older than the minimum or firmware below kFirmMin.
        if (minPC == 0 || minPC > kToolVersionNumber || firmwareVersion < kFirmMin)
            versionsOk_ = false;
        p.usbColour = versionsOk_ ? StatusPanels::Colour::neutral : StatusPanels::Colour::warning;
    } else {
        p.usbColour = StatusPanels::Colour::neutral;
        p.usbCaption = " no device connected";
        p.usbText = StatusPanels::Text::disconnected;
        p.readEnabled = p.writeEnabled = p.updateEnabled = false;
        p.updateBlockedReason.clear();
    }
    // Configurations live on base and buzzer devices only.
    if (!kindHoldsConfiguration(deviceKind_)) p.readEnabled = p.writeEnabled = false;
    notify();
}

std::vector<std::string> Connection::versionHint() const {
    const int minPC = minPCH_ * 256 + minPCL_;
    const int firmwareVersion = firmErkanntH_ * 256 + firmErkanntL_;
    // Tested first, so when tool and firmware are both too old, the hint asks for the newer PC
    // software.
    if (minPC > kToolVersionNumber)
        return {"Diese Konfigurationssoftware ist offenbar veraltet!",
                "Für dieses Gerät ist eine PC-Version mit der Mindest-Versionsnummer: " +
                    versionText(minPCH_, minPCL_) + " erforderlich!",
                "Bitte laden Sie zunächst die passende PC-Software herunter!"};
    if (minPC == 0 || firmwareVersion < kFirmMin)
        return {"Die Firmware des angeschlossenen Gerätes ist offenbar veraltet!",
                "Für diese Konfigurationssoftware ist eine Firmware mit der "
                "Mindest-Versionsnummer: " +
                    versionText(kFirmMinHigh, kFirmMinLow) + " erforderlich!",
                "Bitte führen Sie zuerst ein Firmware-Update durch!"};
    return {};
}

void Connection::addListener(ConnectionListener* l) {
    // Null and repeated entries are ignored, so a listener is told once per change. The pointers
    // are not owned: a listener has to be removed before it is destroyed.
    if (l && std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end())
        listeners_.push_back(l);
}

void Connection::removeListener(ConnectionListener* l) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

void Connection::notify() {
    // Iterates over a copy, so a listener may add or remove entries while being told. One removed
    // during the round is still called in it and must live until the round is over.
    for (auto* l : std::vector(listeners_))
        l->connectionStatusChanged();
}

}  // namespace zr80::device
