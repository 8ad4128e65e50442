#include "model/element_texts.h"

#include "model/configuration.h"

namespace zr80 {

std::string contentText(const Configuration& /*cfg*/, int /*index*/) {
    // The element descriptions are built with the radio timing they quote;
    // until then the column stays empty.
    return {};
}

std::string testColumnText(const Configuration& cfg, int index) {
    if (index < 0 || index >= kNodeCount) return {};
    const TNodeValue& r = cfg.nodeValues[index];
    return "i:" + std::to_string(r.aindex) + " a:" + std::to_string(r.addr);
}

}  // namespace zr80
