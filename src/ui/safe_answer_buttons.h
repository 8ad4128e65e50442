#pragma once

#include <QString>

class QBoxLayout;
class QDialog;
class QPushButton;

namespace zr80::ui {

// The buttons of a question whose yes costs something: `yes` accepts,
// "Abbrechen" rejects, and Enter and the focus rest on "Abbrechen". Added
// at the end of `layout`; the object names are `yesName` and "BAbbrechen".
struct SafeAnswerButtons {
    QPushButton* yes = nullptr;
    QPushButton* cancel = nullptr;
};
SafeAnswerButtons addSafeAnswerButtons(QDialog& dialog, QBoxLayout& layout, const QString& yes,
                                       const QString& yesName);

}  // namespace zr80::ui
