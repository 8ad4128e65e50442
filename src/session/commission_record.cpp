/*
 * Remembers for each device when it was written, with what firmware and what data, and judges
 * whether the system file would still write the same. The record lies as flat JSON beside the
 * system file. A device's state comes from comparing its stored fingerprint with one computed now
 * from the configuration image. The ledger holds the copy a session shows; its notes go through
 * change(), which reads the file again, edits that content and writes it back. A write is noted
 * with noteWriteStarted before erasing, then with noteWrite once verified, or noteWriteNotStarted
 * if nothing was erased.
 */
#include "session/commission_record.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "base/atomic_file.h"
#include "base/flat_json.h"
#include "base/utf8_path.h"
#include "model/configuration.h"
#include "model/layout.h"

namespace zr80 {
namespace {

std::string key(int device, const char* field) {
    return "device" + std::to_string(device) + "." + field;
}

}  // namespace

// The pointer leads into `devices` and is good only until the next record() or forget().
const WrittenDevice* CommissionRecord::find(int device) const {
    for (const WrittenDevice& d : devices)
        if (d.device == device) return &d;
    return nullptr;
}

// Keeps `devices` free of duplicates and in order: with entries 0 and 2, recording 1 gives 0, 2, 1
// and the sort then 0, 1, 2. The whole entry is replaced, so a field left empty in `written` is
// lost; an open writeStartedAt is closed this way. Taking `written` by value keeps it intact while
// entries are erased.
void CommissionRecord::record(WrittenDevice written) {
    devices.erase(
        std::remove_if(devices.begin(), devices.end(),
                       [&](const WrittenDevice& d) { return d.device == written.device; }),
        devices.end());
    devices.push_back(std::move(written));
    std::sort(devices.begin(), devices.end(),
              [](const WrittenDevice& a, const WrittenDevice& b) { return a.device < b.device; });
}

void CommissionRecord::recordFirmware(int device, const std::string& firmware) {
    const WrittenDevice* known = find(device);
    // Copied before record() erases the entry `known` points to. A device without an entry gets
    // one with no fingerprint, which still counts as "offen".
    WrittenDevice d = known ? *known : WrittenDevice{device, {}, {}, {}, {}};
    d.firmware = firmware;
    record(std::move(d));
}

void CommissionRecord::recordWriteStarted(int device, const std::string& at) {
    const WrittenDevice* known = find(device);
    WrittenDevice d = known ? *known : WrittenDevice{device, {}, {}, {}, {}};
    // The earlier writtenAt and fingerprint stay in the entry, but commissionState looks at this
    // field first.
    d.writeStartedAt = at;
    record(std::move(d));
}

bool CommissionRecord::forget(int device) {
    return std::erase_if(devices, [&](const WrittenDevice& d) { return d.device == device; }) > 0;
}

const char* commissionStateText(CommissionState s) {
    switch (s) {
        case CommissionState::geschrieben:
            return "geschrieben";
        case CommissionState::veraltet:
            return "veraltet";
        case CommissionState::unvollstaendig:
            return "unvollständig";
        case CommissionState::offen:
            break;
    }
    return "offen";
}

std::string commissionRecordPath(const std::string& hthFile) {
    const std::string suffix = ".hth";
    // The comparison is case-sensitive and needs at least one character before the suffix:
    // "Talheim.hth" gives "Talheim.inbetriebnahme.json", but "Talheim.HTH" gives
    // "Talheim.HTH.inbetriebnahme.json".
    const bool hth = hthFile.size() > suffix.size() &&
                     hthFile.compare(hthFile.size() - suffix.size(), suffix.size(), suffix) == 0;
    return (hth ? hthFile.substr(0, hthFile.size() - suffix.size()) : hthFile) +
           ".inbetriebnahme.json";
}

// Stored records hold results of this function, so a change to the byte order, the cells taken or
// the constants makes devices already recorded appear as "veraltet". `device` must have its block
// in the image, as the index is not checked here.
std::string deviceFingerprint(const Configuration& cfg, int device) {
    // FNV-1a over the 16-bit words as the write sends them.
    std::uint64_t hash = 14695981039346656037ull;
    const auto take = [&hash](std::uint16_t w) {
        // Low byte first: 0x1234 enters the hash as 0x34, then 0x12.
        for (const std::uint8_t byte :
             {static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8)}) {
            hash ^= byte;
            hash *= 1099511628211ull;
        }
    };
    for (std::int32_t i = 0; i < kBlockSize; ++i) {
        if (isStampedCell(i)) {
            // A stamped cell counts as zero instead of being left out, so its content has no
            // influence while every word keeps its place in the sequence.
            take(0);
            continue;
        }
        // Cells below kDevicePartStart are shared by the whole system and read at i itself; the
        // others come from the device's own block. A change in the shared part therefore makes
        // every written device "veraltet".
        const std::int32_t a = i < kDevicePartStart ? i : deviceBase(device) + i;
        // Only the low 16 bits count, so -1 and 65535 give the same fingerprint.
        take(static_cast<std::uint16_t>(cfg.cfgImage[static_cast<std::size_t>(a)] & 0xFFFF));
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(16, '0');
    // Filled from the last digit backwards, the lowest four bits first; leading zeros stay, so the
    // text always has 16 digits.
    for (int k = 15; k >= 0; --k, hash >>= 4)
        out[static_cast<std::size_t>(k)] = kHex[hash & 0xF];
    return out;
}

CommissionState commissionState(const CommissionRecord& record, const Configuration& cfg,
                                int device) {
    const WrittenDevice* d = record.find(device);
    // A write that began erasing and never ended verified outweighs every
    // write before it: the device may hold anything of it.
    if (d && !d->writeStartedAt.empty()) return CommissionState::unvollstaendig;
    // An entry made by a firmware update alone has no fingerprint and is still "offen".
    if (!d || d->fingerprint.empty()) return CommissionState::offen;
    return d->fingerprint == deviceFingerprint(cfg, device) ? CommissionState::geschrieben
                                                            : CommissionState::veraltet;
}

CommissionRow commissionRow(const CommissionRecord& record, const Configuration& cfg, int device) {
    CommissionRow row{device,
                      cfg.nodeValues[static_cast<std::size_t>(deviceBase(device))].caption,
                      commissionState(record, cfg, device),
                      {},
                      {},
                      {}};
    // Without an entry the three texts stay empty and the state is "offen".
    if (const WrittenDevice* w = record.find(device)) {
        row.writtenAt = w->writtenAt;
        row.firmware = w->firmware;
        row.writeStartedAt = w->writeStartedAt;
    }
    return row;
}

std::vector<CommissionRow> commissionRows(const CommissionRecord& record,
                                          const Configuration& cfg) {
    std::vector<CommissionRow> rows;
    // Only devices the configuration has now get a row; an entry with a higher number stays in the
    // record but is not shown.
    for (int d = 0; d < cfg.anzahlGeraete; ++d)
        rows.push_back(commissionRow(record, cfg, d));
    return rows;
}

std::string commissionTimeText(const std::string& writtenAt) {
    // YYYY-MM-DDTHH:MM...
    const auto digits = [&](std::size_t from, std::size_t n) {
        if (writtenAt.size() < from + n) return false;
        for (std::size_t k = from; k < from + n; ++k)
            if (writtenAt[k] < '0' || writtenAt[k] > '9') return false;
        return true;
    };
    // The order matters: each digits() call proves the text long enough for the separator looked
    // up after it. With exactly four digits, writtenAt[4] is the string's terminating null and
    // simply fails the comparison.
    if (!digits(0, 4) || writtenAt[4] != '-' || !digits(5, 2) || writtenAt[7] != '-' ||
        !digits(8, 2) || writtenAt[10] != 'T' || !digits(11, 2) || writtenAt[13] != ':' ||
        !digits(14, 2))
        return writtenAt;
    // From "2026-12-15T21:30:00+01:00" this takes "15", "12", "2026" and "21:30"; seconds and
    // offset are dropped without conversion, so the time stays the local time of the write.
    return writtenAt.substr(8, 2) + "." + writtenAt.substr(5, 2) + "." + writtenAt.substr(0, 4) +
           " " + writtenAt.substr(11, 5);
}

std::string commissionRecordText(const CommissionRecord& record) {
    json::Object o{{"format", std::string("zr80-inbetriebnahme 1")}};
    for (const WrittenDevice& d : record.devices) {
        o.emplace_back(key(d.device, "writtenAt"), d.writtenAt);
        o.emplace_back(key(d.device, "firmware"), d.firmware);
        o.emplace_back(key(d.device, "fingerprint"), d.fingerprint);
        // Only while a write is open: a record without one stays as older
        // versions of the tool wrote and read it.
        if (!d.writeStartedAt.empty())
            o.emplace_back(key(d.device, "writeStartedAt"), d.writeStartedAt);
    }
    return json::writeFlatObject(o);
}

// Builds the entries key by key, so the fields of a device may come in any order. One unknown
// entry refuses the whole text: a field newly written by commissionRecordText must be added here
// as well.
std::optional<CommissionRecord> parseCommissionRecord(const std::string& text, std::string& error) {
    const auto object = json::parseFlatObject(text, error);
    if (!object) return std::nullopt;
    CommissionRecord record;
    for (const auto& [name, value] : *object) {
        if (name == "format") continue;
        const std::size_t dot = name.find('.');
        const auto* s = std::get_if<std::string>(&value);
        int device = -1;
        // "device12.firmware" has its dot at 8, so the number is the two characters from position
        // 6; dot > 6 demands at least one. A value that is not a string leaves `device` at -1 and
        // is refused below.
        if (name.rfind("device", 0) == 0 && dot != std::string::npos && dot > 6 && s) {
            try {
                // stoi throws when there is no number or it is too large for an int; both end as
                // an unknown entry.
                device = std::stoi(name.substr(6, dot - 6));
            } catch (const std::exception&) {
                device = -1;
            }
        }
        if (device < 0 || device >= kMaxTreeDevices) {
            error = "unbekannter Eintrag \"" + name + "\"";
            return std::nullopt;
        }
        // Continues the entry begun by an earlier key of the same device, since record() replaces
        // entries whole.
        const WrittenDevice* known = record.find(device);
        WrittenDevice d = known ? *known : WrittenDevice{device, {}, {}, {}, {}};
        const std::string field = name.substr(dot + 1);
        if (field == "writtenAt")
            d.writtenAt = *s;
        else if (field == "firmware")
            d.firmware = *s;
        else if (field == "fingerprint")
            d.fingerprint = *s;
        else if (field == "writeStartedAt")
            d.writeStartedAt = *s;
        else {
            error = "unbekannter Eintrag \"" + name + "\"";
            return std::nullopt;
        }
        record.record(std::move(d));
    }
    return record;
}

// An empty optional means the file is there but cannot be used; callers must keep that apart from
// an empty record, or they would overwrite a damaged file.
std::optional<CommissionRecord> readCommissionRecord(const std::string& hthFile,
                                                     std::string& error) {
    const std::string path = commissionRecordPath(hthFile);
    std::error_code ec;
    if (!std::filesystem::exists(pathFromUtf8(path), ec)) return CommissionRecord{};
    std::string text;
    if (!readWholeFile(path, text, error)) return std::nullopt;
    auto record = parseCommissionRecord(text, error);
    if (!record) error = path + ": " + error;
    return record;
}

std::string writeCommissionRecord(const std::string& hthFile, const CommissionRecord& record) {
    return writeFileAtomically(commissionRecordPath(hthFile), commissionRecordText(record));
}

void CommissionLedger::open(const std::string& hthFile) {
    file_ = hthFile;
    record_ = {};
    damage_.clear();
    beforeStart_.clear();
    if (file_.empty()) return;
    // The reason goes straight into damage_, which turns keeping() false; record_ then stays
    // empty.
    std::optional<CommissionRecord> read = readCommissionRecord(file_, damage_);
    if (read) record_ = std::move(*read);
}

// `edit` works on what was just read, not on record_, and does not run when there is no file or it
// cannot be read. A file that has become readable again clears damage_, and recording goes on.
std::string CommissionLedger::change(const std::function<void(CommissionRecord&)>& edit) {
    if (file_.empty()) return "die Anlage ist noch nicht als Datei gespeichert";
    // What is there now, with what zr80ctl may have added since.
    std::string error;
    std::optional<CommissionRecord> now = readCommissionRecord(file_, error);
    if (!now) {
        // A damaged record is not overwritten.
        damage_ = error;
        return error;
    }
    damage_.clear();
    edit(*now);
    // Shown as it is even when it could not be kept: it is true of the devices.
    record_ = std::move(*now);
    return writeCommissionRecord(file_, record_);
}

std::string CommissionLedger::noteWrite(WrittenDevice written) {
    // Replaces the entry noteWriteStarted marked, so `written` has to come with an empty
    // writeStartedAt to end the "unvollständig" state.
    return change([&](CommissionRecord& r) { r.record(written); });
}

std::string CommissionLedger::noteFirmware(int device, const std::string& firmware) {
    return change([&](CommissionRecord& r) { r.recordFirmware(device, firmware); });
}

std::string CommissionLedger::noteReplaced(int device) {
    if (!record_.find(device)) return {};
    return change([&](CommissionRecord& r) { r.forget(device); });
}

std::string CommissionLedger::noteWriteStarted(int device, const std::string& at,
                                               std::optional<int> replaced) {
    beforeStart_.clear();
    // change() sets record_ even when writing the file fails, so the copy is needed to go back.
    const CommissionRecord shown = record_;
    std::vector<std::pair<int, std::optional<WrittenDevice>>> before;
    const std::string why = change([&](CommissionRecord& r) {
        for (const std::optional<int> d : {std::optional<int>(device), replaced}) {
            if (!d) continue;
            // Entries are taken from the fresh file content before the edits below; an empty
            // optional notes that the device had none.
            const WrittenDevice* entry = r.find(*d);
            before.emplace_back(*d, entry ? std::optional<WrittenDevice>(*entry) : std::nullopt);
        }
        r.recordWriteStarted(device, at);
        if (replaced) r.forget(*replaced);
    });
    if (!why.empty()) {
        // Nothing is erased for a start that could not be kept.
        record_ = shown;
        return why;
    }
    // Kept only after success, so noteWriteNotStarted never undoes a start that was not recorded.
    beforeStart_ = std::move(before);
    return why;
}

std::string CommissionLedger::noteWriteNotStarted() {
    if (beforeStart_.empty()) return {};
    // Emptied at once, so a second call does nothing.
    const auto before = std::exchange(beforeStart_, {});
    return change([&](CommissionRecord& r) {
        for (const auto& [device, entry] : before) {
            // A device that had no entry before the start ends without one again.
            r.forget(device);
            if (entry) r.record(*entry);
        }
    });
}

std::string CommissionLedger::savedAs(const std::string& hthFile) {
    if (hthFile == file_) return {};
    // The copy and keeping() must come before open(), which replaces the record and the damage
    // text with those of the new file.
    const CommissionRecord carried = record_;
    const bool carry = keeping() && !carried.devices.empty();
    open(hthFile);
    if (!carry) return {};
    // The record found beside the new name is replaced, so damage in it no longer counts.
    damage_.clear();
    record_ = carried;
    return writeCommissionRecord(file_, record_);
}

}  // namespace zr80
