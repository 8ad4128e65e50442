// The flash state machine alone: the requests it yields for each kind of
// range, against a plain flash array standing in for the device.
#include "device/transfer_machine.h"

#include <gtest/gtest.h>

#include <vector>

namespace zr80::device {
namespace {

using namespace protocol;
using Kind = FlashRequest::Kind;

// Runs a plan to its end, answering each request from `flash` as a device
// would (odd addresses keep 8 bits), and keeps every request.
struct MachineRun {
    std::vector<FlashRequest> requests;
    std::vector<int> progressStarts;
    std::vector<std::string> lines;
};

// begin gives the first step and answer each later one; a step without a request ends the plan.
// The flash is changed in place, so a caller can fill it beforehand and look at it afterwards.
MachineRun runPlan(FlashMachine& m, const FlashMachine::Plan& plan,
                   std::vector<std::uint16_t>& flash) {
    MachineRun run;
    FlashStep step = m.begin(plan);
    while (true) {
        // Lines and a progress start are taken before the request is looked at, so those of a
        // final step without a request are kept too.
        for (const auto& l : step.lines)
            run.lines.push_back(l);
        if (step.startProgress) run.progressStarts.push_back(*step.startProgress);
        if (!step.request) break;
        const FlashRequest& r = *step.request;
        run.requests.push_back(r);
        // An erase and a row write are answered with this zeroed message; a block read is the one
        // kind that packs data into it.
        Message answer{};
        if (r.kind == Kind::clearPage) {
            for (std::uint32_t a = r.address; a < r.address + kErasePage; ++a)
                flash[a] = erasedValue(a);
        } else if (r.kind == Kind::writeRow) {
            // The write and the read below check each address against kFlashSize, as a part or
            // block may reach past the top. The erase above has no such check and needs a page
            // that lies inside the flash.
            for (std::uint32_t i = 0; i < kRowPart; ++i) {
                const std::uint32_t a = r.address + i;
                if (a < kFlashSize) flash[a] = a % 2 ? r.values[i] & 0xFF : r.values[i];
            }
        } else {
            FlashBlock b{};
            for (std::uint32_t i = 0; i < kReadBlock; ++i)
                b[i] = r.address + i < kFlashSize ? flash[r.address + i] : 0;
            packFlash(answer, b);
        }
        // Leaving here skips the answer, so the machine stays running and ProgramRanges fails at
        // its running() check instead of looping forever.
        if (run.requests.size() > 20000) break;  // a machine that never ends
        step = m.answer(answer);
    }
    return run;
}

std::vector<std::uint32_t> addressesOf(const MachineRun& run, Kind kind) {
    std::vector<std::uint32_t> out;
    for (const auto& r : run.requests)
        if (r.kind == kind) out.push_back(r.address);
    return out;
}

// compareTo is the last address compared, inclusive. The number of reads is passed in and not
// derived from the length: thousandUnits has length 1001, 32 reads and compareTo 0x07E8. A start
// below kConfigurationArea makes it a firmware plan.
FlashMachine::Plan programPlan(std::uint32_t start, std::uint32_t length, int reads,
                               std::uint32_t compareTo) {
    FlashMachine::Plan p;
    p.program = true;
    p.area = start >= kConfigurationArea ? FlashMachine::Area::configuration
                                         : FlashMachine::Area::firmware;
    p.start = start;
    p.length = length;
    p.readRequests = reads;
    p.compareFrom = start;
    p.compareTo = compareTo;
    p.eraseLine = "E";
    p.writeLine = "W";
    p.verifyLine = "V";
    return p;
}

struct ProgramCase {
    const char* name;
    std::uint32_t start, length;
    int reads;
    std::uint32_t compareTo;
    std::vector<std::uint32_t> erased;  // page addresses
    std::uint32_t firstWrite;
    int writes;
};

class ProgramRanges : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramRanges, ErasesWritesAndVerifiesTheWholeRange) {
    const ProgramCase& c = GetParam();
    FlashMachine m;
    std::vector<std::uint16_t> flash(kFlashSize, 0);
    // Odd addresses get values of 8 bits, so what the flash keeps equals the image and the
    // verification can succeed.
    for (std::uint32_t a = c.start; a <= c.compareTo; ++a)
        m.writeImage()[a] = static_cast<std::uint16_t>(a % 2 ? a & 0xFF : a * 3);
    const FlashMachine::Plan plan = programPlan(c.start, c.length, c.reads, c.compareTo);
    const MachineRun run = runPlan(m, plan, flash);

    EXPECT_EQ(addressesOf(run, Kind::clearPage), c.erased);
    const auto writes = addressesOf(run, Kind::writeRow);
    ASSERT_EQ(static_cast<int>(writes.size()), c.writes);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        // The parts follow each other without a gap, so bottomInsideARow writes 0x0600, 0x0620 and
        // so on up to 0x0BE0.
        EXPECT_EQ(writes[i], c.firstWrite + 32 * i);
    }
    int part = 0;
    for (const auto& r : run.requests)
        if (r.kind == Kind::writeRow) {
            // Four parts of 32 units make a row. The count starts at 0 because the first write is
            // at a row start, even when the range begins inside the row.
            EXPECT_EQ(r.part, part++ % 4);
        }
    const auto reads = addressesOf(run, Kind::readFlashBlock);
    ASSERT_EQ(static_cast<int>(reads.size()), c.reads);
    EXPECT_EQ(reads.front(), c.start);
    // For the configuration this is 0x12800 + 32 * 64 = 0x13000, one block past the last compared
    // address 0x12FFF.
    EXPECT_EQ(reads.back(), c.start + 32 * (c.reads - 1));
    EXPECT_GE(writes.back() + 31, c.compareTo) << "the writes reach the top";
    EXPECT_EQ(run.lines, (std::vector<std::string>{"E", "W", "V"}));
    EXPECT_EQ(run.progressStarts,
              (std::vector<int>{static_cast<int>(c.erased.size()), c.writes, c.reads}));
    EXPECT_FALSE(m.running());
    EXPECT_TRUE(m.verify().ok());
    // What the progress figures count on, known before the first request.
    const FlashMachine::RequestCounts counts = FlashMachine::requestCounts(plan);
    // The counts come from the plan alone and must match what was really sent: 2 + 64 + 65 = 131
    // requests for the configuration.
    EXPECT_EQ(counts.erase, static_cast<int>(c.erased.size()));
    EXPECT_EQ(counts.write, c.writes);
    EXPECT_EQ(counts.read, c.reads);
    EXPECT_EQ(counts.total(), static_cast<int>(run.requests.size()));
}

// In topStartsARow the top 0x0480 opens a second row, so two rows of four parts give the 8 writes,
// while (0x80 / 32) + 1 = 5 blocks are read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramRanges,
    ::testing::Values(
        ProgramCase{"configuration", 0x12800, 2048, 65, 0x12FFF, {0x12800, 0x12C00}, 0x12800, 64},
        // Inside the row at 0x0600: the erase starts at page 0x0400, the writes at 0x0600.
        ProgramCase{"bottomInsideARow",
                    0x0640,
                    0x0BFF - 0x0640 + 1,
                    (0x0BFF - 0x0640) / 32 + 1,
                    0x0BFF,
                    {0x0400, 0x0800},
                    0x0600,
                    (0x0C00 - 0x0600) / 32},
        // 1000 units from a row start: 1024 written in 32 parts, 32 blocks read back.
        ProgramCase{
            "thousandUnits", 0x0400, 1001, 1000 / 32 + 1, 0x0400 + 1000, {0x0400}, 0x0400, 32},
        // A top that starts a row is written too.
        ProgramCase{"topStartsARow",
                    0x0400,
                    0x0481 - 0x0400,
                    (0x0480 - 0x0400) / 32 + 1,
                    0x0480,
                    {0x0400},
                    0x0400,
                    8}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FlashMachine, ReadsARangeBlockByBlockIntoItsMirror) {
    FlashMachine m;
    std::vector<std::uint16_t> flash(kFlashSize, 0);
    for (std::uint32_t a = 0x12400; a < 0x12800; ++a)
        flash[a] = static_cast<std::uint16_t>(a % 2 ? a & 0xFF : a);
    FlashMachine::Plan p;
    p.start = 0x12400;
    p.length = 1024;
    p.readRequests = 32;
    p.readProgress = false;
    // After a write and its verification the read is a read again: that is
    // the step a stop names.
    runPlan(m, programPlan(0x12800, 2048, 65, 0x12FFF), flash);
    ASSERT_EQ(m.step(), FlashMachine::Step::verify);
    // This begin only serves to look at the step. runPlan begins the same plan again from its
    // first block, so the count below is still 32.
    m.begin(p);
    EXPECT_EQ(m.step(), FlashMachine::Step::read);
    const MachineRun run = runPlan(m, p, flash);
    EXPECT_EQ(run.requests.size(), 32u);
    EXPECT_EQ(FlashMachine::requestCounts(p).total(), 32);
    EXPECT_TRUE(run.progressStarts.empty());
    // The mirror is indexed by flash address, not by the offset within the range read.
    for (std::uint32_t a = 0x12400; a < 0x12800; ++a)
        ASSERT_EQ(m.readMirror()[a], flash[a]) << a;
}

// The image holds 300 = 0x12C at an odd address, of which 0x2C = 44 is read back, and 0x1FF at
// another, which comes back as 0xFF. The even address keeps 0x1234, so two addresses differ and
// the lower one is named.
TEST(FlashMachine, VerifyNamesTheFirstDifferenceAndCountsThem) {
    FlashMachine m;
    std::vector<std::uint16_t> flash(kFlashSize, 0);
    m.writeImage()[0x12801] = 300;  // odd: only 8 bits survive
    m.writeImage()[0x12900] = 0x1234;
    m.writeImage()[0x12903] = 0x1FF;
    runPlan(m, programPlan(0x12800, 2048, 65, 0x12FFF), flash);
    const VerifyResult v = m.verify();
    EXPECT_FALSE(v.ok());
    EXPECT_EQ(v.differing, 2u);
    EXPECT_EQ(v.firstAddress, 0x12801u);
    EXPECT_EQ(v.expected, 300);
    EXPECT_EQ(v.read, 300 & 0xFF);
}

}  // namespace
}  // namespace zr80::device
