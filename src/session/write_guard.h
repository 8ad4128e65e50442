#pragma once

#include <cstdint>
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

// What writing device ix_usb changes on the device: its configuration as
// the snapshot has it (before) against the tool's (after), node by node.
// Nothing when the device holds no configuration the tool can read (an
// erased device, damaged texts).
std::optional<ConfigDiff> compareWithDevice(const Configuration& cfg, const DeviceSnapshot& s);

// "write" with its guard: the slot plan, date and version as the write sets
// them; the system check's Fehler in the device agreed to
// (Dialogs::confirmWriteDespiteFindings, asked only when there are any);
// what the device holds read (readDeviceSnapshot); what changes on the
// device shown, with the check's other findings, and agreed to
// (Dialogs::confirmDeviceChanges); then the write's own question, and only
// after it the copy in the backups folder (keepSnapshot) and the write.
// Refused for a device that must not be written, cancelled when the
// operator does not agree, stopped when the device could not be read or
// kept. `fileCompatible` false: the configuration came from an older file.
device::TransferResult writeAfterComparison(Configuration& cfg, device::Transfers& transfers,
                                            Clock& clock, InfoLog& log, Dialogs& dialogs,
                                            const std::optional<std::string>& backupDirectory,
                                            const std::string& fileName = std::string(),
                                            bool fileCompatible = true);

}  // namespace zr80
