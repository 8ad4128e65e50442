/*
 * Checks the text forms in which faults and the device kind are given to the emulated device. A
 * fault list is split at commas into SimFault values, formatSimFault turns each back into text,
 * and that text must parse to the same values. Bad input gives a reason and no faults, and hits
 * decides which requests a parsed fault applies to.
 */
#include "sim/sim_faults.h"

#include <gtest/gtest.h>

#include "sim/emulated_bus.h"

namespace zr80::sim {
namespace {

using Kind = SimFault::Kind;

TEST(ParseSimFaults, ReadsEveryKindOfFault) {
    struct Case {
        const char* list;
        std::vector<SimFault> expected;
        const char* written;  // formatSimFault of each, joined by ","
    };
    // The written form is a normal form, not a copy of the input: addresses come out as upper-case
    // hex, so 75781 and 0x12805 both give 0x12805, and spaces around entries are dropped. The
    // third value of a fault records the trailing "+". 0X157f7 is 88055, the last flash address.
    const Case cases[] = {
        {"drop@3", {{Kind::drop, 3, false, 0}}, "drop@3"},
        {"drop@3+", {{Kind::drop, 3, true, 0}}, "drop@3+"},
        {"badcheck@1", {{Kind::badCheck, 1, false, 0}}, "badcheck@1"},
        {"badcounter@12+", {{Kind::badCounter, 12, true, 0}}, "badcounter@12+"},
        {"unplug@2800", {{Kind::unplug, 2800, false, 0}}, "unplug@2800"},
        {"stuckbits@75781", {{Kind::stuckBits, 0, false, 75781}}, "stuckbits@0x12805"},
        {"stuckbits@0x12805", {{Kind::stuckBits, 0, false, 0x12805}}, "stuckbits@0x12805"},
        {"stuckbits@0X157f7", {{Kind::stuckBits, 0, false, 88055}}, "stuckbits@0x157F7"},
        {"noreturn", {{Kind::noReturn, 0, false, 0}}, "noreturn"},
        {"drop@2, badcheck@5+ ,noreturn",
         {{Kind::drop, 2, false, 0}, {Kind::badCheck, 5, true, 0}, {Kind::noReturn, 0, false, 0}},
         "drop@2,badcheck@5+,noreturn"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseSimFaults(c.list);
        ASSERT_TRUE(parsed.ok()) << c.list << ": " << parsed.error;
        EXPECT_EQ(parsed.faults, c.expected) << c.list;
        std::string written;
        for (const auto& f : parsed.faults)
            written += (written.empty() ? "" : ",") + formatSimFault(f);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(parseSimFaults(written).faults, parsed.faults) << "written form reads back";
    }
}

// A list is taken whole or not at all: "drop@3,,noreturn" has two good entries, yet no fault comes
// back.
TEST(ParseSimFaults, RefusesBadListsWithAClearReason) {
    struct Case {
        const char* list;
        const char* error;
    };
    // Names are case-sensitive, request numbers are decimal only, and "+" is refused after an
    // address. A number too large to hold is an error and does not wrap round. 88056, or 0x157F8,
    // is the first address beyond the flash. Some reasons are given only in part, since the check
    // looks for them anywhere in the message.
    const Case cases[] = {
        {"", "no fault given"},
        {"  ", "no fault given"},
        {"x", "unknown fault 'x'"},
        {"Drop@3", "unknown fault 'Drop@3'"},
        {"drop@3,,noreturn", "empty entry in the fault list"},
        {"drop@3,", "empty entry in the fault list"},
        {"drop", "fault 'drop' needs an argument: drop@N or drop@N+"},
        {"drop@", "fault 'drop@': the request number must be a whole number"},
        {"drop@0", "fault 'drop@0': requests are counted from 1"},
        {"drop@-1", "fault 'drop@-1': the request number must be a whole number"},
        {"drop@3++", "fault 'drop@3++': the request number must be a whole number"},
        {"drop@0x10", "fault 'drop@0x10': the request number must be a whole number"},
        {"unplug@99999999999999999999", "fault 'unplug@99999999999999999999': the request number"},
        {"noreturn@2", "fault 'noreturn@2' takes no argument"},
        {"stuckbits", "fault 'stuckbits' needs an argument: stuckbits@ADDR"},
        {"stuckbits@0x", "the address must be decimal or 0x-hex"},
        {"stuckbits@12g", "the address must be decimal or 0x-hex"},
        {"stuckbits@5+", "the address must be decimal or 0x-hex"},
        {"stuckbits@88056", "fault 'stuckbits@88056': the address lies beyond the flash"},
        {"stuckbits@0x157F8", "the address lies beyond the flash"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseSimFaults(c.list);
        EXPECT_FALSE(parsed.ok()) << c.list;
        EXPECT_TRUE(parsed.faults.empty()) << c.list;
        EXPECT_NE(parsed.error.find(c.error), std::string::npos)
            << c.list << " gave: " << parsed.error;
    }
}

// The operator's stop at a request: raised in the program itself, which
// Windows does not offer in this form.
TEST(ParseSimFaults, StopSignalsAtARequest) {
    // The same two lists are tried on either platform: on Windows they must be refused with a
    // reason of their own, elsewhere they must parse and be written back unchanged.
    for (const char* list : {"sigint@3", "sigterm@200"}) {
        const auto parsed = parseSimFaults(list);
#ifdef _WIN32
        EXPECT_FALSE(parsed.ok()) << list;
        EXPECT_NE(parsed.error.find("is not available on Windows"), std::string::npos)
            << parsed.error;
#else
        ASSERT_TRUE(parsed.ok()) << list << ": " << parsed.error;
        ASSERT_EQ(parsed.faults.size(), 1u);
        EXPECT_EQ(formatSimFault(parsed.faults[0]), list) << "written form reads back";
#endif
    }
#ifndef _WIN32
    EXPECT_EQ(parseSimFaults("sigint@3").faults[0].kind, Kind::sigint);
    EXPECT_EQ(parseSimFaults("sigterm@200").faults[0].kind, Kind::sigterm);
    EXPECT_NE(parseSimFaults("sigint@0").error.find("requests are counted from 1"),
              std::string::npos);
#endif
}

// Without the "+" flag only the request with that very number is hit; with it, that one and all
// later ones. Both faults start at 4, so 3 must miss for both.
TEST(SimFault, HitsItsRequestOrEveryOneFromItOn) {
    const SimFault once{Kind::drop, 4, false, 0};
    const SimFault onward{Kind::drop, 4, true, 0};
    EXPECT_FALSE(once.hits(3));
    EXPECT_TRUE(once.hits(4));
    EXPECT_FALSE(once.hits(5));
    EXPECT_FALSE(onward.hits(3));
    EXPECT_TRUE(onward.hits(4));
    EXPECT_TRUE(onward.hits(5000));
}

TEST(ParseSimKind, TakesAByteInDecimal) {
    // The whole text must be digits: a sign, a leading space or a trailing letter gives no value,
    // as does an empty text. The limit is the byte, 0 to 255, so 77 passes like 1, 2 and 11, and
    // 256 is the first number refused.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"1", 1},
        {"2", 2},
        {"11", 11},
        {"0", 0},
        {"255", 255},
        {"77", 77},
        {"256", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"1x", std::nullopt},
        {"+2", std::nullopt},
        {" 2", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseSimKind(text), expected) << text;
}

}  // namespace
}  // namespace zr80::sim
