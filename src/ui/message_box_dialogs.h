#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "base/ports.h"

namespace zr80::ui {

// The session's questions to the operator as message boxes and file dialogs.
class MessageBoxDialogs : public zr80::Dialogs {
  public:
    // The window the boxes are centred on; none means the screen.
    void setParentWidget(QWidget* parent) { parent_ = parent; }

    bool confirmYesCancel(const std::string& question, const std::string& title) override;
    bool confirmYesNo(const std::string& question, const std::string& title) override;
    // Ja / Nein with Nein as the default: Enter alone changes nothing.
    bool confirmCaution(zr80::Caution what, const std::string& question,
                        const std::string& title) override;
    std::optional<std::string> openConfigFile(const std::string& preset) override;
    std::optional<std::string> saveConfigFile(const std::string& preset) override;
    std::optional<std::string> openFirmwareFile(const std::string& preset) override;
    // Ja / Nein / Abbrechen; closing the box counts as Abbrechen.
    zr80::SaveAnswer askSaveChanges(const std::string& file) override;
    // The compare dialog: "Schreiben" agrees, "Abbrechen" (the default) does not.
    bool confirmDeviceChanges(const std::string& question, const zr80::ConfigDiff* diff,
                              const zr80::WriteFindings* findings) override;
    // The device holds another role: Ja / Nein with Nein as the default.
    bool confirmRoleChange(const std::string& holds, const std::string& target) override;
    // The same after a read: Ja takes it as the question says, Nein (the
    // default) takes nothing.
    zr80::ReadPlacement placeReadConfiguration(const zr80::ReadRoleQuestion& q) override;
    // The check's Fehler in the device: "Trotzdem schreiben" agrees,
    // "Abbrechen" (the default) does not.
    bool confirmWriteDespiteFindings(const std::string& device,
                                     const zr80::WriteFindings& findings) override;
    // Values the device cannot hold: the same dialog, "Trotzdem schreiben"
    // disabled, with the reason.
    void showWriteRefused(const std::string& device, const zr80::WriteFindings& findings) override;

  private:
    QPointer<QWidget> parent_;
};

// The filter of both configuration file dialogs.
QString configFileFilter();

}  // namespace zr80::ui
