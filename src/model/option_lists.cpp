/*
 * Supplies the display texts behind numeric codes of a configuration, a code being the position in
 * its list. Every accessor builds its list on the first call and then returns a reference to that
 * same list. optionText looks a code up in such a list, and baudDivisor keeps a table parallel to
 * the baud rates. Inserting or reordering entries therefore changes what stored codes mean.
 */
#include "model/option_lists.h"

#include "model/constants.h"

namespace zr80 {
namespace {

// Device-named lists name every device a system can have: the Master and
// Slave1..Slave30.
std::vector<std::string> makeSources() {
    // The fixed entries take codes 0 to 4, so Master is 5 and Slave k is 5 + k, up to 35 for
    // Slave30.
    std::vector<std::string> v{"Festwert",    "Status",    "Globale Flags",
                               "Kombination", "-not used", "Master"};
    for (int k = 1; k < kMaxTreeDevices; ++k)
        v.push_back("Slave" + std::to_string(k));
    return v;
}

std::vector<std::string> makeStatusElements() {
    // The single blank at position 4 keeps the entries behind it at their codes: Master is 6 and
    // Slave k is 6 + k.
    std::vector<std::string> v{"Fehler allgemein",
                               "Fehler HF-Modul",
                               "Fehler Erweiterung",
                               "Fehler timeout RS232/RS485",
                               " ",
                               "Fehler mit Funkpartner(n)",
                               "Fehler mit Master"};
    for (int k = 1; k < kMaxTreeDevices; ++k)
        v.push_back("Fehler mit Slave" + std::to_string(k));
    return v;
}

std::vector<std::string> makeDeviceInputs() {
    std::vector<std::string> v{"in1", "in2", "in3", "in4"};
    // The name with digits m and k lands at 4 * m + k - 1, behind in1..in4: in11 is 4, in44 is 19.
    for (int m = 1; m <= 4; ++m)
        for (int k = 1; k <= 4; ++k)
            v.push_back("in" + std::to_string(m) + std::to_string(k));
    return v;
}

}  // namespace

const std::vector<std::string>& OptionLists::globaleDaten() {
    static const std::vector<std::string> v{"ohne globale Daten", "mit globalen Daten"};
    return v;
}
const std::vector<std::string>& OptionLists::frequenzband() {
    static const std::vector<std::string> v{"434MHz-Band", "868MHz-Band"};
    return v;
}
const std::vector<std::string>& OptionLists::bandbreite() {
    // calcHFdauer compares the bandwidth text with "250" and "125" literally and takes other texts
    // as 500 kHz, so keep the spelling in step with it.
    static const std::vector<std::string> v{"500", "250", "125"};
    return v;
}
const std::vector<std::string>& OptionLists::power() {
    // The text is the code minus 3: code 0 is -3, code 3 is 0 and code 18 is 15. One-digit values
    // carry a trailing blank.
    static const std::vector<std::string> v{"-3", "-2", "-1", "0 ", "1 ", "2 ", "3 ",
                                            "4 ", "5 ", "6 ", "7 ", "8 ", "9 ", "10",
                                            "11", "12", "13", "14", "15"};
    return v;
}
const std::vector<std::string>& OptionLists::codeKorrekturFaktor() {
    static const std::vector<std::string> v{"1.25", "1.5", "1.75", "2.0"};
    return v;
}
const std::vector<std::string>& OptionLists::spreadingFactor() {
    static const std::vector<std::string> v{"sf7 ", "sf8 ", "sf9 ", "sf10", "sf11", "sf12"};
    return v;
}
const std::vector<std::string>& OptionLists::modulation() {
    static const std::vector<std::string> v{"lora", "fsk "};
    return v;
}
const std::vector<std::string>& OptionLists::sources() {
    static const std::vector<std::string> v = makeSources();
    return v;
}
const std::vector<std::string>& OptionLists::statusElements() {
    static const std::vector<std::string> v = makeStatusElements();
    return v;
}
const std::vector<std::string>& OptionLists::globalFlags() {
    static const std::vector<std::string> v{"globales Flag 1 (g1)", "globales Flag 2 (g2)",
                                            "globales Flag 3 (g3)", "globales Flag 4 (g4)"};
    return v;
}
const std::vector<std::string>& OptionLists::combinations() {
    static const std::vector<std::string> v{"Kombination Nr.1", "Kombination Nr.2",
                                            "Kombination Nr.3", "Kombination Nr.4"};
    return v;
}
const std::vector<std::string>& OptionLists::deviceInputs() {
    static const std::vector<std::string> v = makeDeviceInputs();
    return v;
}
const std::vector<std::string>& OptionLists::outputFunctions() {
    static const std::vector<std::string> v{" (off)", " (on)", "toggle (=Wechsel)", "Impuls",
                                            "1:1"};
    return v;
}
const std::vector<std::string>& OptionLists::baudRates() {
    static const std::vector<std::string> v{"4800", "9600", "19200", "38400", "57600"};
    return v;
}

std::string optionText(const std::vector<std::string>& list, std::int64_t code) {
    // The 64-bit signed comparison turns away negative and very large codes before the cast to an
    // index.
    if (code < 0 || code >= static_cast<std::int64_t>(list.size())) return {};
    return list[static_cast<std::size_t>(code)];
}

std::int32_t baudDivisor(std::int32_t code) {
    static constexpr std::int32_t kDivisors[] = {206, 103, 51, 25, 68};
    // The entries follow the order of baudRates, so code 2 (19200) gives 51. A new rate needs an
    // entry in both tables and a higher bound here.
    if (code < 0 || code >= 5) return 103;
    return kDivisors[code];
}

}  // namespace zr80
