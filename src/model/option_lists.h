#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zr80 {

// Code-to-text lists of the values stored in the image. The list of a code
// is its position; an index outside a list has no text.
struct OptionLists {
    static const std::vector<std::string>& globaleDaten();         // address 35
    static const std::vector<std::string>& frequenzband();         // address 51
    static const std::vector<std::string>& bandbreite();           // address 48
    static const std::vector<std::string>& power();                // address 52
    static const std::vector<std::string>& codeKorrekturFaktor();  // address 53
    static const std::vector<std::string>& spreadingFactor();      // address 54
    static const std::vector<std::string>& modulation();           // address 58
    static const std::vector<std::string>& sources();              // output source (Quelle), 0..35
    static const std::vector<std::string>& statusElements();       // element of source 1, 0..36
    static const std::vector<std::string>& globalFlags();          // element of source 2
    static const std::vector<std::string>& combinations();         // element of source 3
    static const std::vector<std::string>& deviceInputs();         // element of a device source
    static const std::vector<std::string>& outputFunctions();      // Funktion
    static const std::vector<std::string>& baudRates();            // RS module baud-rate code
};

// Text of `code` in `list`, or "" when the code lies outside the list.
std::string optionText(const std::vector<std::string>& list, std::int64_t code);

// Baud-rate divisor of the serial port for a baud-rate code; 103 (9600) for
// codes outside the list.
std::int32_t baudDivisor(std::int32_t code);

}  // namespace zr80
