#include "ui/message_box_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace zr80::ui {

QString configFileFilter() {
    return QStringLiteral("ZR80 config files (*.hth);;all files (*)");
}

bool MessageBoxDialogs::confirmYesCancel(const std::string& question, const std::string& title) {
    const auto answer =
        QMessageBox::question(parent_, QString::fromUtf8(title), QString::fromUtf8(question),
                              QMessageBox::Yes | QMessageBox::Cancel);
    return answer == QMessageBox::Yes;
}

bool MessageBoxDialogs::confirmYesNo(const std::string& question, const std::string& title) {
    const auto answer =
        QMessageBox::question(parent_, QString::fromUtf8(title), QString::fromUtf8(question),
                              QMessageBox::Yes | QMessageBox::No);
    return answer == QMessageBox::Yes;
}

std::optional<std::string> MessageBoxDialogs::openConfigFile(const std::string& preset) {
    const QString name = QFileDialog::getOpenFileName(parent_, QString(), QString::fromUtf8(preset),
                                                      configFileFilter());
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

std::optional<std::string> MessageBoxDialogs::saveConfigFile(const std::string& preset) {
    // The session asks before it replaces a file, in its own words.
    const QString name = QFileDialog::getSaveFileName(parent_, QString(), QString::fromUtf8(preset),
                                                      configFileFilter(), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

std::optional<std::string> MessageBoxDialogs::openFirmwareFile(const std::string& preset) {
    const QString name = QFileDialog::getOpenFileName(
        parent_, QStringLiteral("Firmware-Datei laden"), QString::fromUtf8(preset),
        QStringLiteral("Firmware-Datei *.hhx (*.hhx)"));
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

}  // namespace zr80::ui
