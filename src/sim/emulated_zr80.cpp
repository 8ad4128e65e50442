/*
 * Plays the device's side of the request and answer exchange. handleRequest unscrambles a request,
 * drops it silently when its check value or group does not fit, and otherwise fills an answer from
 * the settings, the flash and the reading counter. Flash writes keep odd units within 8 bits,
 * whether they come from a request or directly from a caller. A restart is only asked for in the
 * outcome; the run mode and outputs change when the caller then calls restart.
 */
#include "sim/emulated_zr80.h"

#include <algorithm>
#include <charconv>

#include "base/rounding.h"

namespace zr80::sim {
namespace p = zr80::protocol;

namespace {

bool isOdd(std::uint32_t address) {
    return (address & 1u) != 0;
}

std::uint16_t erasedValue(std::uint32_t address) {
    return isOdd(address) ? p::kErasedOdd : p::kErasedEven;
}

std::uint8_t highByte(std::uint16_t v) {
    return static_cast<std::uint8_t>(v >> 8);
}
std::uint8_t lowByte(std::uint16_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
// High byte first: 0x12, 0x34 reads as 0x1234. The caller makes sure that pos + 1 is still inside
// the buffer.
std::uint16_t get16be(const std::uint8_t* m, std::size_t pos) {
    return static_cast<std::uint16_t>((m[pos] << 8) | m[pos + 1]);
}
void put16be(std::uint8_t* m, std::size_t pos, std::uint16_t v) {
    m[pos] = highByte(v);
    m[pos + 1] = lowByte(v);
}

// Calibration page words per input record; the factor is the record's first
// word.
constexpr std::uint32_t kInputRecordWords = 12;

// A well-mixed 64-bit value for each step of a counter (splitmix64).
std::uint64_t scatter(std::uint64_t x) {
    // Without this addition 0 would map to 0, as the shifts and multiplications below leave it
    // there. Unsigned overflow simply wraps.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Three digits at most keep the value below 1000, so only the range test is left to refuse 256 to
// 999. The comparison with the end refuses trailing characters, and an unsigned target takes no
// sign.
std::optional<unsigned> parseByteNumber(std::string_view digits, std::size_t minDigits) {
    if (digits.size() < minDigits || digits.size() > 3) return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || end != digits.data() + digits.size() || value > 255)
        return std::nullopt;
    return value;
}

}  // namespace

std::string formatVersion(Version version) {
    return std::to_string(version.high) + "." + (version.low < 10 ? "0" : "") +
           std::to_string(version.low);
}

std::optional<Version> parseVersion(std::string_view text) {
    const auto point = text.find('.');
    if (point == std::string_view::npos) return std::nullopt;
    const auto high = parseByteNumber(text.substr(0, point), 1);
    const auto low = parseByteNumber(text.substr(point + 1), 2);
    if (!high || !low) return std::nullopt;
    return Version{static_cast<std::uint8_t>(*high), static_cast<std::uint8_t>(*low)};
}

namespace {

// The part of `count` units from `first` on that lies inside the flash.
std::optional<EmulatedZr80::FlashSpan> inFlash(std::uint32_t first, std::uint32_t count) {
    // A start outside gives no span rather than an empty one; a span that begins inside is cut at
    // the end of the flash.
    if (first >= p::kFlashSize) return std::nullopt;
    return EmulatedZr80::FlashSpan{first, std::min<std::uint32_t>(first + count, p::kFlashSize)};
}

}  // namespace

std::uint16_t checkValue(const std::uint8_t* message) {
    unsigned sum = 0;
    // Even 64 bytes of 255 add up to only 16320, so the sum cannot overflow.
    for (std::size_t i = p::kCheckedFrom; i < p::kMessageSize; ++i)
        sum += message[i];
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

// The vector starts out as zeros, which programming could never turn into data because it only
// clears bits; hence the erase.
EmulatedZr80::EmulatedZr80() : flash_(p::kFlashSize) {
    eraseFlash();
}

// The bounds test matters for block reads, whose 24-bit address comes straight from the request.
std::uint16_t EmulatedZr80::flashWord(std::uint32_t address) const {
    return address < flash_.size() ? flash_[address] : 0;
}

void EmulatedZr80::setFlashWord(std::uint32_t address, std::uint16_t value) {
    if (address >= flash_.size()) return;
    flash_[address] = isOdd(address) ? static_cast<std::uint16_t>(value & 0xFF) : value;
}

void EmulatedZr80::eraseFlash() {
    for (std::uint32_t a = 0; a < flash_.size(); ++a)
        flash_[a] = erasedValue(a);
}

bool EmulatedZr80::loadFlash(const std::vector<std::uint16_t>& words) {
    if (words.size() != flash_.size()) return false;
    for (std::uint32_t a = 1; a < words.size(); a += 2)
        if (words[a] > 0xFF) return false;
    flash_ = words;
    return true;
}

void EmulatedZr80::program(std::uint32_t address, std::uint16_t data) {
    // Programming can only clear bits; the unprogrammed high byte of an odd
    // unit stays 0 because the stored value never has it.
    if (address >= flash_.size() || stuck_.contains(address)) return;
    // A unit holding 0x00F0 and programmed with 0x0F3C ends as 0x0030; only an erase or a direct
    // store sets bits again.
    flash_[address] &= data;
}

void EmulatedZr80::erasePageOf(std::uint32_t address) {
    // Integer division rounds down to the start of the page. For a page wholly beyond the flash,
    // first is not below end and the loop does nothing.
    const std::uint32_t first = address / p::kErasePage * p::kErasePage;
    const std::uint32_t end = std::min<std::uint32_t>(first + p::kErasePage, p::kFlashSize);
    for (std::uint32_t a = first; a < end; ++a)
        flash_[a] = erasedValue(a);
}

// Flash, input signals, stuck units and the reading counter survive a restart; output values and
// kinds both go back to 0.
void EmulatedZr80::restart(RunMode mode) {
    settings_.mode = mode;
    settings_.outputs = {};
}

// Records lie 12 words apart, so input 2 has its factor at kCalibrationPage + 24. Taken literally,
// a word of 0 would turn every reading into 0 and 0xFFFF would scale it almost eightfold.
std::uint16_t EmulatedZr80::inputFactor(std::size_t n) const {
    const std::uint16_t word =
        flashWord(p::kCalibrationPage + kInputRecordWords * static_cast<std::uint32_t>(n));
    return word == 0 || word == p::kErasedEven ? kUnityFactor : word;
}

// Raw 3000 with factor 8601 is 3149.78 and gives 3150; raw 1 with factor 4096 is 0.5 and gives 0.
// The cap comes before the narrowing, so 80000 becomes 65535 instead of wrapping.
std::uint16_t EmulatedZr80::calibratedReading(std::size_t n, std::uint16_t raw) const {
    // Both factors are below 2^16 and the divisor is a power of two, so the
    // quotient is exact in a double and only the rounding decides.
    const double exact = static_cast<double>(raw) * inputFactor(n) / kUnityFactor;
    return static_cast<std::uint16_t>(std::min<std::int64_t>(roundHalfEven(exact), 0xFFFF));
}

// The reading counter and the input number together form a separate step for each reading: with
// four inputs, counter 2 and input 1 give step 9. A drift of 3 makes a span of 7, remainders 0 to
// 6 and so offsets -3 to 3. The clamp keeps raw 1 with offset -3 at 0 instead of wrapping to
// 65534.
std::uint16_t EmulatedZr80::nextReading(std::size_t n) {
    const int span = 2 * drift_ + 1;
    const auto step = scatter(readings_ * settings_.inputs.size() + n);
    const int offset = static_cast<int>(step % static_cast<std::uint64_t>(span)) - drift_;
    return static_cast<std::uint16_t>(std::clamp(settings_.inputs[n].raw + offset, 0, 0xFFFF));
}

std::array<std::uint16_t, kOutputCount> EmulatedZr80::outputs() const {
    std::array<std::uint16_t, kOutputCount> values{};
    for (std::size_t c = 0; c < values.size(); ++c)
        values[c] = settings_.outputs[c].value;
    return values;
}

std::array<std::uint8_t, kOutputCount> EmulatedZr80::outputKinds() const {
    std::array<std::uint8_t, kOutputCount> kinds{};
    for (std::size_t c = 0; c < kinds.size(); ++c)
        kinds[c] = settings_.outputs[c].kind;
    return kinds;
}

EmulatedZr80::Outcome EmulatedZr80::handleRequest(const Report& request) {
    if (request[0] != 0) return {};  // the device has no numbered reports

    std::array<std::uint8_t, p::kMessageSize> m{};
    // Leaves out the report-ID byte so that the protocol positions index m directly. The copy fits
    // only while a report is one byte longer than a message.
    std::copy(request.begin() + 1, request.end(), m.begin());
    // The key bytes as carried decide; a request with foreign key bytes then
    // fails its check value like any other damaged one.
    const std::uint8_t key = p::scrambleByte(m[p::kPosKey1], m[p::kPosKey2]);
    // XOR with the same key both scrambles and restores. This has to come before the check, which
    // sums the plain bytes.
    for (std::size_t i = p::kScrambledFrom; i < p::kMessageSize; ++i)
        m[i] ^= key;
    if (checkValue(m.data()) != get16be(m.data(), p::kPosCheckHigh)) return {};

    const std::uint8_t command = m[p::kPosCommand];
    const std::uint8_t group = p::groupOf(command);
    // The group byte must agree with the group derived from the command, and group 0 is refused
    // even when both agree.
    if (group == 0 || group != m[p::kPosGroup]) return {};

    Outcome out;
    if (command == p::kCmdSwitchBoot) {
        out.restartInto = RunMode::bootloader;
        return out;  // restarts without a word
    }

    Report answer{};
    // Skips the report-ID byte, which stays 0, so that answer positions count like those in m.
    std::uint8_t* a = answer.data() + 1;
    a[p::kPosCounter] = m[p::kPosCounter];
    a[p::kAnsCommand] = command;
    a[p::kAnsRunMode] = static_cast<std::uint8_t>(settings_.mode);
    a[p::kAnsKind] = settings_.kind;
    const Version running =
        settings_.mode == RunMode::application ? settings_.firmware : settings_.bootloader;
    a[p::kAnsVersionHigh] = running.high;
    a[p::kAnsVersionLow] = running.low;

    // The address travels high byte first: 1, 2, 3 is 0x010203.
    const std::uint32_t address = (std::uint32_t{m[p::kPosAddress]} << 16) |
                                  (std::uint32_t{m[p::kPosAddress + 1]} << 8) |
                                  m[p::kPosAddress + 2];
    switch (command) {
        case p::kCmdReadSys:
            a[p::kAnsMinPcHigh] = settings_.minPc.high;
            a[p::kAnsMinPcLow] = settings_.minPc.low;
            break;
        case p::kCmdSwitchApp:
            // The answer still shows the run mode and version from before the switch, since
            // settings_.mode changes only in restart.
            out.restartInto = RunMode::application;
            break;
        case p::kCmdReadFlashBlock:
            // Two units pack into three bytes, low byte first unlike the 16-bit fields elsewhere:
            // 0x1234 and 0x56 become 34 12 56. Units outside the flash read as 0.
            for (std::uint32_t k = 0; k < p::kFlashDataWords; ++k) {
                const std::uint16_t even = flashWord(address + 2 * k);
                const std::uint16_t odd = flashWord(address + 2 * k + 1);
                a[p::kAnsPayload + 3 * k] = lowByte(even);
                a[p::kAnsPayload + 3 * k + 1] = highByte(even);
                a[p::kAnsPayload + 3 * k + 2] = lowByte(odd);
            }
            break;
        case p::kCmdClearPage:
            erasePageOf(address);
            // Rounds down just as erasePageOf does, so the span covers exactly the units that were
            // erased.
            out.flashTouched = inFlash(address / p::kErasePage * p::kErasePage, p::kErasePage);
            break;
        case p::kCmdWriteRow:
            // Reverses the packing of the block read. The data is ANDed into the flash, so a row
            // takes it unchanged only if the bits it needs are still set.
            for (std::uint32_t k = 0; k < p::kFlashDataWords; ++k) {
                const std::uint8_t* d = m.data() + p::kPosPayload + 3 * k;
                program(address + 2 * k, static_cast<std::uint16_t>(d[0] | (d[1] << 8)));
                program(address + 2 * k + 1, d[2]);
            }
            out.flashTouched = inFlash(address, 2 * p::kFlashDataWords);
            break;
        case p::kCmdReadInput:
            // The calibrated value follows the reading as measured, drift
            // included, as it would on the device.
            for (std::size_t n = 0; n < settings_.inputs.size(); ++n) {
                const std::size_t at = p::kAnsPayload + p::kAnsInputStride * n;
                const std::uint16_t raw = nextReading(n);
                put16be(a, at, raw);
                put16be(a, at + 2, calibratedReading(n, raw));
            }
            // Moves on once per request, after all inputs are read; otherwise each request would
            // repeat the same scatter.
            ++readings_;
            break;
        case p::kCmdSetOutput: {
            // A request that is not a proper output setting changes nothing but
            // still reports the outputs as they are.
            const std::uint8_t channel = m[p::kPosOutputChannel];
            auto& outputs = settings_.outputs;
            // The channel test also guards the array index below, as the byte can hold up to 255.
            if (m[p::kPosPayload] == p::kSetOutputMarker && channel < kOutputCount)
                outputs[channel] = {get16be(m.data(), p::kPosOutputValue), m[p::kPosOutputKind]};
            for (std::size_t c = 0; c < outputs.size(); ++c)
                put16be(a, p::kAnsOutputValues + 2 * c, outputs[c].value);
            break;
        }
        // A command with a matching group but no case here gets silence too.
        default:
            return {};
    }
    // Comes last because it sums the finished payload; a later change to a summed byte would make
    // it wrong.
    put16be(a, p::kPosCheckHigh, checkValue(a));
    out.answer = answer;
    return out;
}

}  // namespace zr80::sim
