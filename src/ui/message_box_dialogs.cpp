#include "ui/message_box_dialogs.h"

#include <QMessageBox>

namespace zr80::ui {

bool MessageBoxDialogs::confirmYesCancel(const std::string& question, const std::string& title) {
    const auto answer =
        QMessageBox::question(parent_, QString::fromUtf8(title), QString::fromUtf8(question),
                              QMessageBox::Yes | QMessageBox::Cancel);
    return answer == QMessageBox::Yes;
}

}  // namespace zr80::ui
