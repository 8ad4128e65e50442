#pragma once

#include <cstdint>
#include <string>

namespace zr80 {

class Configuration;

// Text of column "Inhalt" for a node: a one-line description of the element.
std::string contentText(const Configuration& cfg, int index);

// Text of column "test": the node's index and image address.
std::string testColumnText(const Configuration& cfg, int index);

// Element text of an output, given the index of its `Quelle` node.
std::string outputElementText(const Configuration& cfg, int quelleIndex);

// Text of one combination term.
std::string termText(std::int32_t source, std::int32_t element);

// Text of a whole combination, given its node index.
std::string combinationText(const Configuration& cfg, int index);

// Threshold in mV at the divider input, given a threshold node index.
std::string thresholdText(const Configuration& cfg, int index);

// "869500000" -> "869.500.000".
std::string fmtDotted(const std::string& digits);

// 50 -> "5.0", 5 -> ".5".
std::string decimalTenths(std::int64_t v);

}  // namespace zr80
