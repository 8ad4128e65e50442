#include "firmware/intel_hex.h"

#include <iterator>
#include <map>
#include <optional>

#include "device/protocol.h"
#include "files/atomic_file.h"

namespace zr80::firmware {
namespace {

// Every image word is two HEX bytes: word n is bytes 2n and 2n+1.
constexpr std::uint64_t kImageBytes = 2ull * protocol::kFlashSize;
constexpr std::int32_t kBlockWords = static_cast<std::int32_t>(protocol::kErasePage);

enum RecordType : std::uint32_t {
    kData = 0,
    kEndOfFile = 1,
    kExtendedSegment = 2,
    kExtendedLinear = 4,
};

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

// Reads a record by position: count, offset, type, data, checksum byte.
// Characters past the checksum byte are not looked at.
bool readRecord(std::string_view line, Record& r) {
    const auto count = hexAt(line, 1, 2);
    const auto offset = hexAt(line, 3, 4);
    const auto type = hexAt(line, 7, 2);
    if (!count || !offset || !type) return false;
    r.count = *count;
    r.offset = *offset;
    r.type = *type;
    r.data.resize(r.count);
    for (std::size_t k = 0; k < r.count; ++k) {
        const auto b = hexAt(line, 9 + 2 * k, 2);
        if (!b) return false;
        r.data[k] = static_cast<std::uint8_t>(*b);
    }
    const auto sum = hexAt(line, 9 + 2 * r.count, 2);
    if (!sum) return false;
    r.checksum = *sum;
    return true;
}

bool checksumHolds(const Record& r) {
    std::uint32_t sum = r.count + (r.offset >> 8) + (r.offset & 0xFF) + r.type + r.checksum;
    for (std::uint8_t b : r.data)
        sum += b;
    return sum % 256 == 0;
}

// The byte ranges data records have set so far, adjacent ones merged.
class ClaimedRanges {
  public:
    // Claims [start, end); false, with the first byte already set, when some of
    // it was claimed before.
    bool claim(std::uint64_t start, std::uint64_t end, std::uint64_t& clash) {
        if (start == end) return true;
        auto next = ranges_.upper_bound(start);
        if (next != ranges_.end() && next->first < end) {
            clash = next->first;
            return false;
        }
        if (next != ranges_.begin()) {
            const auto prev = std::prev(next);
            if (prev->second > start) {
                clash = start;
                return false;
            }
            if (prev->second == start) {
                prev->second = end;
                if (next != ranges_.end() && next->first == end) {
                    prev->second = next->second;
                    ranges_.erase(next);
                }
                return true;
            }
        }
        if (next != ranges_.end() && next->first == end) {
            const std::uint64_t nextEnd = next->second;
            ranges_.erase(next);
            ranges_.emplace(start, nextEnd);
            return true;
        }
        ranges_.emplace(start, end);
        return true;
    }

  private:
    std::map<std::uint64_t, std::uint64_t> ranges_;  // start -> end (exclusive)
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

HexParse parseHexLines(const std::vector<std::string_view>& lines) {
    HexParse r;
    std::vector<std::uint8_t> bytes(kImageBytes, 0xFF);
    std::uint64_t base = 0;
    bool segmented = false;  // type 02: offsets wrap inside the 64 KiB segment
    std::int64_t highestByte = -1;
    bool endMark = false;
    bool overlap = false;
    ClaimedRanges claimed;
    r.log.reserve(lines.size() + 8);

    Record rec;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t lineNo = i + 1;
        if (!readRecord(lines[i], rec)) {
            r.errorLine = lineNo;
            break;
        }
        r.log.push_back("addr: " + std::to_string(rec.offset) + "  Länge: " +
                        std::to_string(rec.count) + "  typ: " + std::to_string(rec.type) + "  ");
        if (!checksumHolds(rec)) {
            r.log.emplace_back(kHexChecksumErrorLine);
            r.errorLine = lineNo;
            break;
        }
        if (rec.type == kExtendedLinear || rec.type == kExtendedSegment) {
            // The base value stands in the first two data bytes' places.
            const auto value = hexAt(lines[i], 9, 4);
            if (value) {
                segmented = rec.type == kExtendedSegment;
                base = segmented ? std::uint64_t{*value} << 4 : std::uint64_t{*value} << 16;
            }
            r.log.emplace_back(kHexBaseAddressLine);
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
                r.log.push_back("!!!!!!!!!!!!!! FEHLER Zeile " + std::to_string(lineNo) +
                                ": Daten ab Adresse " + hexAddress(clash) +
                                " überschneiden sich mit einem früheren Datensatz !!!!!!!!!!!!!!!");
                r.errorLine = lineNo;
                overlap = true;
                break;
            }
            for (std::uint32_t k = 0; k < rec.count; ++k) {
                const std::uint64_t a = segmented ? base + ((rec.offset + k) & 0xFFFF) : start + k;
                if (a >= kImageBytes) {
                    ++r.bytesOutsideImage;
                    continue;
                }
                bytes[a] = rec.data[k];
                highestByte = std::max(highestByte, static_cast<std::int64_t>(a));
            }
        } else if (rec.type == kEndOfFile) {
            endMark = true;
            r.log.emplace_back(kHexEndLine);
        }
    }
    if (overlap || !endMark) {
        r.log.emplace_back(kHexParseFailedLine);
        return r;
    }

    r.words.resize(protocol::kFlashSize);
    for (std::size_t n = 0; n < r.words.size(); ++n)
        r.words[n] = static_cast<std::uint16_t>(bytes[2 * n] | (bytes[2 * n + 1] << 8));
    r.lastDataWord = highestByte < 0 ? -1 : static_cast<std::int32_t>(highestByte / 2);
    r.endAddress = r.lastDataWord < 0 ? -1 : r.lastDataWord | (kBlockWords - 1);
    r.log.push_back("AdresseMax: " + std::to_string(r.lastDataWord));
    r.log.push_back("Blöcke á 0x400: " + std::to_string(r.lastDataWord / kBlockWords));
    r.log.push_back("finale Endadresse: " + std::to_string(r.endAddress));
    r.ok = true;
    return r;
}

HexParse parseIntelHex(std::string_view text) {
    return parseHexLines(splitLines(text));
}

}  // namespace zr80::firmware
