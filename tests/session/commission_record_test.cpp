// The record of what was written into which device of a system file, and
// what state each device is in.
#include "session/commission_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/atomic_file.h"
#include "model/layout.h"
#include "support/new_system.h"
#include "support/temp_dir.h"

namespace zr80 {
namespace {

TEST(CommissionRecord, TheStateFollowsWhatTheFileWouldWriteNow) {
    testing_support::NewSystem s;
    CommissionRecord record;
    EXPECT_EQ(commissionState(record, s.cfg, 1), CommissionState::offen);
    record.record({1, "2026-12-16T09:00:00+01:00", "00.30", deviceFingerprint(s.cfg, 1), {}});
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
    record.record({2, "2026-12-16T09:00:00+01:00", "00.30", "0123456789abcdef", {}});
    record.record({0, "2026-12-15T21:30:00+01:00", "", "fedcba9876543210", {}});
    record.record({2, "2026-12-16T10:00:00+01:00", "00.31", "1111111111111111", {}});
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

// A write notes its start before its first erase; until a verified write
// follows, the device is "unvollständig", whatever was written before.
TEST(CommissionRecord, AWriteThatBeganAndNeverEndedVerifiedIsUnvollstaendig) {
    testing_support::NewSystem s;
    const std::string fp = deviceFingerprint(s.cfg, 1);
    const WrittenDevice before{1, "2026-12-16T09:00:00+01:00", "00.30", fp, {}};
    struct Case {
        const char* name;
        std::vector<std::function<void(CommissionRecord&)>> steps;
        CommissionState state;
    };
    const auto start = [](CommissionRecord& r) {
        r.recordWriteStarted(1, "2026-12-16T10:00:00+01:00");
    };
    const Case cases[] = {
        {"started on a device never written", {start}, CommissionState::unvollstaendig},
        {"started after a verified write",
         {[&](CommissionRecord& r) { r.record(before); }, start},
         CommissionState::unvollstaendig},
        {"a firmware update after it keeps it open",
         {[&](CommissionRecord& r) { r.record(before); }, start,
          [](CommissionRecord& r) { r.recordFirmware(1, "00.31"); }},
         CommissionState::unvollstaendig},
        {"the next verified write ends it",
         {start, [&](CommissionRecord& r) { r.record(before); }},
         CommissionState::geschrieben},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommissionRecord record;
        for (const auto& step : c.steps)
            step(record);
        EXPECT_EQ(commissionState(record, s.cfg, 1), c.state);
        EXPECT_EQ(commissionState(record, s.cfg, 0), CommissionState::offen);
        // The file keeps it.
        std::string error;
        const auto back = parseCommissionRecord(commissionRecordText(record), error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(commissionState(*back, s.cfg, 1), c.state);
    }
    CommissionRecord open;
    open.record(before);
    open.recordWriteStarted(1, "2026-12-16T10:00:00+01:00");
    const CommissionRow row = commissionRow(open, s.cfg, 1);
    EXPECT_EQ(row.writtenAt, before.writtenAt) << "the last verified write stays known";
    EXPECT_EQ(row.writeStartedAt, "2026-12-16T10:00:00+01:00");
    EXPECT_STREQ(commissionStateText(row.state), "unvollständig");
    // The key is there only while a write is open: a record without one is
    // the one older versions wrote, and reads as before.
    EXPECT_NE(commissionRecordText(open).find("\"device1.writeStartedAt\": "
                                              "\"2026-12-16T10:00:00+01:00\""),
              std::string::npos)
        << commissionRecordText(open);
    CommissionRecord done;
    done.record(before);
    EXPECT_EQ(commissionRecordText(done).find("writeStartedAt"), std::string::npos);
    std::string error;
    const auto old = parseCommissionRecord(
        "{\"format\": \"zr80-inbetriebnahme 1\", \"device1.writtenAt\": "
        "\"2026-12-16T09:00:00+01:00\", \"device1.firmware\": \"00.30\", "
        "\"device1.fingerprint\": \"" +
            fp + "\"}\n",
        error);
    ASSERT_TRUE(old) << error;
    EXPECT_EQ(commissionState(*old, s.cfg, 1), CommissionState::geschrieben);
}

// The rows the overview, the report and zr80ctl show; a device only updated
// (never written) is still "offen", with its firmware.
TEST(CommissionRecord, RowsAndTimes) {
    testing_support::NewSystem s;
    CommissionRecord record;
    record.record({0, "2026-12-16T09:05:00+01:00", "00.30", deviceFingerprint(s.cfg, 0), {}});
    record.recordFirmware(1, "00.31");
    record.recordFirmware(0, "00.31");
    const std::vector<CommissionRow> rows = commissionRows(record, s.cfg);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Master");
    EXPECT_EQ(rows[0].state, CommissionState::geschrieben) << "an update keeps what was written";
    EXPECT_EQ(rows[0].firmware, "00.31");
    EXPECT_EQ(rows[0].writtenAt, "2026-12-16T09:05:00+01:00");
    EXPECT_EQ(rows[1].name, "Slave 1");
    EXPECT_EQ(rows[1].state, CommissionState::offen);
    EXPECT_EQ(rows[1].firmware, "00.31");
    EXPECT_EQ(rows[1].writtenAt, "");

    const std::pair<const char*, const char*> times[] = {
        {"2026-12-16T09:05:00+01:00", "16.12.2026 09:05"},
        {"2026-01-02T23:59:59-05:00", "02.01.2026 23:59"},
        {"", ""},
        {"gestern", "gestern"},
        {"2026-12-16 09:05", "2026-12-16 09:05"},
    };
    for (const auto& [iso, shown] : times)
        EXPECT_EQ(commissionTimeText(iso), shown) << iso;
}

// The record of the session's file: every change lands beside the file on
// top of what is there, a save under another name takes it along, and a
// damaged one is never overwritten.
class CommissionLedgerTest : public ::testing::Test {
  protected:
    std::string hth(const char* name) const { return (dir.path() / name).string(); }
    static WrittenDevice written(int device, const char* fingerprint) {
        return {device, "2026-12-16T09:00:00+01:00", "00.30", fingerprint, {}};
    }
    static std::vector<int> devices(const CommissionRecord& r) {
        std::vector<int> out;
        for (const WrittenDevice& d : r.devices)
            out.push_back(d.device);
        return out;
    }
    static std::vector<int> onDisk(const std::string& hthFile) {
        std::string error;
        const auto r = readCommissionRecord(hthFile, error);
        EXPECT_TRUE(r) << error;
        return r ? devices(*r) : std::vector<int>{};
    }
    testing_support::TempDir dir;
};

// The ledger knows just device 0 when device 2 is added behind its back. Noting firmware for
// device 1 has to read the file again, add the entry and write the result; writing from memory
// alone would lose device 2.
TEST_F(CommissionLedgerTest, EveryChangeLandsOnWhatTheFileHoldsThen) {
    CommissionLedger ledger;
    ledger.open(hth("a.hth"));
    EXPECT_TRUE(ledger.keeping());
    EXPECT_EQ(ledger.noteWrite(written(0, "aa")), "");
    // zr80ctl writes Slave 2 meanwhile.
    CommissionRecord other;
    other.record(written(0, "aa"));
    other.record(written(2, "cc"));
    ASSERT_EQ(writeCommissionRecord(hth("a.hth"), other), "");
    EXPECT_EQ(ledger.noteFirmware(1, "00.31"), "");
    EXPECT_EQ(devices(ledger.record()), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(onDisk(hth("a.hth")), (std::vector<int>{0, 1, 2}));

    // Without a file nothing is kept, and it says so.
    CommissionLedger none;
    // An empty name stands for a system not saved yet. The ledger then has no place to write to,
    // and noteWrite returns a message where success returns an empty text.
    none.open("");
    EXPECT_FALSE(none.keeping());
    EXPECT_NE(none.noteWrite(written(0, "aa")), "");
}

TEST_F(CommissionLedgerTest, ASaveUnderAnotherNameTakesTheRecordAlong) {
    CommissionLedger ledger;
    ledger.open(hth("a.hth"));
    ASSERT_EQ(ledger.noteWrite(written(1, "bb")), "");
    // b.hth had a record of its own: the saved system's record replaces it.
    CommissionRecord old;
    old.record(written(3, "dd"));
    ASSERT_EQ(writeCommissionRecord(hth("b.hth"), old), "");
    // The ledger holds an entry, so it wins over the one found at b.hth: device 3 goes and device
    // 1 takes its place. From here on the ledger belongs to b.hth.
    EXPECT_EQ(ledger.savedAs(hth("b.hth")), "");
    EXPECT_EQ(ledger.file(), hth("b.hth"));
    EXPECT_EQ(onDisk(hth("b.hth")), (std::vector<int>{1}));
    EXPECT_EQ(onDisk(hth("a.hth")), (std::vector<int>{1})) << "the old file keeps its own";

    // A system with nothing written takes the record found at the new name.
    CommissionLedger fresh;
    fresh.open("");
    ASSERT_EQ(writeCommissionRecord(hth("c.hth"), old), "");
    // The opposite case: this ledger is empty, so writing it out would wipe the entry for device
    // 3. It adopts the record at the new name instead.
    EXPECT_EQ(fresh.savedAs(hth("c.hth")), "");
    EXPECT_EQ(devices(fresh.record()), (std::vector<int>{3}));
    EXPECT_EQ(onDisk(hth("c.hth")), (std::vector<int>{3}));
}

// The start of a write is on disk before its first erase; a role change
// opens the old role at once; a write that then erased nothing takes it back.
TEST_F(CommissionLedgerTest, AWritesStartIsNotedAndTakenBackWhenNothingWasErased) {
    CommissionLedger ledger;
    ledger.open(hth("a.hth"));
    ASSERT_EQ(ledger.noteWrite(written(1, "bb")), "");
    ASSERT_EQ(ledger.noteFirmware(2, "00.31"), "");
    const std::string untouched = commissionRecordText(ledger.record());

    // The device that held Slave 1 is written as Slave 2.
    ASSERT_EQ(ledger.noteWriteStarted(2, "2026-12-16T10:00:00+01:00", 1), "");
    std::string error;
    const auto disk = readCommissionRecord(hth("a.hth"), error);
    ASSERT_TRUE(disk) << error;
    EXPECT_EQ(devices(*disk), (std::vector<int>{2})) << "Slave 1 is open";
    EXPECT_EQ(disk->find(2)->writeStartedAt, "2026-12-16T10:00:00+01:00");
    EXPECT_EQ(disk->find(2)->firmware, "00.31") << "what was known stays";
    EXPECT_EQ(commissionRecordText(ledger.record()), commissionRecordText(*disk));

    EXPECT_EQ(ledger.noteWriteNotStarted(), "");
    EXPECT_EQ(commissionRecordText(ledger.record()), untouched);
    const auto back = readCommissionRecord(hth("a.hth"), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(commissionRecordText(*back), untouched);
    EXPECT_EQ(ledger.noteWriteNotStarted(), "") << "once only";
    EXPECT_EQ(commissionRecordText(ledger.record()), untouched);

    // A record that cannot be written stays as it was, in memory too.
    const std::string blocker = (dir.path() / "file").string();
    ASSERT_EQ(writeFileAtomically(blocker, "x"), "");
    CommissionLedger stuck;
    stuck.open(blocker + "/b.hth");
    ASSERT_TRUE(stuck.keeping());
    EXPECT_NE(stuck.noteWriteStarted(0, "2026-12-16T10:00:00+01:00"), "");
    EXPECT_TRUE(stuck.record().devices.empty());
}

TEST_F(CommissionLedgerTest, ADamagedRecordIsLeftAsItIs) {
    // A JSON object cut off after its first key, so parsing fails before any entry is complete.
    const std::string damaged = "{\"device0.writtenAt\": ";
    ASSERT_EQ(writeFileAtomically(commissionRecordPath(hth("a.hth")), damaged), "");
    CommissionLedger ledger;
    ledger.open(hth("a.hth"));
    EXPECT_FALSE(ledger.keeping());
    EXPECT_NE(ledger.damage(), "");
    // Refusing the note is what protects the file: a ledger that treated the damaged record as
    // empty would replace it with a single entry. The text is compared whole below to show that
    // nothing was written.
    EXPECT_NE(ledger.noteWrite(written(0, "aa")), "");
    std::string text;
    std::string error;
    ASSERT_TRUE(readWholeFile(commissionRecordPath(hth("a.hth")), text, error)) << error;
    EXPECT_EQ(text, damaged);
}

}  // namespace
}  // namespace zr80
