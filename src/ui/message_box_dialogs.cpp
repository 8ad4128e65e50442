/*
 * Puts the session's questions to the operator as modal Qt dialogs and turns the outcome into a
 * bool, an enum or an optional path. Each call blocks in the dialog's own event loop until it is
 * answered, and backing out yields the answer that does nothing: false, cancel, nothing or an
 * empty optional. The only state is `parent_`, a QPointer that becomes null when its window is
 * destroyed, so later boxes then open without a parent. Cautions and both role questions share one
 * Ja/Nein helper, while comparisons and check findings go to dialog classes of their own.
 */
#include "ui/message_box_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "check/write_findings.h"
#include "compare/config_diff.h"
#include "ui/compare_view.h"
#include "ui/write_check_dialog.h"

namespace zr80::ui {

// Qt splits the filter at ";;" and offers the first entry first, so the order decides what the
// operator sees initially.
QString configFileFilter() {
    return QStringLiteral("ZR80 config files (*.hth);;all files (*)");
}

bool MessageBoxDialogs::confirmYesCancel(const std::string& question, const std::string& title) {
    const auto answer =
        QMessageBox::question(parent_, QString::fromUtf8(title), QString::fromUtf8(question),
                              QMessageBox::Yes | QMessageBox::Cancel);
    return answer == QMessageBox::Yes;
}

// No default button is named, so Qt picks it; where Enter must not agree, askDefaultNo is the one
// to use. Escape counts as No, the only rejecting button.
bool MessageBoxDialogs::confirmYesNo(const std::string& question, const std::string& title) {
    const auto answer =
        QMessageBox::question(parent_, QString::fromUtf8(title), QString::fromUtf8(question),
                              QMessageBox::Yes | QMessageBox::No);
    return answer == QMessageBox::Yes;
}

namespace {

// Ja / Nein with Nein as the default: Enter alone changes nothing.
bool askDefaultNo(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                  const QString& question, const QString& name) {
    // Built by hand instead of through QMessageBox::question, because the object name and the
    // button texts have to be set before exec().
    QMessageBox box(icon, title, question, QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(name);
    // Only the label changes: the button keeps its standard id, so the comparison with
    // QMessageBox::Yes below still holds. The "&" marks the shortcut letter.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace

bool MessageBoxDialogs::confirmCaution(zr80::Caution what, const std::string& question,
                                       const std::string& title) {
    // Only damagedRead gets the warning icon; any other caution is shown as a plain question.
    return askDefaultNo(
        parent_, what == zr80::Caution::damagedRead ? QMessageBox::Warning : QMessageBox::Question,
        QString::fromUtf8(title), QString::fromUtf8(question), QStringLiteral("cautionBox"));
}

zr80::SaveAnswer MessageBoxDialogs::askSaveChanges(const std::string& file) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Änderungen speichern"),
                    QString::fromUtf8(zr80::askSaveChangesText(file)),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent_);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("&Abbrechen"));
    box.setDefaultButton(QMessageBox::Yes);
    // Closing the box or pressing Escape makes exec() return Cancel, which the switch takes
    // through its default branch.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return zr80::SaveAnswer::yes;
        case QMessageBox::No:
            return zr80::SaveAnswer::no;
        default:
            return zr80::SaveAnswer::cancel;
    }
}

std::optional<std::string> MessageBoxDialogs::openConfigFile(const std::string& preset) {
    const QString name = QFileDialog::getOpenFileName(parent_, QString(), QString::fromUtf8(preset),
                                                      configFileFilter());
    // Qt reports a cancelled file dialog as an empty name; callers get nullopt and never an empty
    // path.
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

bool MessageBoxDialogs::confirmDeviceChanges(const std::string& question,
                                             const zr80::ConfigDiff* diff,
                                             const zr80::WriteFindings* findings) {
    // A copy, so that a null `findings` simply becomes an empty list and both branches below can
    // use it unchecked.
    const std::vector<zr80::Finding> shown =
        findings ? findings->toShow : std::vector<zr80::Finding>{};
    if (!diff) {
        // Nothing to compare with: the question alone, never "no differences".
        QMessageBox box(QMessageBox::Question, QStringLiteral("Vergleich"),
                        QString::fromStdString(question), QMessageBox::NoButton, parent_);
        if (!shown.empty()) {
            QString lines = QStringLiteral("Die Systemprüfung meldet außerdem:");
            // One line per finding, in the form "severity – path: text". The three values go into
            // a single arg() call, so a "%1" inside a path or text is not taken for a placeholder.
            for (const zr80::Finding& f : shown)
                lines += QStringLiteral("\n%1 – %2: %3")
                             .arg(QString::fromUtf8(zr80::severityText(f.severity)),
                                  QString::fromStdString(f.path), QString::fromStdString(f.text));
            box.setInformativeText(lines);
        }
        QPushButton* write = box.addButton(QStringLiteral("&Schreiben"), QMessageBox::AcceptRole);
        QPushButton* cancel = box.addButton(QStringLiteral("&Abbrechen"), QMessageBox::RejectRole);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        // With buttons added by addButton, exec() returns no standard button id, so the clicked
        // button itself is compared.
        return box.clickedButton() == write;
    }
    CompareDialog dialog(QString::fromStdString(question), *diff, parent_, shown);
    return dialog.exec() == QDialog::Accepted;
}

bool MessageBoxDialogs::confirmRoleChange(const std::string& holds, const std::string& target) {
    return askDefaultNo(parent_, QMessageBox::Warning, QStringLiteral("Anderes Gerät"),
                        QString::fromStdString(zr80::roleChangeQuestion(holds, target)),
                        QStringLiteral("roleChangeBox"));
}

zr80::ReadPlacement MessageBoxDialogs::placeReadConfiguration(const zr80::ReadRoleQuestion& q) {
    if (!askDefaultNo(parent_, QMessageBox::Warning, QStringLiteral("Anderes Gerät"),
                      QString::fromStdString(q.text), QStringLiteral("readRoleBox")))
        return zr80::ReadPlacement::nothing;
    // After Ja, an empty ownRole leaves only the chosen role to take the configuration; a filled
    // one wins over the chosen role.
    return q.ownRole.empty() ? zr80::ReadPlacement::chosenRole : zr80::ReadPlacement::ownRole;
}

bool MessageBoxDialogs::confirmWriteDespiteFindings(const std::string& device,
                                                    const zr80::WriteFindings& findings) {
    WriteCheckDialog dialog(QString::fromStdString(device), findings, parent_);
    return dialog.exec() == QDialog::Accepted;
}

void MessageBoxDialogs::showWriteRefused(const std::string& device,
                                         const zr80::WriteFindings& findings) {
    WriteCheckDialog dialog(QString::fromStdString(device), findings, parent_);
    // The result is dropped because there is nothing to decide: the caller gets no answer it could
    // take as consent.
    dialog.exec();
}

}  // namespace zr80::ui
