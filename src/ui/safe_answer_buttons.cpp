/*
 * Adds a confirm and cancel row to a dialog, wires both answers to its accept and reject slots and
 * hands the buttons back for further setup.
 */
#include "ui/safe_answer_buttons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace zr80::ui {

SafeAnswerButtons addSafeAnswerButtons(QDialog& dialog, QBoxLayout& layout, const QString& yes,
                                       const QString& yesName) {
    auto* buttons = new QDialogButtonBox;
    SafeAnswerButtons b;
    b.yes = buttons->addButton(yes, QDialogButtonBox::AcceptRole);
    b.yes->setObjectName(yesName);
    b.cancel = buttons->addButton(QStringLiteral("&Abbrechen"), QDialogButtonBox::RejectRole);
    b.cancel->setObjectName(QStringLiteral("BAbbrechen"));
    // Push buttons in a dialog are auto-default, so Enter would press this one once it had the
    // focus; switched off, Enter still goes to the default button.
    b.yes->setAutoDefault(false);
    b.cancel->setDefault(true);
    b.cancel->setFocus();
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout.addWidget(buttons);
    return b;
}

}  // namespace zr80::ui
