#pragma once

#include <QWidget>
#include <string>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zr80::ui {

// The HEX converter: an Intel HEX file in, a firmware file (.hhx) out, with
// the device type, device code, firmware version and release date it
// carries. A service tool: its menu entry shows with --service.
class TFhextohhx : public QWidget {
    Q_OBJECT

  public:
    explicit TFhextohhx(QWidget* owner);

    // The two buttons' work, with the file already chosen (the buttons ask
    // for it first; a cancelled dialog ends them).
    void loadHexFile(const QString& fileName);
    void saveHhxFile(const QString& fileName);

  private slots:
    void BloadHexClick();
    void BsaveHhxClick();

  private:
    QPlainTextEdit* mhex_;
    QPlainTextEdit* mparse_;
    QPlainTextEdit* mhhx_;
    QPlainTextEdit* minfo_;
    QPushButton* bSave_;
    QComboBox* cbTyp_;
    QLineEdit* eCodeH_;
    QLineEdit* eCodeL_;
    QLineEdit* eFirmH_;
    QLineEdit* eFirmL_;
    QDateEdit* datePick_;
    std::string hexText_;
};

}  // namespace zr80::ui
