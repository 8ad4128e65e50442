#pragma once

#include <QDialog>

#include <functional>

#include "session/session.h"

class QLabel;
class QTableWidget;

namespace zr80::ui {

// "Verbindung prüfen": the findings of the connection check, one row each
// (how it stands, what was found, what to do), with the verdict above them.
// "Erneut prüfen" asks again; "Kopieren" puts the report as text on the
// clipboard, as `zr80ctl doctor` prints it.
class ConnectionCheckWindow : public QDialog {
    Q_OBJECT

  public:
    using Check = std::function<ConnectionReport()>;
    // Runs the check once at once; `check` is asked again for every repeat.
    explicit ConnectionCheckWindow(Check check, QWidget* parent = nullptr);

    const ConnectionReport& report() const { return report_; }

  public slots:
    void recheck();

  private:
    void show(const ConnectionReport& report);

    Check check_;
    ConnectionReport report_;
    QLabel* verdict_;
    QTableWidget* table_;
};

}  // namespace zr80::ui
