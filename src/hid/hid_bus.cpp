/*
 * Supplies the fallbacks for a program running without USB access: the null bus reports one fixed
 * problem and answers an open by throwing, and a finding's status is turned into a lower-case
 * word.
 */
#include "hid/hid_bus.h"

#include "hid/null_bus.h"

#include <system_error>

namespace zr80 {

const char* statusName(ConnectionFinding::Status status) {
    switch (status) {
        case ConnectionFinding::Status::ok:
            return "ok";
        case ConnectionFinding::Status::problem:
            return "problem";
        case ConnectionFinding::Status::unknown:
            break;
    }
    // Also reached for a value outside the enumerators, so the result is never null.
    return "unknown";
}

std::vector<ConnectionFinding> NullHidBus::platformFindings() {
    return {ConnectionFinding{connection_check::kUsb, ConnectionFinding::Status::problem,
                              "Dieses Programm wurde ohne Zugang zum USB gestartet.",
                              std::nullopt}};
}

std::unique_ptr<HidHandle> NullHidBus::open(const std::string& path, bool, bool) {
    throw std::system_error(std::make_error_code(std::errc::no_such_device), path);
}

}  // namespace zr80
