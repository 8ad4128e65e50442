#pragma once

#include "hid/hid_bus.h"

namespace zr80 {

// A machine without HID interfaces: for sessions that talk to no device.
class NullHidBus : public HidBus {
  public:
    std::vector<std::string> enumerateDevicePaths() override { return {}; }
    std::optional<HidAttributes> attributesWithoutOpening(const std::string&) override {
        return std::nullopt;
    }
    std::unique_ptr<HidHandle> open(const std::string& path, bool, bool) override;
    std::vector<HidEvent> takeEvents() override { return {}; }
    std::vector<ConnectionFinding> platformFindings() override;
};

}  // namespace zr80
