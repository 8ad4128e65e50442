#pragma once

#include <QDialog>

class QEvent;
class QKeyEvent;
class QObject;
class QPlainTextEdit;
class QShowEvent;
class QTabWidget;

namespace zr80::ui {

// The info window: program name and version, terms of use, contact and
// version history, all read-only. The main window opens it modally; a click
// into any text or any key closes it again.
class TFinfo : public QDialog {
    Q_OBJECT

  public:
    explicit TFinfo(QWidget* parent = nullptr);

  protected:
    // The window is modal, so being shown is the only way it becomes active:
    // the texts are filled here, each time anew.
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormActivate();
    bool isMemoOrViewport(const QObject* object) const;

    QTabWidget* tabs_;
    QPlainTextEdit* mdata_;
    QPlainTextEdit* mdisclaimer_;
    QPlainTextEdit* mcontact_;
    QPlainTextEdit* mhistory_;
};

}  // namespace zr80::ui
