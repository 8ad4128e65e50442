/*
 * Builds the one-line German texts that describe configuration nodes. contentText turns away
 * indices outside the node table, sends low ones to systemText and reduces the rest to a position
 * within a device block, by which deviceText picks a formatter. The formatters only read the
 * Configuration: some values come from node records, while flags and packed words come from image
 * cells, located through the address a node record holds. Both lookups check their range, so a
 * stray offset reads as an empty record or as 0 and not past the arrays.
 */
#include "model/element_texts.h"

#include "base/rounding.h"
#include "model/configuration.h"
#include "model/layout.h"
#include "model/option_lists.h"
#include "model/str_to_int.h"

namespace zr80 {
namespace {

bool bit(std::int64_t v, int k) {
    return ((v >> k) & 1) != 0;
}

std::string num(std::int64_t v) {
    return std::to_string(v);
}

// Returns a reference, so an index outside the table needs an object that outlives the call: the
// static empty record serves all such lookups.
const TNodeValue& rec(const Configuration& cfg, std::int64_t i) {
    static const TNodeValue kNone{};
    return i >= 0 && i < kNodeCount ? cfg.nodeValues[static_cast<std::size_t>(i)] : kNone;
}

// Addresses are taken as 64-bit values because callers subtract offsets from them; a negative
// result reads as 0 here.
std::int32_t cell(const Configuration& cfg, std::int64_t a) {
    return a >= 0 && a < kImageSize ? cfg.cfgImage[static_cast<std::size_t>(a)] : 0;
}

std::int64_t slotSum(const Configuration& cfg) {
    std::int64_t s = 0;
    for (auto t : cfg.timeslot)
        s += t;
    return s;
}

// Drops the last n bytes (all of a shorter text).
void dropLast(std::string& s, std::size_t n) {
    // The sizes are unsigned, so the comparison must come first: subtracting from a shorter text
    // would wrap to a huge length.
    s.resize(s.size() > n ? s.size() - n : 0);
}

// Words a system node. Codes without a case, and a Codekorrekturfaktor outside 0..3, leave the
// switch and get the fallback text with their index.
std::string systemText(const Configuration& cfg, int i) {
    const TNodeValue& r = rec(cfg, i);
    const std::int64_t v = r.value;
    const std::string& t = r.text;
    // The sum of the timeslots is needed only by nodes 40 to 44; for other nodes the loop is
    // skipped and S stays 0. A new case that uses S must lie in this range or widen it.
    const std::int64_t S = i >= kNodeKommunikation && i <= kNodeSendungstakt ? slotSum(cfg) : 0;
    switch (i) {
        case kNodeSystem:
            return trim(t);
        case kNodeProjektinformationen:
            return "Auftrag: " + trim(rec(cfg, kNodeAuftragNr).text) +
                   "  Kunde: " + trim(rec(cfg, kNodeKundenNr).text);
        case kNodeAuftragNr:
        case kNodeKundenNr:
        case kNodeDatum:
        case kNodePcVersion:
        case kNodeFirmwareVersion:
            return t;
        case kNodeSystemdaten:
            return "Sys-ID: " + num(rec(cfg, kNodeSystemId).value);
        case kNodeSystemId:
            return "ID: " + num(v);
        case kNodeGlobaleDaten:
            return v == 0 ? "-ohne-" : "mit globalen Daten";
        case kNodeEntprellAnzahl:
            return "für dig. Eingänge ist " + num(v) +
                   " x der selbe Zustand erforderlich (Messung alle 1ms)";
        case kNodeHF:
            return fmtDotted(rec(cfg, kNodeFrequenzband).value == 0
                                 ? rec(cfg, kNodeFrequenz434).text
                                 : rec(cfg, kNodeFrequenz868).text) +
                   "Hz / " + rec(cfg, kNodePower).text + "dBm / " + rec(cfg, kNodeSF).text + " / " +
                   rec(cfg, kNodeBandbreite).text + "kHz / CKF:" +
                   optionText(OptionLists::codeKorrekturFaktor(),
                              rec(cfg, kNodeCodeKorrekturFaktor).value) +
                   " / " + rec(cfg, kNodeModulation).text;
        case kNodeFrequenzband:
            return v == 0 ? "434 MHz-Band" : "868 MHz-Band";
        case kNodeFrequenz868:
        case kNodeFrequenz434:
            return fmtDotted(t) + " Hz";
        case kNodePower:
            return t + " dBm";
        case kNodeSF:
        case kNodeModulation:
            return t;
        case kNodeBandbreite:
            return t + " kHz";
        case kNodeCodeKorrekturFaktor:
            if (v >= 0 && v <= 3) return optionText(OptionLists::codeKorrekturFaktor(), v);
            break;
        case kNodeKommunikation:
            return "Zyklusdauer: " + num(S) + "ms / Timeout: " + num(rec(cfg, kNodeTimeout).value) +
                   "ms / Sendetakt(min.): " + num(rec(cfg, kNodeSendungstakt).value * S) + "ms";
        case kNodeMeldeintervall:
        case kNodeTimeout:
            return num(v) + "ms";
        case kNodeFunkzyklusDauer:
            return "Gesamtzyklusdauer: " + num(S);
        case kNodeSendungstakt:
            // With timeslots adding up to 500 and a value of 3 this reads "3x 500 = 1500ms".
            return num(v) + "x " + num(S) + " = " + num(v * S) + "ms";
        case kNodeAnzahlGeraete:
            return num(v) + " Stück";
        case kNodeSendungswiederholungen:
            return num(v) + "x Wiederholung";
        default:
            break;
    }
    return "gemeinsam mit index " + num(i);
}

// Expects a module node: the type and flag nodes of the four inputs and outputs are found at fixed
// offsets from it, which are the same in every slot holding a 4in4out module.
std::string moduleText(const Configuration& cfg, int i) {
    std::string s = "IN: ";
    for (int k = 0; k < 4; ++k) {
        s += bit(rec(cfg, i + kModInput(k) + kInTyp).value, kInTypBitAnalog) ? "ana" : "dig";
        s += k < 3 ? "/" : " ";
    }
    s += " OUT: ";
    for (int k = 0; k < 4; ++k) {
        s += bit(rec(cfg, i + kModOutput(k) + kOutFlags).value, kOutFlagBitAnalog) ? "ana" : "dig";
        s += k < 3 ? "/" : " ";
    }
    return s;
}

// An analog input returns at once, so its hold time and global flags are not shown. For a digital
// one, i itself carries the hold time, and 0 leaves that part out.
std::string inputText(const Configuration& cfg, int i) {
    if (bit(rec(cfg, i + kInTyp).value, kInTypBitAnalog)) return "Analogeingang";
    std::string s = "Digitaleingang";
    const std::int64_t v = rec(cfg, i).value;
    if (v != 0) s += " (! hold: " + num(v) + "ms !)";
    const std::int64_t g = rec(cfg, i + kInGlobaleFlags).value;
    if (g != 0) {
        // The high nibble sets flags and the low one clears them, and each heading appears only if
        // its nibble has a bit. For example 0x21 has bits 5 and 0, giving "set global: g2" and
        // then "clear global: g1".
        if (g & 0xF0) {
            s += "   - set global:";
            for (int k = 0; k < 4; ++k)
                if (bit(g, kInFlagSetBit(k))) s += " g" + num(k + 1);
        }
        if (g & 0x0F) {
            s += "   - clear global:";
            for (int k = 0; k < 4; ++k)
                if (bit(g, kInFlagClearBit(k))) s += " g" + num(k + 1);
        }
    }
    return s;
}

// Reads the bits from the image cell the node points to. If the cell is nonzero but none of the
// three known bits is set, the result is still "-".
std::string specialFunctionsText(const Configuration& cfg, int i) {
    const std::int32_t f = cell(cfg, rec(cfg, i).addr);
    std::string s = "-";
    if (f == 0) return s;
    // The first piece must replace the "-" placeholder and later ones append. The length tells
    // them apart: the placeholder has one character, and every piece added is far longer than
    // four.
    auto add = [&s](const std::string& piece) {
        if (s.size() < 4)
            s = piece;
        else
            s += piece;
    };
    // This node lies two below its device node, so subtracting the negative offset moves up to the
    // device node, from which the timer nodes are counted.
    const int device = i - kDevNodeSonderfunktionen;
    if (bit(f, kSfBitIn1Aktiviert)) s = " #01: Eingang in1 aktiviert alle Eingänge";
    if (bit(f, kSfBitMessintervall))
        add(" #02: Messintervall: " + decimalTenths(rec(cfg, device + kDevNodeSF2Timer1).value) +
            "s Messdauer:  " + decimalTenths(rec(cfg, device + kDevNodeSF2Timer2).value) + "s");
    if (bit(f, kSfBitNurEmpfaenger)) add(" #03: nur Empfänger! ");
    return s;
}

// Bit 0 of the mask stands for the Master and bit k for Slave k. The cells at a and a + 2 hold the
// low and high halves: 5 and 1 give 65541, bits 0, 2 and 16, hence " für Master, Slave2, Slave16".
std::string repeaterText(const Configuration& cfg, int i) {
    const std::int64_t a = rec(cfg, i).addr;
    // Unsigned arithmetic keeps bit 31 usable; in a signed 32-bit value a high half of 32768 or
    // more would overflow.
    const std::uint32_t mask = static_cast<std::uint32_t>(cell(cfg, a + kRepeaterHigh)) * 65536u +
                               static_cast<std::uint32_t>(cell(cfg, a));
    if (mask == 0) return "-";
    std::string s = " für ";
    if (mask & 1u) s += "Master, ";
    for (int k = 1; k < 32; ++k)
        if (mask & (1u << k)) s += "Slave" + num(k) + ", ";
    // A nonzero mask has added at least one name, so the text ends in the ", " that is cut here.
    dropLast(s, 2);
    return s;
}

// Takes the RS module node. The baud rate comes from its node, the rest from cells counted from
// the slot's first address M, which is the Baudrate node's address minus that cell's offset.
std::string serialText(const Configuration& cfg, int i) {
    const std::int64_t M = static_cast<std::int64_t>(rec(cfg, i + kRsBaudrate).addr) - kRsBaudrate;
    const std::int32_t ctrl = cell(cfg, M + kRsCtrl);
    std::string s;
    if (bit(cell(cfg, M + kRsZusatz), kZusatzBitModbus))
        s = "MODBUS(RTU) addr[" + num(cell(cfg, M + kRsGeraeteId)) + "] / ";
    s += bit(ctrl, kRsCtrlBitRS485) ? "RS485 / " : "RS232 / ";
    s += optionText(OptionLists::baudRates(), rec(cfg, i + kRsBaudrate).value) + " baud / 8-";
    // Even parity is tested first and wins if both bits are set. A control value of 76 (64 + 8 +
    // 4) reads as RS485 with "8-E-2".
    s += bit(ctrl, kRsCtrlBitParityEven) ? "E" : bit(ctrl, kRsCtrlBitParityOdd) ? "odd" : "N";
    s += bit(ctrl, kRsCtrlBitStop2) ? "-2" : "-1";
    if (bit(ctrl, kRsCtrlBitInvertRxD)) s += "  invert RxD";
    if (bit(ctrl, kRsCtrlBitInvertTxD)) s += "  invert TxD";
    return s;
}

// Takes the Zusatz node, whose address leads back to the slot start M. The other MODBUS cells are
// read only when the MODBUS bit is set.
std::string modbusText(const Configuration& cfg, int i) {
    const std::int64_t M = static_cast<std::int64_t>(rec(cfg, i).addr) - kRsZusatz;
    if (!bit(cell(cfg, M + kRsZusatz), kZusatzBitModbus)) return " - keine Zusatzfunktion -";
    const std::int64_t start = cell(cfg, M + kRsStartadresse);
    // The last register is inclusive, hence the - 1: a start of 100 gives "reg[100..349]".
    std::string s = "MODBUS(RTU) mit Adresse " + num(cell(cfg, M + kRsGeraeteId)) + " / reg[" +
                    num(start) + ".." + num(start + kModbusRegisters - 1) + "]";
    const std::int32_t timeout = cell(cfg, M + kRsTimeout);
    if (timeout != 0) s += " / Timeout " + num(timeout) + "s";
    return s;
}

// A node's index within its device's block, given its slot and its offset
// from the slot's module node.
constexpr int inBlock(int slot, int offset) {
    // Device 0 stands in for all devices, which works because positions are relative to the
    // device's own base. Being constexpr, the result can serve as a case label.
    return slotNode(0, slot) - deviceBase(0) + offset;
}

// Folds an index within a block onto 1..128, the first slot's run of nodes,
// so that the nodes of every 4in4out module meet the same cases. The
// Sonderfunktionen and Repeaterfunktion nodes, just below the next block,
// land at its end.
constexpr int folded(int r) {
    // The comparison is strict so that 128 stays 128. A plain remainder would turn it into 0,
    // which is the device node's position.
    while (r > kSlotSize)
        r -= kSlotSize;
    return r;
}

constexpr int kRsModuleInBlock = inBlock(kRsSlot, 0);
constexpr int kRsZusatzInBlock = inBlock(kRsSlot, kRsZusatz);

// r selects the case, while i stays the real node index that the formatters need to reach their
// neighbours. Two labels with the same value would not compile, so a clash between folded
// positions shows up at build time.
std::string deviceText(const Configuration& cfg, int i, int r) {
    switch (r) {
        case 0:  // the device node
            // The receive-only bit takes precedence over the device's name. Its node sits just
            // before the device node, hence the negative offset.
            if (bit(cell(cfg, rec(cfg, i + kDevNodeSonderfunktionen).addr), kSfBitNurEmpfaenger))
                return "!!! Gerät ist nur ein Empfänger !!!";
            return trim(rec(cfg, i).text);
        case inBlock(0, 0):
            return moduleText(cfg, i);
        case inBlock(0, kModInput(0)):
        case inBlock(0, kModInput(1)):
        case inBlock(0, kModInput(2)):
        case inBlock(0, kModInput(3)):
            return inputText(cfg, i);
        case inBlock(0, kModOutput(0)):
        case inBlock(0, kModOutput(1)):
        case inBlock(0, kModOutput(2)):
        case inBlock(0, kModOutput(3)):
            // outputElementText expects the Quelle node, which lies one after the output node.
            return outputElementText(cfg, i + kOutQuelle);
        case inBlock(0, kModKombinationen):
            return "logische Verknüpfungen";
        case inBlock(0, kModKombination(0)):
        case inBlock(0, kModKombination(1)):
        case inBlock(0, kModKombination(2)):
        case inBlock(0, kModKombination(3)):
            return combinationText(cfg, i);
        case folded(kBlockSize + kDevNodeSonderfunktionen):
            return specialFunctionsText(cfg, i);
        case folded(kBlockSize + kDevNodeRepeaterfunktion):
            return repeaterText(cfg, i);
        case kRsModuleInBlock:
            // Slot 1 can hold either kind of module, and the kind of its module node tells which.
            return rec(cfg, i).kind == tRxD ? serialText(cfg, i) : moduleText(cfg, i);
        case kRsZusatzInBlock:
            return modbusText(cfg, i);
        default:
            return "individuell ai " + num(i) + " und neu: " + num(r);
    }
}

}  // namespace

// The range check comes first because the later steps assume a valid, non-negative index. The
// remainder makes all devices alike, and folding then makes the slots alike.
std::string contentText(const Configuration& cfg, int index) {
    if (index < 0 || index >= kNodeCount) return "kein ergebnis";
    if (index < kSystemNodeLimit) return systemText(cfg, index);
    int r = index % kBlockSize;
    // These two positions must stay unfolded: folded, the RS module node would land on the first
    // slot's module node and never reach serialText.
    if (r != kRsModuleInBlock && r != kRsZusatzInBlock) r = folded(r);
    return deviceText(cfg, index, r);
}

std::string testColumnText(const Configuration& cfg, int index) {
    const TNodeValue& r = rec(cfg, index);
    return "i:" + num(r.aindex) + " a:" + num(r.addr);
}

// Joins type, source, element and function, mostly from cells. A source without an element list,
// such as Festwert, leaves the element empty.
std::string outputElementText(const Configuration& cfg, int q) {
    // The output's node and its first cell, found from its Quelle.
    const std::int64_t o = std::int64_t{q} - kOutQuelle;
    const std::int64_t A = std::int64_t{rec(cfg, q).addr} - kOutQuelle;
    const std::int32_t s = cell(cfg, A + kOutQuelle);
    const std::int32_t e = cell(cfg, A + kOutElement);
    const std::int32_t f = cell(cfg, A + kOutFunktion);
    const std::int32_t g = cell(cfg, A + kOutFlags);
    std::string p1 = optionText(OptionLists::sources(), s) + ": ";
    std::string p2;
    std::string p3 = optionText(OptionLists::outputFunctions(), f);
    // The pulse length is read from the Ausgangswert node, not from a cell, so it follows the node
    // table.
    if (f == kFunktionImpuls) p3 += " " + num(rec(cfg, o + kOutAusgangswert).value) + "ms";
    if (s == kQuelleStatus) {
        p2 = optionText(OptionLists::statusElements(), e);
    } else if (s == kQuelleGlobaleFlags) {
        p2 = optionText(OptionLists::globalFlags(), e);
    } else if (s == kQuelleKombination) {
        // Combinations are shown by their own name, without the source prefix.
        p1.clear();
        p2 = optionText(OptionLists::combinations(), e);
    } else if (s == kQuelleNotUsed) {
        // An unused output has no function to show, so nothing follows the arrow.
        p3.clear();
    } else if (s >= kQuelleMaster && s <= kQuelleLastDevice) {
        p2 = optionText(OptionLists::deviceInputs(), e);
    }
    return std::string(bit(g, kOutFlagBitAnalog) ? "= (ana)" : "= (dig)") +
           (bit(g, kOutFlagBitInvert) ? "(inv)" : "") + p1 + p2 + "  --> " + p3;
}

// Unlike in outputElementText, Festwert and NotUsed have no wording here and give "-not valid-",
// as do codes beyond the last device.
std::string termText(std::int32_t s, std::int32_t e) {
    if (s == kQuelleStatus) return "Status." + optionText(OptionLists::statusElements(), e);
    if (s == kQuelleGlobaleFlags)
        return "Globale Flags." + optionText(OptionLists::globalFlags(), e);
    if (s == kQuelleKombination) return optionText(OptionLists::combinations(), e);
    if (s >= kQuelleMaster && s <= kQuelleLastDevice)
        return optionText(OptionLists::sources(), s) + "." +
               optionText(OptionLists::deviceInputs(), e);
    return "-not valid-";
}

// Walks the four word and flag pairs from the combination's first cell and joins the used terms,
// each followed by its operator.
std::string combinationText(const Configuration& cfg, int index) {
    const std::int64_t K = rec(cfg, index).addr;
    static const char* const kOperators[] = {"AND ", "OR ", "XOR ", ""};
    std::string s;
    for (int t = 0; t < 4; ++t) {
        // Masking to 16 bits keeps both halves within 0..255 even if the cell is negative. A word
        // of 1538 splits into source 6 and element 2.
        const std::int32_t w = cell(cfg, K + kKombiTerm(t)) & 0xFFFF;
        const std::int32_t f = cell(cfg, K + kKombiTerm(t) + kKombiTermFlags);
        if (!bit(f, kKombiBitUsed)) continue;
        if (bit(f, kKombiBitNot)) s += "[NOT]";
        s += termText(w / 256, w % 256) + " ";
        // The mask yields 0..3, so the table needs its fourth, empty entry.
        s += kOperators[f & kKombiOperatorMask];
    }
    if (s.empty()) return "-keine-";
    dropLast(s, 4);
    return s;
}

std::string thresholdText(const Configuration& cfg, int i) {
    const int H = moduleNodeOf(i);
    const std::int64_t r1 = rec(cfg, H + kModWidR1).value;
    std::int64_t r2 = rec(cfg, H + kModWidR2).value;
    // Two zero resistors count as no divider: with R2 = 1 the ratio becomes 1. If only R2 is zero,
    // the denominator is 0 and the result is "-".
    if (r1 + r2 == 0) r2 = 1;
    // mV = raw / (R2 / (R1 + R2)) x 3300 / 4095, as one exact quotient so that
    // a half rounds to the even neighbour.
    const double num =
        static_cast<double>(rec(cfg, i).value) * static_cast<double>(r1 + r2) * 3300.0;
    // With the default divider of 10000 and 1000, a raw value of 339 gives 339 x 11000 x 3300 /
    // (1000 x 4095) = 3005.05, shown as 3005.
    const double den = static_cast<double>(r2) * 4095.0;
    if (den == 0.0) return "-";
    // The local num hides the function of that name here, so std::to_string is called directly.
    return std::to_string(roundHalfEven(num / den));
}

// Groups from the front and assumes nine digits: "8695" becomes "869.5.", and anything after the
// ninth character is dropped. The check in part matters because substr throws when its start lies
// past the end.
std::string fmtDotted(const std::string& t) {
    auto part = [&t](std::size_t from) {
        return from < t.size() ? t.substr(from, 3) : std::string();
    };
    return part(0) + "." + part(3) + "." + part(6);
}

std::string decimalTenths(std::int64_t v) {
    std::string s = std::to_string(v);
    // std::to_string gives at least one digit, so the position is valid; 0 becomes ".0".
    s.insert(s.size() - 1, ".");
    return s;
}

}  // namespace zr80
