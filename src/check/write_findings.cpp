#include "check/write_findings.h"

#include <algorithm>
#include <set>

#include "model/configuration.h"
#include "model/layout.h"

namespace zr80 {
namespace {

// The inputs of other devices that device d reads, through the source of an
// output or a used term of a combination: each input's node and its module's
// node (whose thresholds switch the input).
std::set<int> inputsRead(const Configuration& cfg, int d) {
    std::set<int> out;
    const int devices = std::clamp(cfg.anzahlGeraete, 0, kMaxTreeDevices);
    const auto cell = [&](std::int32_t a) { return cfg.cfgImage[static_cast<std::size_t>(a)]; };
    const auto read = [&](std::int32_t src, std::int32_t element) {
        const int sd = src - kQuelleMaster;
        if (sd < 0 || sd >= devices || sd == d || element < 0 || element / 4 >= kSlotsPerDevice)
            return;
        out.insert(slotNode(sd, element / 4));
        out.insert(slotNode(sd, element / 4) + kModInput(element % 4));
    };
    for (int s = 0; s < kSlotsPerDevice; ++s) {
        const std::int32_t code = cfg.pattern[d][kPatternModule(s)] & 0xF0;
        if (code == 0) break;
        if (code != kModule4in4out) continue;
        const std::int32_t m = slotAddress(d, s);
        for (int w = 0; w < 4; ++w) {
            const std::int32_t a = m + kSlotOutput(w);
            read(cell(a + kOutQuelle), cell(a + kOutElement));
        }
        for (int c = 0; c < 4; ++c)
            for (int t = 0; t < 4; ++t) {
                const std::int32_t k = m + kSlotKombination(c) + kKombiTerm(t);
                if (((cell(k + kKombiTermFlags) >> kKombiBitUsed) & 1) == 0) continue;
                const std::int32_t word = cell(k) & 0xFFFF;
                read(word >> 8, word & 0xFF);
            }
    }
    return out;
}

}  // namespace

WriteFindings findingsForWrite(const Configuration& cfg, const std::vector<Finding>& findings,
                               int device) {
    WriteFindings out;
    // A device the tool does not know: every Fehler counts.
    const bool known = device >= 0 && device < kMaxTreeDevices;
    const std::set<int> sources = known ? inputsRead(cfg, device) : std::set<int>{};
    for (const Finding& f : findings) {
        if (f.severity == Severity::hinweis) continue;
        // The system's settings go into every device.
        const bool own = !known || f.device < 0 || f.device == device;
        const bool concerns = own || sources.count(f.node) != 0;
        // A cell is sent only with its own device: another device's stays
        // in the tool.
        if (f.severity == Severity::fehler && f.blocksWrite && own)
            out.blocking.push_back(f);
        else if (f.severity == Severity::fehler && concerns && !f.blocksWrite)
            out.toAgree.push_back(f);
        else
            out.toShow.push_back(f);
    }
    return out;
}

}  // namespace zr80
