#pragma once

#include <optional>
#include <string>

#include "ui/message_box_dialogs.h"

namespace zr80::screenshots {

// The window's own message boxes and compare dialog (they are what the
// pictures show), but the file dialogs answered with the files of the run.
// A save dialog is not part of any picture: asking for one is an error.
class ScriptedDialogs : public ui::MessageBoxDialogs {
  public:
    ScriptedDialogs(std::string configFile, std::string firmwareFile);

    std::optional<std::string> openConfigFile(const std::string& preset) override;
    std::optional<std::string> saveConfigFile(const std::string& preset) override;
    std::optional<std::string> openFirmwareFile(const std::string& preset) override;

    const std::string& configFile() const { return configFile_; }
    const std::string& firmwareFile() const { return firmwareFile_; }
    // What was asked that the run does not answer; empty when nothing.
    const std::string& unexpected() const { return unexpected_; }

  private:
    std::string configFile_;
    std::string firmwareFile_;
    std::string unexpected_;
};

}  // namespace zr80::screenshots
