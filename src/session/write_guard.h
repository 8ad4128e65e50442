#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ports.h"
#include "compare/config_diff.h"
#include "device/transfers.h"
#include "model/configuration.h"

namespace zr80 {

// What a device held before it is written.
struct DeviceSnapshot {
    device::TransferResult read = device::TransferResult::none;
    // The whole system's image as reading the device would make it: the
    // tool's image with the transfer block and the device's block replaced.
    std::vector<std::int32_t> image;
    std::string backupFile;  // empty without a backups folder
    std::string error;       // why the write must not go on; empty when it may
    bool ok() const { return error.empty(); }
};

// Before "write": reads the configuration device ix_usb holds, without
// taking it, and keeps it as a .hth file in the backups folder (when one is
// set; unset, as in tests, nothing is kept). The log names the file. A read
// that fails, or a backup that cannot be written, is an error: nothing may
// be written into a device whose configuration could not be kept.
// The copy's header names `fileName`, the file the configuration came from.
DeviceSnapshot snapshotDevice(const Configuration& cfg, device::Transfers& transfers, Clock& clock,
                              InfoLog& log, const std::optional<std::string>& backupDirectory,
                              const std::string& fileName = std::string());

// The two halves of snapshotDevice: the read, and the copy in the backups
// folder (false, with the snapshot's error set and logged, when it cannot
// be kept; true without a folder).
DeviceSnapshot readDeviceSnapshot(const Configuration& cfg, device::Transfers& transfers,
                                  InfoLog& log);
bool keepSnapshot(const Configuration& cfg, DeviceSnapshot& snapshot, Clock& clock, InfoLog& log,
                  const std::optional<std::string>& backupDirectory,
                  const std::string& fileName = std::string());

// The configuration the snapshot's device holds, read as the tool reads a
// file; nothing when the device holds none the tool can read (an erased
// device, damaged texts).
std::unique_ptr<Configuration> deviceConfiguration(const Configuration& cfg,
                                                   const DeviceSnapshot& s);

// What writing device ix_usb changes on the device: its configuration as
// the snapshot has it (before) against the tool's (after), node by node.
// Nothing when the device holds no configuration the tool can read.
std::optional<ConfigDiff> compareWithDevice(const Configuration& cfg, const DeviceSnapshot& s);

// Which device of which system a configuration is: what a device holds, or
// what the tool would write into it.
struct DeviceIdentity {
    std::int32_t systemId = 0;  // System-ID; 0, the default, names no system on its own
    std::string systemName;     // the system's name, trimmed and printable
    int device = 0;             // the device number (myID of the base module): 0 the Master
    // "Slave 3" der Anlage "Wasserwerk Talheim" (System-ID 17)
    std::string described() const;
};

// The device number's caption: "Master", "Slave 3".
std::string deviceNumberCaption(int device);

// What device `device` of `cfg` is: the system part's System-ID and name,
// the device number its base module keeps. For what a device holds, `cfg`
// is its deviceConfiguration and `device` the block it was read into.
DeviceIdentity identityOf(const Configuration& cfg, int device);
// The same systems: System-ID and name alike (two systems both left at
// System-ID 0 are told apart by their names).
bool sameSystem(const DeviceIdentity& a, const DeviceIdentity& b);

// Where a configuration read from the device goes (Transfers::placeRead):
// `image` is the whole image as taking the read into device ix_usb makes it.
// A device that holds device ix_usb of this system goes there; one that
// holds another device of this system, one of another system, a device the
// system lacks, or one whose device cannot be told is asked about
// (Dialogs::placeReadConfiguration): into the device it holds, into ix_usb
// anyway, or nowhere (logged).
std::optional<int> placeReadConfiguration(const Configuration& cfg,
                                          const std::vector<std::int32_t>& image, Dialogs& dialogs,
                                          InfoLog& log);

// What the snapshot's device holds, as the write's role guard and the
// recognition after plug-in see it.
struct HeldDevice {
    // Which device of which system it says it is; nothing when it is erased
    // or holds nothing the tool can read as a configuration. A damaged area
    // says it from its words where the tool cannot read it.
    std::optional<DeviceIdentity> identity;
    // Why its configuration area is damaged (a write that broke off, say);
    // empty when it is not.
    std::vector<std::string> damage;
    bool blank = false;  // the whole area is erased
    // Its System-ID and its system name (addresses 33 and 164 to 177) are
    // each erased or what the tool writes for this system.
    bool noOtherSystem = false;
    // A damaged area that names no other system: what a write of this
    // system left half-done. The role guard takes it as erased.
    bool countsAsErased() const { return !damage.empty() && noOtherSystem; }
};
// `held` is the snapshot's deviceConfiguration (nullptr when it has none).
HeldDevice heldDevice(const Configuration& cfg, const DeviceSnapshot& s, const Configuration* held);

// "write" with its guard: the slot plan, date and version as the write sets
// them; an image with values the device cannot hold refused before the
// device is read (Dialogs::showWriteRefused says which); what the device
// holds read (readDeviceSnapshot); a device that holds
// another device of this system, or a device of another system, written in
// its new role only when the operator agrees (Dialogs::confirmRoleChange);
// the system check's Fehler in the device agreed to
// (Dialogs::confirmWriteDespiteFindings, asked only when there are any);
// what changes on the device shown, with the check's other findings, and
// agreed to (Dialogs::confirmDeviceChanges); then the write's own question,
// and only after it the copy in the backups folder (keepSnapshot) and the
// write.
// Refused for a device that must not be written or an image it cannot
// hold, cancelled when the
// operator does not agree, stopped when the device could not be read or
// kept. `fileCompatible` false: the configuration came from an older file.
// `heldBefore`, when given, learns what the device held (nothing: erased,
// counted as erased, or not read). `beforeErase`, when given, runs after the
// questions and before the copy in the backups folder; false from it refuses
// the write (it says why).
device::TransferResult writeAfterComparison(Configuration& cfg, device::Transfers& transfers,
                                            Clock& clock, InfoLog& log, Dialogs& dialogs,
                                            const std::optional<std::string>& backupDirectory,
                                            const std::string& fileName = std::string(),
                                            bool fileCompatible = true,
                                            std::optional<DeviceIdentity>* heldBefore = nullptr,
                                            const std::function<bool()>& beforeErase = {});

}  // namespace zr80
