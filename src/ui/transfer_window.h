#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <functional>

#include "base/transfer_window.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace zr80::ui {

// The transfer window "transfer data via USB": a text box above a progress
// bar, shown beside the main window while a sequence runs. Between them a
// line says where the whole sequence stands: phase, percent, time left.
class TFcom : public QWidget {
    Q_OBJECT

  public:
    explicit TFcom(QWidget* owner);
    QPlainTextEdit* transferLog() const { return transferLog_; }
    QProgressBar* progressBar() const { return pbCom_; }
    QLabel* figuresLabel() const { return figures_; }
    // Whether a transfer runs: the window then refuses to be closed by the
    // operator (it closes itself at the end).
    void setTransferRunning(std::function<bool()> running) { running_ = std::move(running); }
    // The end of a sequence closes the window: never refused.
    void closeAtEnd();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QPlainTextEdit* transferLog_;
    QProgressBar* pbCom_;
    QLabel* figures_;
    std::function<bool()> running_;
    bool closingAtEnd_ = false;
};

// What a running sequence shows, on the main window's widgets: the transfer
// window, the transfer buttons and the firmware tab's text box. While busy,
// the window paints between requests at least every 40 ms and can be moved,
// but keys and clicks outside the transfer window are dropped, so that
// nothing is edited and no second sequence starts.
class WindowTransferPort : public TransferWindow {
  public:
    // Keeps the port busy for its lifetime (a sequence started by a button
    // or continued by an arrival).
    class Busy {
      public:
        explicit Busy(WindowTransferPort& port);
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

      private:
        WindowTransferPort& port_;
        bool outer_;
    };

    WindowTransferPort(TFcom& com, QPushButton& read, QPushButton& write, QPushButton& update,
                       QPlainTextEdit& firmwareLog);

    void show() override;
    void close() override;
    void addLine(const std::string& line) override;
    void startProgress(int maximum) override;
    void setProgress(int position) override;
    void hideProgress() override;
    void showFigures(const TransferFigures& figures) override;
    void setReadWriteEnabled(bool enabled) override;
    void setUpdateEnabled(bool enabled) override;
    void addFirmwareLine(const std::string& line) override;
    void keepAlive() override;

    bool busy() const { return busy_; }

  private:
    class InputBlocker;

    TFcom& com_;
    QPushButton& read_;
    QPushButton& write_;
    QPushButton& update_;
    QPlainTextEdit& firmwareLog_;
    QElapsedTimer sincePaint_;
    bool busy_ = false;
};

}  // namespace zr80::ui
