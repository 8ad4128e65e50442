#pragma once

// The calculations of the input and output calibration windows: where a
// channel's words lie in the calibration page, the linked fields, the
// factors and scales. Every fraction becomes an integer through
// roundHalfEven.

#include <cstdint>
#include <string>
#include <vector>

namespace zr80::calibration {

inline constexpr int kPageWords = 1024;
inline constexpr int kUnity = 8192;  // a factor or scale of 1.0
inline constexpr int kInputWordStride = 12;
inline constexpr int kMinRawReading = 101;  // below: no signal at the input
inline constexpr std::int64_t kWordMax = 65535;

// --- which channel ---------------------------------------------------------
struct Channel {
    int device = 0;  // 0 Master, k Slave k
    int module = 0;  // 0 base module, 1 to 4 extension modules
    int number = 1;  // 1 to 4
};

// The input or output whose node index the editor shows.
Channel inputOfNode(int ixNow);
Channel outputOfNode(int ixNow);
// And back: the node of a channel.
int inputNode(const Channel& c);
int outputNode(const Channel& c);

std::string deviceName(int device);          // "Master", "Slave3"
std::string inputName(const Channel& c);     // "in3", "in13"
std::string outputName(const Channel& c);    // "out2", "out12"
std::string moduleSuffix(const Channel& c);  // ".Grundmodul", ".Erweiterung1"
int inputFactorWord(const Channel& c);       // 12 × (n − 1)
int outputRecordBase(const Channel& c);      // 240 + 16 × n + 64 × m

// --- input calibration -----------------------------------------------------
inline constexpr int kNominalVoltage = 10000;  // mV
inline constexpr int kNominalCurrent = 20000;  // µA

// The nominal signals a calibration takes, and the factors it may give
// (0.5 to 2.0): beyond them the signal or the field is wrong, not the input.
inline constexpr int kNominalVoltageMin = 1000;   // mV
inline constexpr int kNominalVoltageMax = 13000;  // mV
inline constexpr int kFactorMin = kUnity / 2;
inline constexpr int kFactorMax = kUnity * 2;

// The voltage and current fields and the target they give. A field holds
// any 32-bit integer; the linked values are worked out in 64 bits.
struct InputFields {
    std::int64_t voltage = kNominalVoltage;
    std::int64_t current = kNominalCurrent;
    std::int64_t target = 3000;
};
InputFields fieldsFromVoltage(const std::string& text);
InputFields fieldsFromCurrent(const std::string& text);

// The factor that turns `raw` into the target of `voltage`.
std::int64_t inputFactor(std::int64_t voltage, int raw);

bool nominalVoltageFits(std::int64_t voltage);
bool inputFactorFits(std::int64_t factor);

// --- output calibration ----------------------------------------------------
// Words of an output record, from its base.
inline constexpr int kRecScale = 0;
inline constexpr int kRecFlags = 1;
inline constexpr int kRecInMin = 4;
inline constexpr int kRecInMax = 6;
inline constexpr int kRecCustomScale = 8;
inline constexpr int kRecCustomOffset = 10;
inline constexpr int kRecOutMin = 12;
inline constexpr int kRecOutMax = 14;
inline constexpr int kRecordWords = 16;

inline constexpr int kFlagInvert = 0x01;
inline constexpr int kFlagCurrent = 0x02;
inline constexpr int kFlagThreshold = 0x04;

// A field's value: its integer, capped at 65535; 0 for any other text.
std::int64_t fieldValue(const std::string& text);

// Input units (3000 stand for 10 V) and output units (12000 for 10 V) from
// field values in the unit with factor k (1 mV, 2 µA), and back.
std::int64_t inputUnitsOf(std::int64_t fieldValue, int k);
std::int64_t fieldOfInputUnits(std::int64_t units, int k);
std::int64_t outputUnitsOf(std::int64_t fieldValue, int k);
std::int64_t fieldOfOutputUnits(std::int64_t units, int k);

// What calcoutparam works out from the ranges of a record.
struct OutputParameters {
    std::int64_t span = 0;  // input range, 1 when it would be 0
    std::int64_t end = 0;
    std::int64_t offset = 0;  // as computed, may be negative
    std::int64_t customScale = 0;
    std::int64_t customOffset = 0;
};
OutputParameters outputParameters(std::int64_t inMin, std::int64_t inMax, std::int64_t outMin,
                                  std::int64_t outMax);

// The value sent to the output for a target in mV.
std::int64_t outputCode(std::int64_t target);
// The target (mV) that a target field value in the unit with factor k gives.
std::int64_t targetOfField(std::int64_t fieldValue, int k);
// True when the output code of `target` is a value the output takes: it
// goes out as 16 bits.
bool targetFits(std::int64_t target);
// The calibration scale from target (mV) and the measured value in the unit
// with factor k; a measured value of 0 counts as 1.
std::int64_t calibrationScale(std::int64_t target, std::int64_t measured, int k);

// True when v can be stored in a page word: 0 to 65535, or a negative range
// bound as its two's complement.
bool fitsWord(std::int64_t v);
bool fitsSignedWord(std::int64_t v);

// Range bounds are read back as signed words: a bound the tool stores must
// lie within them, or it comes back with the other sign.
inline constexpr std::int64_t kRangeWordMin = -32768;
inline constexpr std::int64_t kRangeWordMax = 32767;
bool fitsRangeWord(std::int64_t units);

// The field values (in the unit with factor k) that a field may hold.
struct FieldLimits {
    std::int64_t min = 0;
    std::int64_t max = 0;
};
// Of the input and output range fields: their units fit a range word.
FieldLimits inputRangeLimits(int k);
FieldLimits outputRangeLimits(int k);
// Of the target field: its output code fits the 16 bits sent.
FieldLimits targetLimits(int k);

}  // namespace zr80::calibration
