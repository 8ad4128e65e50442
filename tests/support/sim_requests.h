#pragma once

// Requests built the way the protocol describes them, byte by byte and
// independently of the emulated device, plus small helpers to read answers.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/protocol.h"
#include "sim/emulated_zr80.h"

namespace zr80::sim::testing {

namespace p = zr80::protocol;

// Message byte i of a report (the report-ID byte comes first).
inline std::uint8_t msg(const Report& r, std::size_t i) {
    return r[i + 1];
}
inline unsigned msg16(const Report& r, std::size_t i) {
    return msg(r, i) * 256u + msg(r, i + 1);
}

// The sum of message bytes 2 to 63, spelled out once more for the tests.
inline unsigned sumOfMessage(const Report& r) {
    unsigned sum = 0;
    for (std::size_t i = 2; i < 64; ++i)
        sum += msg(r, i);
    return sum % 65536;
}

struct RequestFields {
    std::uint8_t command = p::kCmdReadSys;
    std::uint8_t counter = 0;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> payload = {};  // from message byte 16 on
    std::uint8_t part = 0;
    int group = -1;  // -1: the command's own group (0 for a command of none)
};

inline Report makeRequest(const RequestFields& fields) {
    Report r{};
    std::uint8_t* m = r.data() + 1;
    const auto group =
        static_cast<std::uint8_t>(fields.group < 0 ? p::groupOf(fields.command) : fields.group);
    const p::KeyPair key = p::keyOf(group);
    m[2] = group;
    m[3] = fields.counter;
    m[4] = key.first;
    m[5] = key.second;
    m[6] = fields.command;
    m[7] = static_cast<std::uint8_t>(fields.address >> 16);
    m[8] = static_cast<std::uint8_t>(fields.address >> 8);
    m[9] = static_cast<std::uint8_t>(fields.address);
    m[10] = fields.part;
    m[12] = 0x28;
    m[13] = 0x28;
    m[14] = 0;
    m[15] = 24;
    for (std::size_t i = 0; i < fields.payload.size() && 16 + i < 64; ++i)
        m[16 + i] = fields.payload[i];
    const unsigned check = sumOfMessage(r);
    m[0] = static_cast<std::uint8_t>(check >> 8);
    m[1] = static_cast<std::uint8_t>(check & 0xFF);
    const auto k = static_cast<std::uint8_t>((key.first * 16 + key.second) % 256);
    for (std::size_t i = 6; i < 64; ++i)
        m[i] ^= k;
    return r;
}

// writeRow data for 32 units: 16 groups of low, high of the even unit and low
// of the odd one.
inline std::vector<std::uint8_t> packUnits(const std::vector<std::uint16_t>& units) {
    std::vector<std::uint8_t> out;
    for (std::size_t k = 0; k + 1 < units.size(); k += 2) {
        out.push_back(static_cast<std::uint8_t>(units[k] & 0xFF));
        out.push_back(static_cast<std::uint8_t>(units[k] >> 8));
        out.push_back(static_cast<std::uint8_t>(units[k + 1] & 0xFF));
    }
    return out;
}

// The 32 units of a readFlashBlock answer.
inline std::vector<std::uint16_t> unpackUnits(const Report& answer) {
    std::vector<std::uint16_t> out;
    for (std::size_t k = 0; k < 16; ++k) {
        out.push_back(
            static_cast<std::uint16_t>(msg(answer, 16 + 3 * k) + 256 * msg(answer, 17 + 3 * k)));
        out.push_back(msg(answer, 18 + 3 * k));
    }
    return out;
}

// Files of a state folder, byte for byte.
inline std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeAll(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace zr80::sim::testing
