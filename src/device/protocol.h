#pragma once

// The ZR80 USB protocol: everything the tool and a device must agree on.
// The tool's device layer and the emulated device both build on this header
// and on nothing else of each other.

#include <cstddef>
#include <cstdint>

#include "base/device_layout.h"
#include "base/version.h"

namespace zr80::protocol {

// --- reports and messages ---------------------------------------------------
// A report is the report-ID byte (0) followed by the 64-byte message.
inline constexpr std::size_t kMessageSize = 64;
inline constexpr std::size_t kReportSize = kMessageSize + 1;
inline constexpr int kTimeoutMs = 100;  // for every read and every write

// Message byte positions (byte 0 is the first byte after the report ID).
inline constexpr std::size_t kPosCheckHigh = 0;
inline constexpr std::size_t kPosCheckLow = 1;
inline constexpr std::size_t kPosGroup = 2;
inline constexpr std::size_t kPosCounter = 3;
inline constexpr std::size_t kPosKey1 = 4;
inline constexpr std::size_t kPosKey2 = 5;
inline constexpr std::size_t kPosCommand = 6;
inline constexpr std::size_t kPosAddress = 7;  // 24 bits, most significant byte first
inline constexpr std::size_t kPosRowPart = 10;
inline constexpr std::size_t kPosTag = 12;        // two bytes kTagByte
inline constexpr std::size_t kPosPcVersion = 14;  // high, low
inline constexpr std::size_t kPosPayload = 16;
// The check value covers bytes 2..63; scrambling covers bytes 6..63.
inline constexpr std::size_t kCheckedFrom = 2;
inline constexpr std::size_t kScrambledFrom = 6;

inline constexpr std::uint8_t kTagByte = 0x28;  // "("
inline constexpr std::uint8_t kPcVersionHigh = kToolVersionHigh;
inline constexpr std::uint8_t kPcVersionLow = kToolVersionLow;

// Answer positions.
inline constexpr std::size_t kAnsCommand = 6;    // 1 marks the answer to readSYS
inline constexpr std::size_t kAnsMinPcHigh = 8;  // readSYS answers only
inline constexpr std::size_t kAnsMinPcLow = 9;
inline constexpr std::size_t kAnsRunMode = 11;      // 0 boot loader, 1 application
inline constexpr std::size_t kAnsKind = 12;         // 1 base, 2 extension, 11 buzzer
inline constexpr std::size_t kAnsVersionHigh = 14;  // firmware or boot-loader version
inline constexpr std::size_t kAnsVersionLow = 15;
inline constexpr std::size_t kAnsPayload = 16;

inline constexpr std::uint8_t kRunModeBootloader = 0;
inline constexpr std::uint8_t kRunModeApplication = 1;

// The kinds (kKindBase, ...) are in base/device_layout.h.

// --- command groups, their key bytes and the commands -------------------------
inline constexpr std::uint8_t kGroupSystem = 1;
inline constexpr std::uint8_t kGroupFlash = 3;
inline constexpr std::uint8_t kGroupIo = 4;

struct KeyPair {
    std::uint8_t first;
    std::uint8_t second;
};
// One pair per group; the scrambling byte is (first * 16 + second) mod 256.
inline constexpr KeyPair kKeySystem{0x5A, 0x3C};
inline constexpr KeyPair kKeyFlash{0xA7, 0x1E};
inline constexpr KeyPair kKeyIo{0x3D, 0x96};

// The key pair of a group; {0, 0} (no scrambling) for an unknown group.
constexpr KeyPair keyOf(std::uint8_t group) {
    switch (group) {
        case kGroupSystem:
            return kKeySystem;
        case kGroupFlash:
            return kKeyFlash;
        case kGroupIo:
            return kKeyIo;
        default:
            return {0, 0};
    }
}
constexpr std::uint8_t scrambleByte(std::uint8_t key1, std::uint8_t key2) {
    return static_cast<std::uint8_t>((key1 * 16 + key2) & 0xFF);
}

inline constexpr std::uint8_t kCmdReadSys = 1;
inline constexpr std::uint8_t kCmdSwitchBoot = 8;
inline constexpr std::uint8_t kCmdSwitchApp = 9;
inline constexpr std::uint8_t kCmdReadFlashBlock = 13;
inline constexpr std::uint8_t kCmdClearPage = 14;
inline constexpr std::uint8_t kCmdWriteRow = 16;
inline constexpr std::uint8_t kCmdReadInput = 20;
inline constexpr std::uint8_t kCmdSetOutput = 21;

// The group a command belongs to (its key pair is keyOf the group); 0 for a
// command of no group.
constexpr std::uint8_t groupOf(std::uint8_t command) {
    switch (command) {
        case kCmdReadSys:
        case kCmdSwitchBoot:
        case kCmdSwitchApp:
            return kGroupSystem;
        case kCmdReadFlashBlock:
        case kCmdClearPage:
        case kCmdWriteRow:
            return kGroupFlash;
        case kCmdReadInput:
        case kCmdSetOutput:
            return kGroupIo;
        default:
            return 0;
    }
}

// setOUTPUT payload: byte 16 = kSetOutputMarker, 17 kind, 18 zero, 19
// channel, 20-21 value (high first). Its answer: four 16-bit values, high
// byte first, at bytes 22..29.
inline constexpr std::uint8_t kSetOutputMarker = 10;
inline constexpr std::size_t kPosOutputKind = 17;
inline constexpr std::size_t kPosOutputChannel = 19;
inline constexpr std::size_t kPosOutputValue = 20;
inline constexpr std::size_t kAnsOutputValues = 22;
// readINPUT answer: input n (0..3) at bytes 16 + 12n: raw value (2 bytes,
// high first), then the calibrated value (2 bytes).
inline constexpr std::size_t kAnsInputStride = 12;
inline constexpr int kInputCount = 4;

// --- flash ------------------------------------------------------------------
// The flash map is in base/device_layout.h.

// Flash data in a message: 16 instruction words as groups of three bytes:
// low and high byte of the even address, low byte of the odd one.
inline constexpr std::size_t kFlashDataWords = 16;

// The oldest firmware the tool accepts (0.30); the tool's own version is
// kToolVersionNumber.
inline constexpr int kFirmMinHigh = 0;
inline constexpr int kFirmMinLow = 30;
inline constexpr int kFirmMin = kFirmMinHigh * 256 + kFirmMinLow;

}  // namespace zr80::protocol
