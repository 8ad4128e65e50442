// The record of what was written into which device of a system file, and
// what state each device is in.
#include "session/commission_record.h"

#include <gtest/gtest.h>

#include "model/layout.h"
#include "support/new_system.h"

namespace zr80 {
namespace {

TEST(CommissionRecord, TheStateFollowsWhatTheFileWouldWriteNow) {
    testing_support::NewSystem s;
    CommissionRecord record;
    EXPECT_EQ(commissionState(record, s.cfg, 1), CommissionState::offen);
    record.record({1, "2026-12-16T09:00:00+01:00", "00.30", deviceFingerprint(s.cfg, 1)});
    EXPECT_EQ(commissionState(record, s.cfg, 1), CommissionState::geschrieben);
    EXPECT_EQ(commissionState(record, s.cfg, 0), CommissionState::offen);
    struct Case {
        const char* name;
        std::int32_t address;  // a cell changed by one
        CommissionState state;
    };
    const Case cases[] = {
        {"the programming date", 20, CommissionState::geschrieben},
        {"the tool version", 24, CommissionState::geschrieben},
        {"the detected firmware version", 26, CommissionState::geschrieben},
        {"the System-ID, which every device gets", kAddrSystemId, CommissionState::veraltet},
        {"a cell of the device's own part", slotAddress(1, 0) + kSlotSchwelleOn,
         CommissionState::veraltet},
        {"a cell of another device", slotAddress(0, 0) + kSlotSchwelleOn,
         CommissionState::geschrieben},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t before = s.cell(c.address);
        s.cell(c.address) = before + 1;
        EXPECT_EQ(commissionState(record, s.cfg, 1), c.state);
        s.cell(c.address) = before;
    }
}

TEST(CommissionRecord, ItsFileReadsBackAndADamagedOneIsRefused) {
    CommissionRecord record;
    record.record({2, "2026-12-16T09:00:00+01:00", "00.30", "0123456789abcdef"});
    record.record({0, "2026-12-15T21:30:00+01:00", "", "fedcba9876543210"});
    record.record({2, "2026-12-16T10:00:00+01:00", "00.31", "1111111111111111"});
    std::string error;
    const auto back = parseCommissionRecord(commissionRecordText(record), error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->devices.size(), 2u) << "one entry a device, the newest";
    EXPECT_EQ(back->devices[0].device, 0);
    EXPECT_EQ(back->devices[1].firmware, "00.31");
    EXPECT_EQ(back->devices[1].fingerprint, "1111111111111111");
    for (const char* bad :
         {"{\"device99.firmware\": \"x\"}\n", "{\"devicex.firmware\": \"x\"}\n",
          "{\"device1.colour\": \"x\"}\n", "{\"device1.firmware\": 3}\n", "not json"}) {
        error.clear();
        EXPECT_FALSE(parseCommissionRecord(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    EXPECT_EQ(commissionRecordPath("/a/anlage.hth"), "/a/anlage.inbetriebnahme.json");
    EXPECT_EQ(commissionRecordPath("/a/anlage"), "/a/anlage.inbetriebnahme.json");
}

}  // namespace
}  // namespace zr80
