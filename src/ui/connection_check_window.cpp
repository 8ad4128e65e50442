/*
 * Runs a caller-supplied connection check and turns its report into a coloured verdict line and a
 * table of findings. The constructor builds the widgets and ends in recheck(), which stores the
 * new report and hands it to show(). The stored report also feeds the copy button, so the
 * clipboard text comes from the same run as the table. The check is called directly, so recheck()
 * returns only when the check has.
 */
#include "ui/connection_check_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zr80::ui {

namespace {

using Status = ConnectionFinding::Status;

// There is no default case: unknown leaves the switch, and so would a value outside the three,
// which then also reads "unklar".
QString statusText(Status status) {
    switch (status) {
        case Status::ok:
            return QStringLiteral("ok");
        case Status::problem:
            return QStringLiteral("Problem");
        case Status::unknown:
            break;
    }
    return QStringLiteral("unklar");
}

// Colours the status column and also the verdict line, where show() passes either ok or problem.
QColor statusColour(Status status) {
    switch (status) {
        case Status::ok:
            return QColor(0x1B, 0x7F, 0x2A);
        case Status::problem:
            return QColor(0xC0, 0x1C, 0x1C);
        case Status::unknown:
            break;
    }
    return QColor(0x80, 0x60, 0x00);
}

// The new item has no owner until setItem() hands it to the table. Top alignment keeps a short
// status level with the first line of a wrapped text beside it.
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setToolTip(text);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    return item;
}

}  // namespace

ConnectionCheckWindow::ConnectionCheckWindow(Check check, QWidget* parent)
    : QDialog(parent), check_(std::move(check)) {
    setObjectName(QStringLiteral("FConnectionCheck"));
    setWindowTitle(QStringLiteral("Verbindung prüfen"));

    auto* v = new QVBoxLayout(this);
    verdict_ = new QLabel(this);
    verdict_->setObjectName(QStringLiteral("Lverdict"));
    QFont bold = verdict_->font();
    bold.setBold(true);
    verdict_->setFont(bold);
    v->addWidget(verdict_);

    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("TFindings"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Stand"), QStringLiteral("Befund"), QStringLiteral("Abhilfe")});
    table_->verticalHeader()->hide();
    table_->setWordWrap(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Read, not worked in: "Kopieren" takes the whole report.
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    // The status column is as wide as its content; the two text columns share the rest equally.
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // Wrapped texts need the rows' heights again whenever the columns change.
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, table_,
            &QTableWidget::resizeRowsToContents);
    v->addWidget(table_, 1);

    // The ActionRole buttons neither accept nor reject, so the dialog stays open after them; the
    // RejectRole button closes it through rejected().
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* again =
        buttons->addButton(QStringLiteral("Erneut prüfen"), QDialogButtonBox::ActionRole);
    again->setObjectName(QStringLiteral("Bagain"));
    QPushButton* copy =
        buttons->addButton(QStringLiteral("Kopieren"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("Bcopy"));
    QPushButton* close =
        buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("Bclose"));
    close->setDefault(true);
    connect(again, &QPushButton::clicked, this, &ConnectionCheckWindow::recheck);
    // Reads report_ at the time of the click, so after a repeat the newest report is copied.
    connect(copy, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(
            QString::fromStdString(formatConnectionReport(report_)));
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);

    resize(900, 420);
    // Must come last: show() writes to verdict_ and table_. The first check is therefore over
    // before the constructor returns.
    recheck();
}

void ConnectionCheckWindow::recheck() {
    // Override cursors are stacked, so each one set needs exactly one restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    report_ = check_();
    QApplication::restoreOverrideCursor();
    show(report_);
}

void ConnectionCheckWindow::show(const ConnectionReport& report) {
    verdict_->setText(report.answered ? QStringLiteral("Das ZR80 ist verbunden und antwortet.")
                                      : QStringLiteral("Das ZR80 ist nicht verbunden."));
    QPalette palette = verdict_->palette();
    palette.setColor(QPalette::WindowText,
                     statusColour(report.answered ? Status::ok : Status::problem));
    verdict_->setPalette(palette);

    // Going from five findings to three drops the last two rows with their items; in the rows that
    // stay, setItem() deletes the item it replaces.
    table_->setRowCount(static_cast<int>(report.findings.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const ConnectionFinding& f = report.findings[static_cast<std::size_t>(row)];
        QTableWidgetItem* status = cell(statusText(f.status));
        status->setForeground(statusColour(f.status));
        status->setData(Qt::UserRole, QString::fromStdString(f.check));
        table_->setItem(row, 0, status);
        table_->setItem(row, 1, cell(QString::fromStdString(f.text)));
        // A finding without a fix gets an empty cell; the optional is read only when it holds a
        // value.
        table_->setItem(row, 2, cell(f.fix ? QString::fromStdString(*f.fix) : QString()));
    }
    // New texts can wrap differently while the columns keep their widths, and then sectionResized
    // does not fire.
    table_->resizeRowsToContents();
}

}  // namespace zr80::ui
