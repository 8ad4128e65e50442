#include "firmware/intel_hex.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>

#include "base/atomic_file.h"
#include "base/device_layout.h"
#include "base/text_lines.h"

namespace zr80::firmware {
namespace {

// Every image word is two HEX bytes: word n is bytes 2n and 2n+1.
constexpr std::uint64_t kImageBytes = 2ull * protocol::kFlashSize;
constexpr std::int32_t kBlockWords = static_cast<std::int32_t>(protocol::kErasePage);

enum RecordType : std::uint32_t {
    kData = 0,
    kEndOfFile = 1,
    kExtendedSegment = 2,
    kStartSegment = 3,
    kExtendedLinear = 4,
    kStartLinear = 5,
};

// Words below this are the boot loader's: the firmware file never carries them.
constexpr std::uint64_t kFirstFileByte = 2ull * 0x400;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value of the digits at position `from` (counted from 0), when all of
// them are there and hexadecimal.
std::optional<std::uint32_t> hexAt(std::string_view line, std::size_t from, std::size_t digits) {
    if (from + digits > line.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t k = from; k < from + digits; ++k) {
        const int d = hexDigit(line[k]);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return v;
}

struct Record {
    std::uint32_t count = 0;
    std::uint32_t offset = 0;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    std::uint32_t checksum = 0;
};

std::string hex2(std::uint32_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFFu);
    return buf;
}

// What a character looks like in a message: itself when printable, else
// its code.
std::string shown(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) return std::string("'") + c + "'";
    char buf[16];
    std::snprintf(buf, sizeof buf, "byte 0x%02X", u);
    return buf;
}

// Reads one record whole; the reason when it is none (without the line).
// `sumOk` tells a record whose only fault is its checksum.
std::string readRecord(std::string_view line, Record& r, bool& checksumOnly) {
    checksumOnly = false;
    if (line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF &&
        static_cast<unsigned char>(line[1]) == 0xBB && static_cast<unsigned char>(line[2]) == 0xBF)
        return "starts with a byte-order mark";
    if (line.empty() || line[0] != ':')
        return "does not start with ':' but with " + shown(line.empty() ? ' ' : line[0]);
    for (std::size_t k = 1; k < line.size(); ++k)
        if (hexDigit(line[k]) < 0)
            return shown(line[k]) + " at column " + std::to_string(k + 1) +
                   " is not a hexadecimal digit";
    const std::size_t digits = line.size() - 1;
    if (digits % 2 != 0) return "odd number of hex digits (" + std::to_string(digits) + ")";
    const std::size_t bytes = digits / 2;
    if (bytes < 5) return "record too short (" + std::to_string(bytes) + " bytes)";
    std::vector<std::uint8_t> all(bytes);
    for (std::size_t k = 0; k < bytes; ++k)
        all[k] = static_cast<std::uint8_t>(*hexAt(line, 1 + 2 * k, 2));
    r.count = all[0];
    r.offset = static_cast<std::uint32_t>(all[1] << 8 | all[2]);
    r.type = all[3];
    if (bytes - 5 != r.count)
        return "length field " + std::to_string(r.count) + ", record has " +
               std::to_string(bytes - 5) + " bytes";
    r.data.assign(all.begin() + 4, all.end() - 1);
    r.checksum = all.back();
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k + 1 < bytes; ++k)
        sum += all[k];
    const std::uint32_t needed = (0x100 - sum % 0x100) % 0x100;
    if (needed != r.checksum) {
        checksumOnly = true;
        return "checksum " + hex2(r.checksum) + ", the record needs " + hex2(needed);
    }
    const auto wrongLength = [&](std::uint32_t want) {
        return "record type " + hex2(r.type) + " needs " + std::to_string(want) +
               " data bytes, has " + std::to_string(r.count);
    };
    switch (r.type) {
        case kData:
            return {};
        case kEndOfFile:
            return r.count == 0 ? std::string() : wrongLength(0);
        case kExtendedSegment:
        case kExtendedLinear:
            return r.count == 2 ? std::string() : wrongLength(2);
        case kStartSegment:
        case kStartLinear:
            return r.count == 4 ? std::string() : wrongLength(4);
        default:
            return "unknown record type " + hex2(r.type);
    }
}

// The byte ranges data records have set so far, adjacent ones merged. They
// are kept sorted in blocks of at most kBlock ranges rather than in a tree:
// a file of a million scattered one-byte records then costs 16 bytes a range,
// not a tree node of 64 each.
class ClaimedRanges {
  public:
    // Claims [start, end); false, with a byte already set, when some of it
    // was claimed before: the start of the first range that begins after
    // `start` and within, else `start` itself.
    bool claim(std::uint64_t start, std::uint64_t end, std::uint64_t& clash) {
        if (start == end) return true;
        // The first block whose first range begins after `start`; the ranges
        // beginning at or before it are in the blocks in front.
        const auto after =
            std::upper_bound(blocks_.begin(), blocks_.end(), start,
                             [](std::uint64_t v, const Block& b) { return v < b.front().start; });
        std::size_t block = 0;
        std::size_t index = 0;  // where a new range goes in `block`
        Range* prev = nullptr;
        Range* next = nullptr;
        std::size_t nextBlock = 0;
        if (after == blocks_.begin()) {
            if (!blocks_.empty()) next = &blocks_.front().front();
        } else {
            block = static_cast<std::size_t>(after - blocks_.begin()) - 1;
            Block& b = blocks_[block];
            index = static_cast<std::size_t>(
                std::upper_bound(b.begin(), b.end(), start,
                                 [](std::uint64_t v, const Range& r) { return v < r.start; }) -
                b.begin());
            prev = &b[index - 1];
            nextBlock = block;
            if (index < b.size()) {
                next = &b[index];
            } else if (block + 1 < blocks_.size()) {
                nextBlock = block + 1;
                next = &blocks_[nextBlock].front();
            }
        }
        if (next && next->start < end) {
            clash = next->start;
            return false;
        }
        if (prev && prev->end > start) {
            clash = start;
            return false;
        }
        const bool joinPrev = prev && prev->end == start;
        const bool joinNext = next && next->start == end;
        if (joinPrev && joinNext) {
            prev->end = next->end;
            Block& b = blocks_[nextBlock];
            b.erase(b.begin() + (next - b.data()));
            if (b.empty()) blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(nextBlock));
        } else if (joinPrev) {
            prev->end = end;
        } else if (joinNext) {
            next->start = start;
        } else {
            insert(block, index, {start, end});
        }
        return true;
    }

  private:
    struct Range {
        std::uint64_t start;
        std::uint64_t end;  // exclusive
    };
    using Block = std::vector<Range>;
    static constexpr std::size_t kBlock = 512;

    void insert(std::size_t block, std::size_t index, Range r) {
        if (blocks_.empty()) {
            blocks_.emplace_back().reserve(kBlock + 1);
            blocks_.back().push_back(r);
            return;
        }
        Block& b = blocks_[block];
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(index), r);
        if (b.size() <= kBlock) return;
        // A full block passes its last range on when it grew at its end, its
        // first when it grew at its front (files in address order, up or
        // down, leave full blocks behind), else its upper half.
        const std::size_t keep = index + 1 == b.size() ? kBlock : index == 0 ? 1 : b.size() / 2;
        Block rest;
        rest.reserve(kBlock + 1);
        rest.assign(b.begin() + static_cast<std::ptrdiff_t>(keep), b.end());
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(keep), b.end());
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1, std::move(rest));
    }

    std::vector<Block> blocks_;
};

std::string hexAddress(std::uint64_t a) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), kDigits[a & 0xF]);
        a >>= 4;
    } while (a);
    while (s.size() < 5)
        s.insert(s.begin(), '0');
    return "0x" + s;
}

}  // namespace

std::string describeDropped(const DroppedBytes& d) {
    return "dropped " + std::to_string(d.bytes) + (d.bytes == 1 ? " byte" : " bytes") +
           " at byte addresses " + hexAddress(d.from) + "-" + hexAddress(d.to) + ": " + d.why;
}

std::string describeUnlistedDrops(const HexParse& parse) {
    return "dropped " + std::to_string(parse.droppedBytesNotListed) + " more bytes in " +
           std::to_string(parse.droppedRangesNotListed) + " more ranges, not listed one by one";
}

namespace {

// Adds one dropped byte, joining it to the last range when it follows on.
// Ranges beyond kMaxDroppedRanges are only counted.
void drop(HexParse& r, DroppedBytes& unlisted, std::uint64_t a, const char* why) {
    std::vector<DroppedBytes>& list = r.dropped;
    if (r.droppedRangesNotListed == 0 && !list.empty() && list.back().why == why &&
        list.back().to + 1 == a) {
        list.back().to = a;
        ++list.back().bytes;
        return;
    }
    if (list.size() < kMaxDroppedRanges) {
        list.push_back({a, a, 1, why});
        return;
    }
    ++r.droppedBytesNotListed;
    if (r.droppedRangesNotListed > 0 && unlisted.why == why && unlisted.to + 1 == a) {
        unlisted.to = a;
        return;
    }
    ++r.droppedRangesNotListed;
    unlisted = {a, a, 1, why};
}

constexpr const char* kBeyondImage = "beyond the firmware image (words 0x00000-0x157F7)";
constexpr const char* kBootLoaderArea =
    "below word 0x400 (the boot loader's area, never in a firmware file)";

}  // namespace

namespace {

HexParse parseLines(LineCursor lines) {
    HexParse r;
    std::vector<std::uint8_t> bytes(kImageBytes, 0xFF);
    std::uint64_t base = 0;
    bool segmented = false;  // type 02: offsets wrap inside the 64 KiB segment
    std::int64_t highestByte = -1;
    bool endMark = false;
    bool landed = false;  // a data byte from word 0x400 on within the image
    ClaimedRanges claimed;
    DroppedBytes unlisted;
    // Record lines beyond kMaxLoggedRecords are only counted; the count
    // stands in the log before the next line that is no record's.
    std::size_t recordLines = 0;
    std::size_t recordsNotLogged = 0;
    const auto logRecord = [&](std::string line) {
        if (recordLines < kMaxLoggedRecords) {
            ++recordLines;
            r.log.push_back(std::move(line));
        } else {
            ++recordsNotLogged;
        }
    };
    const auto logOther = [&](std::string line) {
        if (recordsNotLogged) {
            r.log.push_back("(und " + std::to_string(recordsNotLogged) + " weitere Datensätze)");
            recordsNotLogged = 0;
        }
        r.log.push_back(std::move(line));
    };
    const auto fail = [&r](std::size_t lineNo, const std::string& why) {
        r.errorLine = lineNo;
        r.error = (lineNo ? "line " + std::to_string(lineNo) + ": " : std::string()) + why;
    };

    Record rec;
    for (std::string_view line; r.error.empty() && lines.next(line);) {
        const std::size_t lineNo = lines.count();
        if (line.empty()) {
            // Blank lines may close a file; inside it they hide a lost record.
            if (!endMark) fail(lineNo, "blank line before the end-of-file record");
            continue;
        }
        if (endMark) {
            fail(lineNo, "data after the end-of-file record");
            break;
        }
        bool checksumOnly = false;
        const std::string why = readRecord(line, rec, checksumOnly);
        if (!why.empty() && !checksumOnly) {
            fail(lineNo, why);
            break;
        }
        logRecord("addr: " + std::to_string(rec.offset) + "  Länge: " + std::to_string(rec.count) +
                  "  typ: " + std::to_string(rec.type) + "  ");
        if (checksumOnly) {
            logOther(kHexChecksumErrorLine);
            fail(lineNo, why);
            break;
        }
        if (rec.type == kExtendedLinear || rec.type == kExtendedSegment) {
            const std::uint64_t value = std::uint64_t{rec.data[0]} << 8 | rec.data[1];
            segmented = rec.type == kExtendedSegment;
            base = segmented ? value << 4 : value << 16;
            char text[16];
            std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(base));
            logRecord(std::string(kHexBaseAddressLine) + text);
        } else if (rec.type == kData) {
            // A segmented record may wrap at the end of its segment: claim it in
            // at most two pieces.
            const std::uint64_t start = base + rec.offset;
            const std::uint64_t firstPart =
                segmented ? std::min<std::uint64_t>(rec.count, 0x10000 - rec.offset) : rec.count;
            std::uint64_t clash = 0;
            bool free = claimed.claim(start, start + firstPart, clash);
            if (free && firstPart < rec.count)
                free = claimed.claim(base, base + (rec.count - firstPart), clash);
            if (!free) {
                logOther("!!!!!!!!!!!!!! FEHLER Zeile " + std::to_string(lineNo) +
                         ": Daten ab Adresse " + hexAddress(clash) +
                         " überschneiden sich mit einem früheren Datensatz !!!!!!!!!!!!!!!");
                fail(lineNo,
                     "data at byte address " + hexAddress(clash) + " overlap an earlier record");
                break;
            }
            for (std::uint32_t k = 0; k < rec.count; ++k) {
                const std::uint64_t a = segmented ? base + ((rec.offset + k) & 0xFFFF) : start + k;
                if (a >= kImageBytes) {
                    ++r.bytesOutsideImage;
                    drop(r, unlisted, a, kBeyondImage);
                    continue;
                }
                if (a < kFirstFileByte)
                    drop(r, unlisted, a, kBootLoaderArea);
                else
                    landed = true;
                bytes[a] = rec.data[k];
                highestByte = std::max(highestByte, static_cast<std::int64_t>(a));
            }
        } else if (rec.type == kEndOfFile) {
            endMark = true;
            logOther(kHexEndLine);
        }
    }
    if (r.error.empty() && !endMark)
        fail(0, "no end-of-file record (the file ends after line " + std::to_string(lines.count()) +
                    ")");
    if (r.error.empty() && !landed) fail(0, "no data in the firmware image");
    if (!r.error.empty()) {
        logOther(kHexParseFailedLine);
        r.log.push_back(r.error);
        return r;
    }
    for (const DroppedBytes& d : r.dropped)
        logOther("!!! " + describeDropped(d));
    if (r.droppedRangesNotListed) logOther("!!! " + describeUnlistedDrops(r));

    r.words.resize(protocol::kFlashSize);
    for (std::size_t n = 0; n < r.words.size(); ++n)
        r.words[n] = static_cast<std::uint16_t>(bytes[2 * n] | (bytes[2 * n + 1] << 8));
    r.lastDataWord = highestByte < 0 ? -1 : static_cast<std::int32_t>(highestByte / 2);
    r.endAddress = r.lastDataWord < 0 ? -1 : r.lastDataWord | (kBlockWords - 1);
    logOther("AdresseMax: " + std::to_string(r.lastDataWord));
    r.log.push_back("Blöcke á 0x400: " + std::to_string(r.lastDataWord / kBlockWords));
    r.log.push_back("finale Endadresse: " + std::to_string(r.endAddress));
    r.ok = true;
    return r;
}

}  // namespace

HexParse parseHexLines(const std::vector<std::string_view>& lines) {
    return parseLines(LineCursor(lines));
}

HexParse parseIntelHex(std::string_view text) {
    return parseLines(LineCursor(text));
}

}  // namespace zr80::firmware
