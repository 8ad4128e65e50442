// The calculations of the calibration windows, with the cases a technician
// meets at the bench.
#include "calibration/calibration_math.h"

#include <gtest/gtest.h>

namespace zr80::calibration {
namespace {

// The target is 3 units per 10 mV and the factor is target × 8192 / raw, rounded, so 8192 leaves a
// reading as it is. 10000 mV asks for 3000; a raw 2950 then needs 3000 × 8192 / 2950 = 8330.8,
// stored as 8331.
TEST(InputCalibration, FactorMapsTheRawReadingOntoTheTarget) {
    struct Case {
        int voltage, raw;
        std::int64_t factor;
    };
    for (const Case& c : {Case{10000, 3000, 8192}, Case{10000, 2950, 8331}, Case{5000, 1500, 8192},
                          Case{300, 101, 7300}})
        EXPECT_EQ(inputFactor(c.voltage, c.raw), c.factor) << c.voltage << " " << c.raw;
}

// The current field holds twice the number of the voltage field, and the target is 0.3 of the
// voltage. Whichever field is typed in, the other two follow; text that is no 32-bit number puts
// all three back to 10000, 20000 and 3000.
TEST(InputCalibration, FieldsAreLinkedAndRoundHalvesToEven) {
    struct Case {
        bool fromVoltage;
        const char* text;
        std::int64_t voltage, current, target;
    };
    for (const Case& c : {
             Case{true, "10000", 10000, 20000, 3000}, Case{false, "15000", 7500, 15000, 2250},
             Case{true, "abc", 10000, 20000, 3000},  // not a number: the nominal signal
             Case{false, "", 10000, 20000, 3000}, Case{true, "5", 5, 10, 2},  // 1.5 -> 2
             Case{true, "15", 15, 30, 4},                                     // 4.5 -> 4
             Case{false, "5", 2, 5, 1},                                       // 2.5 -> 2, 0.75 -> 1
             Case{false, "30", 15, 30, 4},                                    // 4.5 -> 4
             // Any 32-bit number: the linked values do not overflow.
             Case{true, "2147483647", 2147483647, 4294967294, 644245094},
             Case{true, "-2147483648", -2147483648LL, -4294967296LL, -644245094},
             Case{false, "2147483647", 1073741824, 2147483647, 322122547},
             Case{true, "2147483648", 10000, 20000, 3000},  // beyond: not a number
         }) {
        const InputFields f = c.fromVoltage ? fieldsFromVoltage(c.text) : fieldsFromCurrent(c.text);
        EXPECT_EQ(f.voltage, c.voltage) << c.text;
        EXPECT_EQ(f.current, c.current) << c.text;
        EXPECT_EQ(f.target, c.target) << c.text;
    }
}

// Output ranges count 1.2 units per mV, so 27306 mV gives 32767.2 and still rounds into a signed
// word, while 27307 gives 32768. On the negative side -27307 rounds to -32768 and just fits. The
// divisor 2 stands for µA, where the same unit covers twice the number. Where the word would allow
// more than 65535, the field's own cap decides.
TEST(OutputCalibration, FieldLimitsAreTheWidestValuesThatFit) {
    struct Case {
        const char* name;
        FieldLimits limits;
        std::int64_t min, max;
    };
    for (const Case& c : {
             Case{"output range, mV", outputRangeLimits(1), -27307, 27306},
             Case{"output range, µA", outputRangeLimits(2), -54614, 54612},
             Case{"input range, mV: the field's cap", inputRangeLimits(1), -109228, 65535},
             Case{"input range, µA", inputRangeLimits(2), -218456, 65535},
             Case{"target, mV", targetLimits(1), 0, 54612},
             Case{"target, µA: the field's cap", targetLimits(2), 0, 65535},
         }) {
        EXPECT_EQ(c.limits.min, c.min) << c.name;
        EXPECT_EQ(c.limits.max, c.max) << c.name;
    }
    // At the limits the words are full, one further they are not.
    EXPECT_EQ(outputUnitsOf(27306, 1), kRangeWordMax);
    EXPECT_FALSE(fitsRangeWord(outputUnitsOf(27307, 1)));
    EXPECT_EQ(outputUnitsOf(-27307, 1), kRangeWordMin);
    EXPECT_EQ(outputCode(targetOfField(54612, 1)), 65534);
    EXPECT_FALSE(targetFits(targetOfField(54613, 1)));
    EXPECT_FALSE(targetFits(-1));
}

// Devices lie 2048 nodes apart, modules 128, inputs 6 and outputs 10. 2064 + 2048 + 128 + 12 is
// therefore device 1, module 1, input 12 / 6 + 1 = 3, named in13 from the module and the number.
// Output records take 16 words with four outputs per module: out24 lies at 256 + (2 × 4 + 3) × 16
// = 432. The input word of in13 is 24, which does not depend on the module.
TEST(CalibrationChannels, NodeIndexGivesDeviceModuleAndNumber) {
    struct Case {
        bool input;
        int ixNow;
        int device, module, number;
        const char* name;
        const char* suffix;
        int pageWord;
    };
    for (const Case& c : {
             Case{true, 2064, 0, 0, 1, "in1", ".Grundmodul", 0},
             Case{true, 2064 + 2048 + 128 + 12, 1, 1, 3, "in13", ".Erweiterung1", 24},
             Case{true, 2064 + 3 * 2048 + 18, 3, 0, 4, "in4", ".Grundmodul", 36},
             Case{false, 2088, 0, 0, 1, "out1", ".Grundmodul", 256},
             Case{false, 2088 + 2048 + 2 * 128 + 30, 1, 2, 4, "out24", ".Erweiterung2", 432},
         }) {
        const Channel ch = c.input ? inputOfNode(c.ixNow) : outputOfNode(c.ixNow);
        EXPECT_EQ(ch.device, c.device) << c.ixNow;
        EXPECT_EQ(ch.module, c.module) << c.ixNow;
        EXPECT_EQ(ch.number, c.number) << c.ixNow;
        EXPECT_EQ(c.input ? inputName(ch) : outputName(ch), c.name);
        EXPECT_EQ(moduleSuffix(ch), c.suffix);
        EXPECT_EQ(c.input ? inputFactorWord(ch) : outputRecordBase(ch), c.pageWord);
    }
    EXPECT_EQ(deviceName(0), "Master");
    EXPECT_EQ(deviceName(12), "Slave12");
}

// End and offset are output units divided by 4, which brings them to the scale of the input. For
// 2-10 V out, the end is (12000 - 2400) / 4 = 2400 and the scale 2400 × 8192 / 3000 = 6554. The
// offset 600 is divided by that scale again, 600 × 8192 / 6554 = 750.
TEST(OutputCalibration, CustomScaleAndOffsetFromTheRanges) {
    struct Case {
        const char* name;
        std::int64_t inMin, inMax, outMin, outMax;
        OutputParameters expected;
    };
    for (const Case& c : {
             Case{"0-10 V in and out", 0, 3000, 0, 12000, {3000, 3000, 0, 8192, 0}},
             Case{"2-10 V out", 0, 3000, 2400, 12000, {3000, 2400, 600, 6554, 750}},
             Case{"negative bottom", 0, 3000, -720, 12000, {3000, 3180, -180, 8684, 31081}},
             Case{"span 0 counts as 1", 1500, 1500, 0, 12000, {1, 3000, 0, 24576000, 0}},
         }) {
        const OutputParameters r = outputParameters(c.inMin, c.inMax, c.outMin, c.outMax);
        EXPECT_EQ(r.span, c.expected.span) << c.name;
        EXPECT_EQ(r.end, c.expected.end) << c.name;
        EXPECT_EQ(r.offset, c.expected.offset) << c.name;
        EXPECT_EQ(r.customScale, c.expected.customScale) << c.name;
        EXPECT_EQ(r.customOffset, c.expected.customOffset) << c.name;
    }
}

TEST(OutputCalibration, UnitsScaleAndOutputCode) {
    // The same record for 4-20 mA as for 2-10 V.
    EXPECT_EQ(outputUnitsOf(4000, 2), 2400);
    EXPECT_EQ(outputUnitsOf(20000, 2), 12000);
    EXPECT_EQ(inputUnitsOf(20000, 2), 3000);
    EXPECT_EQ(inputUnitsOf(10000, 2), 1500);
    EXPECT_EQ(fieldOfInputUnits(1500, 2), 10000);
    EXPECT_EQ(fieldOfOutputUnits(-720, 1), -600);
    // The scale is the target in mV × 8192 over the measured value, which is first brought to mV:
    // 9950 mV and 19900 µA both give 8233.
    EXPECT_EQ(calibrationScale(10000, 9950, 1), 8233);
    EXPECT_EQ(calibrationScale(10000, 19900, 2), 8233);
    EXPECT_EQ(calibrationScale(10000, 0, 1), 81920000) << "a measured 0 counts as 1";
    EXPECT_EQ(outputCode(10000), 12000);
    // Only the upper end is cut to 65535; a negative number passes through, and text that is no
    // number counts as 0.
    EXPECT_EQ(fieldValue("70000"), 65535);
    EXPECT_EQ(fieldValue("x"), 0);
    EXPECT_EQ(fieldValue("-600"), -600);
    EXPECT_TRUE(fitsWord(65535));
    EXPECT_FALSE(fitsWord(65536));
    EXPECT_FALSE(fitsWord(-1));
    EXPECT_TRUE(fitsSignedWord(-720));
}

}  // namespace
}  // namespace zr80::calibration
