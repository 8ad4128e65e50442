/*
 * Turns the word range of a firmware image into Intel HEX text. intelHexOfImage clips the range to
 * the words held and walks it by byte address, cutting it at 16-byte boundaries. Each piece goes
 * through appendRecord, which writes the fields and sums them for the checksum. The one state kept
 * between pieces is the upper address half last announced.
 */
#include "firmware/hex_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace zr80::firmware {
namespace {

constexpr std::int64_t kRecordBytes = 16;
constexpr std::uint8_t kData = 0;
constexpr std::uint8_t kExtendedLinear = 4;
constexpr const char* kEndOfFileRecord = ":00000001FF\r\n";

void appendByte(std::string& out, std::uint8_t b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
}

// One record: count, offset, type, data and the checksum byte that makes the
// sum of all of them 0 modulo 256.
void appendRecord(std::string& out, std::uint16_t offset, std::uint8_t type,
                  const std::uint8_t* data, std::size_t count) {
    const auto hi = static_cast<std::uint8_t>(offset >> 8);
    const auto lo = static_cast<std::uint8_t>(offset & 0xFF);
    // The base record for upper half 1 sums 2 + 0 + 0 + 4 + 0 + 1 = 7, so its checksum byte is F9.
    unsigned sum = static_cast<unsigned>(count) + hi + lo + type;
    out.push_back(':');
    appendByte(out, static_cast<std::uint8_t>(count));
    appendByte(out, hi);
    appendByte(out, lo);
    appendByte(out, type);
    for (std::size_t k = 0; k < count; ++k) {
        appendByte(out, data[k]);
        sum += data[k];
    }
    // The outer modulo matters when the sum is a multiple of 256: 0x100 would not fit a byte, and
    // 0 is needed.
    appendByte(out, static_cast<std::uint8_t>((0x100 - sum % 0x100) % 0x100));
    out.append("\r\n");
}

}  // namespace

std::string intelHexOfImage(const FirmwareImage& image) {
    std::string out;
    // Only words the image holds: a range beyond its words gives no data.
    const std::int64_t lastWord =
        std::min<std::int64_t>(image.imageTop, static_cast<std::int64_t>(image.words.size()) - 1);
    const std::int64_t begin = 2 * std::max<std::int64_t>(image.imageBottom, 0);
    const std::int64_t end = 2 * (lastWord + 1);  // the byte after the last one
    if (begin < end) {
        // 45 characters a data record, a few more for the base records.
        out.reserve(static_cast<std::size_t>((end - begin) / kRecordBytes + 8) * 45);
        // No address has -1 as its upper half, so a base record precedes the first data record
        // even at address 0.
        std::int64_t upper = -1;
        std::array<std::uint8_t, kRecordBytes> data{};
        for (std::int64_t at = begin; at < end;) {
            if (at >> 16 != upper) {
                upper = at >> 16;
                const std::array<std::uint8_t, 2> base{static_cast<std::uint8_t>(upper >> 8),
                                                       static_cast<std::uint8_t>(upper & 0xFF)};
                appendRecord(out, 0, kExtendedLinear, base.data(), base.size());
            }
            // Only the first and last records can be short: from byte 2052 the next boundary is
            // 2064, giving 12 bytes.
            const std::int64_t next = std::min((at / kRecordBytes + 1) * kRecordBytes, end);
            std::size_t n = 0;
            for (std::int64_t b = at; b < next; ++b) {
                const std::uint16_t word = image.words[static_cast<std::size_t>(b / 2)];
                data[n++] = static_cast<std::uint8_t>(b % 2 ? word >> 8 : word & 0xFF);
            }
            appendRecord(out, static_cast<std::uint16_t>(at & 0xFFFF), kData, data.data(), n);
            at = next;
        }
    }
    out.append(kEndOfFileRecord);
    return out;
}

}  // namespace zr80::firmware
