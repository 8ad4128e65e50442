#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zr80 {

class Configuration;

// Which devices of a system file were written, and whether the file would
// still write the same: kept beside NAME.hth as NAME.inbetriebnahme.json,
// so that it travels with the system file. The .hth file stays as it is.

// What was written into one device of the file, and when.
struct WrittenDevice {
    int device = 0;           // its number: 0 the Master
    std::string writtenAt;    // local time with its offset, "2026-12-15T21:30:00+01:00"
    std::string firmware;     // the version the device reported, "00.30"; empty when unknown
    std::string fingerprint;  // of the words written (deviceFingerprint)
};

struct CommissionRecord {
    std::vector<WrittenDevice> devices;  // by device number, one each
    // The device's entry; nothing when it was never written.
    const WrittenDevice* find(int device) const;
    // Takes `written` in place of the device's earlier entry.
    void record(WrittenDevice written);
};

// "offen": never written from this file; "geschrieben": the file would write
// exactly what was written; "veraltet": written, but the file changed for it.
enum class CommissionState { offen, geschrieben, veraltet };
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

// The record as its file holds it, and back. A missing file is an empty
// record; a damaged one is an error naming the line.
std::string commissionRecordText(const CommissionRecord& record);
std::optional<CommissionRecord> parseCommissionRecord(const std::string& text, std::string& error);
// Reads the record beside `hthFile`; an empty one when there is none.
std::optional<CommissionRecord> readCommissionRecord(const std::string& hthFile,
                                                     std::string& error);
// Writes it beside `hthFile` as whole-or-nothing; the reason when it cannot.
std::string writeCommissionRecord(const std::string& hthFile, const CommissionRecord& record);

}  // namespace zr80
