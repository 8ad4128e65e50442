/*
 * Builds the whole dialog in its constructor: up to three captioned lists of findings stacked in
 * one layout, then the two answer buttons. Which groups of findings are empty decides which lists
 * exist, and a list that is left out keeps its null pointer. Blocking findings also switch off the
 * button that accepts.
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
    // The singular is a text of its own without a placeholder; any other number, 0 included, goes
    // into the %1 of the plural.
    const auto count = [](std::size_t n, const QString& one, const QString& many) {
        return n == 1 ? one : many.arg(static_cast<qsizetype>(n));
    };
    // Decides three things below: whether the reason and its list come first, whether the list of
    // errors may be left out, and whether the write button is disabled.
    const bool refused = !findings.blocking.empty();
    if (refused) {
        // Device and count phrase go in through one arg() call, which replaces both markers in a
        // single pass, so a "%2" inside a device name stays as it is.
        auto* why = new QLabel(
            QStringLiteral(
                "Das Gerät \"%1\" kann so nicht beschrieben werden: %2 das Gerät nicht "
                "speichern kann. Es speichert an einer geraden Adresse 16 Bit (0 bis 65535), an "
                "einer ungeraden 8 Bit (0 bis 255); ein größerer oder negativer Wert käme "
                "abgeschnitten an, oder das Prüfen nach dem Schreiben schlüge bei jedem Versuch "
                "fehl. Deshalb ist \"Trotzdem schreiben\" hier nicht möglich. Die Werte neu "
                "einstellen oder die Datei prüfen.")
                .arg(device, count(findings.blocking.size(),
                                   QStringLiteral("eine Zelle enthält einen Wert, den"),
                                   QStringLiteral("%1 Zellen enthalten Werte, die"))));
        why->setObjectName(QStringLiteral("writeCheckRefused"));
        why->setWordWrap(true);
        layout->addWidget(why);
        // Created without a parent; adding it to the dialog's layout makes the dialog its owner,
        // as for the labels and the other lists.
        blocked_ = new FindingsList;
        blocked_->setObjectName(QStringLiteral("writeCheckBlocked"));
        blocked_->setFindings(findings.blocking, QString());
        why->setBuddy(blocked_);
        layout->addWidget(blocked_, 2);
    }
    // Left out only when there are blocking findings and nothing to agree to. Without blocking
    // findings it is built even for an empty toAgree, so the dialog has at least one list.
    if (!findings.toAgree.empty() || !refused) {
        auto* caption = new QLabel(
            QStringLiteral("Die Systemprüfung meldet %1 für das Gerät \"%2\": in seinen "
                           "Einstellungen, in den Systemeinstellungen, die es erhält, oder in "
                           "Eingängen, die es liest. So geschrieben arbeitet es im Feld nicht wie "
                           "geplant.")
                .arg(count(findings.toAgree.size(), QStringLiteral("einen Fehler"),
                           QStringLiteral("%1 Fehler")),
                     device));
        caption->setObjectName(QStringLiteral("writeCheckCaption"));
        caption->setWordWrap(true);
        layout->addWidget(caption);
        errors_ = new FindingsList;
        errors_->setObjectName(QStringLiteral("writeCheckErrors"));
        errors_->setFindings(findings.toAgree, QString());
        caption->setBuddy(errors_);
        layout->addWidget(errors_, 2);
    }
    if (!findings.toShow.empty()) {
        auto* also = new QLabel(QStringLiteral("Außerdem gemeldet (andere Geräte, Warnungen):"));
        layout->addWidget(also);
        others_ = new FindingsList;
        others_->setObjectName(QStringLiteral("writeCheckOthers"));
        others_->setFindings(findings.toShow, QString());
        also->setBuddy(others_);
        // Stretch 1 against the 2 of the lists above: spare height goes to them at twice the rate.
        layout->addWidget(others_, 1);
    }
    const SafeAnswerButtons b =
        addSafeAnswerButtons(*this, *layout, QStringLiteral("Trotzdem &schreiben"),
                             QStringLiteral("BTrotzdemSchreiben"));
    write_ = b.yes;
    cancel_ = b.cancel;
    if (refused) {
        // The button stays visible but cannot be pressed, so cancelling is the answer left; the
        // tooltip points back to the values listed at the top.
        write_->setEnabled(false);
        write_->setToolTip(
            QStringLiteral("Nicht möglich: das Gerät kann die oben genannten Werte nicht "
                           "speichern."));
    }
    // Between 1 and 3, so the dialog opens 360 to 600 high.
    const int lists = (blocked_ ? 1 : 0) + (errors_ ? 1 : 0) + (others_ ? 1 : 0);
    resize(900, 240 + 120 * lists);
}

}  // namespace zr80::ui
