#include "session/write_guard.h"

#include <algorithm>
#include <span>

#include "base/utf8_path.h"
#include "check/system_check.h"
#include "check/write_findings.h"
#include "device/config_read_check.h"
#include "device/protocol.h"
#include "device/transfer_machine.h"
#include "files/hth_file.h"
#include "model/cell_codec.h"
#include "model/damaged_texts.h"
#include "model/layout.h"
#include "model/printable.h"
#include "model/str_to_int.h"
#include "model/timing/timing.h"
#include "session/device_backup.h"

namespace zr80 {

// A std::exception from the read becomes the result stopped, with its text in brackets in the
// error; other failures give the same message without a reason. The image is filled only after a
// successful read.
DeviceSnapshot readDeviceSnapshot(const Configuration& cfg, device::Transfers& transfers,
                                  InfoLog& log) {
    DeviceSnapshot s;
    std::string reason;
    try {
        s.read = transfers.readDeviceConfiguration();
    } catch (const std::exception& e) {
        // The first request did not go out: the device was not touched.
        s.read = device::TransferResult::stopped;
        reason = std::string(" (") + e.what() + ")";
    }
    if (s.read != device::TransferResult::success) {
        s.error = "Die Konfiguration im Gerät konnte nicht gelesen werden" + reason +
                  "; es wurde nichts geschrieben, das Gerät ist unverändert.";
        log.info("!!! " + printableText(s.error), true);
        return s;
    }
    s.image = imageWithDeviceWords(cfg.cfgImage, cfg.ix_usb, transfers.deviceWords());
    return s;
}

bool keepSnapshot(const Configuration& cfg, DeviceSnapshot& s, Clock& clock, InfoLog& log,
                  const std::optional<std::string>& backupDirectory, const std::string& fileName) {
    if (!backupDirectory || s.image.empty()) return true;
    const std::string caption =
        cfg.nodeValues[static_cast<std::size_t>(deviceBase(cfg.ix_usb))].caption;
    const HthHeader header{clock.dateText(), clock.timeText(), fileName, {}, {}};
    const BackupResult b =
        writeBackupFile(*backupDirectory, backupBaseName(clock.today(), clock.timeOfDay(), caption),
                        ".hth", buildHthText(s.image, header));
    if (!b.error.empty()) {
        s.error = "Die Konfiguration im Gerät konnte nicht gesichert werden (" + b.error +
                  "); es wurde nichts geschrieben.";
        log.info("!!! " + printableText(s.error), true);
        return false;
    }
    s.backupFile = b.file;
    log.info(
        "Die Konfiguration im Gerät \"" + caption + "\" wurde gesichert: " + displayPath(b.file),
        true);
    return true;
}

DeviceSnapshot snapshotDevice(const Configuration& cfg, device::Transfers& transfers, Clock& clock,
                              InfoLog& log, const std::optional<std::string>& backupDirectory,
                              const std::string& fileName) {
    DeviceSnapshot s = readDeviceSnapshot(cfg, transfers, log);
    // The return value is not needed here: a failed backup is recorded in s.error, which the
    // caller has to look at.
    if (s.ok()) keepSnapshot(cfg, s, clock, log, backupDirectory, fileName);
    return s;
}

std::unique_ptr<Configuration> deviceConfiguration(const Configuration& cfg,
                                                   const DeviceSnapshot& s) {
    if (s.image.size() != cfg.cfgImage.size() || !damagedNumberTexts(s.image).empty())
        return nullptr;
    auto device = std::make_unique<Configuration>();
    device->newSystemDefaults();
    device->buildSystemTree();
    device->cfgImage = s.image;
    try {
        device->rebuildTree();
        // The rebuild recomputes the radio timing, partly from the tool's
        // other devices, which the device does not hold: the values, slot
        // lengths and device table shown are the device's own words.
        device->cfgImage = s.image;
        device->readPattern();
        for (int d = 0; d < kMaxDevices; ++d)
            device->timeslot[static_cast<std::size_t>(d)] = static_cast<std::uint16_t>(
                s.image[static_cast<std::size_t>(kAddrSlotLengths + 2 * d)] & 0xFFFF);
        device->refreshAllNodes();
    } catch (const std::exception&) {
        return nullptr;
    }
    if (device->anzahlGeraete == 0) return nullptr;
    return device;
}

std::optional<ConfigDiff> compareWithDevice(const Configuration& cfg, const DeviceSnapshot& s) {
    const auto device = deviceConfiguration(cfg, s);
    if (!device) return std::nullopt;
    // The device comes first and cfg second, as in writeAfterComparison(), so both comparisons run
    // in the same direction, from held to new.
    return diffConfigurations(*device, cfg);
}

std::string deviceNumberCaption(int device) {
    return device == 0 ? std::string("Master") : "Slave " + std::to_string(device);
}

// Device 2 of a system named Nord with ID 17 reads: "Slave 2" der Anlage "Nord" (System-ID 17).
std::string DeviceIdentity::described() const {
    return "\"" + deviceNumberCaption(device) + "\" " +
           (systemName.empty() ? std::string("einer Anlage ohne Namen")
                               : "der Anlage \"" + systemName + "\"") +
           " (System-ID " + std::to_string(systemId) + ")";
}

// The parameter only picks the slot; id.device is the number stored in that slot and can differ
// from it. The name is trimmed and escaped here, so described() can put it into messages as it is,
// and sameSystem() compares the escaped forms.
DeviceIdentity identityOf(const Configuration& cfg, int device) {
    DeviceIdentity id;
    id.systemId = cfg.cfgImage[static_cast<std::size_t>(kAddrSystemId)];
    id.systemName = printableText(trim(cfg.nodeValues[static_cast<std::size_t>(kNodeSystem)].text));
    id.device = cfg.cfgImage[static_cast<std::size_t>(slotAddress(device, 0) + kSlotMyID)];
    return id;
}

// The device number is left out on purpose of the name: a caller that cares about the role
// compares it separately.
bool sameSystem(const DeviceIdentity& a, const DeviceIdentity& b) {
    return a.systemId == b.systemId && a.systemName == b.systemName;
}

std::optional<int> placeReadConfiguration(const Configuration& cfg,
                                          const std::vector<std::int32_t>& image, Dialogs& dialogs,
                                          InfoLog& log) {
    const auto captionOf = [&cfg](int device) {
        return cfg.nodeValues[static_cast<std::size_t>(deviceBase(device))].caption;
    };
    DeviceSnapshot read;
    read.read = device::TransferResult::success;
    read.image = image;
    const std::unique_ptr<Configuration> held = deviceConfiguration(cfg, read);
    ReadRoleQuestion q;
    q.chosen = captionOf(cfg.ix_usb);
    const std::string anyway = "Trotzdem als \"" + q.chosen + "\" übernehmen?";
    if (!held) {
        q.holds = "keine Konfiguration, die sich einem Gerät zuordnen lässt";
        q.text = "Das Gerät enthält " + q.holds + ". " + anyway;
    } else if (const DeviceIdentity holds = identityOf(*held, cfg.ix_usb);
               !sameSystem(holds, identityOf(cfg, cfg.ix_usb))) {
        q.holds = holds.described();
        q.text = "Das Gerät enthält " + q.holds + ". " + anyway;
    } else if (holds.device == cfg.ix_usb) {
        return cfg.ix_usb;
    } else {
        q.holds = "\"" + deviceNumberCaption(holds.device) + "\" dieser Anlage";
        if (holds.device >= 0 && holds.device < cfg.anzahlGeraete) {
            q.ownRole = captionOf(holds.device);
            q.ownDevice = holds.device;
            q.text = "Das Gerät enthält " + q.holds + ", nicht \"" + q.chosen + "\". Als \"" +
                     q.ownRole + "\" übernehmen?";
        } else {
            q.text = "Das Gerät enthält " + q.holds +
                     ", ein Gerät, das die Anlage nicht mehr hat. " + anyway;
        }
    }
    switch (dialogs.placeReadConfiguration(q)) {
        case ReadPlacement::ownRole:
            if (q.ownDevice >= 0) return q.ownDevice;
            break;
        case ReadPlacement::chosenRole:
            log.info("Das Gerät enthält " + q.holds + "; die Daten werden trotzdem als \"" +
                         q.chosen + "\" übernommen",
                     true);
            return cfg.ix_usb;
        case ReadPlacement::nothing:
            break;
    }
    log.info("Auslesen abgebrochen: das Gerät enthält " + q.holds +
                 "; es wurde nichts übernommen, die Konfiguration im Programm bleibt, wie sie war",
             true);
    return std::nullopt;
}

namespace {

// The identity as the words say it, for an area the tool cannot read as a
// configuration: the System-ID's cell, the name's cells read as the root
// node reads them, the base module's myID.
DeviceIdentity identityOfWords(const Configuration& cfg, const std::vector<std::int32_t>& image,
                               int device) {
    DeviceIdentity id;
    id.systemId = image[static_cast<std::size_t>(kAddrSystemId)];
    TNodeValue name = cfg.nodeValues[static_cast<std::size_t>(kNodeSystem)];
    decodeNode(image, name);
    id.systemName = printableText(trim(name.text));
    id.device = image[static_cast<std::size_t>(slotAddress(device, 0) + kSlotMyID)];
    return id;
}

// Each of the cells from `from` to `to` erased, or each as the tool writes
// it from `cfg` (an odd address keeps 8 bits, an even one 16).
bool erasedOrOurs(const Configuration& cfg, std::span<const std::int32_t> words, std::int32_t from,
                  std::int32_t to) {
    bool erased = true;
    bool ours = true;
    for (std::int32_t a = from; a <= to; ++a) {
        const auto word = static_cast<std::uint32_t>(words[static_cast<std::size_t>(a)]);
        const std::uint32_t mask = a % 2 ? 0xFFu : 0xFFFFu;
        erased = erased && word == device::erasedValue(protocol::kConfigurationArea +
                                                       static_cast<std::uint32_t>(a));
        ours =
            ours &&
            word == (static_cast<std::uint32_t>(cfg.cfgImage[static_cast<std::size_t>(a)]) & mask);
    }
    return erased || ours;
}

}  // namespace

HeldDevice heldDevice(const Configuration& cfg, const DeviceSnapshot& s,
                      const Configuration* held) {
    HeldDevice h;
    if (held) h.identity = identityOf(*held, cfg.ix_usb);
    if (s.image.size() != cfg.cfgImage.size()) return h;
    // The transfer block holds the device's words.
    const std::span<const std::int32_t> words(s.image.data(), kBlockSize);
    h.damage = device::configurationDamage(words, s.image);
    h.blank = std::all_of(words.begin(), words.end(), [a = 0u](std::int32_t w) mutable {
        return static_cast<std::uint32_t>(w) ==
               device::erasedValue(protocol::kConfigurationArea + a++);
    });
    if (h.blank) return h;
    h.noOtherSystem = erasedOrOurs(cfg, words, kAddrSystemId, kAddrSystemId) &&
                      // Three bytes to each pair of addresses: 21 characters take 164 to 177.
                      erasedOrOurs(cfg, words, kSystemNameAddr,
                                   kSystemNameAddr + (kSystemNameLen + 2) / 3 * 2 - 1);
    if (!h.identity && !h.damage.empty()) h.identity = identityOfWords(cfg, s.image, cfg.ix_usb);
    return h;
}

device::TransferResult writeAfterComparison(Configuration& cfg, device::Transfers& transfers,
                                            Clock& clock, InfoLog& log, Dialogs& dialogs,
                                            const std::optional<std::string>& backupDirectory,
                                            const std::string& fileName, bool fileCompatible,
                                            std::optional<DeviceIdentity>* heldBefore,
                                            const std::function<bool()>& beforeErase) {
    // A device that must not be written is not even read for it.
    if (!transfers.configurationAccessAllowed(true)) return device::TransferResult::refused;
    // Compared is what the write sends: it sets the slot plan, the date and
    // the version first and takes the device table as it stands, so the
    // check and the comparison do too.
    updateSlotTreeData(cfg, clock.today());
    buildPattern(cfg);
    cfg.writePattern();
    const std::string caption =
        cfg.nodeValues[static_cast<std::size_t>(deviceBase(cfg.ix_usb))].caption;
    // Values the device cannot hold are never written, agreed or not: the
    // device is not even read for such a write.
    if (const WriteFindings cannot =
            findingsForWrite(cfg, checkSystem(cfg, fileCompatible), cfg.ix_usb);
        !cannot.blocking.empty()) {
        dialogs.showWriteRefused(caption, cannot);
        log.info("Schreiben abgelehnt: " + std::to_string(cannot.blocking.size()) +
                     (cannot.blocking.size() == 1 ? " Zelle enthält einen Wert, den"
                                                  : " Zellen enthalten Werte, die") +
                     " das Gerät \"" + caption +
                     "\" nicht speichern kann; das Gerät bleibt, wie es war",
                 true);
        return device::TransferResult::refused;
    }
    // What the device holds is read first: it decides the first question.
    DeviceSnapshot snapshot = readDeviceSnapshot(cfg, transfers, log);
    if (!snapshot.ok()) return device::TransferResult::stopped;
    const std::unique_ptr<Configuration> held = deviceConfiguration(cfg, snapshot);
    // A device that holds another role is written in the new one only when
    // the operator agrees; an erased device asks nothing, nor does one that a
    // write of this system left half-done (a plain rerun repairs it). A
    // damaged one that still names another system is that system's device.
    const HeldDevice heldNow = heldDevice(cfg, snapshot, held.get());
    if (heldNow.identity && !heldNow.countsAsErased()) {
        const DeviceIdentity holds = *heldNow.identity;
        const DeviceIdentity target = identityOf(cfg, cfg.ix_usb);
        if (heldBefore) *heldBefore = holds;
        if ((!sameSystem(holds, target) || holds.device != target.device) &&
            !dialogs.confirmRoleChange(holds.described(), caption)) {
            log.info("Schreiben abgebrochen: das Gerät enthält bisher " + holds.described() +
                         " und bleibt, wie es war",
                     true);
            return device::TransferResult::cancelled;
        }
    }
    const WriteFindings findings =
        findingsForWrite(cfg, checkSystem(cfg, fileCompatible), cfg.ix_usb);
    if (!findings.toAgree.empty()) {
        const std::size_t n = findings.toAgree.size();
        if (!dialogs.confirmWriteDespiteFindings(caption, findings)) {
            log.info("Schreiben abgebrochen: die Prüfung meldet " + std::to_string(n) +
                         " Fehler für das Gerät \"" + caption + "\"; das Gerät bleibt, wie es war",
                     true);
            return device::TransferResult::cancelled;
        }
        log.info("Die Prüfung meldet " + std::to_string(n) + " Fehler für das Gerät \"" + caption +
                     "\"; der Bediener schreibt trotzdem",
                 true);
    }
    // A damaged area (a write that broke off) holds no settings to compare:
    // what it would show are erased cells and broken texts.
    const bool comparable = held && heldNow.damage.empty();
    const std::optional<ConfigDiff> diff =
        comparable ? std::optional<ConfigDiff>(diffConfigurations(*held, cfg)) : std::nullopt;
    const std::string renewed = "; es erhält die Daten von \"" + caption + "\" ganz neu.";
    const std::string question =
        diff ? "Diese Einstellungen ändern sich im Gerät \"" + caption + "\":"
        : heldNow.damage.empty() || heldNow.blank
            ? "Das Gerät enthält keine Konfiguration, die sich vergleichen lässt" + renewed
            : "Die Konfiguration im Gerät ist beschädigt oder unvollständig beschrieben" + renewed;
    if (!dialogs.confirmDeviceChanges(question, diff ? &*diff : nullptr,
                                      findings.toShow.empty() ? nullptr : &findings)) {
        log.info("Schreiben abgebrochen: das Gerät \"" + caption + "\" bleibt, wie es war", true);
        return device::TransferResult::cancelled;
    }
    // The copy is kept once the write is agreed, before anything is erased.
    return transfers.writeConfiguration([&] {
        return (!beforeErase || beforeErase()) &&
               keepSnapshot(cfg, snapshot, clock, log, backupDirectory, fileName);
    });
}
}  // namespace zr80
