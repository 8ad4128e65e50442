/*
 * Answers open requests with two paths fixed at construction, ignoring the preset, and turns a
 * save request into a recorded error.
 */
#include "scripted_dialogs.h"

#include <utility>

namespace zr80::screenshots {

ScriptedDialogs::ScriptedDialogs(std::string configFile, std::string firmwareFile)
    : configFile_(std::move(configFile)), firmwareFile_(std::move(firmwareFile)) {}

std::optional<std::string> ScriptedDialogs::openConfigFile(const std::string& /*preset*/) {
    return configFile_;
}

std::optional<std::string> ScriptedDialogs::saveConfigFile(const std::string& /*preset*/) {
    // Nothing here clears this text, so one save request marks the whole run.
    unexpected_ = "the window asked where to save the configuration";
    return std::nullopt;
}

std::optional<std::string> ScriptedDialogs::openFirmwareFile(const std::string& /*preset*/) {
    return firmwareFile_;
}

}  // namespace zr80::screenshots
