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

// One analog input: the signal it measures, in counts. The calibrated reading
// is not a setting: like the real device, the emulated one works it out at
// every reading from the raw value and the input's factor in the calibration
// page, so that a calibration written by the tool shows at once.
struct AnalogInput {
    std::uint16_t raw = 0;
    bool operator==(const AnalogInput&) const = default;
};

// One analog output as the last setOUTPUT left it: the value and the kind
// byte the tool sent.
struct AnalogOutput {
    std::uint16_t value = 0;
    std::uint8_t kind = 0;
    bool operator==(const AnalogOutput&) const = default;
};

// What a device is, what it measures and what it was last told to drive;
// kept across runs with a state folder.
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
    std::array<AnalogInput, protocol::kInputCount> inputs{{{2970}, {2985}, {3000}, {3015}}};
    // Set by setOUTPUT, dropped to 0 by a restart.
    std::array<AnalogOutput, kOutputCount> outputs{};
    bool operator==(const DeviceSettings&) const = default;
};

// Readings of an input scatter by up to this many counts either side of its
// raw value, so that a live display visibly lives.
inline constexpr std::uint16_t kInputDrift = 3;
// 8192 stands for a calibration factor of 1.0.
inline constexpr std::uint16_t kUnityFactor = 8192;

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

    // --- analog inputs ------------------------------------------------------
    // Each reading lies within +-inputDrift() counts of the raw setting (and
    // within 0..65535); the scatter follows a fixed pseudo-random sequence
    // from the device's creation on. 0 gives steady readings.
    void setInputDrift(std::uint16_t counts) { drift_ = counts; }
    std::uint16_t inputDrift() const { return drift_; }
    // The factor of input n (0 to 3) as the device applies it: the page word
    // of the input, with an erased (0xFFFF) or cleared (0) word taken as 1.0.
    std::uint16_t inputFactor(std::size_t n) const;
    // raw x factor / 8192, to the nearest count (halves to even), at most
    // 65535.
    std::uint16_t calibratedReading(std::size_t n, std::uint16_t raw) const;

    // --- analog outputs, as the last setOUTPUT requests left them ----------
    std::array<std::uint16_t, kOutputCount> outputs() const;
    std::array<std::uint8_t, kOutputCount> outputKinds() const;

    // --- requests ----------------------------------------------------------
    // Flash units from `first` up to (not including) `end`.
    struct FlashSpan {
        std::uint32_t first = 0;
        std::uint32_t end = 0;
        bool operator==(const FlashSpan&) const = default;
    };
    struct Outcome {
        std::optional<Report> answer;        // nothing: the device stays silent
        std::optional<RunMode> restartInto;  // the two switch requests
        // The units a clearPage or writeRow went over (inside the flash), so
        // that the caller can keep them before the answer goes out.
        std::optional<FlashSpan> flashTouched;
    };
    // Handles one request report. A restart it asks for is carried out by
    // the caller (restart()) once the answer has gone out.
    Outcome handleRequest(const Report& request);

    // Starts a program anew: the run mode changes and the outputs drop to 0.
    void restart(RunMode mode);

  private:
    void program(std::uint32_t address, std::uint16_t data);
    void erasePageOf(std::uint32_t address);
    std::uint16_t nextReading(std::size_t n);

    DeviceSettings settings_;
    std::vector<std::uint16_t> flash_;
    std::set<std::uint32_t> stuck_;
    std::uint16_t drift_ = kInputDrift;
    std::uint64_t readings_ = 0;  // readINPUT requests answered
};

}  // namespace zr80::sim
