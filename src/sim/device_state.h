#pragma once

// The emulated device's memory across runs: a folder with device.json (its
// settings as a flat JSON object), flash.bin (the whole flash as
// little-endian 16-bit words) and .lock, which the program using the device
// holds locked.

#include <cstdint>
#include <string>

#include "sim/emulated_zr80.h"

namespace zr80::sim {

inline constexpr const char* kDeviceFileName = "device.json";
inline constexpr const char* kFlashFileName = "flash.bin";
// Locked by the program whose emulated device lives in the folder; nothing
// else opens it (see hid/device_lock.h).
inline constexpr const char* kLockFileName = ".lock";

// The settings as device.json holds them, and back. readDeviceJson starts
// from the defaults and keeps the default of every value it cannot use; the
// result says what was wrong (empty when nothing was).
std::string deviceJson(const DeviceSettings& settings);
std::string readDeviceJson(const std::string& text, DeviceSettings& settings);

// The largest device.json that is read; the tool writes well under 1 KiB.
inline constexpr std::uint64_t kMaxDeviceJsonBytes = 64 * 1024;

// What loading a state folder found.
struct DeviceStateLoad {
    // For the log: what was missing (a new folder, one of the two files);
    // empty when both files were read whole.
    std::string note;
    // Why the folder's state was not taken, one German line naming each
    // file and what is wrong with it: anything but a regular file (a link, a
    // folder, a FIFO, a device), a flash.bin of another size, a device.json
    // that is too large, not JSON or holds values the device cannot have.
    // The device is then left at its defaults, and the folder must not be
    // stored into: a damaged state is never replaced behind the user's back.
    std::string refusal;
    // The flash came whole from flash.bin.
    bool flashRead = false;
};

// Loads the device from `dir`: settings and flash at their defaults first,
// then what the files hold. Neither file is opened unless it is a regular
// file, so a FIFO or a device in its place cannot hold the caller up, and no
// more than a state file's size is ever read.
DeviceStateLoad loadDeviceState(const std::string& dir, EmulatedZr80& device);

// Writes both files, each through a temporary file in the same folder and a
// rename, so that a crash leaves the old file or the new one. The result is
// the error, empty on success.
std::string saveDeviceState(const std::string& dir, const EmulatedZr80& device);
// Writes device.json alone, the same way: for changes that leave the flash
// as it was.
std::string saveDeviceSettings(const std::string& dir, const DeviceSettings& settings);
// Writes flash.bin alone, the same way.
std::string saveDeviceFlash(const std::string& dir, const EmulatedZr80& device);
// Writes the units of `span` into flash.bin in place, where the device's
// flash must match the file outside the span. A missing flash.bin, or one of
// another size, is written whole first (saveDeviceFlash). Not flushed to the
// disk: the words survive the end of the process, not a power cut. The
// result is the error, empty on success.
std::string storeFlashWords(const std::string& dir, const EmulatedZr80& device,
                            EmulatedZr80::FlashSpan span);

}  // namespace zr80::sim
