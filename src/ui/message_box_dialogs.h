#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "session/ports.h"

namespace zr80::ui {

// The session's questions to the operator as message boxes.
class MessageBoxDialogs : public zr80::Dialogs {
  public:
    // The window the boxes are centred on; none means the screen.
    void setParentWidget(QWidget* parent) { parent_ = parent; }

    bool confirmYesCancel(const std::string& question, const std::string& title) override;

  private:
    QPointer<QWidget> parent_;
};

}  // namespace zr80::ui
