#pragma once

// What a transfer sequence shows while it runs: the transfer window with its
// text box and progress bar, the transfer buttons of the main window and the
// firmware tab's text box. The window implements it; tests pass a recording
// fake; the command-line tool and a session without a window use the null one.

#include <string>

#include "base/transfer_progress.h"

namespace zr80 {

class TransferWindow {
  public:
    virtual ~TransferWindow() = default;

    // Shows the window without blocking the main window.
    virtual void show() = 0;
    // Closes it and clears its text box.
    virtual void close() = 0;
    // One line of the text box; the sequence follows every line with a line
    // holding one blank.
    virtual void addLine(const std::string& line) = 0;

    // The progress bar: visible, position 0, the given maximum.
    virtual void startProgress(int maximum) = 0;
    // The progress bar's position (never above its maximum).
    virtual void setProgress(int position) = 0;
    virtual void hideProgress() = 0;
    // Where the whole sequence stands (phase, percent, time left): shown
    // above the bar, once per answered request.
    virtual void showFigures(const TransferFigures& figures) = 0;

    // "read" and "write" of the main window.
    virtual void setReadWriteEnabled(bool enabled) = 0;
    // "start update firmware".
    virtual void setUpdateEnabled(bool enabled) = 0;
    // A line of the firmware tab's text box.
    virtual void addFirmwareLine(const std::string& line) = 0;
    // How a firmware update ended, a line the log shows too: the firmware
    // tab's text box shows it as well. Whoever prints the log already has it.
    virtual void addFirmwareOutcome(const std::string& line) { addFirmwareLine(line); }

    // Called once per request/answer pair of a running sequence: the window
    // paints (and takes no user input) here, so that a long sequence never
    // freezes it.
    virtual void keepAlive() = 0;
};

// No window: the command-line tool and sessions without one.
class NullTransferWindow : public TransferWindow {
  public:
    void show() override {}
    void close() override {}
    void addLine(const std::string&) override {}
    void startProgress(int) override {}
    void setProgress(int) override {}
    void hideProgress() override {}
    void showFigures(const TransferFigures&) override {}
    void setReadWriteEnabled(bool) override {}
    void setUpdateEnabled(bool) override {}
    void addFirmwareLine(const std::string&) override {}
    void addFirmwareOutcome(const std::string&) override {}
    void keepAlive() override {}
};

}  // namespace zr80
