/*
 * Converts between editor node indexes, field values, device units and calibration words, using
 * functions that keep no state. Conversions and range checks are separate: a conversion can return
 * a number too large for a page word, and the caller asks the matching check before storing or
 * sending it. The limit functions search with those same conversions and checks, so the limits
 * offered to the operator agree with what is accepted, rounding included.
 */
#include "calibration/calibration_math.h"

#include <algorithm>

#include "base/rounding.h"
#include "model/layout.h"
#include "model/str_to_int.h"

namespace zr80::calibration {

namespace {

// Subtracting the node of the very first channel makes channelOf() count from 0.
constexpr int kFirstInputNode = slotNode(0, 0) + kModInput(0);    // Master, base module, input 1
constexpr int kFirstOutputNode = slotNode(0, 0) + kModOutput(0);  // Master, base module, output 1
constexpr double kInputUnitsPerMv = 3000.0 / 10000.0;
constexpr double kOutputUnitsPerMv = 12000.0 / 10000.0;

// Peels off device, slot and channel in turn. The remainder within a stride is dropped, so a node
// inside a channel's block gives that channel, and a small negative index can look like the first
// one. calibrationRefusal() therefore converts back and compares.
Channel channelOf(int a, int stride) {
    Channel c;
    c.device = a / kBlockSize;
    a %= kBlockSize;
    c.module = a / kSlotSize;
    a %= kSlotSize;
    c.number = a / stride + 1;
    return c;
}

}  // namespace

Channel inputOfNode(int ixNow) {
    return channelOf(ixNow - kFirstInputNode, kInputStride);
}

Channel outputOfNode(int ixNow) {
    return channelOf(ixNow - kFirstOutputNode, kOutputStride);
}

int inputNode(const Channel& c) {
    return slotNode(c.device, c.module) + kModInput(c.number - 1);
}

int outputNode(const Channel& c) {
    return slotNode(c.device, c.module) + kModOutput(c.number - 1);
}

std::string deviceName(int device) {
    return device == 0 ? "Master" : "Slave" + std::to_string(device);
}

namespace {
std::string channelName(const char* prefix, const Channel& c) {
    return prefix + (c.module == 0 ? std::string() : std::to_string(c.module)) +
           std::to_string(c.number);
}
}  // namespace

std::string inputName(const Channel& c) {
    return channelName("in", c);
}

std::string outputName(const Channel& c) {
    return channelName("out", c);
}

std::string moduleSuffix(const Channel& c) {
    return c.module == 0 ? ".Grundmodul" : ".Erweiterung" + std::to_string(c.module);
}

int inputFactorWord(const Channel& c) {
    return kInputWordStride * (c.number - 1);
}

// Each module takes four records of 16 words: outputs 1 to 4 of the base module start at 256, 272,
// 288 and 304, and output 1 of module 1 follows at 320.
int outputRecordBase(const Channel& c) {
    return 240 + 16 * c.number + 64 * c.module;
}

// Text that is no integer gives the nominal 10000 mV, and with it 20000 µA and a target of 3000.
// fieldValue() differs here: it turns such text into 0.
InputFields fieldsFromVoltage(const std::string& text) {
    InputFields f;
    std::int32_t u = 0;
    f.voltage = tryStrToInt(text, u) ? u : kNominalVoltage;
    f.current = 2 * f.voltage;
    f.target = roundHalfEven(0.3 * static_cast<double>(f.voltage));
    return f;
}

InputFields fieldsFromCurrent(const std::string& text) {
    InputFields f;
    std::int32_t i = 0;
    f.current = tryStrToInt(text, i) ? i : kNominalCurrent;
    f.voltage = roundHalfEven(0.5 * static_cast<double>(f.current));
    // Taken from the current itself and not from the rounded voltage, so that the target is
    // rounded only once.
    f.target = roundHalfEven(0.15 * static_cast<double>(f.current));
    return f;
}

// A raw reading of 3000 at 10000 mV gives 8192, and 2900 gives 8474. `raw` must not be 0, as the
// quotient would have no finite value to round.
std::int64_t inputFactor(std::int64_t voltage, int raw) {
    return roundHalfEven((static_cast<double>(voltage) / 10000.0 * kUnity) * 3000.0 / raw);
}

bool nominalVoltageFits(std::int64_t voltage) {
    return voltage >= kNominalVoltageMin && voltage <= kNominalVoltageMax;
}

bool inputFactorFits(std::int64_t factor) {
    return factor >= kFactorMin && factor <= kFactorMax;
}

// Only the upper end is capped: 70000 becomes 65535, while -300 passes unchanged because range
// bounds may be negative.
std::int64_t fieldValue(const std::string& text) {
    std::int32_t v = 0;
    if (!tryStrToInt(text, v)) return 0;
    return std::min<std::int64_t>(v, kWordMax);
}

std::int64_t inputUnitsOf(std::int64_t v, int k) {
    return roundHalfEven(static_cast<double>(v) * kInputUnitsPerMv / k);
}

// Undoes inputUnitsOf() only up to rounding: 11 mV become 3 units, and these come back as 10 mV.
std::int64_t fieldOfInputUnits(std::int64_t units, int k) {
    return roundHalfEven(static_cast<double>(units) / kInputUnitsPerMv * k);
}

std::int64_t outputUnitsOf(std::int64_t v, int k) {
    return roundHalfEven(static_cast<double>(v) * kOutputUnitsPerMv / k);
}

std::int64_t fieldOfOutputUnits(std::int64_t units, int k) {
    return roundHalfEven(static_cast<double>(units) / kOutputUnitsPerMv * k);
}

// With 0 to 3000 in and 2400 to 12000 out, the span is 3000, the end 2400 and the offset 600. The
// custom scale is then 6554 and the custom offset 750. The output range is brought to the 3000
// scale first, so that both ranges are compared in the same units.
OutputParameters outputParameters(std::int64_t inMin, std::int64_t inMax, std::int64_t outMin,
                                  std::int64_t outMax) {
    OutputParameters p;
    p.span = inMax - inMin;
    p.end = roundHalfEven(static_cast<double>(outMax - outMin) * 3000.0 / 12000.0);
    p.offset = roundHalfEven(static_cast<double>(outMin) / 12000.0 * 3000.0);
    if (p.span == 0) p.span = 1;
    p.customScale =
        roundHalfEven(static_cast<double>(p.end) / static_cast<double>(p.span) * kUnity);
    // The device takes a negative offset as its magnitude with bit 15 set.
    const std::int64_t offsetWord = p.offset < 0 ? -p.offset + 0x8000 : p.offset;
    // Equal output bounds make the end, and so the custom scale, 0; dividing by 1 keeps the offset
    // finite.
    const std::int64_t divisor = p.customScale == 0 ? 1 : p.customScale;
    p.customOffset =
        roundHalfEven(static_cast<double>(offsetWord) * kUnity / static_cast<double>(divisor));
    return p;
}

std::int64_t outputCode(std::int64_t target) {
    return roundHalfEven(static_cast<double>(target) * kOutputUnitsPerMv);
}

std::int64_t targetOfField(std::int64_t v, int k) {
    return k == 1 ? v : roundHalfEven(static_cast<double>(v) / k);
}

// The code is checked after rounding: 54612 mV give 65534 and fit, 54613 mV give 65536 and do not.
bool targetFits(std::int64_t target) {
    return fitsWord(outputCode(target));
}

std::int64_t calibrationScale(std::int64_t target, std::int64_t measured, int k) {
    const double m = measured == 0 ? 1.0 : static_cast<double>(measured);
    // `k` brings a measurement in µA to the mV of the target: 5000 mV measured as 10000 µA gives
    // exactly 8192.
    return roundHalfEven(static_cast<double>(target) / m * kUnity * k);
}

bool fitsWord(std::int64_t v) {
    return v >= 0 && v <= kWordMax;
}

bool fitsSignedWord(std::int64_t v) {
    return v >= -32768 && v <= kWordMax;
}

bool fitsRangeWord(std::int64_t units) {
    return units >= kRangeWordMin && units <= kRangeWordMax;
}

namespace {

// The widest field values around `guessMin` and `guessMax` whose result
// still fits; the field itself goes no higher than 65535.
template <class Fits>
FieldLimits limitsAround(Fits fits, std::int64_t guessMin, std::int64_t guessMax) {
    // The guesses come from the inverse conversion and can be off by rounding, so each end first
    // moves in until it fits and then out as far as it still fits. This ends only if the fitting
    // values form one unbroken range near the guesses.
    FieldLimits l{guessMin, guessMax};
    while (!fits(l.max))
        --l.max;
    while (fits(l.max + 1))
        ++l.max;
    while (!fits(l.min))
        ++l.min;
    while (fits(l.min - 1))
        --l.min;
    // Applied last, because the search may pass what a field can hold. The input maximum in mV
    // would be about 109223 and becomes 65535.
    l.max = std::min(l.max, kWordMax);
    return l;
}

}  // namespace

FieldLimits inputRangeLimits(int k) {
    return limitsAround([k](std::int64_t v) { return fitsRangeWord(inputUnitsOf(v, k)); },
                        fieldOfInputUnits(kRangeWordMin, k), fieldOfInputUnits(kRangeWordMax, k));
}

FieldLimits outputRangeLimits(int k) {
    return limitsAround([k](std::int64_t v) { return fitsRangeWord(outputUnitsOf(v, k)); },
                        fieldOfOutputUnits(kRangeWordMin, k), fieldOfOutputUnits(kRangeWordMax, k));
}

FieldLimits targetLimits(int k) {
    FieldLimits l = limitsAround([k](std::int64_t v) { return targetFits(targetOfField(v, k)); }, 0,
                                 roundHalfEven(static_cast<double>(kWordMax) / 1.2 * k));
    // A field a hair below 0 still gives the target 0; it is no value to offer.
    l.min = 0;
    return l;
}

}  // namespace zr80::calibration
