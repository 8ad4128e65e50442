#pragma once

// Files built by hand, after the formats, for the firmware tests.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "firmware/hhx_file.h"

namespace zr80::firmware::testing_support {

// One Intel HEX record with its checksum, upper case, without line end.
inline std::string hexRecord(unsigned type, unsigned offset, const std::vector<unsigned>& data) {
    char buf[16];
    unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(data.size()), offset,
                  type);
    std::string s = buf;
    for (unsigned b : data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
        sum += b;
    }
    std::snprintf(buf, sizeof buf, "%02X", (0x100 - sum % 256) % 256);
    return s + buf;
}

inline std::string hexEof() {
    return hexRecord(1, 0, {});
}

// The two base address records.
inline std::string hexLinearBase(unsigned upper) {
    return hexRecord(4, 0, {upper >> 8, upper & 0xFF});
}
inline std::string hexSegmentBase(unsigned segment) {
    return hexRecord(2, 0, {segment >> 8, segment & 0xFF});
}

inline std::string joinLines(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string s;
    for (const auto& l : lines)
        s += l + end;
    return s;
}

// The payload of a data line for the eight words from a: address field, then
// each word combined with its address, both multiplied by the format's factors.
inline std::string hhxPayload(std::int64_t a, const std::vector<std::uint16_t>& eight) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06llX",
                  static_cast<unsigned long long>(a * kHhxAddressFactor));
    std::string s = buf;
    for (std::int64_t k = 0; k < 8; ++k) {
        const std::int64_t v = ((eight[static_cast<std::size_t>(k)] ^ ((a + k) % 65536)) & 0xFFFF);
        std::snprintf(buf, sizeof buf, "%05llX",
                      static_cast<unsigned long long>(v * kHhxDataFactor));
        s += buf;
    }
    return s;
}
inline std::string hhxFirstLine(std::int64_t a, const std::vector<std::uint16_t>& eight) {
    return ":A5C3" + hhxPayload(a, eight) + "7E";
}
inline std::string hhxSecondLine(std::int64_t a, const std::vector<std::uint16_t>& eight) {
    return ":B" + hhxPayload(a, eight) + "0F1D2";
}
inline std::string hhxChecksumLine(std::uint32_t sum) {
    char buf[16];
    std::snprintf(buf, sizeof buf, ":%06X", sum % (1u << 24));
    return buf + std::string(42, '9');
}

}  // namespace zr80::firmware::testing_support
