/*
 * Walks a HID report descriptor once, adds up the bits of each report and turns the totals into
 * report lengths. Global items change a state that lasts until changed again, and main items read
 * it; the first Usage is held only up to the next main item, where an opening top-level collection
 * may take it. A malformed item ends the parse without a layout, and reportLayoutOrFallback() then
 * supplies fixed lengths.
 */
#include "hid/report_descriptor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <map>
#include <vector>

namespace zr80 {

namespace {

// Item types and tags of short items.
constexpr unsigned kTypeMain = 0;
constexpr unsigned kTypeGlobal = 1;
constexpr unsigned kTypeLocal = 2;

constexpr unsigned kMainInput = 8;
constexpr unsigned kMainOutput = 9;
constexpr unsigned kMainCollection = 10;
constexpr unsigned kMainFeature = 11;
constexpr unsigned kMainEndCollection = 12;

constexpr unsigned kGlobalUsagePage = 0;
constexpr unsigned kGlobalReportSize = 7;
constexpr unsigned kGlobalReportId = 8;
constexpr unsigned kGlobalReportCount = 9;
constexpr unsigned kGlobalPush = 10;
constexpr unsigned kGlobalPop = 11;

constexpr unsigned kLocalUsage = 0;

// As a short item this byte would decode to the reserved type 3 and be refused, so it has to be
// tested before the prefix is split.
constexpr std::uint8_t kLongItemPrefix = 0xFE;

// A report may not be longer than the 16-bit length fields can tell, the
// report ID byte included.
constexpr std::uint64_t kMaxReportBits =
    8u * (std::uint64_t{std::numeric_limits<std::uint16_t>::max()} - 1u);

// What Push saves and Pop restores as a whole. A report ID of 0 means that no Report ID item is in
// force.
struct GlobalState {
    std::uint32_t usagePage = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint32_t reportId = 0;
};

// The values index the per-kind array of bit totals in parseReportDescriptor().
enum ReportKind : std::size_t { kInput = 0, kOutput = 1, kFeature = 2 };

// Rounds up to whole bytes and adds the ID byte, numbered or not: 12 bits give 3, 512 bits give
// 65. A kind without any data bits stays at 0, with no ID byte counted. The cast cannot cut the
// value because the parser limits each total to kMaxReportBits.
std::uint16_t lengthOf(const std::map<std::uint32_t, std::uint64_t>& bitsPerReport) {
    std::uint64_t longest = 0;
    for (const auto& [id, bits] : bitsPerReport)
        longest = std::max(longest, (bits + 7) / 8);
    return longest == 0 ? std::uint16_t{0} : static_cast<std::uint16_t>(longest + 1);
}

}  // namespace

std::optional<ReportLayout> parseReportDescriptor(std::span<const std::uint8_t> descriptor) {
    if (descriptor.empty()) return std::nullopt;

    GlobalState global;
    std::vector<GlobalState> pushed;
    std::array<std::map<std::uint32_t, std::uint64_t>, 3> bits;  // per kind, per report ID
    bool numbered = false;

    // The first Usage since the last main item, and whether it named its page.
    bool haveUsage = false;
    std::uint32_t usage = 0;
    bool usageHasPage = false;

    int depth = 0;
    bool topLevelSeen = false;
    ReportLayout layout;

    std::size_t pos = 0;
    while (pos < descriptor.size()) {
        const std::uint8_t prefix = descriptor[pos];
        if (prefix == kLongItemPrefix) {
            // Long items carry no report layout; skip them whole.
            if (pos + 3 > descriptor.size()) return std::nullopt;
            // Three bytes of header (prefix, size, tag) precede the data, so a size of 2 moves the
            // position by 5.
            const std::size_t dataSize = descriptor[pos + 1];
            if (pos + 3 + dataSize > descriptor.size()) return std::nullopt;
            pos += 3 + dataSize;
            continue;
        }

        // Size code 3 stands for four bytes. The bytes 75 08 split into size 1, type 1 (global)
        // and tag 7, a report size of 8; the data of 06 00 FF, lowest byte first, is 0xFF00.
        const std::size_t dataSize = (prefix & 3u) == 3u ? 4u : (prefix & 3u);
        if (pos + 1 + dataSize > descriptor.size()) return std::nullopt;
        std::uint32_t data = 0;
        for (std::size_t i = 0; i < dataSize; ++i)
            data |= std::uint32_t{descriptor[pos + 1 + i]} << (8 * i);
        const unsigned type = (prefix >> 2) & 3u;
        const unsigned tag = prefix >> 4;
        // Moved on before the switch, so its branches can simply break.
        pos += 1 + dataSize;

        switch (type) {
            case kTypeMain: {
                if (tag == kMainInput || tag == kMainOutput || tag == kMainFeature) {
                    const ReportKind kind = tag == kMainInput    ? kInput
                                            : tag == kMainOutput ? kOutput
                                                                 : kFeature;
                    // Fields of the same kind and ID add up, also across collections: three of 8
                    // bits and one of 16 make 40. A new ID starts at 0.
                    std::uint64_t& sum = bits[kind][global.reportId];
                    sum += std::uint64_t{global.reportSize} * global.reportCount;
                    // Checked after every field, which also keeps the sum from wrapping: the old
                    // total is at most 524272, and that plus the largest product of two 32-bit
                    // values still fits 64 bits.
                    if (sum > kMaxReportBits) return std::nullopt;
                } else if (tag == kMainCollection) {
                    // Only the first top-level collection names the interface; nested and later
                    // ones leave the caps alone.
                    if (depth == 0 && !topLevelSeen) {
                        topLevelSeen = true;
                        if (haveUsage) {
                            layout.caps.usage = static_cast<std::uint16_t>(usage & 0xFFFFu);
                            // A four-byte Usage carries its page in the upper half: 0xFF000001 is
                            // page 0xFF00, usage 1. A shorter one takes the page in force at the
                            // collection, not the one at the Usage item.
                            layout.caps.usagePage = static_cast<std::uint16_t>(
                                usageHasPage ? usage >> 16 : global.usagePage);
                        }
                    }
                    ++depth;
                } else if (tag == kMainEndCollection) {
                    if (depth == 0) return std::nullopt;
                    --depth;
                } else {
                    return std::nullopt;  // reserved main item
                }
                haveUsage = false;  // local items end with each main item
                break;
            }
            case kTypeGlobal:
                switch (tag) {
                    case kGlobalUsagePage:
                        global.usagePage = data;
                        break;
                    case kGlobalReportSize:
                        global.reportSize = data;
                        break;
                    case kGlobalReportCount:
                        global.reportCount = data;
                        break;
                    case kGlobalReportId:
                        if (data == 0 || data > 0xFF) return std::nullopt;
                        global.reportId = data;
                        // Kept outside GlobalState, so a Pop that brings back report ID 0 does not
                        // undo it.
                        numbered = true;
                        break;
                    case kGlobalPush:
                        pushed.push_back(global);
                        break;
                    case kGlobalPop:
                        if (pushed.empty()) return std::nullopt;
                        global = pushed.back();
                        pushed.pop_back();
                        break;
                    default:
                        break;  // logical and physical ranges, units
                }
                break;
            case kTypeLocal:
                // Later Usages before the same main item are ignored; the first one counts.
                if (tag == kLocalUsage && !haveUsage) {
                    haveUsage = true;
                    usage = data;
                    usageHasPage = dataSize == 4;
                }
                break;
            default:
                return std::nullopt;  // reserved item type
        }
    }
    // An open collection means the descriptor was cut short. States left on the Push stack are not
    // checked.
    if (depth != 0) return std::nullopt;

    layout.caps.inputReportLength = lengthOf(bits[kInput]);
    layout.caps.outputReportLength = lengthOf(bits[kOutput]);
    layout.caps.featureReportLength = lengthOf(bits[kFeature]);
    layout.numberedReports = numbered;
    return layout;
}

ReportLayout fallbackReportLayout() {
    ReportLayout layout;
    layout.caps.inputReportLength = kFallbackReportLength;
    layout.caps.outputReportLength = kFallbackReportLength;
    return layout;
}

// All or nothing: lengths gathered before a parse error are never mixed with the fallback.
ReportLayout reportLayoutOrFallback(std::span<const std::uint8_t> descriptor) {
    return parseReportDescriptor(descriptor).value_or(fallbackReportLayout());
}

}  // namespace zr80
