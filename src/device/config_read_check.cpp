#include "device/config_read_check.h"

#include <cstdio>

#include "device/protocol.h"
#include "device/transfer_machine.h"
#include "model/damaged_texts.h"
#include "model/printable.h"

namespace zr80::device {

using namespace protocol;

namespace {

std::string hex5(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%05X", static_cast<unsigned>(v));
    return buf;
}

// erasedValue takes a flash address, so the word index is first shifted by kConfigurationArea; the
// cast compares bit patterns, not signed numbers.
bool erased(std::size_t i, std::int32_t word) {
    const auto address = static_cast<std::uint32_t>(kConfigurationArea + i);
    return static_cast<std::uint32_t>(word) == erasedValue(address);
}

}  // namespace

std::vector<std::string> configurationDamage(std::span<const std::int32_t> words,
                                             std::span<const std::int32_t> image) {
    std::vector<std::string> why;
    std::size_t erasedCount = 0;
    std::size_t longest = 0, longestStart = 0;
    std::size_t run = 0;  // at the end: the erased run that reaches the end
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!erased(i, words[i])) {
            run = 0;
            continue;
        }
        ++erasedCount;
        if (++run > longest) {
            longest = run;
            longestStart = i + 1 - run;
        }
    }
    if (!words.empty() && erasedCount == words.size()) {
        why.push_back(
            "der Konfigurationsbereich ist ganz gelöscht (das Gerät enthält keine "
            "Konfiguration)");
        return why;
    }
    if (longest >= static_cast<std::size_t>(kErasedRunLimit))
        why.push_back(std::to_string(longest) + " aufeinanderfolgende Adressen ab " +
                      hex5(static_cast<std::uint32_t>(kConfigurationArea + longestStart)) +
                      " sind gelöscht (ein Schreiben wurde wohl nicht beendet)");
    // A write goes from the first row part to the last: one that stopped
    // before its last request leaves the end of the area erased, there where
    // the device's name lies, which a sound configuration never leaves so.
    if (run >= kRowPart && run < static_cast<std::size_t>(kErasedRunLimit))
        why.push_back("die letzten " + std::to_string(run) + " Adressen ab " +
                      hex5(static_cast<std::uint32_t>(kConfigurationArea + words.size() - run)) +
                      " sind gelöscht (ein Schreiben wurde wohl nicht beendet)");
    for (const DamagedText& d : damagedNumberTexts(image))
        why.push_back(describeDamagedText(d));
    return why;
}

std::vector<std::string> valuesOutOfRange(const Configuration& cfg, int device, std::size_t limit) {
    std::vector<std::string> lines;
    // Both calls below append to the same list, so `limit` holds for the two ranges together and
    // system values come first.
    const auto check = [&](int from, int to) {
        for (int i = from; i < to && lines.size() < limit; ++i) {
            if (!cfg.inTree(i)) continue;
            const TNodeValue& r = cfg.nodeValues[static_cast<std::size_t>(i)];
            // A node whose min is not below its max has no usable range and is passed over; the
            // limits themselves are allowed values.
            if ((r.kind != tWert && r.kind != tZahl) || r.min >= r.max) continue;
            if (r.value >= r.min && r.value <= r.max) continue;
            lines.push_back("\"" + printableText(r.caption) + "\" = " + std::to_string(r.value) +
                            " liegt außerhalb von " + std::to_string(r.min) + " bis " +
                            std::to_string(r.max));
        }
    };
    check(0, kDevicePartStart);
    check(deviceBase(device), deviceBase(device) + kBlockSize);
    return lines;
}

}  // namespace zr80::device
