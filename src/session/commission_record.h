#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zr80 {

class Configuration;

// Which devices of a system file were written, and whether the file would
// still write the same: kept beside NAME.hth as NAME.inbetriebnahme.json,
// so that it travels with the system file. The .hth file stays as it is.

// What was written into one device of the file, and when.
// A device whose firmware was updated but that was never written from the
// file has only its firmware.
struct WrittenDevice {
    int device = 0;           // its number: 0 the Master
    std::string writtenAt;    // local time with its offset, "2026-12-15T21:30:00+01:00"
    std::string firmware;     // the version the device reported, "00.30"; empty when unknown
    std::string fingerprint;  // of the words written (deviceFingerprint); empty: never written
    // When a write of it began erasing, as writtenAt; noted before the first
    // erase and gone with the next verified write. Set: that write never
    // ended verified, whatever writtenAt says.
    std::string writeStartedAt;
};

struct CommissionRecord {
    std::vector<WrittenDevice> devices;  // by device number, one each
    // The device's entry; nothing when it was never written.
    const WrittenDevice* find(int device) const;
    // Takes `written` in place of the device's earlier entry.
    void record(WrittenDevice written);
    // The device now runs `firmware`; what was written stays.
    void recordFirmware(int device, const std::string& firmware);
    // A write of the device begins erasing it at `at`; what was written stays.
    void recordWriteStarted(int device, const std::string& at);
    // The device's entry goes; true when there was one.
    bool forget(int device);
};

// "offen": never written from this file; "geschrieben": the file would write
// exactly what was written; "veraltet": written, but the file changed for it;
// "unvollständig": a write began erasing it and did not end verified.
enum class CommissionState { offen, geschrieben, veraltet, unvollstaendig };
const char* commissionStateText(CommissionState s);

// NAME.inbetriebnahme.json for NAME.hth (a name without .hth keeps all of it).
std::string commissionRecordPath(const std::string& hthFile);

// The 2,048 words "write" sends for device `device` (the system part and
// the device's part), without the cells every save or write stamps (the
// programming date, the tool version, the detected firmware version): 16
// lower-case hex digits.
std::string deviceFingerprint(const Configuration& cfg, int device);

CommissionState commissionState(const CommissionRecord& record, const Configuration& cfg,
                                int device);

// One device of the system as the overview, the report and `zr80ctl
// commission` show it.
struct CommissionRow {
    int device = 0;
    std::string name;  // as the tree names it: "Master", "Slave 1"
    CommissionState state = CommissionState::offen;
    std::string writtenAt;       // empty: never written
    std::string firmware;        // empty: unknown
    std::string writeStartedAt;  // of the write that did not end; empty: none
};
CommissionRow commissionRow(const CommissionRecord& record, const Configuration& cfg, int device);
// Every device of the system, the Master first.
std::vector<CommissionRow> commissionRows(const CommissionRecord& record, const Configuration& cfg);

// "2026-12-15T21:30:00+01:00" as "15.12.2026 21:30"; a text of another
// form as it stands.
std::string commissionTimeText(const std::string& writtenAt);

// The record as its file holds it, and back. A missing file is an empty
// record; a damaged one is an error naming the line.
std::string commissionRecordText(const CommissionRecord& record);
std::optional<CommissionRecord> parseCommissionRecord(const std::string& text, std::string& error);
// Reads the record beside `hthFile`; an empty one when there is none.
std::optional<CommissionRecord> readCommissionRecord(const std::string& hthFile,
                                                     std::string& error);
// Writes it beside `hthFile` as whole-or-nothing; the reason when it cannot.
std::string writeCommissionRecord(const std::string& hthFile, const CommissionRecord& record);

// The record of the system file a session has loaded or saved, kept while
// the file is the session's. Every change is written beside the file at
// once, onto what the file holds then (zr80ctl may have added to it).
class CommissionLedger {
  public:
    // Takes the record beside `hthFile`; an empty name: no file, no record.
    void open(const std::string& hthFile);
    const std::string& file() const { return file_; }
    const CommissionRecord& record() const { return record_; }
    // Why the record beside the file could not be read; it is then left as
    // it is and nothing is recorded.
    const std::string& damage() const { return damage_; }
    // True when there is a file and its record can be read.
    bool keeping() const { return !file_.empty() && damage_.empty(); }
    // A verified write, a firmware update; the reason when the record could
    // not be written (or read before), empty when it was.
    std::string noteWrite(WrittenDevice written);
    std::string noteFirmware(int device, const std::string& firmware);
    // The device that held `device` of this system was written as another:
    // `device` is open again. Nothing is written when it had no entry.
    std::string noteReplaced(int device);
    // A write of `device` is about to erase it, noted before the first erase:
    // a write that breaks off leaves it "unvollständig". `replaced`, when
    // given, is the device of this system the device held until now, which is
    // open from now on. When the note cannot be kept the record stays as it
    // was, here and on disk.
    std::string noteWriteStarted(int device, const std::string& at,
                                 std::optional<int> replaced = std::nullopt);
    // The write noted last erased nothing after all: the entries it changed
    // are as they were before it.
    std::string noteWriteNotStarted();
    // The system was saved as `hthFile`: a record that has entries goes with
    // it, in place of the one there; without entries the one there (a
    // record holds fingerprints, so it speaks only of what the file would
    // still write) is taken.
    std::string savedAs(const std::string& hthFile);

  private:
    std::string change(const std::function<void(CommissionRecord&)>& edit);
    std::string file_;
    CommissionRecord record_;
    std::string damage_;
    // What noteWriteStarted changed: each device's entry before it (nothing:
    // it had none).
    std::vector<std::pair<int, std::optional<WrittenDevice>>> beforeStart_;
};

}  // namespace zr80
