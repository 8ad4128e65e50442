#pragma once

#include <cstdint>

#include "base/version.h"

namespace zr80 {

// Shape of the configuration image: one block per device plus the transfer
// block, each block mirroring the 2048 addresses of a device's config page.
inline constexpr int kBlockSize = 2048;
inline constexpr int kBlockCount = 33;
inline constexpr int kImageSize = kBlockSize * kBlockCount;  // 67584
inline constexpr int kNodeCount = kImageSize + 1;            // node indices 0..67584

inline constexpr int kMaxDevices = 32;      // device table rows
inline constexpr int kMaxTreeDevices = 31;  // Master and Slave1..Slave30
inline constexpr int kPatternWidth = 8;
inline constexpr int kSlotsPerDevice = 5;  // base module plus four further slots
inline constexpr int kSlotSize = 128;
inline constexpr int kDevicePartStart = 384;

inline constexpr std::int32_t kModule4in4out = 0x10;
inline constexpr std::int32_t kModuleRS = 0x20;

inline constexpr const char* kWindowCaption = "ZR80 configuration v" ZR80_VERSION;
inline constexpr const char* kDefaultFileName = "default.hth";

// Start of device d's block in the image and in the node index space.
constexpr int deviceBase(int d) {
    return (d + 1) * kBlockSize;
}
// First image address of slot m of device d.
constexpr int slotAddress(int d, int m) {
    return deviceBase(d) + kDevicePartStart + kSlotSize * m;
}
// Node index of the module node of slot m of device d.
constexpr int slotNode(int d, int m) {
    return deviceBase(d) + kSlotSize * m + 1;
}

}  // namespace zr80
