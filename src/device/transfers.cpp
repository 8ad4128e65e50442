#include "device/transfers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "device/config_read_check.h"
#include "model/cell_width.h"
#include "model/printable.h"
#include "model/str_to_int.h"
#include "model/timing/timing.h"

namespace zr80::device {

using namespace protocol;

namespace {

// digits is a minimum width filled with zeros, so hex(0x1F0, 5) gives "0x001F0". The buffer holds
// the prefix, the eight digits of the largest 32-bit value and the terminator.
std::string hex(std::uint32_t value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, static_cast<unsigned>(value));
    return buf;
}

// Names the step for the operator's stop message. The read step leaves the switch and shares the
// final return, so the function returns a name for every value, and without a default label
// compilers can warn about an enumerator that is not handled.
const char* stepName(FlashMachine::Step step) {
    switch (step) {
        case FlashMachine::Step::erase:
            return "Löschen";
        case FlashMachine::Step::write:
            return "Schreiben";
        case FlashMachine::Step::verify:
            return "Verify";
        case FlashMachine::Step::read:
            break;
    }
    return "Lesen";
}

// Translates the machine's step into the phase the window's figures show. The phases for the boot
// loader wait and the switch back have no machine step and are set directly where they begin.
TransferPhase phaseOf(FlashMachine::Step step) {
    switch (step) {
        case FlashMachine::Step::erase:
            return TransferPhase::erase;
        case FlashMachine::Step::write:
            return TransferPhase::write;
        case FlashMachine::Step::verify:
            return TransferPhase::verify;
        case FlashMachine::Step::read:
            break;
    }
    return TransferPhase::read;
}

}  // namespace

Transfers::Transfers(Connection& connection, Configuration& cfg, InfoLog& log, Dialogs& dialogs,
                     Clock& clock)
    : connection_(connection),
      link_(connection.link()),
      cfg_(cfg),
      log_(log),
      dialogs_(dialogs),
      clock_(clock) {
    // Both hooks capture this, so the object must stay at its address for as long as they are
    // installed.
    link_.setDispatch([this](const Message& answer) { dispatch(answer); });
    connection_.setExchangeEndedHook([this] { exchangeEnded(); });
}

// The link and the connection are held by reference and must still exist here. Emptying the hooks
// keeps them from calling into a destroyed object.
Transfers::~Transfers() {
    link_.setDispatch({});
    connection_.setExchangeEndedHook({});
}

void Transfers::setWindow(TransferWindow* window) {
    // Null selects the built-in member, so window_ can be used everywhere without a null check.
    // The same holds for inhibitor_ below.
    window_ = window ? window : &noWindow_;
}

void Transfers::setSuspendInhibitor(SuspendInhibitor* inhibitor) {
    inhibitor_ = inhibitor ? inhibitor : &noInhibitor_;
}

// The phase is tested as well as the sequence, because the time between an update's start and its
// end also includes waits in which nothing is flashed.
bool Transfers::firmwareUpdatePending() const {
    return phase_ != Phase::idle && sequence_ == Sequence::firmware;
}

// A sequence of none gets the firmware name too. Messages must therefore fetch the name before
// end() resets sequence_.
const char* Transfers::sequenceName() const {
    switch (sequence_) {
        case Sequence::configRead:
            return kSeqReadConfiguration;
        case Sequence::configWrite:
            return kSeqWriteConfiguration;
        case Sequence::calibrationRead:
            return kSeqReadCalibration;
        case Sequence::calibrationWrite:
            return kSeqWriteCalibration;
        case Sequence::none:
        case Sequence::firmware:
            break;
    }
    return kSeqFirmware;
}

// Index 0 is "Master", index 2 is "Slave2". The index is not checked here, since
// deviceChosenExists() also needs a name for an index outside the system.
std::string Transfers::deviceName() const {
    return cfg_.ix_usb == 0 ? std::string("Master") : "Slave" + std::to_string(cfg_.ix_usb);
}

// One sequence at a time: an update waiting for its boot loader included.
bool Transfers::refuseWhileRunning() {
    if (!running()) return false;
    log_.info(kMsgBusy, true);
    result_ = TransferResult::refused;
    return true;
}

// The device chosen for USB may have been removed from the system since:
// its configuration must then not be moved.
bool Transfers::deviceChosenExists() {
    if (cfg_.ix_usb >= 0 && cfg_.ix_usb < cfg_.anzahlGeraete) return true;
    log_.info("!!! Das für USB gewählte Gerät \"" + deviceName() +
                  "\" gibt es in diesem System nicht mehr - bitte zuerst im Baum das Gerät für "
                  "USB wählen !!!",
              true);
    result_ = TransferResult::refused;
    return false;
}

// A value beyond the width of its cell would reach the device cut, or fail
// the read-back on every try: such an image is not sent, whoever asks.
bool Transfers::deviceHoldsImage() {
    const std::vector<CellTooWide> wide = cellsTooWide(cfg_, cfg_.ix_usb);
    if (wide.empty()) return true;
    log_.info("!!! Abbruch \"" + std::string(kSeqWriteConfiguration) +
                  "\": " + describeCellTooWide(cfg_, wide.front()) +
                  (wide.size() > 1 ? " (und " + std::to_string(wide.size() - 1) + " weitere)"
                                   : std::string()) +
                  "; " + cellTooWideConsequence(cfg_, wide.front()) +
                  ". Es wurde nichts gelöscht und nichts geschrieben, das Gerät ist unverändert.",
              true);
    result_ = TransferResult::refused;
    return false;
}

// Only asks and logs the refusal; the caller has to set the cancelled result itself.
bool Transfers::confirmed(const std::string& question, const char* sequence) {
    if (dialogs_.confirmYesNo(question, kConfirmCaption)) return true;
    log_.info(std::string("Abbruch \"") + sequence + "\"", false);
    return false;
}

// ------------------------------------------------------------ operations --

bool Transfers::configurationAccessAllowed(bool write) {
    // The connection answers with the reason for a refusal, and having no reason is the
    // permission. The reason is logged word for word.
    const std::string why = connection_.configurationRefusal(write);
    if (!why.empty()) {
        log_.info(why, true);
        result_ = TransferResult::refused;
        return false;
    }
    return true;
}

// The checks run before the question, so the operator is not asked about a read that would be
// refused anyway. A returned none means that the first request is out and the outcome will follow
// in result_.
TransferResult Transfers::readConfiguration() {
    if (refuseWhileRunning()) return result_;
    if (!deviceChosenExists()) return result_;
    if (!configurationAccessAllowed(false)) return result_;
    // A half-updated device still answers reads: its configuration can be
    // rescued before the update is run again.
    if (connection_.usbOpen() && connection_.usbBootFlag() == kRunModeBootloader)
        log_.info(
            "Das Gerät ist im Bootloader (ein Firmware-Update wurde nicht beendet); seine "
            "Konfiguration wird trotzdem ausgelesen.",
            true);
    if (!confirmed("Soll das Gerät ausgelesen und die Daten für den \"" + deviceName() +
                       "\" übernommen werden?",
                   kSeqReadConfiguration))
        return result_ = TransferResult::cancelled;
    return startConfigurationRead(false);
}

// Reads without a question and keeps the words in deviceWords_ instead of taking them into cfg_.
// The old words are dropped once the checks have passed, so a read that fails later leaves
// deviceWords_ empty, while a refused call leaves them as they were.
TransferResult Transfers::readDeviceConfiguration() {
    if (refuseWhileRunning()) return result_;
    if (!deviceChosenExists()) return result_;
    if (!configurationAccessAllowed(false)) return result_;
    deviceWords_.clear();
    return startConfigurationRead(true);
}

TransferResult Transfers::startConfigurationRead(bool keep) {
    // Remembered until finishConfigurationRead(), which decides by it whether the words are merely
    // kept or become the program's configuration.
    keepRead_ = keep;
    damagedReadRefused_ = false;
    window_->setReadWriteEnabled(false);
    machine_.clearBuffers();
    FlashMachine::Plan plan;
    plan.start = kConfigurationArea;
    plan.length = kConfigurationLength;
    // The division rounds down and one request is added, so a partial block at the end is covered.
    // A length of exactly three blocks plans four requests.
    plan.readRequests = static_cast<int>(kConfigurationLength / kReadBlock) + 1;
    plan.readProgress = true;
    // The link must be prepared before run() sends the first request, because dispatch() routes an
    // answer by the link's transfer state.
    link_.beginFlashRead();
    return run(Sequence::configRead, plan);
}

TransferResult Transfers::writeConfiguration(const std::function<bool()>& beforeErase) {
    if (refuseWhileRunning()) return result_;
    if (!deviceChosenExists()) return result_;
    if (!configurationAccessAllowed(true)) return result_;
    updateSlotTreeData(cfg_, clock_.today());
    if (!deviceHoldsImage()) return result_;
    if (!confirmed("Sollen die Daten von \"" + deviceName() + "\" auf das Gerät übertragen werden?",
                   kSeqWriteConfiguration))
        return result_ = TransferResult::cancelled;
    if (beforeErase && !beforeErase()) return result_ = TransferResult::refused;
    window_->setReadWriteEnabled(false);
    buildPattern(cfg_);
    cfg_.writePattern();
    // The system-wide part of the transfer block stays; the device part is ix_usb's.
    const int device = deviceBase(cfg_.ix_usb);
    for (int i = kDevicePartStart; i < kBlockSize; ++i)
        cfg_.cfgImage[static_cast<std::size_t>(i)] =
            cfg_.cfgImage[static_cast<std::size_t>(device + i)];
    machine_.clearBuffers();
    FlashWords& image = machine_.writeImage();
    for (std::uint32_t j = 0; j < kConfigurationLength; ++j)
        image[kConfigurationArea + j] = static_cast<std::uint16_t>(cfg_.cfgImage[j] & 0xFFFF);

    FlashMachine::Plan plan;
    plan.program = true;
    plan.start = kConfigurationArea;
    plan.length = kConfigurationLength;
    plan.readRequests = static_cast<int>(kConfigurationLength / kReadBlock) + 1;
    plan.compareFrom = kConfigurationArea;
    plan.compareTo = kConfigurationArea + kConfigurationLength - 1;
    plan.area = FlashMachine::Area::configuration;
    plan.eraseLine = kLineClearFlash;
    plan.writeLine = kLineWriteFlash;
    plan.verifyLine = kLineVerifyFlash;
    suspendLock_ = inhibitor_->inhibit(kInhibitConfigurationWrite);
    link_.beginFlashWrite();
    return run(Sequence::configWrite, plan);
}

// Asks no question and makes no check apart from the one for a running sequence. The address is
// kept in address_ because finishCalibrationRead() needs it to find the words in the read mirror.
TransferResult Transfers::readFlash(std::uint32_t address, std::uint32_t length) {
    if (refuseWhileRunning()) return result_;
    address_ = address;
    machine_.clearBuffers();
    FlashMachine::Plan plan;
    plan.start = address;
    // An odd start address asks for one unit more: address 7 with length 64 plans 65, address 8
    // plans 64.
    plan.length = address % 2 != 0 ? length + 1 : length;
    plan.readRequests = static_cast<int>(plan.length / kReadBlock);
    plan.readProgress = false;
    link_.beginFlashRead();
    return run(Sequence::calibrationRead, plan);
}

// Writes what calValues_ currently holds, the array that finishCalibrationRead() fills. The caller
// must have put the wanted values there before the call.
TransferResult Transfers::writeCalibrationPage(std::uint32_t address) {
    if (refuseWhileRunning()) return result_;
    address_ = address;
    machine_.clearBuffers();
    FlashWords& image = machine_.writeImage();
    // The second condition keeps the index inside the flash image: at an address ten below
    // kFlashSize just ten values are copied.
    for (std::uint32_t i = 0; i < kCalValueCount && address + i < kFlashSize; ++i)
        image[address + i] = static_cast<std::uint16_t>(calValues_[i] & 0xFFFF);
    FlashMachine::Plan plan;
    plan.program = true;
    plan.start = address;
    plan.length = kCalValueCount;
    plan.readRequests = kCalValueCount / static_cast<int>(kReadBlock);
    plan.compareFrom = address;
    plan.compareTo = address + kCalValueCount - 1;
    plan.area = FlashMachine::Area::calibration;
    plan.readProgress = false;
    link_.beginFlashWrite();
    return run(Sequence::calibrationWrite, plan);
}

void Transfers::startFirmwareUpdate(const FirmwareToWrite& firmware) {
    window_->setUpdateEnabled(false);
    if (refuseWhileRunning()) return;
    switchSent_ = false;
    if (connection_.deviceKind() != firmware.hhxDeviceCode) {
        window_->addFirmwareLine(kMsgHhxMismatch);
        window_->addFirmwareLine(" ");
        window_->setUpdateEnabled(true);
        result_ = TransferResult::refused;
        return;
    }
    // A failed load leaves the range upside down: nothing must be erased for it.
    if (firmware.imageTop < firmware.imageBottom || firmware.imageTop >= kFlashSize ||
        firmware.words.size() < kFlashSize) {
        log_.info(kMsgNoFirmwareLoaded, true);
        window_->setUpdateEnabled(true);
        result_ = TransferResult::refused;
        return;
    }
    if (const std::string why = firmwareRangeRefusal(firmware.imageBottom, firmware.imageTop);
        !why.empty()) {
        window_->addFirmwareLine(why);
        window_->addFirmwareLine(" ");
        log_.info(why, true);
        window_->setUpdateEnabled(true);
        result_ = TransferResult::refused;
        return;
    }
    // Nothing has been sent yet: a stop asked for by now (Ctrl+C while the
    // device was looked for or the question was open) ends the update with
    // the device as it was.
    const bool inBootloader =
        connection_.usbOpen() && connection_.usbBootFlag() == kRunModeBootloader;
    if (stopRequested()) {
        firmwareOutcome(
            inBootloader ? kMsgFirmwareStoppedInBootloader : kMsgFirmwareStoppedBeforeSwitch, true);
        window_->setUpdateEnabled(true);
        result_ = TransferResult::interrupted;
        return;
    }
    machine_.clearBuffers();
    FlashWords& image = machine_.writeImage();
    for (std::uint32_t a = firmware.imageBottom; a <= firmware.imageTop; ++a)
        image[a] = firmware.words[a];
    firmware_ = FirmwareToWrite{{},
                                firmware.imageBottom,
                                firmware.imageTop,
                                firmware.hhxDeviceCode,
                                firmware.version,
                                firmware.versionNumber};
    expectedVersion_ = firmware.version;
    expectedVersionNumber_ = firmware.versionNumber;
    suspendLock_ = inhibitor_->inhibit(kInhibitFirmwareUpdate);
    interrupted_ = false;
    sequence_ = Sequence::firmware;
    phase_ = Phase::awaitingBootloader;
    waitStarted_ = std::chrono::steady_clock::now();
    result_ = TransferResult::none;
    window_->addLine(kLineActivateUpdate);
    window_->addLine(" ");
    // The wait for the boot loader takes seconds: the window says so and its
    // bar shows the time that passes.
    window_->addLine(kLineAwaitBootloader);
    window_->addLine(" ");
    startProgress(static_cast<int>(deviceWait_.count() / kWaitTickMs));
    figures_.wait(TransferPhase::awaitBootloader);
    figuresShown_ = true;
    showFigures();
    switchSent_ = true;
    try {
        if (inBootloader) {
            // Already in the boot loader (an earlier update broke off): its
            // system read starts the update as an arrival's would.
            link_.readSYSForUpdate();
        } else {
            link_.switchBoot();
        }
    } catch (const std::exception&) {
        // The switch may fail while the device resets; a device that is
        // really gone never reports its boot loader, and the wait ends.
    }
}

void Transfers::bootloaderWaitExpired() {
    if (phase_ != Phase::awaitingBootloader) return;
    // Stopped by the operator before anything was erased: the device may
    // already sit in its boot loader.
    const bool stopped = stopRequested();
    firmwareOutcome(stopped ? "!!! Abbruch \"Firmware-Update\": auf Wunsch des Bedieners, bevor "
                              "etwas gelöscht wurde !!! Das Gerät ist möglicherweise schon im "
                              "Bootloader - bitte das Firmware-Update erneut ausführen."
                            : kMsgNoBootloader,
                    true);
    // Ending also drops firmware_, so a boot loader that reports after this point finds nothing to
    // flash.
    end(stopped ? TransferResult::interrupted : TransferResult::stopped);
}

// Empty in any phase other than the two waits. runFirmwareUpdate() uses that as its loop
// condition, so a new waiting phase would have to be added here as well.
std::optional<std::chrono::steady_clock::time_point> Transfers::waitDeadline() const {
    if (phase_ != Phase::awaitingBootloader && phase_ != Phase::awaitingApplication)
        return std::nullopt;
    return waitStarted_ + deviceWait_;
}

// To be called repeatedly with the current time. Before the deadline it only moves the bar, and it
// does so just for the boot loader wait; at the deadline itself the wait counts as expired.
void Transfers::expireWait(std::chrono::steady_clock::time_point now) {
    const auto deadline = waitDeadline();
    // The operator's stop ends a wait at once.
    if (!deadline) return;
    if (now < *deadline && !stopRequested()) {
        if (phase_ == Phase::awaitingBootloader)
            window_->setProgress(static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(now - waitStarted_).count() /
                kWaitTickMs));
        return;
    }
    if (phase_ == Phase::awaitingBootloader)
        bootloaderWaitExpired();
    else
        applicationWaitExpired();
}

void Transfers::applicationWaitExpired() {
    if (phase_ != Phase::awaitingApplication) return;
    // The firmware is written and verified either way; a stop only ends the
    // wait before the application could report.
    const bool stopped = stopRequested();
    end(TransferResult::applicationMissing);
    firmwareOutcome(stopped ? kMsgApplicationWaitStopped : kMsgNoApplication, true);
}

// Every sequence ends here: idle with its result, an update's file and
// flag dropped, the session free to suspend again, the window closed, the
// buttons as the connection allows.
void Transfers::end(TransferResult result) {
    if (sequence_ == Sequence::firmware) {
        link_.endFirmwareUpdate();
        firmware_.reset();
    }
    // The state is settled before USBready() informs the window and the connection, so that code
    // reached from there finds the sequence ended and its result in place.
    phase_ = Phase::idle;
    sequence_ = Sequence::none;
    result_ = result;
    suspendLock_.reset();
    USBready();
}

void Transfers::firmwareApplicationAnswered() {
    // Before the end's status change, so that those who hear of it know.
    if (onFirmwareUpdated) onFirmwareUpdated();
    end(TransferResult::success);
    firmwareOutcome("Das Gerät arbeitet wieder mit seiner Anwendung: " + connection_.USBname(),
                    true);
    // The version the application reports against the file's: another one
    // means that the device did not take the file, or the file names the
    // wrong version.
    const int high = connection_.firmErkanntH();
    const int low = connection_.firmErkanntL();
    const std::string reported = versionText(high, low);
    if (!expectedVersion_) return;
    if (!expectedVersionNumber_)
        firmwareOutcome("!!! Warnung: die Datei nennt keine lesbare Firmware-Version (\"" +
                            printableText(trim(*expectedVersion_)) + "\"); ob das Gerät (meldet " +
                            reported + ") die neue Firmware ausführt, lässt sich nicht prüfen !!!",
                        false);
    else if (*expectedVersionNumber_ != std::pair<int, int>{high, low})
        firmwareOutcome(
            "!!! Warnung: das Gerät meldet nach dem Update die Firmware-Version " + reported +
                ", die Datei nennt " +
                versionText(expectedVersionNumber_->first, expectedVersionNumber_->second) +
                " - bitte prüfen, ob die richtige Datei geladen war !!!",
            false);
}

namespace {

// Both ends belong to the range: range(0, 0xFFF) gives "0x00000 bis 0x00FFF".
std::string range(std::uint32_t from, std::uint32_t to) {
    return hex(from, 5) + " bis " + hex(to, 5);
}

}  // namespace

std::string Transfers::firmwareRangeRefusal(std::uint32_t bottom, std::uint32_t top) {
    const std::string tail = " - Aktion nicht möglich, es wurde nichts gelöscht !!!";
    // Looking at the bottom is enough, because the caller has already refused a top below it and
    // the range can only extend upwards.
    if (bottom < kBootloaderEnd + 1)
        return "!!! Die Firmware-Datei enthält Daten ab Adresse " + hex(bottom, 5) +
               ", im Bereich des Bootloaders (" + range(0, kBootloaderEnd) +
               "): der Bootloader wird nie gelöscht oder überschrieben" + tail;
    // Erased are whole pages: the protected areas are whole pages too, so
    // the image itself must stay out of them.
    const struct {
        std::uint32_t from, to;
        const char* what;
    } areas[] = {
        {kCalibrationPage, kCalibrationPage + kErasePage - 1, "die Kalibrierdaten"},
        {kConfigurationArea, kConfigurationArea + kConfigurationLength - 1, "die Konfiguration"}};
    for (const auto& a : areas)
        if (bottom <= a.to && top >= a.from)
            return "!!! Die Firmware-Datei reicht von " + range(bottom, top) + " in " + a.what +
                   " des Geräts (" + range(a.from, a.to) +
                   "), die ein Firmware-Update nie berührt" + tail;
    return {};
}

// Starts the machine for a plan whose buffers and link state are already prepared. It does not
// wait for the transfer, so it normally returns none.
TransferResult Transfers::run(Sequence sequence, const FlashMachine::Plan& plan) {
    sequence_ = sequence;
    phase_ = Phase::flashing;
    result_ = TransferResult::none;
    interrupted_ = false;
    stopAnnounced_ = false;
    startFigures(plan);
    try {
        apply(machine_.begin(plan));
    } catch (const std::exception& e) {
        // The first request could not be written: nothing ran.
        logFirstRequestFailure(e.what());
        end(TransferResult::stopped);
        // The caller gets the exception in addition to the recorded result, and finds the object
        // idle again, ready for another attempt.
        throw;
    }
    return result_;
}

void Transfers::logFirstRequestFailure(const std::string& error) {
    const bool writes =
        sequence_ == Sequence::configWrite || sequence_ == Sequence::calibrationWrite;
    log_.info(std::string("!!! Abbruch \"") + sequenceName() +
                  "\": das Gerät hat die erste Anfrage nicht angenommen (" + error + ") - " +
                  (writes ? "es wurde nichts gelöscht und nichts geschrieben, das Gerät ist "
                            "unverändert. Bitte USB-Verbindung prüfen und den Vorgang wiederholen."
                          : "am Gerät wurde nichts verändert und nichts übernommen. Bitte "
                            "USB-Verbindung prüfen und den Vorgang wiederholen.") +
                  " !!!",
              true);
}

// Asked before each request is sent. While configuration or calibration is being written, the
// first stop request is announced and the write continues; a second one stops it. For reads and
// for firmware a single request is enough.
bool Transfers::stopRequestedNow() {
    if (!stopRequests_ || phase_ != Phase::flashing) return false;
    const int requests = stopRequests_();
    if (requests <= 0) return false;
    // Firmware is left out on purpose: a broken-off update leaves the device in its boot loader,
    // where the update can be run again.
    const bool writes =
        sequence_ == Sequence::configWrite || sequence_ == Sequence::calibrationWrite;
    if (writes && requests == 1) {
        // Stopping after the erase would leave a device without its data.
        if (!stopAnnounced_) {
            stopAnnounced_ = true;
            log_.info(
                "Abbruch angefordert: das Schreiben läuft zu Ende, damit das Gerät nicht mit "
                "unvollständigen Daten bleibt. Ein zweites Abbrechen (Strg+C) hält sofort an.",
                true);
        }
        return false;
    }
    // Remembered for reportStop(), which words the message and chooses the result by it, then
    // clears it.
    interrupted_ = true;
    return true;
}

// ----------------------------------------------------------- running --

void Transfers::startProgress(int maximum) {
    progressMax_ = maximum;
    progressCount_ = 0;
    window_->startProgress(maximum);
    window_->show();
}

// The bar runs one step ahead of the answers, showing the request now underway. With a maximum of
// 10, the first answer sets it to 2, the ninth to 10, and the tenth leaves it there.
void Transfers::stepProgress() {
    if (progressMax_ > progressCount_) ++progressCount_;
    window_->setProgress(std::min(progressCount_ + 1, progressMax_));
}

void Transfers::startFigures(const FlashMachine::Plan& plan) {
    // A calibration read shows no window, and no figures either.
    figuresShown_ = plan.program || plan.readProgress;
    // An update ends with the switch back to its application, in the window.
    const int switchBack = sequence_ == Sequence::firmware ? 1 : 0;
    // The total is fixed before the first request. For firmware it includes the switch back, which
    // dispatch() counts as done; a configuration write also switches back, but its figures are
    // already off by then.
    figures_.start(plan.program ? TransferPhase::erase : TransferPhase::read,
                   FlashMachine::requestCounts(plan).total() + switchBack);
}

void Transfers::showFigures() {
    if (figuresShown_) window_->showFigures(figures_.figures());
}

// Carries out one step of the machine in order: its lines, then a new progress bar, then the
// request. A step without a request sends nothing.
void Transfers::apply(const FlashStep& step) {
    for (const std::string& line : step.lines) {
        window_->addLine(line);
        window_->addLine(" ");
    }
    if (step.startProgress) startProgress(*step.startProgress);
    if (!step.request) return;
    showFigures();
    // A stop works simply by not sending the next request. With an exchange open, the link then
    // ends it and exchangeEnded() finds the phase still flashing, so the phase must not be changed
    // here.
    if (stopRequestedNow()) {
        // Inside an exchange its end reports the stop; before one, here.
        if (!link_.busy()) reportStop();
        return;
    }
    send(*step.request);
}

void Transfers::send(const FlashRequest& r) {
    switch (r.kind) {
        case FlashRequest::Kind::readFlashBlock:
            link_.readFlashBlock(r.address);
            break;
        case FlashRequest::Kind::clearPage:
            link_.clearPage(r.address);
            // Out to the device (a write that fails never left): it may erase
            // whether its answer comes or not.
            ++erasesSent_;
            break;
        case FlashRequest::Kind::writeRow:
            link_.writeRow(r.address, r.part, r.values);
            break;
    }
}

// Brings link, window and buttons to rest, but leaves phase_, sequence_ and result_ alone. That is
// why a waiting update survives this call and why end() has to set the state itself.
void Transfers::USBready() {
    figuresShown_ = false;
    link_.endTransfer();
    window_->hideProgress();
    window_->setReadWriteEnabled(true);
    window_->close();
    // The connection's status decides what the buttons finally allow.
    connection_.USBready();
    // Read after the connection's own USBready(), so the buttons follow its current status and
    // replace the plain enabling above.
    window_->setReadWriteEnabled(connection_.panels().readEnabled);
    window_->setUpdateEnabled(connection_.panels().updateEnabled);
}

// Receives the answers the link hands on and routes them by the link's transfer state. The same
// system read can therefore end an update, start its flash or just refresh the status, depending
// on phase and boot flag.
void Transfers::dispatch(const Message& answer) {
    stepProgress();
    window_->keepAlive();
    switch (link_.transferState()) {
        case kStateSystemRead:
            // The application may answer the system read before the exchange has ended, while the
            // phase is still switchingBack, so both phases are accepted. A device that still
            // reports its boot loader does not end the update.
            if ((phase_ == Phase::awaitingApplication || phase_ == Phase::switchingBack) &&
                sequence_ == Sequence::firmware &&
                connection_.usbBootFlag() == kRunModeApplication) {
                firmwareApplicationAnswered();
                return;
            }
            if (link_.firmwareUpdateUnderway() && connection_.usbBootFlag() == kRunModeBootloader)
                startFirmwareErase();
            else
                USBready();  // an update still waiting keeps waiting
            return;
        case kStateSwitchApp:
            // Tells exchangeEnded() that the device took the switch, so that no missed switch is
            // logged.
            switchAppAnswered_ = true;
            figures_.requestDone();
            showFigures();
            link_.readSYS();
            return;
        case kStateFlashRead:
        case kStateFlash:
            flashAnswer(answer);
            return;
        case kStateInputRead:
        case kStateOutputSet:
            link_.keepAnswer(answer);
            USBready();
            return;
        default:
            return;
    }
}

void Transfers::flashAnswer(const Message& answer) {
    // An answer can arrive after a stop or an ended sequence. Feeding it to the machine would
    // continue a transfer that nobody is running.
    if (phase_ != Phase::flashing || !machine_.running()) {
        USBready();  // nothing asked for it
        return;
    }
    // Counted before the machine takes the answer, so that the request is booked under the phase
    // it belonged to even when the next step opens a new one.
    figures_.requestDone();
    const FlashStep step = machine_.answer(answer);
    if (machine_.running()) {
        figures_.setPhase(phaseOf(machine_.step()));
        apply(step);
        return;
    }
    showFigures();
    // Left before the finish method runs: the end of the exchange that follows would otherwise
    // find the phase flashing and be reported as a broken-off transfer. sequence_ is still needed
    // to choose the method.
    phase_ = Phase::idle;
    switch (sequence_) {
        case Sequence::configRead:
            finishConfigurationRead();
            return;
        case Sequence::calibrationRead:
            finishCalibrationRead();
            return;
        case Sequence::calibrationWrite:
            finishCalibrationWrite();
            return;
        case Sequence::configWrite:
            finishConfigurationWrite();
            return;
        case Sequence::firmware:
            finishFirmware();
            return;
        case Sequence::none:
            break;
    }
    USBready();
}

void Transfers::startFirmwareErase() {
    if (!firmware_) {
        // Nothing to write (the tool was restarted meanwhile): just idle.
        link_.endFirmwareUpdate();
        USBready();
        return;
    }
    // Whatever reported its boot loader may be another device than the one
    // the update was started for.
    if (connection_.deviceKind() != firmware_->hhxDeviceCode) {
        firmwareOutcome(
            "!!! Das Gerät im Bootloader (Typ " + std::to_string(connection_.deviceKind()) +
                ") passt nicht zum hhx-file (Typ " + std::to_string(firmware_->hhxDeviceCode) +
                ") - Firmware-Update abgebrochen, es wurde nichts gelöscht !!!",
            true);
        end(TransferResult::refused);
        return;
    }
    // Erased are whole pages; every unit of them is written (outside the
    // image with the erased value) and read back, so that nothing the erase
    // touched goes unchecked.
    const std::uint32_t first = firmware_->imageBottom / kErasePage * kErasePage;
    const std::uint32_t last =
        std::min(kFlashSize - 1, firmware_->imageTop / kErasePage * kErasePage + kErasePage - 1);
    FlashMachine::Plan plan;
    plan.program = true;
    plan.area = FlashMachine::Area::firmware;
    plan.start = first;
    plan.length = last - first + 1;
    // Rounded up so that the end is read back as well: 100 units in blocks of 32 need four
    // requests.
    plan.readRequests = static_cast<int>((plan.length + kReadBlock - 1) / kReadBlock);
    plan.compareFrom = first;
    plan.compareTo = last;
    plan.eraseLine = kLineClearFlashFirmware;
    plan.writeLine = kLineWriteFlash;
    plan.verifyLine = kLineVerifyFlashFirmware;
    link_.beginFlashWrite();
    // Leaving the waiting phase also removes the deadline, so the flash itself is not cut off by
    // the boot loader's time limit.
    phase_ = Phase::flashing;
    startFigures(plan);
    apply(machine_.begin(plan));
}

// ------------------------------------------------------------- endings --

void Transfers::finishConfigurationRead() {
    const FlashWords& read = machine_.readMirror();
    const std::vector<std::int32_t> words(read.begin() + kConfigurationArea,
                                          read.begin() + kConfigurationArea + kConfigurationLength);
    if (keepRead_) {
        keepRead_ = false;
        deviceWords_ = words;
        end(TransferResult::success);
        return;
    }
    // A stop asked for while the last answer was on its way still counts:
    // the operator gets nothing taken, as at any other request.
    if (stopRequested()) {
        interrupted_ = true;
        reportStop();
        return;
    }
    const auto withWordsIn = [&](int device) {
        std::vector<std::int32_t> image = cfg_.cfgImage;
        std::copy(words.begin(), words.end(), image.begin());
        std::copy(words.begin(), words.end(), image.begin() + deviceBase(device));
        return image;
    };
    const std::vector<std::int32_t> image = withWordsIn(cfg_.ix_usb);
    if (const std::vector<std::string> damage = configurationDamage(words, image);
        !damage.empty()) {
        // What a write that stopped half-way left behind is no
        // configuration to work on; taken only when the operator says so.
        std::string why;
        for (const std::string& d : damage)
            why += "\n - " + d;
        log_.info("!!! Die aus dem Gerät gelesenen Daten sind beschädigt:" + why, true);
        const bool take = dialogs_.confirmCaution(
            Caution::damagedRead,
            "Die aus dem Gerät gelesenen Daten sind beschädigt:" + why +
                "\n\nTrotzdem als Konfiguration für \"" + deviceName() +
                "\" übernehmen? Die bisherige Konfiguration dieses Geräts im "
                "Programm geht dabei verloren.",
            kConfirmCaption);
        if (!take) {
            damagedReadRefused_ = true;
            end(TransferResult::refused);
            log_.info(
                "Die beschädigten Daten wurden nicht übernommen; die Konfiguration im "
                "Programm bleibt, wie sie war.",
                true);
            return;
        }
    }
    // The device may hold another device than the one chosen: who places
    // the read decides where it goes, or that it goes nowhere.
    int target = cfg_.ix_usb;
    if (placeRead) {
        const std::optional<int> placed = placeRead(image);
        if (!placed) {
            end(TransferResult::cancelled);
            return;
        }
        target = *placed;
    }
    const std::size_t device = static_cast<std::size_t>(deviceBase(target));
    const auto blockAt = [&](std::size_t at) {
        return std::vector<std::int32_t>(
            cfg_.cfgImage.begin() + static_cast<std::ptrdiff_t>(at),
            cfg_.cfgImage.begin() + static_cast<std::ptrdiff_t>(at + kBlockSize));
    };
    const std::vector<std::int32_t> transferBefore = blockAt(0);
    const std::vector<std::int32_t> deviceBefore = blockAt(device);
    try {
        for (std::size_t i = 0; i < kConfigurationLength; ++i) {
            cfg_.cfgImage[i] = words[i];
            cfg_.cfgImage[device + i] = words[i];
        }
        cfg_.rebuildTree();
    } catch (const std::exception&) {
        // What the device holds is no configuration (an erased device, say):
        // the tool keeps its own.
        std::copy(transferBefore.begin(), transferBefore.end(), cfg_.cfgImage.begin());
        std::copy(deviceBefore.begin(), deviceBefore.end(),
                  cfg_.cfgImage.begin() + static_cast<std::ptrdiff_t>(device));
        cfg_.rebuildTree();
        end(TransferResult::stopped);
        log_.info(kMsgNoConfiguration, true);
        return;
    }
    const bool moved = target != cfg_.ix_usb;
    if (moved) {
        cfg_.ix_usb = target;
        cfg_.repaint();  // the tree marks the current device
    }
    log_.info("die Daten wurden ausgelesen und als Konfiguration für Gerät \"" + deviceName() +
                  "\" übernommen",
              true);
    if (moved)
        log_.info("\"" + cfg_.nodeValues[device].caption + "\" ist jetzt das aktuelle Gerät",
                  false);
    // Older tools may have set such values: said, not refused.
    for (const std::string& w : valuesOutOfRange(cfg_, cfg_.ix_usb))
        log_.info("Hinweis: " + w, false);
    end(TransferResult::success);
}

void Transfers::finishCalibrationRead() {
    const FlashWords& read = machine_.readMirror();
    // Uses the address stored by readFlash() and stops at the end of the flash; entries of
    // calValues_ beyond it keep their old values.
    for (std::uint32_t i = 0; i < kCalValueCount && address_ + i < kFlashSize; ++i)
        calValues_[i] = read[address_ + i];
    log_.info(kMsgCalibrationRead, true);
    end(TransferResult::success);
}

// The comparison is fetched before end() and then used for both the result and the log. There is
// no switch back after a calibration write, so the sequence is over here.
void Transfers::finishCalibrationWrite() {
    const VerifyResult v = machine_.verify();
    end(v.ok() ? TransferResult::success : TransferResult::verifyFailed);
    if (v.ok()) {
        log_.info(kMsgCalibrationSaved, true);
    } else {
        log_.info(kMsgCalibrationVerifyFailed, true);
        logVerifyDifference(v);
    }
}

void Transfers::finishConfigurationWrite() {
    const VerifyResult v = machine_.verify();
    // After a mismatch the device is not told to switch back; the sequence ends at once with the
    // first differing address in the log.
    if (!v.ok()) {
        end(TransferResult::verifyFailed);
        log_.info(kMsgVerifyFailed, true);
        logVerifyDifference(v);
        return;
    }
    // USBready() instead of end(): the sequence and the suspend lock must last until the switch
    // back is over.
    USBready();
    log_.info("Gerät wurde mit den Daten für \"" + deviceName() + "\" beschrieben", true);
    // Set before the switch, because exchangeEnded() hands result_ on to end() when the switch's
    // exchange is over.
    result_ = TransferResult::success;
    switchBack();
}

void Transfers::finishFirmware() {
    const VerifyResult v = machine_.verify();
    link_.endFirmwareUpdate();
    // Dropped before the switch back, so that a device which reports its boot loader once more is
    // not flashed a second time.
    firmware_.reset();
    if (v.ok()) {
        // Done only when the application reports again after the switch.
        result_ = TransferResult::none;
        switchBack();
        firmwareOutcome(kMsgFirmwareDone, true);
    } else {
        // Starting the damaged application could leave a device that no
        // longer reaches its boot loader: it stays where it is.
        end(TransferResult::verifyFailed);
        firmwareOutcome(kMsgFirmwareVerifyFailed, true);
        firmwareOutcome(verifyDifference(v), false);
        firmwareOutcome(kMsgFirmwareStaysInBootloader, false);
    }
}

// Writes the line to the log and to the window, so both tell the same outcome. withTime affects
// the log alone.
void Transfers::firmwareOutcome(const std::string& line, bool withTime) {
    log_.info(line, withTime);
    window_->addFirmwareOutcome(line);
    window_->addFirmwareOutcome(" ");
}

void Transfers::switchBack() {
    // The phase must be set before the request goes out, since the system read's answer and the
    // end of the exchange are both judged by it.
    phase_ = Phase::switchingBack;
    switchAppAnswered_ = false;
    figures_.setPhase(TransferPhase::switchBack);
    showFigures();
    link_.switchApp();
}

std::string Transfers::verifyDifference(const VerifyResult& v) {
    return "--> erste Abweichung bei Adresse " + hex(v.firstAddress, 5) + ": erwartet " +
           hex(v.expected, 4) + ", gelesen " + hex(v.read, 4) + "; " + std::to_string(v.differing) +
           " Adresse(n) weichen ab";
}

void Transfers::logVerifyDifference(const VerifyResult& v) {
    log_.info(verifyDifference(v), false);
}

// The link ends an exchange quietly when the device stops answering; the
// sequence that was running says so here.
void Transfers::exchangeEnded() {
    // A completed flash has already left this phase, so finding it here means the answers stopped
    // or the next request was held back. In the idle and waiting phases the end of an exchange
    // needs no action.
    if (phase_ == Phase::flashing) {
        reportStop();
        return;
    }
    if (phase_ == Phase::switchingBack) {
        if (sequence_ == Sequence::firmware) {
            // The application restarts: its arrival's system read ends the
            // update; the caller's wait gives up on it.
            phase_ = Phase::awaitingApplication;
            // The second wait gets the full time again, however long the first wait and the
            // flashing took.
            waitStarted_ = std::chrono::steady_clock::now();
            USBready();
            return;
        }
        // A missing answer is logged but does not change the outcome: a verified configuration
        // write stays a success.
        if (!switchAppAnswered_) log_.info(kMsgNoSwitchBack, true);
        end(result_);
    }
}

// Builds the whole message first, because end() resets the sequence. The text depends on who
// stopped it and on what was running, since only a write or an update can leave incomplete data in
// the device.
void Transfers::reportStop() {
    std::string what =
        std::string("!!! Abbruch \"") + sequenceName() +
        "\": " + (interrupted_ ? "auf Wunsch des Bedieners" : "keine gültige Antwort vom Gerät") +
        " beim " + stepName(machine_.step()) + ", Flash-Adresse " +
        hex(machine_.currentAddress(), 5) + " !!! ";
    if (interrupted_) {
        switch (sequence_) {
            case Sequence::firmware:
                what +=
                    "Das Gerät bleibt im Bootloader - bitte das Firmware-Update erneut ausführen.";
                break;
            case Sequence::configWrite:
                what += "Die Konfiguration im Gerät ist unvollständig - bitte erneut schreiben.";
                break;
            case Sequence::calibrationWrite:
                what += "Die Kalibrierdaten im Gerät sind unvollständig - bitte erneut schreiben.";
                break;
            default:
                what += "Am Gerät wurde nichts verändert, es wurde nichts übernommen.";
                break;
        }
    } else
        switch (sequence_) {
            case Sequence::firmware:
                what +=
                    "Das Gerät bleibt im Bootloader. Bitte USB-Verbindung prüfen und das "
                    "Firmware-Update mit \"start update firmware\" erneut starten.";
                break;
            case Sequence::configWrite:
            case Sequence::calibrationWrite:
                what +=
                    "Die Daten im Gerät sind unvollständig. Bitte USB-Verbindung prüfen und den "
                    "Vorgang wiederholen.";
                break;
            default:
                what +=
                    "Es wurde nichts übernommen. Bitte USB-Verbindung prüfen und den Vorgang "
                    "wiederholen.";
                break;
        }
    const TransferResult result =
        interrupted_ ? TransferResult::interrupted : TransferResult::stopped;
    // Saved for the choice below, as sequence_ is none after end().
    const bool firmware = sequence_ == Sequence::firmware;
    interrupted_ = false;
    end(result);
    if (firmware)
        firmwareOutcome(what, true);
    else
        log_.info(what, true);
}

// --------------------------------------------------------------- driver --

namespace {

// Waits for the bus's next event, at most until `deadline`.
void waitForEvents(HidBus& bus, std::chrono::steady_clock::time_point deadline) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // A remainder of 0.4 ms is cut to 0 by the cast; raising it to 1 keeps the wait from returning
    // at once and the caller's loop from spinning.
    bus.waitForEvents(static_cast<int>(std::max<long long>(1, ms)));
}

// Exceptions are swallowed so that a device which disconnects during its restart does not end the
// update. The deadline still limits how long its return is awaited.
void takeEvents(Connection& connection) {
    try {
        connection.processHidEvents();
    } catch (const std::exception&) {
        // A device that went again at once: its next arrival is awaited.
    }
}

}  // namespace

// Runs an update to its end on the calling thread. If the start was refused there is no deadline,
// so the loop is skipped and the refusal is returned.
TransferResult runFirmwareUpdate(Transfers& transfers, Connection& connection,
                                 const FirmwareToWrite& firmware, std::chrono::milliseconds wait) {
    transfers.setDeviceWait(wait);
    transfers.startFirmwareUpdate(firmware);
    HidBus& bus = connection.hid().bus();
    // The boot loader's arrival runs the flash; then the application's
    // arrival ends the update. In short steps, so that a stop is seen soon.
    while (const auto deadline = transfers.waitDeadline()) {
        takeEvents(connection);
        // The events just handled may have finished or stopped the update; waiting again would
        // only delay the return.
        if (!transfers.waitDeadline()) break;
        // The deadline was read before the events were handled and may belong to the first wait.
        // That can only shorten this pause, because expireWait() works out the current deadline
        // anew.
        waitForEvents(bus, std::min(*deadline, std::chrono::steady_clock::now() +
                                                   std::chrono::milliseconds(100)));
        transfers.expireWait(std::chrono::steady_clock::now());
    }
    return transfers.lastResult();
}

}  // namespace zr80::device
