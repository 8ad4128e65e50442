/*
 * Builds the whole question in the constructor: a caption, the list of findings to agree to, a
 * second list when there are other findings, and the answer buttons at the end. The findings are
 * only read here; the button pointers are kept for the accessors.
 */
#include "ui/write_check_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "check/write_findings.h"
#include "ui/findings_list.h"
#include "ui/safe_answer_buttons.h"

namespace zr80::ui {

WriteCheckDialog::WriteCheckDialog(const QString& device, const zr80::WriteFindings& findings,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("writeCheckDialog"));
    setWindowTitle(QStringLiteral("Prüfung vor dem Schreiben"));
    auto* layout = new QVBoxLayout(this);
    const auto n = static_cast<qsizetype>(findings.toAgree.size());
    // Both texts go into one arg() call, which replaces the two marks in a single pass, so a "%1"
    // within the device name stays as it is. One finding reads "einen Fehler", three read "3
    // Fehler".
    auto* caption = new QLabel(
        QStringLiteral("Die Systemprüfung meldet %1 für das Gerät \"%2\": in seinen "
                       "Einstellungen, in den Systemeinstellungen, die es erhält, oder in "
                       "Eingängen, die es liest. So geschrieben arbeitet es im Feld nicht wie "
                       "geplant.")
            .arg(n == 1 ? QStringLiteral("einen Fehler") : QStringLiteral("%1 Fehler").arg(n),
                 device));
    caption->setObjectName(QStringLiteral("writeCheckCaption"));
    caption->setWordWrap(true);
    layout->addWidget(caption);
    // Created without a parent: adding it to the dialog's layout makes the dialog its owner.
    errors_ = new FindingsList;
    errors_->setObjectName(QStringLiteral("writeCheckErrors"));
    errors_->setFindings(findings.toAgree, QString());
    caption->setBuddy(errors_);
    // With both lists shown, this one gets two parts of the spare height and the other one part.
    layout->addWidget(errors_, 2);
    if (!findings.toShow.empty()) {
        auto* also = new QLabel(QStringLiteral("Außerdem gemeldet (andere Geräte, Warnungen):"));
        layout->addWidget(also);
        others_ = new FindingsList;
        others_->setObjectName(QStringLiteral("writeCheckOthers"));
        others_->setFindings(findings.toShow, QString());
        also->setBuddy(others_);
        layout->addWidget(others_, 1);
    }
    const SafeAnswerButtons b =
        addSafeAnswerButtons(*this, *layout, QStringLiteral("Trotzdem &schreiben"),
                             QStringLiteral("BTrotzdemSchreiben"));
    write_ = b.yes;
    cancel_ = b.cancel;
    resize(900, findings.toShow.empty() ? 360 : 480);
}

}  // namespace zr80::ui
