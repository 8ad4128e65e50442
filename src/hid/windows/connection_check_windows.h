#pragma once

// The Windows side of the connection check: is a ZR80 among the HID
// interfaces (by the USB identity Windows tells without opening it), its
// interface path, and whether it may be opened or another program holds it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hid/connection_finding.h"
#include "hid/hid_bus.h"

namespace zr80 {

struct WindowsZr80 {
    std::string path;
    HidAttributes attributes;
};

// What trying to open a path for reading and writing showed.
struct OpenTrial {
    enum class Result { opens, heldHere, heldElsewhere, fails };
    Result result = Result::fails;
    std::string error;  // the system's text when it fails
};

// `found`: the ZR80s among the HID interfaces, in enumeration order;
// `listError`: why the interfaces could not be listed, if they could not;
// `tryOpen`: opens a path for a moment.
std::vector<ConnectionFinding> windowsConnectionFindings(
    const std::vector<WindowsZr80>& found, const std::optional<std::string>& listError,
    const std::function<OpenTrial(const std::string& path)>& tryOpen);

}  // namespace zr80
