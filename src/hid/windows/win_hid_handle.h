#pragma once

// The handle of an open HID interface on Windows, over the file of its path
// (device_file.h). Made by WinHidBus::open(); a function of its own so that
// the tests can put it over any overlapped file.

#include <memory>
#include <optional>
#include <string>

#include "hid/hid_bus.h"
#include "hid/windows/device_file.h"

namespace zr80::win {

// What open() learnt of the interface while it surely was there.
struct HidInterfaceFacts {
    std::string path;  // UTF-8, for the texts of errors
    bool read = false;
    bool write = false;
    std::optional<HidAttributes> attributes;  // none: HidD_GetAttributes failed
    std::optional<HidCaps> caps;              // none: HidP_GetCaps failed
    std::string product;
};

std::unique_ptr<HidHandle> makeHidHandle(std::shared_ptr<DeviceFile> file, HidInterfaceFacts facts);

}  // namespace zr80::win
