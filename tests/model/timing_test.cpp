#include "model/timing/timing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/version.h"
#include "model/str_to_int.h"
#include "model/timing/airtime.h"
#include "tree_fixture.h"

namespace zr80 {
namespace {

using testing_support::StartedSystem;

// --- air-time table -----------------------------------------------------------

struct MeasuredRow {
    int sf, bw, cr;
    std::vector<int> ms;
    double tolerance;  // how close the model comes to the row
};

std::vector<MeasuredRow> measuredRows() {
    return {
        {7,
         0,
         5,
         {14, 15, 15, 17, 18, 18, 19, 21, 21, 22, 23, 24, 24, 25, 27, 27, 28,
          30, 30, 31, 31, 33, 33, 31, 36, 36, 33, 34, 39, 39, 40, 42, 42, 43,
          43, 42, 42, 43, 48, 45, 49, 50, 48, 52, 52, 54, 51, 55, 57, 59},
         5.0},
        {9,
         1,
         5,
         {49,  60,  57,  61,  59,  73,  73,  74,  71,  75,  81,  86,  86,  84,  95,  98,  95,
          95,  97,  112, 111, 112, 113, 120, 123, 124, 120, 125, 136, 133, 138, 133, 145, 144,
          146, 146, 147, 158, 157, 159, 158, 170, 171, 171, 172, 172, 183, 182, 184, 183},
         5.0},
        // At SF12 the measurements scatter by more than 5 ms; the model stays within 0.5 %.
        {12,
         2,
         8,
         {645,  644,  898,  896,  898,  897,  899,  1151, 1155, 1154, 1152, 1157, 1408,
          1408, 1407, 1409, 1410, 1665, 1664, 1664, 1663, 1662, 1912, 1915, 1910, 1915,
          1918, 2172, 2170, 2171, 2172, 2171, 2424, 2423, 2421, 2423, 2424, 2673, 2673,
          2678, 2679, 2680, 2939, 2943, 2942, 2943, 2949, 3194, 3196, 3199},
         13.0},
    };
}

TEST(Airtime, MeasuredRowsStandVerbatimAndTheModelFollowsThem) {
    for (const MeasuredRow& row : measuredRows()) {
        for (int n = 1; n <= 50; ++n) {
            const int measured = row.ms[static_cast<std::size_t>(n - 1)];
            EXPECT_EQ(airtime(row.sf, row.bw, row.cr, n), measured) << "sf" << row.sf << " n " << n;
            EXPECT_LE(std::abs(airtimeModel(row.sf, row.bw, row.cr, n) - measured), row.tolerance)
                << "sf" << row.sf << " n " << n;
        }
    }
}

TEST(Airtime, OtherCellsAndLongTransmissionsComeFromTheModel) {
    EXPECT_EQ(airtime(10, 2, 5, 10), 251);
    EXPECT_EQ(airtimeModel(10, 2, 5, 10), 251);
    // Above 50 bytes every row, measured ones included, uses the model.
    for (int n : {51, 80, 255}) {
        EXPECT_EQ(airtime(9, 1, 5, n), airtimeModel(9, 1, 5, n));
        EXPECT_EQ(airtime(12, 2, 8, n), airtimeModel(12, 2, 8, n));
    }
    EXPECT_GT(airtime(9, 1, 5, 51), airtime(9, 1, 5, 50) - 10);
    // Every cell of the table grows with SF and with a slower coding rate at 20 bytes.
    for (int bw = 0; bw < 3; ++bw)
        for (int sf = 8; sf <= 12; ++sf)
            EXPECT_GT(airtimeModel(sf, bw, 6, 20), airtimeModel(sf - 1, bw, 6, 20));
    // Low data rate optimisation switches on where a symbol exceeds 16 ms.
    EXPECT_GT(airtimeModel(11, 2, 5, 20), airtimeModel(10, 2, 5, 20) * 1.5);
}

TEST(Airtime, ArgumentsOutsideTheTableAreClampedNotReadPastIt) {
    EXPECT_EQ(airtime(6, 1, 5, 10), airtime(7, 1, 5, 10));
    EXPECT_EQ(airtime(13, 1, 5, 10), airtime(12, 1, 5, 10));
    EXPECT_EQ(airtime(9, 7, 5, 10), airtime(9, 2, 5, 10));
    EXPECT_EQ(airtime(9, 1, 9, 10), airtime(9, 1, 8, 10));
    EXPECT_EQ(airtime(9, 1, 5, 0), airtime(9, 1, 5, 1));
}

// --- data bytes, slots and cycle ---------------------------------------------------

class Timing : public ::testing::Test, protected StartedSystem {};

TEST_F(Timing, DefaultSystemHasSlotsOf108AndCycleOf216) {
    EXPECT_EQ(cfg.pattern[0][kPatternDataBytes], 1);
    EXPECT_EQ(cfg.pattern[1][kPatternDataBytes], 1);
    EXPECT_EQ(bytesSent(cfg, 0), 10);
    EXPECT_EQ(calcHFdauer(cfg, 10), 75);
    EXPECT_EQ(cfg.timeslot[0], 108) << "75 + 25 + 7.5 rounded to 8";
    EXPECT_EQ(cfg.timeslot[1], 108);
    EXPECT_EQ(cfg.timeslot[2], 0);
    EXPECT_EQ(cfg.nodeValues[42].value, 216);
    EXPECT_EQ(cfg.nodeValues[46].value, 14) << "14.5 rounds to the even 14";
    EXPECT_EQ(cfg.cfgImage[88], 216);
    EXPECT_EQ(cfg.cfgImage[90], 14);
    EXPECT_EQ(cfg.cfgImage[89], 0);
    EXPECT_EQ(cfg.cfgImage[96], 5000);
    EXPECT_EQ(cfg.cfgImage[98], 3);
    EXPECT_EQ(cfg.cfgImage[192], 108);
    EXPECT_EQ(cycle100ms(cfg), 4) << "Meldeintervall 400 raw beats 216 / 100";
    EXPECT_EQ(failSafeCode(4), 11);
}

TEST_F(Timing, AnalogInputsAndRsModulesAddDataBytes) {
    const int M = deviceBase(0) + 384;
    cfg.cfgImage[M + 17] = 1;       // in1 analog
    cfg.cfgImage[M + 17 + 12] = 1;  // in3 analog
    cfg.cfgImage[M + 17 + 6] = 2;   // only 1 counts as analog
    cfg.addRSModule(1, 1);
    cfg.cfgImage[deviceBase(1) + 543] = 7;  // maxTxD
    buildPattern(cfg);
    EXPECT_EQ(cfg.pattern[0][kPatternModule(0)], 0x15);
    EXPECT_EQ(cfg.pattern[0][kPatternDataBytes], 5);
    EXPECT_EQ(cfg.pattern[1][kPatternModule(1)], 0x20);
    EXPECT_EQ(cfg.pattern[1][kPatternDataBytes], 1 + 2 + 7);
}

TEST_F(Timing, AbsurdByteCountsFromAFileSaturateInsteadOfOverflowing) {
    cfg.addRSModule(1, 1);
    cfg.cfgImage[deviceBase(1) + 543] = INT32_MAX;  // maxTxD as a damaged file may hold it
    buildPattern(cfg);
    EXPECT_EQ(cfg.pattern[1][kPatternDataBytes], INT32_MAX);
    cfg.cfgImage[deviceBase(0) + 396] = 0b10;  // the Master repeats for that Slave
    EXPECT_EQ(bytesSent(cfg, 0), INT32_MAX);
    EXPECT_NO_THROW(calctimeslots(cfg));
}

TEST_F(Timing, HugeRsBuffersGiveTheLongestSlotNeverANegativeTime) {
    // An RS module in the Master's first slot with a maxTxD a damaged file
    // may hold: the air time saturates, the slot keeps the longest length
    // its 16-bit cell carries, and nothing turns negative.
    for (const std::int32_t maxTxD : {2084759455, INT32_MAX - 2, 5000000}) {
        SCOPED_TRACE(maxTxD);
        cfg.pattern[0][kPatternModule(0)] = 0x20;  // cell 257 = 32 in a file
        cfg.cfgImage[deviceBase(0) + 543] = maxTxD;
        buildPattern(cfg);
        const int n = bytesSent(cfg, 0);
        EXPECT_GT(n, 0);
        EXPECT_GT(calcHFdauer(cfg, n), 0);
        calctimeslots(cfg);
        EXPECT_EQ(cfg.timeslot[0], UINT16_MAX);
        EXPECT_EQ(cfg.cfgImage[192], UINT16_MAX);
        EXPECT_EQ(cfg.nodeValues[42].value, UINT16_MAX) << "the cycle's cell is 16 bits wide too";
        EXPECT_EQ(cfg.cfgImage[88], UINT16_MAX);
        EXPECT_EQ(cfg.nodeValues[46].value, UINT16_MAX) << "the offset's cell is 16 bits wide";
    }
}

TEST_F(Timing, RepeatersSendTheDataOfTheirDevices) {
    cfg.cfgImage[deviceBase(0) + 396] = 0b10;  // Master repeats for Slave1
    EXPECT_EQ(bytesSent(cfg, 0), 14);
    cfg.cfgImage[deviceBase(0) + 398] = 0x8000;  // and for device 31 (bit 31 in the high half)
    EXPECT_EQ(bytesSent(cfg, 0), 14 + 3);
}

TEST_F(Timing, LongTransmissionsCarryASurchargeRoundedHalfToEven) {
    // SF7 / 500 kHz / 4/5 is a measured row: n = 16 -> 27, 17 -> 28 (x1.1 = 30.8 -> 31).
    cfg.nodeValues[25].text = "sf7 ";
    cfg.nodeValues[26].text = "500";
    struct Case {
        int n;
        int expected;
    };
    for (const Case& c : {Case{16, 27}, Case{17, 31}, Case{20, 34}, Case{21, 37}, Case{24, 37},
                          Case{25, 47}, Case{28, 44}, Case{29, 55}, Case{31, 56}, Case{32, 63}}) {
        EXPECT_EQ(calcHFdauer(cfg, c.n), c.expected) << "n " << c.n;
    }
    // An exact half goes to the even neighbour: n = 35 is 43 ms, x 1.5 = 64.5 -> 64.
    EXPECT_EQ(calcHFdauer(cfg, 35), 64);
}

TEST_F(Timing, SpreadingFactorWithoutNumberRaisesAndChangesNothing) {
    const auto image = cfg.cfgImage;
    const auto slots = cfg.timeslot;
    cfg.nodeValues[25].text = "sfxx";
    EXPECT_THROW(calctimeslots(cfg), EConvertError);
    EXPECT_EQ(cfg.cfgImage, image);
    EXPECT_EQ(cfg.timeslot, slots);
}

TEST(FailSafe, CodesCountDirectlyThenInThirties) {
    struct Case {
        std::int32_t cycle, code;
    };
    for (const Case& c : {Case{0, 1}, Case{4, 11}, Case{3, 8} /* 8.5 -> 8 */, Case{50, 126},
                          Case{51, 128 + 4}, Case{60, 133}, Case{1600, 255}, Case{100000, 255}}) {
        EXPECT_EQ(failSafeCode(c.cycle), c.code) << "cycle " << c.cycle;
    }
}

TEST_F(Timing, UpdateSlotTreeDataStampsDateVersionAndFailSafe) {
    cfg.cfgImage[57] = 0;
    cfg.cfgImage[61] = 9;
    cfg.cfgImage[92] = 6000;  // Meldeintervall raw: 60 x 100 ms
    editor.shown.clear();
    cfg.focusNode(13);
    updateSlotTreeData(cfg, CivilDate{5, 3, 2024});
    EXPECT_EQ(cfg.cfgImage[20], 773);
    EXPECT_EQ(cfg.cfgImage[21], 24);
    EXPECT_EQ(cfg.nodeValues[4].text, "05.03.2024");
    EXPECT_EQ(cfg.cfgImage[24], kToolVersionNumber);
    const auto twoDigits = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    EXPECT_EQ(cfg.nodeValues[5].text,
              twoDigits(kToolVersionHigh) + "." + twoDigits(kToolVersionLow));
    EXPECT_EQ(cfg.cfgImage[57], 12);
    EXPECT_EQ(cfg.cfgImage[61], 0);
    EXPECT_EQ(cfg.cfgImage[63], 133);
    EXPECT_EQ(std::vector<int>(editor.shown.end() - 3, editor.shown.end()),
              (std::vector<int>{25, 26, 13}))
        << "SF and bandwidth are read, then the editor shows its node again";
}

}  // namespace
}  // namespace zr80
