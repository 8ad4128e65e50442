/*
 * Checks the emulated device one message at a time: a test builds a 65-byte report, mostly through
 * makeRequest, hands it to handleRequest, and then looks at the answer, the wished restart and the
 * state left in the device. Index 0 of a report is the report ID and the 64 message bytes follow,
 * so message byte n sits at index n + 1; 16-bit values have their high byte first. The Flash
 * fixture keeps one device through a test, so erases, writes and reads build on each other. Tests
 * that need exact input readings turn the drift off first.
 */
#include "sim/emulated_zr80.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/sim_requests.h"

namespace zr80::sim {
namespace {

using testing::makeRequest;
using testing::msg;
using testing::msg16;
using testing::RequestFields;
using testing::sumOfMessage;

// Value-initialising the report leaves ID 0 at index 0, the only ID the tests see accepted; the
// copy starts one place later, so m[0] lands at index 1.
Report reportFromMessage(const std::array<std::uint8_t, 64>& m) {
    Report r{};
    std::copy(m.begin(), m.end(), r.begin() + 1);
    return r;
}

TEST(CheckValue, SumsMessageBytes2To63Modulo65536) {
    struct Case {
        const char* what;
        std::uint8_t fill;
        std::uint8_t byte0, byte1, byte2, byte63;
        std::uint16_t expected;
    };
    // Bytes 2 to 63 are 62 bytes, so the case filled with 0xFF expects 62 * 255 = 15810 = 0x3DC2,
    // the largest sum a message can reach.
    const Case cases[] = {
        {"all zero", 0x00, 0x00, 0x00, 0x00, 0x00, 0x0000},
        {"all 0xFF", 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3DC2},
        {"bytes 0 and 1 do not count", 0x00, 0xAB, 0xCD, 0x00, 0x00, 0x0000},
        {"first and last counted byte", 0x00, 0x00, 0x00, 0x01, 0x80, 0x0081},
    };
    for (const auto& c : cases) {
        std::array<std::uint8_t, 64> m;
        // The fill has to come before the single bytes, which overwrite it; that is how a case
        // sets the uncounted bytes 0 and 1 apart from the counted ones at 2 and 63.
        m.fill(c.fill);
        m[0] = c.byte0;
        m[1] = c.byte1;
        m[2] = c.byte2;
        m[63] = c.byte63;
        EXPECT_EQ(checkValue(m.data()), c.expected) << c.what;
    }
}

// A system read with counter 7, scrambled by hand: check value 0x0107 over the
// plain bytes, then bytes 6..63 XOR 0xDC (0x5A * 16 + 0x3C mod 256).
std::array<std::uint8_t, 64> handScrambledReadSys() {
    std::array<std::uint8_t, 64> m;
    // A plain zero scrambles to 0 XOR 0xDC = 0xDC, so the fill stands for zeros. Bytes 0 to 5
    // travel unscrambled and are overwritten with plain values.
    m.fill(0xDC);
    // The check value counts the key bytes but not itself: 1 + 7 + 0x5A + 0x3C + 1 + 0x28 + 0x28 +
    // 24 = 263 = 0x0107, stored high byte first.
    m[0] = 0x01;
    m[1] = 0x07;
    m[2] = 0x01;
    m[3] = 0x07;
    m[4] = 0x5A;
    m[5] = 0x3C;
    m[6] = 0xDD;   // 1
    m[12] = 0xF4;  // 0x28
    m[13] = 0xF4;  // 0x28
    m[15] = 0xC4;  // 24
    return m;
}

TEST(EmulatedZr80, AnswersAHandScrambledSystemReadByteForByte) {
    const Report request = reportFromMessage(handScrambledReadSys());
    // Ties makeRequest to a message worked out without it. The other tests lean on that builder,
    // so a mismatch here would put their results in doubt too.
    ASSERT_EQ(request, makeRequest({.command = 1, .counter = 7})) << "the tests' request builder";

    EmulatedZr80 device;
    const auto out = device.handleRequest(request);
    ASSERT_TRUE(out.answer);
    EXPECT_FALSE(out.restartInto);
    // Starting from zeros makes the comparison cover the bytes not set below as well: the report
    // ID and the key bytes 4 and 5 must be 0, and the answer must arrive in plain form.
    std::array<std::uint8_t, 65> expected{};
    // Counter 7, command 1, minimum PC version 0.24, application, kind 1,
    // firmware 0.30; check value 7+1+24+1+1+30 = 0x0040.
    expected[1 + 1] = 0x40;
    expected[1 + 3] = 7;
    expected[1 + 6] = 1;
    expected[1 + 9] = 24;
    expected[1 + 11] = 1;
    expected[1 + 12] = 1;
    expected[1 + 15] = 30;
    EXPECT_EQ(*out.answer, expected);
}

TEST(EmulatedZr80, DescramblesWithTheKeyBytesTheRequestCarries) {
    // Key bytes 0 and 0: nothing is scrambled, and the device takes it so.
    std::array<std::uint8_t, 64> m{};
    m[2] = 1;
    m[3] = 200;
    m[6] = 1;
    // The sum 202 fits in the low byte, so the high check byte m[0] can stay 0.
    m[1] = 202;  // 1 + 200 + 1
    EmulatedZr80 device;
    const auto out = device.handleRequest(reportFromMessage(m));
    ASSERT_TRUE(out.answer);
    EXPECT_EQ(msg(*out.answer, 3), 200);
    EXPECT_EQ(msg(*out.answer, 6), 1);
}

TEST(EmulatedZr80, StaysSilentAndUnchangedOnRequestsItCannotTake) {
    struct Case {
        const char* what;
        Report request;
    };
    // Taken as valid, command 14 at 0x12800 would erase that page and turn the stored 0x1234 into
    // 0xFFFF. An unchanged word therefore shows that a refused request had no effect there, beyond
    // merely getting no answer.
    const RequestFields clear{.command = 14, .counter = 3, .address = 0x12800};
    auto wrongCheck = makeRequest(clear);
    // Index 2 is message byte 1, the low half of the check value. Flipping one bit there leaves
    // the rest of the request valid.
    wrongCheck[2] ^= 0x01;
    auto otherKey = makeRequest(clear);
    otherKey[1 + 5] ^= 0x10;  // descrambles to other bytes, so the check fails
    auto reportId = makeRequest(clear);
    reportId[0] = 1;
    const Case cases[] = {
        {"wrong check value", wrongCheck},
        {"key byte changed after scrambling", otherKey},
        {"report ID not 0", reportId},
        {"unknown command", makeRequest({.command = 2, .counter = 3, .group = 4})},
        {"unknown command 0", makeRequest({.command = 0, .counter = 3, .group = 1})},
        {"flash command in the system group",
         makeRequest({.command = 14, .counter = 3, .address = 0x12800, .group = 1})},
        {"unknown group",
         makeRequest({.command = 14, .counter = 3, .address = 0x12800, .group = 7})},
    };
    for (const auto& c : cases) {
        EmulatedZr80 device;
        device.setFlashWord(0x12800, 0x1234);
        const auto out = device.handleRequest(c.request);
        EXPECT_FALSE(out.answer) << c.what;
        EXPECT_FALSE(out.restartInto) << c.what;
        EXPECT_EQ(device.flashWord(0x12800), 0x1234) << c.what;
    }
}

TEST(EmulatedZr80, EveryAnswerCarriesCounterCommandRunModeKindAndRunningVersion) {
    struct Case {
        RunMode mode;
        std::uint8_t kind;
        Version expectedVersion;
    };
    const Case cases[] = {
        {RunMode::application, 1, {0, 31}},  {RunMode::application, 2, {0, 31}},
        {RunMode::application, 11, {0, 31}}, {RunMode::application, 77, {0, 31}},
        {RunMode::bootloader, 1, {1, 7}},    {RunMode::bootloader, 11, {1, 7}},
    };
    // Command 8 is left out because it gets no answer and would fail the ASSERT_TRUE below.
    const std::uint8_t commands[] = {1, 9, 13, 14, 16, 20, 21};
    for (const auto& c : cases) {
        for (const std::uint8_t command : commands) {
            EmulatedZr80 device;
            device.settings().mode = c.mode;
            device.settings().kind = c.kind;
            // The two versions differ, 0.31 against 1.07, so an answer that took the version of
            // the wrong run mode would be noticed.
            device.settings().firmware = {0, 31};
            device.settings().bootloader = {1, 7};
            device.settings().minPc = {1, 2};
            // The cast wraps the sum: command 1 gives 251, command 9 gives 259 - 256 = 3 and
            // command 21 gives 15. No counter equals its command, so mixing up bytes 3 and 6 of
            // the answer cannot pass.
            const auto counter = static_cast<std::uint8_t>(250 + command);
            const auto out = device.handleRequest(makeRequest(
                {.command = command, .counter = counter, .address = 0x12400, .payload = {10}}));
            const std::string what = "command " + std::to_string(command) + ", kind " +
                                     std::to_string(c.kind) + ", mode " +
                                     std::to_string(static_cast<int>(c.mode));
            ASSERT_TRUE(out.answer) << what;
            const Report& a = *out.answer;
            EXPECT_EQ(a[0], 0) << what;
            EXPECT_EQ(msg16(a, 0), sumOfMessage(a)) << what;
            EXPECT_EQ(msg(a, 3), counter) << what;
            EXPECT_EQ(msg(a, 6), command) << what;
            EXPECT_EQ(msg(a, 11), static_cast<int>(c.mode)) << what;
            EXPECT_EQ(msg(a, 12), c.kind) << what;
            EXPECT_EQ(msg(a, 14), c.expectedVersion.high) << what;
            EXPECT_EQ(msg(a, 15), c.expectedVersion.low) << what;
            // The minimum PC version, here 1.02, is checked in bytes 8 and 9 for the system read
            // alone.
            if (command == 1) {
                EXPECT_EQ(msg(a, 8), 1) << what;
                EXPECT_EQ(msg(a, 9), 2) << what;
            }
        }
    }
}

// handleRequest reports a wished restart in restartInto and leaves the mode as it is; the switch
// happens when the caller calls restart. That order lets the answer to command 9 still come from
// the boot loader, with run mode 0 in byte 11.
TEST(EmulatedZr80, SwitchRequestsAskForARestart) {
    EmulatedZr80 device;
    const auto boot = device.handleRequest(makeRequest({.command = 8, .counter = 1}));
    EXPECT_FALSE(boot.answer) << "the switch to the boot loader is not answered";
    EXPECT_EQ(boot.restartInto, RunMode::bootloader);
    EXPECT_EQ(device.settings().mode, RunMode::application) << "the caller restarts it";

    device.restart(RunMode::bootloader);
    const auto sys = device.handleRequest(makeRequest({.command = 1, .counter = 2}));
    ASSERT_TRUE(sys.answer);
    EXPECT_EQ(msg(*sys.answer, 11), 0);
    EXPECT_EQ(msg(*sys.answer, 14), 1) << "boot-loader version 1.05";
    EXPECT_EQ(msg(*sys.answer, 15), 5);

    const auto app = device.handleRequest(makeRequest({.command = 9, .counter = 3}));
    ASSERT_TRUE(app.answer) << "the switch back is answered before the restart";
    EXPECT_EQ(msg(*app.answer, 11), 0) << "answered by the boot loader";
    EXPECT_EQ(app.restartInto, RunMode::application);
}

// GoogleTest builds a new fixture, and with it a freshly erased device, for each TEST_F. Within
// one test the helpers share that device, so a row written by one call can be read or erased by
// the next.
class Flash : public ::testing::Test {
  protected:
    // An ASSERT macro cannot be used in a function that returns a value, so a missing answer is
    // recorded with EXPECT_TRUE and replaced by a zeroed report. Callers can go on without
    // touching an empty optional.
    Report answer(const RequestFields& fields) {
        const auto out = device.handleRequest(makeRequest(fields));
        EXPECT_TRUE(out.answer) << "command " << int(fields.command);
        return out.answer.value_or(Report{});
    }
    // Reads through a request, while flashWord looks into the memory directly; comparing the two
    // checks how the units are packed into the answer.
    std::vector<std::uint16_t> readBlock(std::uint32_t address) {
        return testing::unpackUnits(answer({.command = 13, .address = address}));
    }
    // Sends one row, for which the tests pass 32 units. The answer is checked for being there and
    // then dropped, so the effect has to be read back from the flash.
    void writeRow(std::uint32_t address, const std::vector<std::uint16_t>& units,
                  std::uint8_t part = 0) {
        answer({.command = 16,
                .address = address,
                .payload = testing::packUnits(units),
                .part = part});
    }
    // The product is cut to 16 bits, which makes the values easy to work out by hand: entry 0 is
    // seed * 3, so 0x3131 gives 0x9393 and 0x5D17 gives 0x11745, cut to 0x1745.
    static std::vector<std::uint16_t> pattern(std::uint16_t seed) {
        std::vector<std::uint16_t> units(32);
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<std::uint16_t>(seed * (i + 3) ^ (i << 9));
        return units;
    }
    EmulatedZr80 device;
};

TEST_F(Flash, StartsErasedWithEightBitsAtOddAddresses) {
    // With 88056 units the last address is 88055. The size is asserted first because the loop
    // below goes right up to that address.
    ASSERT_EQ(device.flash().size(), 88056u);
    for (std::uint32_t a : {0u, 1u, 0x12800u, 0x12801u, 88054u, 88055u})
        EXPECT_EQ(device.flashWord(a), a % 2 ? 0x00FF : 0xFFFF) << a;
}

TEST_F(Flash, ReadBlockPacksThirtyTwoUnitsAndReadsZeroBeyondTheEnd) {
    for (std::uint32_t a = 0x12800; a < 0x12820; ++a)
        device.setFlashWord(a, static_cast<std::uint16_t>(0x1100 + a));
    const auto block = readBlock(0x12800);
    for (std::uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(block[i], device.flashWord(0x12800 + i)) << i;
    EXPECT_EQ(block[0], 0x3900);  // 0x1100 + 0x12800, cut to 16 bits
    EXPECT_EQ(block[1], 0x01) << "odd addresses keep 8 bits";

    // The last block of a read-back reaches 8 units past the flash.
    device.setFlashWord(88054, 0xBEEF);
    // The block covers 88032 to 88063 and the flash ends after 88055, so entries 0 to 23 come from
    // the flash and 24 to 31 read zero. Entry 22 is the word just set; entry 23 is an erased unit
    // at an odd address.
    const auto last = readBlock(88032);
    EXPECT_EQ(last[22], 0xBEEF);
    EXPECT_EQ(last[23], 0x00FF);
    for (std::size_t i = 24; i < 32; ++i)
        EXPECT_EQ(last[i], 0) << i;
}

TEST_F(Flash, ClearPageErasesExactlyThePageHoldingTheAddress) {
    // The range runs from well below the page up to and including 0x12C00, the first unit after
    // it. Both neighbours then hold 0, and an erase that ran too far either way would turn one of
    // them into ones.
    for (std::uint32_t a = 0x12000; a <= 0x12C00; ++a)
        device.setFlashWord(a, 0);
    // A page is 0x400 units and the address may lie anywhere in it: 0x12800 + 517 selects 0x12800
    // to 0x12BFF.
    answer({.command = 14, .address = 0x12800 + 517});
    for (std::uint32_t a = 0x12800; a < 0x12C00; ++a)
        ASSERT_EQ(device.flashWord(a), a % 2 ? 0x00FF : 0xFFFF) << a;
    EXPECT_EQ(device.flashWord(0x127FF), 0);
    EXPECT_EQ(device.flashWord(0x12C00), 0);

    // The last page is cut short by the end of the flash.
    device.setFlashWord(88055, 0);
    // The last page starts at 85 * 1024 = 87040 and would reach 88063, but only the units up to
    // 88055 exist.
    answer({.command = 14, .address = 88055});
    EXPECT_EQ(device.flashWord(88055), 0x00FF);
}

TEST_F(Flash, WriteRowCanOnlyClearBitsAndKeepsEightBitsAtOddAddresses) {
    const auto first = pattern(0x3131);
    const auto second = pattern(0x5D17);
    writeRow(0x12840, first, 2);
    writeRow(0x12840, second, 2);
    for (std::uint32_t i = 0; i < 32; ++i) {
        // A second write without an erase in between leaves the AND of both rows. For unit 0 that
        // is 0x9393 & 0x1745 = 0x1301; at odd addresses only the low byte of the result is kept.
        const auto expected = static_cast<std::uint16_t>(first[i] & second[i]);
        EXPECT_EQ(device.flashWord(0x12840 + i), i % 2 ? expected & 0xFF : expected) << i;
    }
    EXPECT_EQ(device.flashWord(0x1283F), 0x00FF) << "neighbours stay erased";
    EXPECT_EQ(device.flashWord(0x12860), 0xFFFF);
    EXPECT_EQ(readBlock(0x12840)[5], device.flashWord(0x12845));
}

TEST_F(Flash, StuckUnitsIgnoreProgrammingButNotErasing) {
    device.addStuckAddress(0x12805);
    device.addStuckAddress(0x12806);
    writeRow(0x12800, std::vector<std::uint16_t>(32, 0x0000));
    EXPECT_EQ(device.flashWord(0x12804), 0x0000);
    EXPECT_EQ(device.flashWord(0x12805), 0x00FF);
    EXPECT_EQ(device.flashWord(0x12806), 0xFFFF);
    // The stuck unit still reads 0xFFFF after the write above, so an erase would have nothing to
    // change. Putting 0x1234 in directly makes its effect visible.
    device.setFlashWord(0x12806, 0x1234);
    answer({.command = 14, .address = 0x12800});
    EXPECT_EQ(device.flashWord(0x12806), 0xFFFF);
}

TEST_F(Flash, WritesPastTheEndProgramOnlyWhatExists) {
    // Only the first 24 of the 32 units exist. The value has a bit set in each half, so the even
    // unit 88054 keeps 0x0101 while the odd unit 88055 keeps 0x0001.
    writeRow(88032, std::vector<std::uint16_t>(32, 0x0101));
    EXPECT_EQ(device.flashWord(88054), 0x0101);
    EXPECT_EQ(device.flashWord(88055), 0x0001);
    EXPECT_EQ(device.flash().size(), 88056u);
}

// What a request went over is what the bus stores before answering: the whole
// page or row, cut at the end of the flash, and nothing for the other
// requests.
TEST(EmulatedZr80, FlashRequestsTellTheUnitsTheyWentOver) {
    using Span = EmulatedZr80::FlashSpan;
    struct Case {
        RequestFields request;
        std::optional<Span> touched;
    };
    // Spans are half-open. An erase is rounded down to its page, so 88063 still touches 87040 to
    // 88055 although it lies past the flash itself, while 88064 starts a page with no units and
    // gives nullopt. A row starts at the very address given: 88040 is no multiple of 32, yet the
    // span begins there and its end is cut from 88072 to 88056.
    const Case cases[] = {
        {{.command = 14, .address = 0x12800 + 517}, Span{0x12800, 0x12C00}},
        {{.command = 14, .address = 88055}, Span{87040, 88056}},
        {{.command = 14, .address = 88063}, Span{87040, 88056}},
        {{.command = 14, .address = 88064}, std::nullopt},
        {{.command = 16, .address = 0x12840}, Span{0x12840, 0x12860}},
        {{.command = 16, .address = 88040}, Span{88040, 88056}},
        {{.command = 16, .address = 0x20000}, std::nullopt},
        {{.command = 13, .address = 0x12800}, std::nullopt},
        {{.command = 21, .payload = {10, 0, 0, 1, 0x01, 0x00}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.request.command) + " at " +
                     std::to_string(c.request.address));
        EmulatedZr80 device;
        const auto out = device.handleRequest(makeRequest(c.request));
        EXPECT_TRUE(out.answer);
        EXPECT_EQ(out.flashTouched, c.touched);
    }
}

TEST(EmulatedZr80, ReadInputGivesRawAndCalibratedValuesHighByteFirst) {
    EmulatedZr80 device;
    device.setInputDrift(0);
    device.settings().inputs = {{{0x0102}, {0x1112}, {0xA1A2}, {0}}};
    // Input 2 at 2.0 shows the calibrated bytes apart from the raw ones.
    device.setFlashWord(0x12400 + 12, 16384);
    const auto out = device.handleRequest(makeRequest({.command = 20, .counter = 9}));
    ASSERT_TRUE(out.answer);
    const unsigned expected[4][2] = {{0x0102, 0x0102}, {0x1112, 0x2224}, {0xA1A2, 0xA1A2}, {0, 0}};
    // Each input takes 12 message bytes from byte 16 on, with the raw value first and the
    // calibrated one two bytes later. The raw value is compared byte by byte, so the byte order is
    // checked without relying on msg16.
    for (std::size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(msg(*out.answer, 16 + 12 * n), expected[n][0] >> 8) << n;
        EXPECT_EQ(msg(*out.answer, 17 + 12 * n), expected[n][0] & 0xFF) << n;
        EXPECT_EQ(msg16(*out.answer, 18 + 12 * n), expected[n][1]) << n;
    }
}

// Readings as a readINPUT answer carries them: raw and calibrated per input.
struct Reading {
    unsigned raw;
    unsigned calibrated;
};
std::array<Reading, 4> readInputs(EmulatedZr80& device) {
    const auto out = device.handleRequest(makeRequest({.command = 20}));
    EXPECT_TRUE(out.answer);
    std::array<Reading, 4> r{};
    // The failure is already recorded; returning zeros here keeps the loop from dereferencing an
    // empty optional.
    if (!out.answer) return r;
    for (std::size_t n = 0; n < 4; ++n)
        r[n] = {msg16(*out.answer, 16 + 12 * n), msg16(*out.answer, 18 + 12 * n)};
    return r;
}

TEST(EmulatedZr80, ReadingsDriftWithinThreeCountsAndStayInSixteenBits) {
    EmulatedZr80 device;
    EXPECT_EQ(device.inputDrift(), 3);
    // Mid-range, and both ends, where the drift must not wrap around.
    const std::array<unsigned, 4> raw = {3000, 0, 65535, 2};
    for (std::size_t n = 0; n < 4; ++n)
        device.settings().inputs[n].raw = static_cast<std::uint16_t>(raw[n]);
    // Collects the distinct raw values per input. Inputs 1 and 2 sit at the limits, where a
    // wrapped 0 - 1 = 65535 would break the upper bound of 3. Input 3, at raw 2, is checked
    // against its bounds 0 to 5 only.
    std::array<std::set<unsigned>, 4> seen;
    for (int reading = 0; reading < 200; ++reading) {
        const auto r = readInputs(device);
        for (std::size_t n = 0; n < 4; ++n) {
            const long low = std::max(0L, static_cast<long>(raw[n]) - 3);
            const long high = std::min(65535L, static_cast<long>(raw[n]) + 3);
            EXPECT_GE(static_cast<long>(r[n].raw), low) << "input " << n << " reading " << reading;
            EXPECT_LE(static_cast<long>(r[n].raw), high) << "input " << n << " reading " << reading;
            EXPECT_EQ(r[n].calibrated, r[n].raw) << "an erased page calibrates by 1.0";
            seen[n].insert(r[n].raw);
        }
    }
    EXPECT_EQ(seen[0].size(), 7u) << "every value of 2997..3003 comes up";
    EXPECT_EQ(seen[1], (std::set<unsigned>{0, 1, 2, 3}));
    EXPECT_EQ(seen[2], (std::set<unsigned>{65532, 65533, 65534, 65535}));

    // A second device of the same settings reads the same sequence, so that
    // runs can be compared.
    EmulatedZr80 twin;
    twin.settings() = device.settings();
    EmulatedZr80 again;
    again.settings() = device.settings();
    for (int reading = 0; reading < 5; ++reading) {
        const auto a = readInputs(twin);
        const auto b = readInputs(again);
        for (std::size_t n = 0; n < 4; ++n)
            EXPECT_EQ(a[n].raw, b[n].raw) << n;
    }

    device.setInputDrift(0);
    for (int reading = 0; reading < 3; ++reading)
        EXPECT_EQ(readInputs(device)[0].raw, 3000u) << "no drift: steady readings";
}

TEST(EmulatedZr80, CalibratedReadingFollowsTheFactorInTheCalibrationPage) {
    struct Case {
        const char* what;
        // The factor is scaled by 8192, so 16384 means 2.0. The words sit 12 units apart from
        // 0x12400, at even addresses, and so keep 16 bits; at an odd address 16384 would be cut to
        // 0.
        std::uint16_t factor;  // page word of the input
        std::uint16_t raw;
        unsigned expected;
    };
    // The expected value is raw * factor / 8192, rounded to nearest with halves going to even,
    // then capped at 65535. So 4097 * 8191 / 8192 is just under 4096.5 and gives 4096, while 3 *
    // 4096 / 8192 = 1.5 and 5 * 4096 / 8192 = 2.5 both give 2. Words 0 and 0xFFFF count as 1.0,
    // which makes 0xFFFE the largest real factor.
    const Case cases[] = {
        {"1.0", 8192, 3000, 3000},
        {"erased word counts as 1.0", 0xFFFF, 3000, 3000},
        {"cleared word counts as 1.0", 0, 3000, 3000},
        {"2.0", 16384, 1234, 2468},
        {"factor calibrated for 2950", 8331, 2950, 3000},  // 3000.03
        {"just below a half rounds down", 8191, 4097, 4096},
        {"half, odd neighbour below: up to even", 4096, 3, 2},
        {"half, even neighbour below: down to even", 4096, 5, 2},
        {"0.5 of 1 is 0", 4096, 1, 0},
        {"capped at 65535", 16384, 40000, 65535},
        {"largest factor, largest raw", 0xFFFE, 65535, 65535},
        {"raw 0", 12345, 0, 0},
    };
    for (const auto& c : cases) {
        for (std::size_t n = 0; n < 4; ++n) {
            SCOPED_TRACE(::testing::Message() << c.what << ", input " << n + 1);
            EmulatedZr80 device;
            device.setInputDrift(0);
            for (std::size_t i = 0; i < 4; ++i)
                device.settings().inputs[i].raw = c.raw;
            // Only input n's word is set; the neighbours keep 1.0.
            device.setFlashWord(0x12400 + 12 * static_cast<std::uint32_t>(n), c.factor);
            const auto r = readInputs(device);
            for (std::size_t i = 0; i < 4; ++i) {
                EXPECT_EQ(r[i].raw, c.raw) << "input " << i + 1;
                EXPECT_EQ(r[i].calibrated, i == n ? c.expected : c.raw) << "input " << i + 1;
            }
        }
    }
}

TEST(EmulatedZr80, CalibratedReadingUsesTheDriftedRawValue) {
    EmulatedZr80 device;
    // The drift stays on, so the raw reading moves between 2998 and 3004 and the calibrated one
    // must be exactly twice the raw value of the same answer. A factor applied to the stored 3001
    // would give a constant 6002 and fail once the drift is not 0.
    device.settings().inputs[0].raw = 3001;
    device.setFlashWord(0x12400, 16384);
    for (int reading = 0; reading < 50; ++reading) {
        const auto r = readInputs(device);
        EXPECT_EQ(r[0].calibrated, 2 * r[0].raw) << reading;
    }
}

TEST(EmulatedZr80, SetOutputStoresTheChannelAndAnswersAllFourValues) {
    struct Case {
        const char* what;
        // Entry 0 is the marker, entry 1 the output kind, entry 3 the channel, and entries 4 and 5
        // the value with its high byte first: 0x01, 0x02 stores 0x0102.
        std::vector<std::uint8_t> payload;  // from byte 16
        std::array<std::uint16_t, 4> expected;
    };
    const Case cases[] = {
        {"channel 0", {10, 1, 0, 0, 0x01, 0x02}, {0x0102, 0, 0, 0}},
        {"channel 3", {10, 2, 0, 3, 0xFF, 0xEE}, {0x0102, 0, 0, 0xFFEE}},
        {"channel 3 again", {10, 0, 0, 3, 0x00, 0x07}, {0x0102, 0, 0, 0x0007}},
        {"channel 4 does not exist", {10, 0, 0, 4, 0x12, 0x34}, {0x0102, 0, 0, 0x0007}},
        {"marker not 10", {9, 0, 0, 1, 0x12, 0x34}, {0x0102, 0, 0, 0x0007}},
    };
    // One device runs through the cases in order, and each expected array includes what earlier
    // cases stored, so reordering them would break the test. The last two requests change no
    // output but still get an answer with the current values.
    EmulatedZr80 device;
    for (const auto& c : cases) {
        const auto out =
            device.handleRequest(makeRequest({.command = 21, .counter = 4, .payload = c.payload}));
        ASSERT_TRUE(out.answer) << c.what;
        EXPECT_EQ(device.outputs(), c.expected) << c.what;
        for (std::size_t ch = 0; ch < 4; ++ch)
            EXPECT_EQ(msg16(*out.answer, 22 + 2 * ch), c.expected[ch]) << c.what << " " << ch;
    }
    // Channel 3 was first set with kind 2 and then with kind 0, so the later request must have
    // replaced the kind along with the value.
    EXPECT_EQ(device.outputKinds()[3], 0);
    EXPECT_EQ(device.outputKinds()[0], 1);

    // A restart into the mode already running still clears the outputs to 0.
    device.restart(RunMode::application);
    EXPECT_EQ(device.outputs(), (std::array<std::uint16_t, 4>{}));
}

TEST(Version, FormatsAndParsesHighPointTwoDigitLow) {
    const std::pair<Version, const char*> good[] = {
        {{0, 30}, "0.30"},   {{1, 5}, "1.05"},        {{0, 24}, "0.24"},
        {{2, 100}, "2.100"}, {{255, 255}, "255.255"},
    };
    for (const auto& [v, text] : good) {
        EXPECT_EQ(formatVersion(v), text);
        EXPECT_EQ(parseVersion(text), v) << text;
    }
    // Each part must lie within 0 to 255 without sign, blank or trailing text. The low part needs
    // at least two digits, so "1.5" is refused where "1.05" is read, and "2.100" shows that three
    // digits are fine.
    for (const char* bad : {"", "1", "1.5", ".05", "1.", "a.05", "-1.05", "256.00", "1.256",
                            "1.05x", "1.0.5", " 1.05"})
        EXPECT_FALSE(parseVersion(bad)) << bad;
}

}  // namespace
}  // namespace zr80::sim
