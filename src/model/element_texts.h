#pragma once

#include <string>

namespace zr80 {

class Configuration;

// Text of column "Inhalt" for a node: a one-line description of the element.
std::string contentText(const Configuration& cfg, int index);

// Text of column "test": the node's index and image address.
std::string testColumnText(const Configuration& cfg, int index);

}  // namespace zr80
