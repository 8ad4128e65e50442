#pragma once

// What the device protocol, the firmware file and the emulated device agree
// on about a ZR80 itself: its USB identity, its kinds and where things live
// in its flash.

#include <cstdint>

namespace zr80::protocol {

// --- USB identity -----------------------------------------------------------
// Both vendor IDs a ZR80 comes with; the connection check of the platform
// looks for them too.
inline constexpr std::uint16_t kProductId = 0xEE85;
inline constexpr std::uint16_t kVendorIdA = 0x04D8;
inline constexpr std::uint16_t kVendorIdB = 0x44D8;

constexpr bool isZr80(std::uint16_t vendorId, std::uint16_t productId) {
    return productId == kProductId && (vendorId == kVendorIdA || vendorId == kVendorIdB);
}

// The kinds of device, as a device names itself and a firmware file names
// the device it is for.
inline constexpr std::uint8_t kKindBase = 1;
inline constexpr std::uint8_t kKindExtension = 2;
inline constexpr std::uint8_t kKindBuzzer = 11;

// --- flash ------------------------------------------------------------------
// Addresses count 16-bit units; an instruction word is an even address (low
// 16 bits) and the following odd address (high 8 bits).
inline constexpr std::uint32_t kFlashSize = 88056;
inline constexpr std::uint32_t kErasePage = 1024;
inline constexpr std::uint32_t kWriteRow = 128;
inline constexpr std::uint32_t kRowPart = 32;    // units per writeRow request
inline constexpr std::uint32_t kReadBlock = 32;  // units per readFlashBlock
// The boot loader lives in the first page; nothing of this tool erases it.
inline constexpr std::uint32_t kBootloaderEnd = 0x3FF;
inline constexpr std::uint32_t kCalibrationPage = 0x12400;
inline constexpr std::uint32_t kConfigurationArea = 0x12800;
inline constexpr std::uint32_t kConfigurationLength = 2048;
// Erased flash: all ones (odd addresses keep 8 bits).
inline constexpr std::uint16_t kErasedEven = 0xFFFF;
inline constexpr std::uint16_t kErasedOdd = 0x00FF;

}  // namespace zr80::protocol
