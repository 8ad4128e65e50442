#include "model/element_texts.h"

#include "model/configuration.h"
#include "model/option_lists.h"
#include "model/rounding.h"
#include "model/str_to_int.h"

namespace zr80 {
namespace {

bool bit(std::int64_t v, int k) {
    return ((v >> k) & 1) != 0;
}

std::string num(std::int64_t v) {
    return std::to_string(v);
}

const TNodeValue& rec(const Configuration& cfg, std::int64_t i) {
    static const TNodeValue kNone{};
    return i >= 0 && i < kNodeCount ? cfg.nodeValues[static_cast<std::size_t>(i)] : kNone;
}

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
    s.resize(s.size() > n ? s.size() - n : 0);
}

std::string systemText(const Configuration& cfg, int i) {
    const TNodeValue& r = rec(cfg, i);
    const std::int64_t v = r.value;
    const std::string& t = r.text;
    const std::int64_t S = i >= 40 && i <= 44 ? slotSum(cfg) : 0;
    switch (i) {
        case 0:
            return trim(t);
        case 1:
            return "Auftrag: " + trim(rec(cfg, 2).text) + "  Kunde: " + trim(rec(cfg, 3).text);
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
            return t;
        case 10:
            return "Sys-ID: " + num(rec(cfg, 11).value);
        case 11:
            return "ID: " + num(v);
        case 12:
            return v == 0 ? "-ohne-" : "mit globalen Daten";
        case 13:
            return "für dig. Eingänge ist " + num(v) +
                   " x der selbe Zustand erforderlich (Messung alle 1ms)";
        case 20:
            return fmtDotted(rec(cfg, 21).value == 0 ? rec(cfg, 23).text : rec(cfg, 22).text) +
                   "Hz / " + rec(cfg, 24).text + "dBm / " + rec(cfg, 25).text + " / " +
                   rec(cfg, 26).text + "kHz / CKF:" +
                   optionText(OptionLists::codeKorrekturFaktor(), rec(cfg, 28).value) + " / " +
                   rec(cfg, 27).text;
        case 21:
            return v == 0 ? "434 MHz-Band" : "868 MHz-Band";
        case 22:
        case 23:
            return fmtDotted(t) + " Hz";
        case 24:
            return t + " dBm";
        case 25:
        case 27:
            return t;
        case 26:
            return t + " kHz";
        case 28:
            if (v >= 0 && v <= 3) return optionText(OptionLists::codeKorrekturFaktor(), v);
            break;
        case 40:
            return "Zyklusdauer: " + num(S) + "ms / Timeout: " + num(rec(cfg, 43).value) +
                   "ms / Sendetakt(min.): " + num(rec(cfg, 44).value * S) + "ms";
        case 41:
        case 43:
            return num(v) + "ms";
        case 42:
            return "Gesamtzyklusdauer: " + num(S);
        case 44:
            return num(v) + "x " + num(S) + " = " + num(v * S) + "ms";
        case 45:
            return num(v) + " Stück";
        case 49:
            return num(v) + "x Wiederholung";
        default:
            break;
    }
    return "gemeinsam mit index " + num(i);
}

std::string moduleText(const Configuration& cfg, int i) {
    std::string s = "IN: ";
    for (int k = 0; k < 4; ++k) {
        s += bit(rec(cfg, i + 16 + 6 * k).value, 0) ? "ana" : "dig";
        s += k < 3 ? "/" : " ";
    }
    s += " OUT: ";
    for (int k = 0; k < 4; ++k) {
        s += bit(rec(cfg, i + 46 + 10 * k).value, 0) ? "ana" : "dig";
        s += k < 3 ? "/" : " ";
    }
    return s;
}

std::string inputText(const Configuration& cfg, int i) {
    if (bit(rec(cfg, i + 1).value, 0)) return "Analogeingang";
    std::string s = "Digitaleingang";
    const std::int64_t v = rec(cfg, i).value;
    if (v != 0) s += " (! hold: " + num(v) + "ms !)";
    const std::int64_t g = rec(cfg, i + 3).value;
    if (g != 0) {
        if (g & 0xF0) {
            s += "   - set global:";
            for (int k = 0; k < 4; ++k)
                if (bit(g, 4 + k)) s += " g" + num(k + 1);
        }
        if (g & 0x0F) {
            s += "   - clear global:";
            for (int k = 0; k < 4; ++k)
                if (bit(g, k)) s += " g" + num(k + 1);
        }
    }
    return s;
}

std::string specialFunctionsText(const Configuration& cfg, int i) {
    const std::int32_t f = cell(cfg, rec(cfg, i).addr);
    std::string s = "-";
    if (f == 0) return s;
    auto add = [&s](const std::string& piece) {
        if (s.size() < 4)
            s = piece;
        else
            s += piece;
    };
    if (bit(f, 0)) s = " #01: Eingang in1 aktiviert alle Eingänge";
    if (bit(f, 1))
        add(" #02: Messintervall: " + decimalTenths(rec(cfg, i + 120).value) +
            "s Messdauer:  " + decimalTenths(rec(cfg, i + 121).value) + "s");
    if (bit(f, 2)) add(" #03: nur Empfänger! ");
    return s;
}

std::string repeaterText(const Configuration& cfg, int i) {
    const std::int64_t a = rec(cfg, i).addr;
    const std::uint32_t mask = static_cast<std::uint32_t>(cell(cfg, a + 2)) * 65536u +
                               static_cast<std::uint32_t>(cell(cfg, a));
    if (mask == 0) return "-";
    std::string s = " für ";
    if (mask & 1u) s += "Master, ";
    for (int k = 1; k < 32; ++k)
        if (mask & (1u << k)) s += "Slave" + num(k) + ", ";
    dropLast(s, 2);
    return s;
}

std::string serialText(const Configuration& cfg, int i) {
    const std::int64_t M = static_cast<std::int64_t>(rec(cfg, i + 25).addr) - 25;
    const std::int32_t ctrl = cell(cfg, M + 29);
    std::string s;
    if (bit(cell(cfg, M + 40), 0)) s = "MODBUS(RTU) addr[" + num(cell(cfg, M + 41)) + "] / ";
    s += bit(ctrl, 6) ? "RS485 / " : "RS232 / ";
    s += optionText(OptionLists::baudRates(), rec(cfg, i + 25).value) + " baud / 8-";
    s += bit(ctrl, 3) ? "E" : bit(ctrl, 4) ? "odd" : "N";
    s += bit(ctrl, 2) ? "-2" : "-1";
    if (bit(ctrl, 1)) s += "  invert RxD";
    if (bit(ctrl, 5)) s += "  invert TxD";
    return s;
}

std::string modbusText(const Configuration& cfg, int i) {
    const std::int64_t M = static_cast<std::int64_t>(rec(cfg, i).addr) - 40;
    if (!bit(cell(cfg, M + 40), 0)) return " - keine Zusatzfunktion -";
    const std::int64_t start = cell(cfg, M + 42);
    std::string s = "MODBUS(RTU) mit Adresse " + num(cell(cfg, M + 41)) + " / reg[" + num(start) +
                    ".." + num(start + 249) + "]";
    if (cell(cfg, M + 44) != 0) s += " / Timeout " + num(cell(cfg, M + 44)) + "s";
    return s;
}

std::string deviceText(const Configuration& cfg, int i, int r) {
    switch (r) {
        case 0:
            if (bit(cell(cfg, rec(cfg, i - 2).addr), 2))
                return "!!! Gerät ist nur ein Empfänger !!!";
            return trim(rec(cfg, i).text);
        case 1:
            return moduleText(cfg, i);
        case 16:
        case 22:
        case 28:
        case 34:
            return inputText(cfg, i);
        case 40:
        case 50:
        case 60:
        case 70:
            return outputElementText(cfg, i + 1);
        case 81:
            return "logische Verknüpfungen";
        case 82:
        case 83:
        case 84:
        case 85:
            return combinationText(cfg, i);
        case 126:
            return specialFunctionsText(cfg, i);
        case 127:
            return repeaterText(cfg, i);
        case 129:
            return rec(cfg, i).kind == tRxD ? serialText(cfg, i) : moduleText(cfg, i);
        case 169:
            return modbusText(cfg, i);
        default:
            return "individuell ai " + num(i) + " und neu: " + num(r);
    }
}

}  // namespace

std::string contentText(const Configuration& cfg, int index) {
    if (index < 0 || index >= kNodeCount) return "kein ergebnis";
    if (index < 256) return systemText(cfg, index);
    int r = index % kBlockSize;
    if (r != 129 && r != 169)
        while (r > 128)
            r -= 128;
    return deviceText(cfg, index, r);
}

std::string testColumnText(const Configuration& cfg, int index) {
    const TNodeValue& r = rec(cfg, index);
    return "i:" + num(r.aindex) + " a:" + num(r.addr);
}

std::string outputElementText(const Configuration& cfg, int q) {
    const std::int64_t A = rec(cfg, q).addr;
    const std::int32_t s = cell(cfg, A);
    const std::int32_t e = cell(cfg, A + 2);
    const std::int32_t f = cell(cfg, A + 4);
    const std::int32_t g = cell(cfg, A + 6);
    std::string p1 = optionText(OptionLists::sources(), s) + ": ";
    std::string p2;
    std::string p3 = optionText(OptionLists::outputFunctions(), f);
    if (f == 3) p3 += " " + num(rec(cfg, q + 3).value) + "ms";
    if (s == 1) {
        p2 = optionText(OptionLists::statusElements(), e);
    } else if (s == 2) {
        p2 = optionText(OptionLists::globalFlags(), e);
    } else if (s == 3) {
        p1.clear();
        p2 = optionText(OptionLists::combinations(), e);
    } else if (s == 4) {
        p3.clear();
    } else if (s >= 5 && s <= 35) {
        p2 = optionText(OptionLists::deviceInputs(), e);
    }
    return std::string(bit(g, 0) ? "= (ana)" : "= (dig)") + (bit(g, 1) ? "(inv)" : "") + p1 + p2 +
           "  --> " + p3;
}

std::string termText(std::int32_t s, std::int32_t e) {
    if (s == 1) return "Status." + optionText(OptionLists::statusElements(), e);
    if (s == 2) return "Globale Flags." + optionText(OptionLists::globalFlags(), e);
    if (s == 3) return optionText(OptionLists::combinations(), e);
    if (s >= 5 && s <= 35)
        return optionText(OptionLists::sources(), s) + "." +
               optionText(OptionLists::deviceInputs(), e);
    return "-not valid-";
}

std::string combinationText(const Configuration& cfg, int index) {
    const std::int64_t K = rec(cfg, index).addr;
    static const char* const kOperators[] = {"AND ", "OR ", "XOR ", ""};
    std::string s;
    for (int t = 0; t < 4; ++t) {
        const std::int32_t w = cell(cfg, K + 2 * t) & 0xFFFF;
        const std::int32_t f = cell(cfg, K + 2 * t + 1);
        if (!bit(f, 7)) continue;
        if (bit(f, 6)) s += "[NOT]";
        s += termText(w / 256, w % 256) + " ";
        s += kOperators[f & 3];
    }
    if (s.empty()) return "-keine-";
    dropLast(s, 4);
    return s;
}

std::string thresholdText(const Configuration& cfg, int i) {
    const int D = (i / kBlockSize) * kBlockSize;
    const int H = D + ((i - D) / kSlotSize) * kSlotSize + 1;
    const std::int64_t r1 = rec(cfg, H + 6).value;
    std::int64_t r2 = rec(cfg, H + 8).value;
    if (r1 + r2 == 0) r2 = 1;
    // mV = raw / (R2 / (R1 + R2)) x 3300 / 4095, as one exact quotient so that
    // a half rounds to the even neighbour.
    const double num =
        static_cast<double>(rec(cfg, i).value) * static_cast<double>(r1 + r2) * 3300.0;
    const double den = static_cast<double>(r2) * 4095.0;
    if (den == 0.0) return "-";
    return std::to_string(roundHalfEven(num / den));
}

std::string fmtDotted(const std::string& t) {
    auto part = [&t](std::size_t from) {
        return from < t.size() ? t.substr(from, 3) : std::string();
    };
    return part(0) + "." + part(3) + "." + part(6);
}

std::string decimalTenths(std::int64_t v) {
    std::string s = std::to_string(v);
    s.insert(s.size() - 1, ".");
    return s;
}

}  // namespace zr80
