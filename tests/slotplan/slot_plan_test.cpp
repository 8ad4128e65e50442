// The slot plan read from the timing: where each device's slot lies in the
// cycle, how much of its transmission is its own data and how much repeated.
#include "slotplan/slot_plan.h"

#include <gtest/gtest.h>

#include <climits>

#include "model/timing/timing.h"
#include "plans.h"

namespace zr80 {
namespace {

using namespace testing_support;

// Two equal slots make the cycle: 2 x 108 = 216 ms. Nothing is repeated here, so own bytes and own
// airtime equal the totals.
TEST(SlotPlan, DefaultSystemHasTwoSlotsOf108Ms) {
    const auto cfg = startedConfiguration();
    const SlotPlan plan = computeSlotPlan(*cfg);
    ASSERT_EQ(plan.rows.size(), 2u);
    EXPECT_EQ(plan.cycleMs, 216);
    EXPECT_EQ(plan.cycleCellMs, 216);
    EXPECT_EQ(plan.offsetTimeslotMs, 14) << "14.5 rounds to the even 14";
    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(d);
        const SlotPlanRow& row = plan.rows[static_cast<std::size_t>(d)];
        EXPECT_EQ(row.device, d);
        EXPECT_EQ(row.caption, d == 0 ? "Master" : "Slave 1");
        EXPECT_EQ(row.startMs, 108 * d);
        // 75 ms on air plus the same 25 + 8 ms that the repeating Master's slot has below.
        EXPECT_EQ(row.slotMs, 108);
        EXPECT_EQ(row.airMs, 75);
        EXPECT_EQ(row.ownAirMs, 75);
        EXPECT_EQ(row.bytesSent, 10);
        EXPECT_EQ(row.ownBytes, 10);
        EXPECT_TRUE(row.repeatsFor.empty());
        EXPECT_FALSE(row.saturated);
        EXPECT_FALSE(row.receiverOnly);
    }
}

TEST(SlotPlan, RepeatingMasterSendsFourteenBytesPartlyForItsSlave) {
    const auto cfg = startedConfiguration();
    // Bit n of the mask stands for device n, so the Master repeats for Slave 1.
    setRepeaterMask(*cfg, 0, 1u << 1);
    // The changed mask alters the Master's message length, so the timing is computed anew before
    // the plan is read from it.
    cfg->recalcTiming(false);
    const SlotPlan plan = computeSlotPlan(*cfg);
    const SlotPlanRow& master = plan.rows[0];
    // The Master's own part is 1 + 9 = 10 bytes; the repeated Slave adds 1 + 3, which makes 14.
    EXPECT_EQ(master.bytesSent, 1 + 9 + (1 + 3));
    EXPECT_EQ(master.ownBytes, 10);
    EXPECT_EQ(master.repeatsFor, std::vector<int>{1});
    EXPECT_EQ(master.airMs, calcHFdauer(*cfg, 14));
    EXPECT_EQ(master.airMs, 84) << "SF9 / 250 kHz / 4/5, 14 bytes";
    // The own airtime is the total shared out by bytes, not the airtime of a 10-byte message,
    // which would be 75 ms.
    EXPECT_EQ(master.ownAirMs, 60) << "84 x 10 / 14";
    EXPECT_EQ(master.slotMs, 84 + 25 + 8);
    EXPECT_EQ(plan.rows[1].startMs, master.slotMs) << "the Slave's slot follows the longer one";
    // The Master's slot grows from 108 to 117 ms, so the cycle is 225 ms.
    EXPECT_EQ(plan.cycleMs, 117 + 108);
}

TEST(SlotPlan, MarksReceiversAndSlotsBeyondTheirCell) {
    const auto cfg = saturatedConfiguration();
    setReceiverOnly(*cfg, 0);
    const SlotPlan plan = computeSlotPlan(*cfg);
    EXPECT_TRUE(plan.rows[0].receiverOnly);
    EXPECT_FALSE(plan.rows[0].saturated);
    EXPECT_FALSE(plan.rows[1].receiverOnly);
    EXPECT_TRUE(plan.rows[1].saturated);
    EXPECT_EQ(plan.rows[1].slotMs, 65535);
    // The receiver's 108 ms still count, so the sum is 65643 ms, more than the 65535 a 16-bit cell
    // can hold.
    EXPECT_EQ(plan.cycleMs, 108 + 65535) << "the plan's cycle is not capped";
    EXPECT_EQ(plan.cycleCellMs, 65535) << "the device's cell is";
}

TEST(SlotPlan, ByteCountsAtTheTopOfTheRangeStayInRange) {
    // A damaged file may hold any maxTxD; the repeaters add to it.
    const auto cfg = startedConfiguration();
    // With the largest 32-bit count as the Slave's data, adding even one repeated byte would
    // overflow a signed 32-bit sum.
    giveRsModule(*cfg, 1, INT32_MAX);
    setRepeaterMask(*cfg, 0, 1u << 1);
    // The Slave's mask names the Slave itself, so its huge count could enter its own sum twice.
    setRepeaterMask(*cfg, 1, 1u << 1);
    cfg->recalcTiming(false);
    const SlotPlan plan = computeSlotPlan(*cfg);
    for (const SlotPlanRow& row : plan.rows) {
        SCOPED_TRACE(row.device);
        // An overflow would show here as a negative share or as a share larger than the whole, for
        // the bytes as for the airtime derived from them.
        EXPECT_GE(row.ownBytes, 0);
        EXPECT_LE(row.ownBytes, row.bytesSent);
        EXPECT_GE(row.ownAirMs, 0);
        EXPECT_LE(row.ownAirMs, row.airMs);
    }
    // The Master's own part stays at 10 bytes, however much it repeats for the Slave.
    EXPECT_EQ(plan.rows[0].ownBytes, 10);
    EXPECT_EQ(plan.rows[1].ownBytes, INT32_MAX) << "its own data fill all it sends";
}

TEST(SlotPlan, LargestSystemFillsTheCycleWithoutGaps) {
    const auto cfg = variedFullConfiguration();
    const SlotPlan plan = computeSlotPlan(*cfg);
    // Asserted, since the rows are indexed further down.
    ASSERT_EQ(plan.rows.size(), 31u);
    std::int64_t start = 0;
    for (const SlotPlanRow& row : plan.rows) {
        // Each slot must begin exactly where the one before it ends; the running sum then has to
        // equal the whole cycle.
        EXPECT_EQ(row.startMs, start) << row.caption;
        start += row.slotMs;
    }
    EXPECT_EQ(plan.cycleMs, start);
    // The repeated devices are listed in ascending order.
    EXPECT_EQ(plan.rows[0].repeatsFor, (std::vector<int>{2, 3}));
    EXPECT_EQ(plan.rows[2].name, "Pumpenhaus Nord");
    EXPECT_TRUE(plan.rows[4].receiverOnly);
}

}  // namespace
}  // namespace zr80
