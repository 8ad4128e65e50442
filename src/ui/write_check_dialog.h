#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace zr80 {
struct WriteFindings;
}

namespace zr80::ui {

class FindingsList;

// Before a write: the system check's Fehler that go into the device, the
// other findings beside them, and the question whether to write anyway.
// "Trotzdem schreiben" accepts; "Abbrechen" rejects and is the default.
// With values the device cannot hold (WriteFindings::blocking) there is no
// such choice: they head the dialog with the reason, and "Trotzdem
// schreiben" stays disabled.
class WriteCheckDialog : public QDialog {
    Q_OBJECT
  public:
    WriteCheckDialog(const QString& device, const zr80::WriteFindings& findings,
                     QWidget* parent = nullptr);

    FindingsList* blocked() const { return blocked_; }  // none without blocking findings
    FindingsList* errors() const { return errors_; }    // none when only blocking ones
    FindingsList* others() const { return others_; }    // none without other findings
    QPushButton* writeButton() const { return write_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    FindingsList* blocked_ = nullptr;
    FindingsList* errors_ = nullptr;
    FindingsList* others_ = nullptr;
    QPushButton* write_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace zr80::ui
