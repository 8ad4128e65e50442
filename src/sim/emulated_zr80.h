#pragma once

// The emulated ZR80: the device's side of the USB protocol, built from the
// protocol alone (key bytes, check value, commands, flash geometry) so that
// it answers the tool as an independent peer would. It knows nothing of time
// or of the bus; EmulatedBus delivers its answers and carries out restarts.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "device/protocol.h"

namespace zr80::sim {

// One whole report, report-ID byte first.
using Report = std::array<std::uint8_t, protocol::kReportSize>;

inline constexpr int kOutputCount = 4;

enum class RunMode : std::uint8_t {
    bootloader = protocol::kRunModeBootloader,
    application = protocol::kRunModeApplication,
};

struct Version {
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    bool operator==(const Version&) const = default;
};
// "H.LL": the high byte, a point and the low byte with at least two digits
// ("1.05" is high 1, low 5).
std::string formatVersion(Version version);
// Inverse of formatVersion; nothing for any other text ("1.5" included, which
// would be ambiguous).
std::optional<Version> parseVersion(std::string_view text);

struct AnalogInput {
    std::uint16_t raw = 0;
    std::uint16_t calibrated = 0;
    bool operator==(const AnalogInput&) const = default;
};

// What a device is and what it measures; kept across runs with a state folder.
struct DeviceSettings {
    std::uint8_t kind = protocol::kKindBase;
    RunMode mode = RunMode::application;
    Version firmware{0, 30};
    Version bootloader{1, 5};
    Version minPc{0, 24};
    int latencyMs = 0;  // from a request to its answer
    std::uint16_t vendorId = protocol::kVendorIdA;
    // A nominal signal on every input, a little apart so that swapped
    // channels show.
    std::array<AnalogInput, protocol::kInputCount> inputs{
        {{2970, 2970}, {2985, 2985}, {3000, 3000}, {3015, 3015}}};
    bool operator==(const DeviceSettings&) const = default;
};

// The check value of a message: sum of its bytes 2 to 63, modulo 65536.
// `message` points at the 64 bytes after the report-ID byte.
std::uint16_t checkValue(const std::uint8_t* message);

class EmulatedZr80 {
  public:
    EmulatedZr80();

    DeviceSettings& settings() { return settings_; }
    const DeviceSettings& settings() const { return settings_; }

    // --- flash: 16-bit units; odd addresses hold 8 bits --------------------
    const std::vector<std::uint16_t>& flash() const { return flash_; }
    // 0 outside the flash.
    std::uint16_t flashWord(std::uint32_t address) const;
    // Stores directly (no programming rules), odd addresses keep 8 bits;
    // ignored outside the flash.
    void setFlashWord(std::uint32_t address, std::uint16_t value);
    void eraseFlash();
    // Takes a whole flash image; false, and the flash unchanged, when it has
    // another size or more than 8 bits at an odd address.
    bool loadFlash(const std::vector<std::uint16_t>& words);
    // Programming leaves this unit as it is (erasing still works).
    void addStuckAddress(std::uint32_t address) { stuck_.insert(address); }
    void clearStuckAddresses() { stuck_.clear(); }

    // --- analog outputs, as the last setOUTPUT requests left them ----------
    const std::array<std::uint16_t, kOutputCount>& outputs() const { return outputs_; }
    const std::array<std::uint8_t, kOutputCount>& outputKinds() const { return outputKinds_; }

    // --- requests ----------------------------------------------------------
    struct Outcome {
        std::optional<Report> answer;        // nothing: the device stays silent
        std::optional<RunMode> restartInto;  // the two switch requests
    };
    // Handles one request report. A restart it asks for is carried out by
    // the caller (restart()) once the answer has gone out.
    Outcome handleRequest(const Report& request);

    // Starts a program anew: the run mode changes and the outputs drop to 0.
    void restart(RunMode mode);

  private:
    void program(std::uint32_t address, std::uint16_t data);
    void erasePageOf(std::uint32_t address);

    DeviceSettings settings_;
    std::vector<std::uint16_t> flash_;
    std::set<std::uint32_t> stuck_;
    std::array<std::uint16_t, kOutputCount> outputs_{};
    std::array<std::uint8_t, kOutputCount> outputKinds_{};
};

}  // namespace zr80::sim
