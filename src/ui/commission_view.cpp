/*
 * Shows the commissioning state of each device as a table with a summary line above it, and words
 * the tooltip for a single row. The constructor builds the widgets once; refresh() then empties
 * and refills the table from the session and counts the states as it goes. Those counts give the
 * progress text and the summary. Without a kept record the table shows just the device names, and
 * the summary says why.
 */
#include "ui/commission_view.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QVBoxLayout>

#include "model/layout.h"
#include "session/session.h"
#include "ui/icons.h"

namespace zr80::ui {
namespace {

QString fromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString writtenText(const zr80::CommissionRow& row) {
    QString text = fromUtf8(zr80::commissionTimeText(row.writtenAt));
    if (!row.firmware.empty()) text += QStringLiteral(", Firmware ") + fromUtf8(row.firmware);
    return text;
}

}  // namespace

QString commissionStateWord(zr80::CommissionState state) {
    return QString::fromUtf8(zr80::commissionStateText(state));
}

// Each state that has its own wording returns from the switch; offen leaves it and gets the text
// at the end.
QString commissionTip(const zr80::CommissionRow& row) {
    const QString head = QStringLiteral("Inbetriebnahme: ");
    switch (row.state) {
        case zr80::CommissionState::geschrieben:
            return head + QStringLiteral("geschrieben am ") + writtenText(row);
        case zr80::CommissionState::veraltet:
            return head + QStringLiteral("veraltet \u2013 geschrieben am ") + writtenText(row) +
                   QStringLiteral("; seitdem hat sich die Datei für dieses Gerät geändert");
        // Names the start time of the unfinished write. An earlier complete write, if there was
        // one, is added in brackets, so the operator still sees what was last written in full.
        case zr80::CommissionState::unvollstaendig: {
            QString tip = head + QStringLiteral("unvollständig \u2013 das Schreiben am ") +
                          fromUtf8(zr80::commissionTimeText(row.writeStartedAt)) +
                          QStringLiteral(" wurde nicht beendet; bitte erneut schreiben");
            if (!row.writtenAt.empty())
                tip += QStringLiteral(" (zuletzt vollständig geschrieben am ") + writtenText(row) +
                       QStringLiteral(")");
            return tip;
        }
        case zr80::CommissionState::offen:
            break;
    }
    QString tip = head + QStringLiteral("offen \u2013 noch nicht aus dieser Datei geschrieben");
    // A firmware can be known although nothing was written from this file, so it is shown for an
    // open device too.
    if (!row.firmware.empty()) tip += QStringLiteral("; Firmware ") + fromUtf8(row.firmware);
    return tip;
}

CommissionView::CommissionView(zr80::Session& session, QWidget* parent)
    : QWidget(parent), session_(session) {
    setObjectName(QStringLiteral("commissionView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    summary_ = new QLabel;
    summary_->setObjectName(QStringLiteral("commissionSummary"));
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary_);

    table_ = new QTreeWidget;
    table_->setObjectName(QStringLiteral("commissionTable"));
    table_->setRootIsDecorated(false);
    table_->setUniformRowHeights(true);
    table_->setHeaderLabels({QStringLiteral("Gerät"), QStringLiteral("Stand"),
                             QStringLiteral("Geschrieben am"), QStringLiteral("Firmware")});
    table_->header()->setStretchLastSection(true);
    layout->addWidget(table_, 1);
    // The device number travels in the item's user data, set in refresh(), and is turned into the
    // node index only here. The handler therefore does not depend on the row's position or its
    // visible text.
    connect(table_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const int device = item->data(kColDevice, Qt::UserRole).toInt();
        emit nodeActivated(zr80::deviceBase(device));
    });
    // Has to come last, as refresh() uses both the label and the table.
    refresh();
}

void CommissionView::refresh() {
    const zr80::CommissionLedger& ledger = session_.commissionLedger();
    const std::vector<zr80::CommissionRow> rows = session_.commissionRows();
    // Device 0 stands for the whole system here: if it has no row in the record, the entire table
    // is treated as having none.
    const bool kept = session_.commissionRowOf(0).has_value();

    table_->clear();
    int written = 0;
    int outdated = 0;
    int incomplete = 0;
    for (const zr80::CommissionRow& row : rows) {
        // Passing the table as parent appends the item and makes the table its owner; the next
        // clear() deletes it.
        auto* item = new QTreeWidgetItem(table_);
        item->setText(kColDevice, fromUtf8(row.name));
        item->setData(kColDevice, Qt::UserRole, row.device);
        // The name and device number are already set at this point, so activating the row still
        // leads to its node. The counters are skipped and stay at zero.
        if (!kept) {
            item->setText(kColState, QStringLiteral("\u2013"));
            continue;
        }
        item->setIcon(kColState, commissionStateIcon(row.state));
        item->setText(kColState, commissionStateWord(row.state));
        item->setText(kColWrittenAt, fromUtf8(zr80::commissionTimeText(row.writtenAt)));
        item->setText(kColFirmware, fromUtf8(row.firmware));
        item->setToolTip(kColState, commissionTip(row));
        // Each comparison adds 1 or 0, so a row raises at most one of the three counters; an open
        // device raises none.
        written += row.state == zr80::CommissionState::geschrieben;
        outdated += row.state == zr80::CommissionState::veraltet;
        incomplete += row.state == zr80::CommissionState::unvollstaendig;
    }
    // Stops before the firmware column, which is the last section and stretches to fill the
    // remaining width.
    for (int c = 0; c < kColFirmware; ++c)
        table_->resizeColumnToContents(c);

    const int all = static_cast<int>(rows.size());
    if (!kept) {
        // Emptied so that no count from an earlier refresh outlives the record it came from.
        progress_.clear();
        summary_->setText(
            ledger.damage().empty()
                ? QStringLiteral("Die Anlage ist noch nicht als Datei gespeichert. Was "
                                 "geschrieben wird, hält die Inbetriebnahme fest, sobald die "
                                 "Anlage eine Datei hat.")
                : QStringLiteral("Die Inbetriebnahme-Datei kann nicht gelesen werden: ") +
                      fromUtf8(ledger.damage()) +
                      QStringLiteral(". Sie bleibt, wie sie ist; es wird nichts festgehalten."));
        return;
    }
    progress_ = QStringLiteral("%1 von %2 geschrieben").arg(written).arg(all);
    QString text = progress_;
    if (outdated) text += QStringLiteral(", %1 veraltet").arg(outdated);
    if (incomplete) text += QStringLiteral(", %1 unvollständig").arg(incomplete);
    // Open devices are what the other three counts leave over. With 5 devices, 2 written and 1
    // outdated, 2 remain and the text begins "2 von 5 geschrieben, 1 veraltet, 2 offen"; counts of
    // zero are left out, except for the written ones.
    const int open = all - written - outdated - incomplete;
    if (open) text += QStringLiteral(", %1 offen").arg(open);
    text += QStringLiteral(" \u2013 festgehalten in ") +
            QFileInfo(fromUtf8(zr80::commissionRecordPath(ledger.file()))).fileName();
    summary_->setText(text);
}

}  // namespace zr80::ui
