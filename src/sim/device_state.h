#pragma once

// The emulated device's memory across runs: a folder with device.json (its
// settings as a flat JSON object), flash.bin (the whole flash as
// little-endian 16-bit words) and .lock, which the program using the device
// holds locked.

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

// Loads the device from `dir`: settings and flash at their defaults first,
// then whatever the files hold that is usable. The result says what was
// missing or damaged, for the log; empty when both files were read whole.
// `flashRead`, when given, tells whether the flash came whole from flash.bin.
std::string loadDeviceState(const std::string& dir, EmulatedZr80& device,
                            bool* flashRead = nullptr);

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
