#pragma once

#include <QLabel>
#include <QString>
#include <QTreeWidget>
#include <QWidget>

#include "session/commission_record.h"

namespace zr80 {
class Session;
}

namespace zr80::ui {

// What a device's row says of it when the pointer rests on it: "Inbetrieb-
// nahme: geschrieben am 15.12.2026 21:30, Firmware 00.30".
QString commissionTip(const zr80::CommissionRow& row);
// "geschrieben", as a word for the table.
QString commissionStateWord(zr80::CommissionState state);

// The "Inbetriebnahme" tab: every device of the system with its state, when
// it was written and its firmware, and above them where the record is kept
// (or why none is).
class CommissionView : public QWidget {
    Q_OBJECT
  public:
    explicit CommissionView(zr80::Session& session, QWidget* parent = nullptr);

    // Shows the session's record anew.
    void refresh();
    // "2 von 5 geschrieben": for the tab's title; empty while no record is kept.
    const QString& progressText() const { return progress_; }

    static constexpr int kColDevice = 0;
    static constexpr int kColState = 1;
    static constexpr int kColWrittenAt = 2;
    static constexpr int kColFirmware = 3;

  signals:
    // A device's row was activated (double click, Enter): its node.
    void nodeActivated(int index);

  private:
    zr80::Session& session_;
    QLabel* summary_ = nullptr;
    QTreeWidget* table_ = nullptr;
    QString progress_;
};

}  // namespace zr80::ui
